// The opener process: started without a shell, so the URL stays one argument whatever it contains,
// and its exit is collected on a detached thread so it never lingers as a zombie.
#include "orvane/overlay/opener.h"

#include "orvane/core/fatal.h"
#include "orvane/system/process.h"

namespace orvane {

bool open_url(const std::string& url) {
    Result<pid_t> child = start_process({"xdg-open", url});
    if (!child) {
        diagnostic("couldn't open " + url + ": " + child.error());
        return false;
    }
    const pid_t id = child.value();
    Status waiter = start_named_thread("orvane-opener", [id] { wait_for_exit(id); });
    if (!waiter) fatal("the opener's waiting thread didn't start: " + waiter.error());
    return true;
}

}  // namespace orvane
