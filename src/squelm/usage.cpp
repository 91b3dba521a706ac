// The help and version texts, and answering them from the command line before the framework runs.
#include "src/squelm/usage.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "orvane/app/args.h"
#include "src/scene/options.h"
#include "squelm_build_info.h"

namespace squelm {

namespace {

// Order here is the order of sections in help_text. Each entry pairs the --help heading with the
// manual section that help_groups exposes for the same option group.
constexpr std::array kHelpGroups = {
    HelpGroup{orvane::OptionGroup::Window, "Options:", "Window and scene"},
    HelpGroup{orvane::OptionGroup::ScreenSaver, "Screen saver (X11):", "Screen saver (X11)"},
    HelpGroup{orvane::OptionGroup::Wallpaper, "Wallpaper and monitors:", "Wallpaper and monitors"},
    HelpGroup{orvane::OptionGroup::Headless, "Headless (no window):", "Headless (no window)"},
};

// Column where each option's effect text starts. Usage is padded out to it, and each continuation
// line of a multi-line help is indented by this many spaces.
constexpr size_t kEffectColumn = 24;

void append_group(std::string& text, std::string_view heading, std::span<const orvane::Option> rows,
                  orvane::OptionGroup group) {
    text.append(heading).append("\n");
    for (const orvane::Option& option : rows) {
        if (option.group != group) continue;
        std::string line = "  " + orvane::option_usage(option);
        // Pads to column 24, but keeps at least two spaces after a long usage. For example, a
        // 5-character usage grows to 24, while a 30-character one grows to 32.
        line.resize(std::max(line.size() + 2, kEffectColumn), ' ');
        std::string effect(option.help);
        // The default is added after the whole help text, so with a multi-line help it lands on
        // the last line.
        if (!option.fallback.empty()) effect.append(" (default ").append(option.fallback).append(")");
        // Each embedded newline ends the current output line, and the next one starts indented to
        // the effect column. The search restarts at position 0 because the consumed part has just
        // been erased.
        for (size_t cut = effect.find('\n'); cut != std::string::npos; cut = effect.find('\n')) {
            line.append(effect, 0, cut).append("\n").append(kEffectColumn, ' ');
            effect.erase(0, cut + 1);
        }
        // Appends the last or only line of the effect.
        text.append(line).append(effect).append("\n");
    }
}

// "--slice, --part or --join": the strict options, as the table lists them.
std::string strict_option_names(std::span<const orvane::Option> rows) {
    // Collects names in table order, keeping only rows whose strict field is non-empty.
    std::vector<std::string_view> names;
    for (const orvane::Option& option : rows) {
        if (!option.strict.empty()) names.push_back(option.name);
    }
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        // Puts ", " between names and " or " before the last. Three names a, b, c give "a, b or
        // c", one name stands alone, and none gives an empty string.
        if (i > 0) text.append(i + 1 == names.size() ? " or " : ", ");
        text.append(names[i]);
    }
    return text;
}

}  // namespace

std::span<const HelpGroup> help_groups() { return kHelpGroups; }

std::string help_text() {
    // The rows are built once and shared by the strict-option sentence and every group, which each
    // filter the same list.
    const std::vector<orvane::Option> rows = orvane::program_options(application_options());
    std::string text = "Usage: squelm [OPTION]...\n"
                       "An interactive full-screen visual: a translucent blob of jelly, ray-marched on the GPU.\n"
                       "Options never fail: a missing or unparsable value means the default, and unknown\n"
                       "arguments are ignored. When an option is given twice, the first one counts.\n"
                       "Film parts are strict: " +
                       strict_option_names(rows) + " that doesn't parse ends with status 2.\n\n";
    // Adds a blank line between groups but not before the first.
    for (size_t i = 0; i < kHelpGroups.size(); ++i) {
        if (i > 0) text.append("\n");
        append_group(text, kHelpGroups[i].heading, rows, kHelpGroups[i].group);
    }
    text.append("\n"
                "Environment: ORVANE_STATS=1 turns statistics on; WGPU_BACKEND picks the GPU backend\n"
                "(vulkan, gl or null). A window needs DISPLAY or WAYLAND_DISPLAY; without either, use a\n"
                "headless run such as ")
        .append(orvane::options::kCapture.name)
        .append(".\n"
                "Exit status: 0 when done; 1 when the machine cannot start it (no GPU, no display, no such\n"
                "window), a capture or film cannot be saved, parts don't join or a reference cannot be read;\n"
                "2 when a window id or a film-part option doesn't parse; 101 on a fatal error; 130 when a\n"
                "headless run is interrupted with Ctrl-C.\n"
                "Keys, files and more: man 6 squelm\n");
    return text;
}

std::string build_version() {
    std::string text = build_info::kVersion;
    // The git description is appended only when the build supplied a non-empty one; otherwise the
    // bare version is printed.
    if (*build_info::kGitDescription != '\0') text.append(" (git ").append(build_info::kGitDescription).append(")");
    return text;
}

std::string version_text() {
    std::string text = "squelm " + build_version();
    text.append("\nWebGPU: ").append(build_info::kWebGpuPackage);
    // The package version and the implementation name are each added only when non-empty.
    if (*build_info::kWebGpuPackageVersion != '\0') text.append(" ").append(build_info::kWebGpuPackageVersion);
    if (*build_info::kWebGpuImplementation != '\0') {
        text.append(" (").append(build_info::kWebGpuImplementation).append(")");
    }
    text.append("\n");
    return text;
}

std::optional<int> answer_help_or_version(int argc, char** argv) {
    // Copies every argument, program name included, so option_given can scan the whole line.
    const std::vector<std::string> arguments(argv, argv + argc);
    std::string text;
    // Help is tested first, so it is the one printed when both flags are given.
    if (orvane::option_given(arguments, options::kHelp)) {
        text = help_text();
    } else if (orvane::option_given(arguments, options::kVersion)) {
        text = version_text();
    } else {
        return std::nullopt;
    }
    // A closed or full standard output is the caller's loss, not a crash: report it in the status.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // fflush runs even after a short write, because it is evaluated first. Either failure gives
    // status 1.
    return (std::fflush(stdout) == 0 && written) ? 0 : 1;
}

}  // namespace squelm
