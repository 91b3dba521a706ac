// The help and version texts, and answering them from the command line before the framework runs.
#include "src/squelm/usage.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "orvane/app/args.h"
#include "squelm_build_info.h"

namespace squelm {

namespace {

constexpr std::array kWindowOptions = {
    OptionHelp{"--fullscreen", "start in borderless fullscreen"},
    OptionHelp{"--present MODE", "fifo/vsync, immediate or mailbox, any case (default vsync)"},
    OptionHelp{"--latency N", "desired frame latency of the window surface, 0 counts as 1 (default 2)"},
    OptionHelp{"--reduced-motion", "reduced motion, whatever the desktop says (headless: only from here)"},
    OptionHelp{"--stats", "frame statistics and GPU pass timing (also ORVANE_STATS=1)"},
    OptionHelp{"--scene N", "first scene, 0 to 8 (default 0)"},
    OptionHelp{"--scroll X", "pin the scroll position (2.5 is halfway between scenes 2 and 3)"},
    OptionHelp{"--render S", "fixed scene render scale (default adaptive)"},
    OptionHelp{"--grab SECONDS", "press once the scene has run this long, where the pointer is:\n"
                                 "a grab when the blob is under it, else a scroll drag"},
    OptionHelp{"--ambient", "play by itself: a wandering pointer, now and then a pull or a poke,\n"
                            "the next scene every cycle; a person's input takes over for 20 s"},
    OptionHelp{"--cycle SECONDS", "with --ambient: seconds between scenes (default 30)"},
    OptionHelp{"--exit-on-input", "the first key, press or pointer movement ends the program"},
    OptionHelp{"--help", "print this help and exit"},
    OptionHelp{"--version", "print the version and the WebGPU library in use, and exit"},
};

constexpr std::array kHeadlessOptions = {
    OptionHelp{"--capture PATH", "render offscreen and save the last frame as PNG (parent folders are created)"},
    OptionHelp{"--at SECONDS", "capture or recording length: round(at x fps) frames, at least one (default 2.0)"},
    OptionHelp{"--record PATH", "render offscreen and write every frame to a video (.webm, .mp4, .mkv)\n"
                                "or a PNG sequence (a folder, or a path like out/frame-%05d.png)"},
    OptionHelp{"--slice A:B", "with --record: write only frames A to B-1 of the run"},
    OptionHelp{"--part K/N", "with --record: write part K (from 0) of N equal parts of the run;\n"
                             "a part already there whole is not rendered again"},
    OptionHelp{"--join OUT PART...", "join video parts into OUT by copying their packets, in frame order\n"
                                     "(before every other mode; no GPU needed)"},
    OptionHelp{"--bench [N]", "render warm-up plus N measured frames and print timings (default 600)"},
    OptionHelp{"--frames N", "measured frames when --bench has no number (default 600)"},
    OptionHelp{"--warmup N", "bench warm-up frames (default 60)"},
    OptionHelp{"--fps F", "fixed frame rate of the synthetic clock (default 60)"},
    OptionHelp{"--size WxH", "logical size (default 1440x900)"},
    OptionHelp{"--scale S", "device scale factor, capped at 2 (default 2.0; in a window the desktop's)"},
    OptionHelp{"--move x0,y0,x1,y1", "pointer travels along this line"},
    OptionHelp{"--orbit", "pointer orbits the middle of the view"},
    OptionHelp{"--pointer x,y", "pointer rests here"},
    OptionHelp{"--press", "the left button is pressed on the first frame and held"},
    OptionHelp{"--compare PATH", "compare the capture with a PNG, JPEG or WebP reference"},
    OptionHelp{"--tolerance T", "per-pixel difference that counts as different (default 2.0)"},
    OptionHelp{"--json PATH", "also write the bench report as JSON"},
};

constexpr std::array kSaverOptions = {
    OptionHelp{"--root", "screen saver: draw into XSCREENSAVER_WINDOW's window, else the (virtual)\n"
                         "root window; plays by itself, no interface, input ignored"},
    OptionHelp{"--window-id ID", "screen saver: draw into the X11 window ID (0x... or decimal);\n"
                                 "wins over --root"},
};

constexpr size_t kEffectColumn = 24;

void append_group(std::string& text, std::string_view heading, std::span<const OptionHelp> options) {
    text.append(heading).append("\n");
    for (const OptionHelp& option : options) {
        std::string line = "  ";
        line.append(option.name);
        line.resize(std::max(line.size() + 2, kEffectColumn), ' ');
        std::string_view effect = option.effect;
        for (size_t cut = effect.find('\n'); cut != std::string_view::npos; cut = effect.find('\n')) {
            line.append(effect.substr(0, cut)).append("\n").append(kEffectColumn, ' ');
            effect.remove_prefix(cut + 1);
        }
        text.append(line).append(effect).append("\n");
    }
}

}  // namespace

std::span<const OptionHelp> window_options() { return kWindowOptions; }
std::span<const OptionHelp> headless_options() { return kHeadlessOptions; }

std::string help_text() {
    std::string text = "Usage: squelm [OPTION]...\n"
                       "An interactive full-screen visual: a translucent blob of jelly, ray-marched on the GPU.\n"
                       "Options never fail: a missing or unparsable value means the default, and unknown\n"
                       "arguments are ignored. When an option is given twice, the first one counts.\n"
                       "Film parts are strict: --part, --slice or --join that doesn't parse ends with status 2.\n"
                       "\n";
    append_group(text, "Options:", window_options());
    text.append("\n");
    append_group(text, "Screen saver (X11):", kSaverOptions);
    text.append("\n");
    append_group(text, "Headless (no window):", headless_options());
    text.append("\n"
                "Environment: ORVANE_STATS=1 turns statistics on; WGPU_BACKEND picks the GPU backend\n"
                "(vulkan, gl or null). A window needs DISPLAY or WAYLAND_DISPLAY; without either, use a\n"
                "headless run such as --capture.\n"
                "Exit status: 0 when done; 1 when the machine cannot start it (no GPU, no display, no such\n"
                "window), a capture or film cannot be saved, parts don't join or a reference cannot be read;\n"
                "2 when a window id or a film-part option doesn't parse; 101 on a fatal error; 130 when a\n"
                "headless run is interrupted with Ctrl-C.\n"
                "Keys, files and more: man 6 squelm\n");
    return text;
}

std::string build_version() {
    std::string text = build_info::kVersion;
    if (*build_info::kGitDescription != '\0') text.append(" (git ").append(build_info::kGitDescription).append(")");
    return text;
}

std::string version_text() {
    std::string text = "squelm " + build_version();
    text.append("\nWebGPU: ").append(build_info::kWebGpuPackage);
    if (*build_info::kWebGpuPackageVersion != '\0') text.append(" ").append(build_info::kWebGpuPackageVersion);
    if (*build_info::kWebGpuImplementation != '\0') {
        text.append(" (").append(build_info::kWebGpuImplementation).append(")");
    }
    text.append("\n");
    return text;
}

std::optional<int> answer_help_or_version(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    std::string text;
    if (orvane::has_flag(arguments, "--help")) {
        text = help_text();
    } else if (orvane::has_flag(arguments, "--version")) {
        text = version_text();
    } else {
        return std::nullopt;
    }
    // A closed or full standard output is the caller's loss, not a crash: report it in the status.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return (std::fflush(stdout) == 0 && written) ? 0 : 1;
}

}  // namespace squelm
