// Fatal stops and diagnostics: the one place that prints "[orvane-native] " lines and ends the process.
#pragma once

#include <string_view>

namespace orvane {

// Prints "[orvane-native] {message}" to stderr.
void diagnostic(std::string_view message);

// Broken build-time data or environment: prints the diagnostic and ends with status 101.
[[noreturn]] void fatal(std::string_view message);

// A failure the user's machine caused: prints the diagnostic and exits with status 1.
[[noreturn]] void exit_with_diagnostic(std::string_view message);

}  // namespace orvane
