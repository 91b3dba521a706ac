// Machine facts: the threads this process may use, the installed memory and what of it the
// process's cgroup lets it use.
#include <cmath>

#include "orvane/app/app.h"
#include "orvane/system/machine_files.h"

namespace orvane {

Machine query_machine() {
    const double to_gib = std::ldexp(1.0, -30);
    const double installed = double(installed_memory().value_or(0)) * to_gib;
    const double usable = double(usable_memory().value_or(0)) * to_gib;
    return Machine{
        .threads = usable_threads(), .memory_gib = installed, .usable_memory_gib = usable > 0 ? usable : installed};
}

}  // namespace orvane
