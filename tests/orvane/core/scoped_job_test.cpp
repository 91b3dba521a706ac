// Scoped jobs: they really run at the same time as each other and as the creating thread, each
// result lands in its own slot, and the program stops with the expected message when a job throws
// or yields nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "orvane/core/scoped_job.h"

namespace orvane {
namespace {

// Everyone arrives, then waits for all the others. Only a hang guard has a time limit: jobs that
// ran one after another would never all meet.
class Rendezvous {
public:
    explicit Rendezvous(int parties) : remaining_(parties) {}
    bool arrive_and_wait() {
        std::unique_lock lock(mutex_);
        if (--remaining_ == 0) all_here_.notify_all();
        return all_here_.wait_for(lock, std::chrono::seconds(60), [&] { return remaining_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable all_here_;
    int remaining_;
};

TEST(ScopedJob, JobsRunConcurrentlyWithTheCreatingThreadAndFillTheirOwnSlots) {
    Rendezvous meeting(4);  // three jobs and the creating thread
    ScopedJob a("job a", [&] { return std::optional<int>(meeting.arrive_and_wait() ? 1 : -1); });
    ScopedJob b("job b", [&]() -> Result<std::string> {
        if (!meeting.arrive_and_wait()) return fail("the jobs didn't meet");
        return std::string("two");
    });
    ScopedJob c("job c",
                [&] { return std::optional<std::vector<int>>(std::vector<int>{meeting.arrive_and_wait() ? 3 : -3}); });
    // The creating thread does its own work meanwhile, which the jobs wait for.
    ASSERT_TRUE(meeting.arrive_and_wait());
    auto [first, second, third] = take_all(a, b, c);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, "two");
    EXPECT_EQ(third, std::vector<int>{3});
}

TEST(ScopedJob, NestedScopesAndListsOfJobs) {
    ScopedJob chain("the post chain compiles", [] {
        std::vector<ScopedJob<int>> steps;
        steps.reserve(6);
        for (int i = 0; i < 6; ++i) {
            steps.emplace_back("a post pipeline compiles", [i] { return std::optional<int>(i * i); });
        }
        return std::optional<std::vector<int>>(take_all(steps));
    });
    EXPECT_EQ(chain.take(), (std::vector<int>{0, 1, 4, 9, 16, 25}));
}

TEST(ScopedJobDeathTest, FailedJobsStopTheProgramWithTheirMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ScopedJob job("the cloud compiles", [] { return std::optional<int>(); });
            job.take();
        },
        ::testing::ExitedWithCode(101), "^\\[orvane-native\\] the cloud compiles\n$");
    EXPECT_EXIT(
        {
            ScopedJob job("the post chain compiles", []() -> Result<int> { return fail("shader 3 is broken"); });
            job.take();
        },
        ::testing::ExitedWithCode(101),
        "\\[orvane-native\\] shader 3 is broken\n\\[orvane-native\\] the post chain compiles\n$");
    // A throwing job wins over an empty slot taken before it.
    EXPECT_EXIT(
        {
            ScopedJob empty("the cloud compiles", [] { return std::optional<int>(); });
            ScopedJob throws("the post chain compiles",
                             []() -> std::optional<int> { throw std::runtime_error("boom"); });
            take_all(empty, throws);
        },
        ::testing::ExitedWithCode(101), "^\\[orvane-native\\] a scoped thread panicked\n$");
}

}  // namespace
}  // namespace orvane
