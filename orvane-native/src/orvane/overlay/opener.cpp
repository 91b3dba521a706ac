// The opener process: posix_spawnp keeps the URL one argument whatever it contains (no shell ever
// sees it), and the child's exit is collected on a detached thread so it never lingers as a zombie.
#include "orvane/overlay/opener.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "orvane/core/fatal.h"

extern char** environ;

namespace orvane {

bool open_url(const std::string& url) {
    char program[] = "xdg-open";
    std::string argument = url;  // argv wants mutable strings
    char* argv[] = {program, argument.data(), nullptr};
    pid_t child = 0;
    const int error = posix_spawnp(&child, program, nullptr, nullptr, argv, environ);
    if (error != 0) {
        diagnostic("couldn't open " + url + ": " + std::strerror(error));
        return false;
    }
    try {
        std::thread([child] {
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error& failure) {
        fatal(std::string("the opener's waiting thread didn't start: ") + failure.what());
    }
    return true;
}

}  // namespace orvane
