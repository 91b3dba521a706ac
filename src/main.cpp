// Squelm's start function: fill the descriptor, hand over to the framework.
#include <string>
#include <vector>

#include "orvane/run/run.h"
#include "src/squelm/squelm.h"
#include "src/squelm/usage.h"

int main(int argc, char** argv) {
    // --help and --version answer before anything starts: no window, no GPU.
    if (auto status = squelm::answer_help_or_version(argc, argv)) return *status;
    const std::vector<std::string> args(argv, argv + argc);
    return orvane::run(squelm::descriptor(args), squelm::create, argc, argv);
}
