// Whether the machine runs on battery or in the power-saver profile, and a watcher that follows
// both: UPower and the power-profiles daemon over the system bus where they run (signals, no
// polling), else the kernel's power-supply class read every two seconds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace orvane {

struct PowerState {
    bool on_battery = false;
    bool power_saver = false;

    bool saving() const { return on_battery || power_saver; }
    bool operator==(const PowerState&) const = default;
};

// What `--on-battery` asks for while the machine saves power.
enum class PowerPolicy : uint8_t { Slow, Pause, Run };
// "pause" and "run"; anything else (and nothing) is slow.
PowerPolicy power_policy_from(std::optional<std::string_view> text);

// On battery, from a power-supply class folder (/sys/class/power_supply): no mains or USB supply
// online and a battery discharging. None when the folder holds no supply of the machine's own
// (peripherals' batteries don't count).
std::optional<bool> on_battery_from_supplies(const std::filesystem::path& folder);

// "slowed: on battery", "paused: in the power-saver profile" and so on, for the statistics.
std::string power_note(const PowerState& state, PowerPolicy policy);

class PowerWatch {
public:
    // Starts the "orvane-power" thread; `changed` runs on it after each change. `supplies` is the
    // folder read where the system bus has no UPower.
    PowerWatch(std::filesystem::path supplies, std::function<void()> changed);
    ~PowerWatch();
    PowerWatch(const PowerWatch&) = delete;
    PowerWatch& operator=(const PowerWatch&) = delete;

    PowerState state() const;
    // Where the state comes from: "UPower", "the power-supply class" or "nothing" (for a line).
    std::string source() const;

private:
    void run();
    void publish(const PowerState& state);

    std::filesystem::path supplies_;
    std::function<void()> changed_;
    mutable std::mutex mutex_;
    PowerState state_;
    std::string source_ = "nothing";
    int stop_fd_ = -1;
    std::thread thread_;
};

}  // namespace orvane
