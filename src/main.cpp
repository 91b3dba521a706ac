// Squelm's start function: fill the descriptor, hand over to the framework.
#include "run/run.h"
#include "squelm/squelm.h"

int main(int argc, char** argv) { return orvane::run(squelm::descriptor(), squelm::create, argc, argv); }
