// The machine's power state from a power-supply class folder laid out as the kernel's, the policy
// words, and the rate a host paces at while power is saved.
#include "orvane/system/power.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "orvane/frame/frame_pacer.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// A supply folder: each supply's files, by name.
using Supplies = std::map<std::string, std::map<std::string, std::string>>;

fs::path lay_out(const Supplies& supplies) {
    std::string pattern = (fs::temp_directory_path() / "orvane-power-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    for (const auto& [name, files] : supplies) {
        fs::create_directories(fs::path(pattern) / name);
        for (const auto& [file, text] : files) std::ofstream(fs::path(pattern) / name / file) << text << "\n";
    }
    return pattern;
}

TEST(Power, OnBatteryWhenNoMainsIsOnlineAndABatteryDischarges) {
    struct Case {
        const char* name;
        Supplies supplies;
        std::optional<bool> on_battery;
    };
    const Case cases[] = {
        {"no supplies (a desktop machine)", {}, std::nullopt},
        {"mains online, battery charging",
         {{"AC", {{"type", "Mains"}, {"online", "1"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Charging"}}}},
         false},
        {"mains offline, battery discharging",
         {{"AC", {{"type", "Mains"}, {"online", "0"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}},
         true},
        {"a USB-C charger online",
         {{"ucsi-source-psy-1", {{"type", "USB"}, {"online", "1"}}},
          {"BAT1", {{"type", "Battery"}, {"status", "Discharging"}}}},
         false},
        // A full battery on an unplugged laptop reports "Not charging" on some machines; only a
        // discharging one counts, so a docked laptop with a flaky AC file is not slowed.
        {"no mains, battery full", {{"BAT0", {{"type", "Battery"}, {"status", "Full"}}}}, false},
        // A wireless mouse's battery says nothing of the machine's.
        {"a mouse's battery only",
         {{"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}}}},
         std::nullopt},
        {"files without a type", {{"junk", {{"online", "1"}}}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = lay_out(c.supplies);
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(on_battery_from_supplies(folder), c.on_battery);
        fs::remove_all(folder);
    }
    EXPECT_EQ(on_battery_from_supplies("/nonexistent/power_supply"), std::nullopt);
}

TEST(Power, SavingPowerHalvesThePaceOrPausesAsThePolicySays) {
    EXPECT_EQ(power_policy_from(std::nullopt), PowerPolicy::Slow);
    EXPECT_EQ(power_policy_from("pause"), PowerPolicy::Pause);
    EXPECT_EQ(power_policy_from("run"), PowerPolicy::Run);
    EXPECT_EQ(power_policy_from("PAUSE"), PowerPolicy::Slow);
    EXPECT_EQ(power_policy_from("sometimes"), PowerPolicy::Slow);

    const PowerState mains;
    const PowerState battery{.on_battery = true};
    const PowerState saver{.power_saver = true};
    EXPECT_EQ(paced_rate(12.0, 60.0f, mains, PowerPolicy::Slow), 12.0);
    EXPECT_EQ(paced_rate(std::nullopt, 60.0f, mains, PowerPolicy::Slow), std::nullopt);
    EXPECT_EQ(paced_rate(12.0, 60.0f, battery, PowerPolicy::Slow), 6.0);
    EXPECT_EQ(paced_rate(std::nullopt, 60.0f, saver, PowerPolicy::Slow), 30.0);
    EXPECT_EQ(paced_rate(std::nullopt, 144.0f, battery, PowerPolicy::Slow), 72.0);
    EXPECT_EQ(paced_rate(std::nullopt, std::nullopt, battery, PowerPolicy::Slow), 30.0);
    EXPECT_EQ(paced_rate(12.0, 60.0f, battery, PowerPolicy::Run), 12.0);
    EXPECT_FALSE(power_pauses(battery, PowerPolicy::Slow));
    EXPECT_TRUE(power_pauses(battery, PowerPolicy::Pause));
    EXPECT_FALSE(power_pauses(mains, PowerPolicy::Pause));

    EXPECT_EQ(power_note(battery, PowerPolicy::Slow), "slowed: on battery");
    EXPECT_EQ(power_note(saver, PowerPolicy::Pause), "paused: in the power-saver profile");
    EXPECT_EQ(power_note(battery, PowerPolicy::Run), "");
    EXPECT_EQ(power_note(mains, PowerPolicy::Slow), "");
}

}  // namespace
}  // namespace orvane
