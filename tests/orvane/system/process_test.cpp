// Starting programs without a shell: the output of a real program is captured, shell
// metacharacters in an argument arrive literally, a missing program or a failing one is a failure
// value, and a started program is collected by its waiter.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "orvane/system/process.h"

namespace orvane {
namespace {

TEST(Process, OutputOfARealProgramWithArgumentsTakenLiterally) {
    const std::string hostile = "$(touch /tmp/orvane-never) `id` ; | & > * 'quoted' \"double\" \\";
    Result<std::string> echoed = run_for_output({"echo", "one", hostile});
    ASSERT_TRUE(echoed.ok()) << echoed.error();
    EXPECT_EQ(echoed.value(), "one " + hostile + "\n");

    // Output past the limit is dropped, and the program still ends normally.
    Result<std::string> cut = run_for_output({"head", "-c", "100000", "/dev/zero"}, 10);
    ASSERT_TRUE(cut.ok()) << cut.error();
    EXPECT_EQ(cut.value().size(), 10u);
}

TEST(Process, FailuresAreValues) {
    struct Case {
        std::vector<std::string> argv;
        const char* reason;
    } cases[] = {
        {{"orvane-no-such-program-anywhere"},
         "orvane-no-such-program-anywhere didn't start: No such file or directory"},
        {{"false"}, "false exited with status 1"},
        {{"sh", "-c", "kill -9 $$"}, "sh ended by a signal"},
        {{}, "no program given"},
    };
    for (const Case& c : cases) {
        Result<std::string> result = run_for_output(c.argv);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.reason);
    }
    Result<pid_t> missing = start_process({"orvane-no-such-program-anywhere"});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(Process, StartedProgramIsCollectedByANamedWaiter) {
    Result<pid_t> child = start_process({"sh", "-c", "exit 7"});
    ASSERT_TRUE(child.ok()) << child.error();
    std::atomic<int> status{-1};
    std::atomic<bool> named{false};
    const pid_t id = child.value();
    Status waiter = start_named_thread("orvane-process-test-waiter", [id, &status, &named] {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        named = std::string(name) == "orvane-process-";  // the kernel keeps 15 characters
        status = wait_for_exit(id);
    });
    ASSERT_TRUE(waiter.ok()) << waiter.error();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (status == -1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(status.load(), -1) << "the waiter never collected the child";
    EXPECT_TRUE(WIFEXITED(status.load()));
    EXPECT_EQ(WEXITSTATUS(status.load()), 7);
    EXPECT_TRUE(named.load());
}

}  // namespace
}  // namespace orvane
