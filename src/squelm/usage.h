// What `squelm --help` and `squelm --version` print. Both answer before anything else starts: no
// window, no GPU device, no assets. The help lists the options in the README's two groups.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace squelm {

struct OptionHelp {
    std::string_view name;    // "--size WxH": the option and its argument
    std::string_view effect;  // one line; a "\n" starts an indented continuation line
};

// Options that apply to the window (and to headless runs where it makes sense), then the headless ones.
std::span<const OptionHelp> window_options();
std::span<const OptionHelp> headless_options();

std::string help_text();

// "0.1.0 (git 5a7ab92)": the version and the commit the build was made from.
std::string build_version();

// "squelm 0.1.0 (git 5a7ab92)" and the WebGPU package in use, from the build.
std::string version_text();

// When the command line has --help or --version (anywhere, like any flag), prints the answer to
// standard output and returns the exit status; otherwise none and the program starts as usual.
// --help wins when both are given.
std::optional<int> answer_help_or_version(int argc, char** argv);

}  // namespace squelm
