// The frame cap: which --max-fps values cap at all, and when frames fall due, on time, late and
// early.
#include "orvane/frame/frame_pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Clock = FramePacer::Clock;

TEST(FramePacer, OnlyAPositiveFiniteRateCaps) {
    struct Case {
        std::vector<std::string> args;
        std::optional<double> rate;
    };
    const Case cases[] = {
        {{"squelm", "--max-fps", "5"}, 5.0},
        {{"squelm", "--max-fps", "2.5"}, 2.5},
        {{"squelm", "--max-fps", "0"}, std::nullopt},
        {{"squelm", "--max-fps", "-30"}, std::nullopt},
        {{"squelm", "--max-fps", "inf"}, std::nullopt},
        {{"squelm", "--max-fps", "nan"}, std::nullopt},
        {{"squelm", "--max-fps", "fast"}, std::nullopt},
        {{"squelm", "--max-fps"}, std::nullopt},
        {{"squelm"}, std::nullopt},
        {{"squelm", "--max-fps", "12", "--max-fps", "3"}, 12.0},  // the first counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() > 2 ? c.args[2] : "absent");
        EXPECT_EQ(frame_cap_from(c.args), c.rate);
        const FramePacer pacer = frame_pacer(c.rate);
        EXPECT_EQ(pacer.interval.has_value(), c.rate.has_value());
        if (c.rate) {
            EXPECT_NEAR(*pacer_rate(pacer), *c.rate, 1e-6);
        }
    }
}

TEST(FramePacer, FramesFallDueOneIntervalApartWithoutCatchingUpAfterAStall) {
    FramePacer pacer = frame_pacer(10.0);  // 100 ms
    const Clock::time_point start{};
    EXPECT_EQ(time_until_due(pacer, start), Clock::duration::zero()) << "the first frame is due at once";
    frame_started(pacer, start);
    EXPECT_EQ(time_until_due(pacer, start + 30ms), 70ms);
    // A frame that starts a little late keeps the rate: the next is due on the original beat.
    frame_started(pacer, start + 110ms);
    EXPECT_EQ(*pacer.due, start + 200ms);
    // An early frame (a resize redraws at once) pushes the beat on rather than adding a frame.
    frame_started(pacer, start + 150ms);
    EXPECT_EQ(*pacer.due, start + 300ms);
    // After a stall longer than an interval, the beat starts again from now: no burst of frames.
    frame_started(pacer, start + 900ms);
    EXPECT_EQ(*pacer.due, start + 1000ms);

    FramePacer uncapped = frame_pacer(std::nullopt);
    frame_started(uncapped, start);
    EXPECT_EQ(time_until_due(uncapped, start), Clock::duration::zero());
    EXPECT_FALSE(uncapped.due);
}

}  // namespace
}  // namespace orvane
