// A daemon or a session manager gives such a program a second to go, less than a slow frame and
// an orderly teardown of the device can take on a CPU device; there is nothing to save.
#include "orvane/system/stop_signals.h"

#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <thread>

namespace orvane {

void end_on_stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    // Whoever started us may have left them ignored (a shell's background job ignores SIGINT), and
    // an ignored signal never reaches sigwait.
    for (int stop : {SIGTERM, SIGINT, SIGHUP}) std::signal(stop, SIG_DFL);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int signal = 0;
        sigwait(&set, &signal);
        std::_Exit(0);
    }).detach();
}

}  // namespace orvane
