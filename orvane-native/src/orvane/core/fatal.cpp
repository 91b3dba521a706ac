// Diagnostic lines and fatal stops, written straight to stderr.
#include "orvane/core/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvane {

void diagnostic(std::string_view message) {
    // One write per line so concurrent threads never interleave inside a line.
    std::string line = "[orvane-native] ";
    line.append(message);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void fatal(std::string_view message) {
    diagnostic(message);
    std::fflush(stdout);
    std::_Exit(101);
}

void exit_with_diagnostic(std::string_view message) {
    diagnostic(message);
    std::fflush(stdout);
    std::exit(1);
}

}  // namespace orvane
