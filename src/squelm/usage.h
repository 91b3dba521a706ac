// What `squelm --help` and `squelm --version` print. Both answer before anything else starts: no
// window, no GPU device, no assets. The help lists every row of the option tables, by group.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orvane/app/options.h"

namespace squelm {

// A group of --help, and the section of the manual's OPTIONS that documents the same options.
struct HelpGroup {
    orvane::OptionGroup group;
    std::string_view heading;         // "Options:"
    std::string_view manual_section;  // "Window and scene"
};
std::span<const HelpGroup> help_groups();

// Built from the option tables: each group lists the framework's rows, then the application's.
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
