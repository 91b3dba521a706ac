// The monitor line --list-monitors prints and the choice a --monitor list makes, over a fixed
// list of monitors as RandR reports them.
#include "orvane/monitors/monitor_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

const std::vector<Monitor> kMonitors = {
    {.name = "DP-1", .outputs = {"DP-1"}, .x = 0, .y = 0, .width = 1920, .height = 1080, .primary = true},
    {.name = "HDMI-A-1", .outputs = {"HDMI-1"}, .x = 1920, .y = -200, .width = 1280, .height = 1024},
    {.name = "TV", .outputs = {}, .x = 3200, .y = 0, .width = 800, .height = 600, .scale = 2},
};

TEST(MonitorLine, NameSizePositionScaleAndPrimaryLast) {
    EXPECT_EQ(monitor_line(kMonitors[0]), "DP-1 1920x1080 +0+0 scale 1 primary");
    EXPECT_EQ(monitor_line(kMonitors[1]), "HDMI-A-1 1280x1024 +1920-200 scale 1");
    EXPECT_EQ(monitor_line(kMonitors[2]), "TV 800x600 +3200+0 scale 2");
    EXPECT_EQ(monitor_line(Monitor{.name = "X", .x = -5, .y = -6, .scale = 1.5f}), "X 0x0 -5-6 scale 1.5");
}

TEST(ChooseMonitors, NamesPrimaryListsAndEmptyPieces) {
    struct Case {
        const char* names;
        std::vector<std::string> chosen;
    };
    const Case cases[] = {
        {"DP-1", {"DP-1"}},
        {"HDMI-1", {"HDMI-A-1"}},  // an output's name chooses the monitor showing it
        {"primary", {"DP-1"}},
        {"TV,DP-1", {"TV", "DP-1"}},  // in the order named
        {" TV , primary ", {"TV", "DP-1"}},
        {"DP-1,,primary,", {"DP-1"}},  // empty pieces count for nothing, and each monitor comes once
        {"", {"DP-1", "HDMI-A-1", "TV"}},
        {",,", {"DP-1", "HDMI-A-1", "TV"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        const Result<std::vector<Monitor>> chosen = choose_monitors(kMonitors, c.names);
        ASSERT_TRUE(chosen) << chosen.error();
        std::vector<std::string> names;
        for (const Monitor& monitor : chosen.value()) names.push_back(monitor.name);
        EXPECT_EQ(names, c.chosen);
    }
}

TEST(ChooseMonitors, AnUnknownNameFailsWithTheListOfMonitors) {
    for (const char* names : {"NOSUCH", "DP-1,NOSUCH", "dp-1", "primary2"}) {
        SCOPED_TRACE(names);
        const Result<std::vector<Monitor>> chosen = choose_monitors(kMonitors, names);
        ASSERT_FALSE(chosen);
        EXPECT_EQ(chosen.error().find('\n'), std::string::npos);
        for (const Monitor& monitor : kMonitors) EXPECT_NE(chosen.error().find(monitor_line(monitor)), std::string::npos);
    }
    // No primary: the first monitor stands in; no monitors at all: nothing to choose.
    const std::vector<Monitor> plain(kMonitors.begin() + 1, kMonitors.end());
    EXPECT_EQ(choose_monitors(plain, "primary").value().front().name, "HDMI-A-1");
    const Result<std::vector<Monitor>> none = choose_monitors({}, "primary");
    ASSERT_FALSE(none);
    EXPECT_NE(none.error().find("none"), std::string::npos);
}

}  // namespace
}  // namespace orvane
