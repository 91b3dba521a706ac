// Machine facts: the threads this process may use and the installed memory.
#include <cmath>

#include "orvane/app/app.h"
#include "orvane/system/machine_files.h"

namespace orvane {

Machine query_machine() {
    const double memory_gib = double(installed_memory().value_or(0)) * std::ldexp(1.0, -30);
    return Machine{usable_threads(), memory_gib};
}

}  // namespace orvane
