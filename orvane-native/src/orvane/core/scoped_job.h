// Scoped worker threads for independent set-up jobs (pipeline compilation, say): each job runs on
// its own thread and leaves its result in its own slot while the creating thread goes on; taking
// the result joins. A job never outlives the ScopedJob that started it (the destructor joins), so
// jobs may capture the creating thread's data by reference.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "orvane/core/fatal.h"
#include "orvane/core/result.h"

namespace orvane {

namespace detail {
template <typename R>
struct JobValue;
template <typename T>
struct JobValue<std::optional<T>> {
    using type = T;
};
template <typename T>
struct JobValue<Result<T>> {
    using type = T;
};
}  // namespace detail

template <typename T>
class ScopedJob {
public:
    // Starts `work` on a new thread; it returns std::optional<T> or Result<T>. `expectation` is what
    // the program stops with when the job yields nothing ("the post chain compiles").
    template <typename Work>
    ScopedJob(std::string_view expectation, Work&& work) : expectation_(expectation) {
        try {
            thread_ = std::jthread([slot = slot_.get(), work = std::forward<Work>(work)]() mutable {
                try {
                    auto result = work();
                    if constexpr (std::is_same_v<decltype(result), std::optional<T>>) {
                        slot->value = std::move(result);
                    } else if (result.ok()) {
                        slot->value.emplace(std::move(result).value());
                    } else {
                        slot->error = result.error();
                    }
                } catch (...) {
                    slot->panicked = true;
                }
            });
        } catch (const std::system_error&) {
            fatal("failed to spawn thread");
        }
    }

    ScopedJob(ScopedJob&&) noexcept = default;
    // Reassigning would drop a slot its thread may still be writing.
    ScopedJob& operator=(ScopedJob&&) = delete;

    void join() {
        if (thread_.joinable()) thread_.join();
    }

    // After join: whether the job ended by throwing.
    bool panicked() const { return slot_->panicked; }

    // Joins and hands the result over. A job that threw stops the program with "a scoped thread
    // panicked"; one that yielded nothing with its expectation, after its error when it gave one.
    T take() {
        join();
        if (slot_->panicked) fatal("a scoped thread panicked");
        if (!slot_->value) {
            if (!slot_->error.empty()) diagnostic(slot_->error);
            fatal(expectation_);
        }
        return std::move(*slot_->value);
    }

private:
    struct Slot {
        std::optional<T> value;
        std::string error;
        bool panicked = false;
    };

    std::string expectation_;
    std::unique_ptr<Slot> slot_ = std::make_unique<Slot>();
    std::jthread thread_;  // last, so it is joined before the slot goes
};

template <typename Work>
ScopedJob(std::string_view, Work&&) -> ScopedJob<typename detail::JobValue<std::invoke_result_t<Work&>>::type>;

// The end of a scope: joins every job first, so a panic anywhere wins over an empty slot, then takes
// each result in order.
template <typename... T>
std::tuple<T...> take_all(ScopedJob<T>&... jobs) {
    (jobs.join(), ...);
    if ((jobs.panicked() || ...)) fatal("a scoped thread panicked");
    return std::tuple<T...>{jobs.take()...};
}

template <typename T>
std::vector<T> take_all(std::vector<ScopedJob<T>>& jobs) {
    for (ScopedJob<T>& job : jobs) job.join();
    for (ScopedJob<T>& job : jobs) {
        if (job.panicked()) fatal("a scoped thread panicked");
    }
    std::vector<T> results;
    results.reserve(jobs.size());
    for (ScopedJob<T>& job : jobs) results.push_back(job.take());
    return results;
}

}  // namespace orvane
