#include "runner/runner.h"

#include "core/fatal.h"

namespace orvane {

void run_windowed(const AppDescriptor&, const Args&, AppFactory) {
    // The window and its event loop come with the windowed host; until then there is none.
    fatal("[orvane-native] no event loop: this build has no windowed host yet; use --capture or --bench");
}

}  // namespace orvane
