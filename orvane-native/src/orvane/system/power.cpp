// The power watcher: the system bus through libdbus (UPower's OnBattery, the power-profiles daemon's
// ActiveProfile, re-read on their PropertiesChanged signals), and the power-supply class's files
// where UPower does not run. The thread blocks on the bus and a stop descriptor; only the
// power-supply fallback wakes it, every two seconds.
#include "orvane/system/power.h"

#include <dbus/dbus.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string_view>
#include <system_error>

#include "orvane/core/fatal.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

constexpr int kSupplyPollMs = 2000;
// Each name is used both as the bus name and as the interface asked for in Properties.Get.
constexpr const char* kUpower = "org.freedesktop.UPower";
constexpr const char* kProfiles = "net.hadess.PowerProfiles";

// Gives an empty string when the file is absent or can't be read. Callers treat that as a type to
// skip or a value that doesn't match.
std::string first_line(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// A property of a service on the bus, read with Properties.Get; none when it can't be.
template <typename Read>
auto bus_property(DBusConnection* bus, const char* service, const char* path, const char* name, Read read)
    -> decltype(read(static_cast<DBusMessageIter*>(nullptr))) {
    // Read is read_bool or read_string, and its optional type is what this returns, so every
    // failure path can return nullopt.
    DBusMessage* call = dbus_message_new_method_call(service, path, "org.freedesktop.DBus.Properties", "Get");
    if (call == nullptr) return std::nullopt;
    const char* interface = service;
    dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    // Blocks for up to 2000 ms waiting for the reply. The error's details are dropped, because a
    // failed call only needs to yield none.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 2000, &error);
    dbus_message_unref(call);
    dbus_error_free(&error);
    if (reply == nullptr) return std::nullopt;
    DBusMessageIter args;
    DBusMessageIter variant;
    decltype(read(&variant)) value = std::nullopt;
    if (dbus_message_iter_init(reply, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_VARIANT) {
        // Properties.Get answers with one variant, and the reader works inside it. A reply of any
        // other shape leaves none.
        dbus_message_iter_recurse(&args, &variant);
        value = read(&variant);
    }
    dbus_message_unref(reply);
    return value;
}

std::optional<bool> read_bool(DBusMessageIter* iter) {
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_BOOLEAN) return std::nullopt;
    dbus_bool_t value = 0;
    dbus_message_iter_get_basic(iter, &value);
    return value != 0;
}

std::optional<std::string> read_string(DBusMessageIter* iter) {
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_STRING) return std::nullopt;
    const char* value = nullptr;
    dbus_message_iter_get_basic(iter, &value);
    // The pointer from dbus_message_iter_get_basic lives only as long as the reply, which
    // bus_property frees right after reading, so the text is copied here.
    return std::string(value != nullptr ? value : "");
}

bool has_owner(DBusConnection* bus, const char* name) {
    DBusError error;
    dbus_error_init(&error);
    const bool owned = dbus_bus_name_has_owner(bus, name, &error);
    dbus_error_free(&error);
    return owned;
}

void add_match(DBusConnection* bus, const char* service, const char* path) {
    const std::string rule = std::string("type='signal',interface='org.freedesktop.DBus.Properties',") +
                             "member='PropertiesChanged',sender='" + service + "',path='" + path + "'";
    // Without an error object, the call doesn't wait for the bus to reply to the match rule.
    dbus_bus_add_match(bus, rule.c_str(), nullptr);
}

// The system bus (DBUS_SYSTEM_BUS_ADDRESS where set), a connection of our own; null without one.
DBusConnection* open_system_bus() {
    DBusError error;
    dbus_error_init(&error);
    // A private connection belongs to this watcher alone; run closes it at the end without
    // touching any connection shared elsewhere in the process.
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    dbus_error_free(&error);
    // Otherwise libdbus would end the whole process when the system bus drops. Here the loop in
    // run notices the loss and switches to the files.
    if (bus != nullptr) dbus_connection_set_exit_on_disconnect(bus, false);
    return bus;
}

}  // namespace

// A missing text compares unequal to both words, and matching is exact, so "Pause" or "" gives
// Slow.
PowerPolicy power_policy_from(std::optional<std::string_view> text) {
    if (text == "pause") return PowerPolicy::Pause;
    if (text == "run") return PowerPolicy::Run;
    return PowerPolicy::Slow;
}

std::optional<bool> on_battery_from_supplies(const fs::path& folder) {
    std::error_code error;
    bool any = false;
    bool mains_online = false;
    bool discharging = false;
    // With the error_code form, a folder that can't be opened leaves the iterator at its end, so
    // an absent folder gives none.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string type = first_line(entry.path() / "type");
        // A peripheral's battery (a wireless mouse's) is not the machine's.
        if (type.empty() || first_line(entry.path() / "scope") == "Device") continue;
        any = true;
        // Types that begin with USB, such as USB_C, count as external power when they are online.
        if (type == "Mains" || type.starts_with("USB")) {
            mains_online |= first_line(entry.path() / "online") == "1";
        } else if (type == "Battery") {
            discharging |= first_line(entry.path() / "status") == "Discharging";
        }
    }
    if (!any) return std::nullopt;
    // An AC supply with online "0" and a BAT0 with "Discharging" gives true. AC online "1" gives
    // false whatever the battery reports. A desktop with only a mains supply gives false, not
    // none.
    return !mains_online && discharging;
}

std::string power_note(const PowerState& state, PowerPolicy policy) {
    // When the machine is on battery and in power-saver at once, battery is the reason named. For
    // example, Pause on battery gives "paused: on battery".
    if (!state.saving() || policy == PowerPolicy::Run) return "";
    const char* why = state.on_battery ? "on battery" : "in the power-saver profile";
    return std::string(policy == PowerPolicy::Pause ? "paused: " : "slowed: ") + why;
}

PowerWatch::PowerWatch(fs::path supplies, std::function<void()> changed)
    : supplies_(std::move(supplies)), changed_(std::move(changed)) {
    // The destructor writes to this descriptor to wake the thread's poll and end its loop.
    stop_fd_ = eventfd(0, EFD_CLOEXEC);
    // With no descriptor or no thread, state() stays the default, not saving, and source() stays
    // "nothing".
    if (stop_fd_ < 0) {
        diagnostic("the power state isn't watched: no event descriptor");
        return;
    }
    try {
        // thread_ is the last member, so everything run reads is already built. The lambda
        // captures this, and the destructor joins the thread before the object goes.
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "orvane-power");
            run();
        });
    } catch (const std::system_error& error) {
        diagnostic(std::string("the power state isn't watched: ") + error.what());
    }
}

PowerWatch::~PowerWatch() {
    if (thread_.joinable()) {
        // Writing 1 makes stop_fd_ readable, and the poll loop breaks on it. If run has already
        // returned because there was nothing to watch, join returns at once.
        const uint64_t one = 1;
        if (write(stop_fd_, &one, sizeof one) != sizeof one) diagnostic("the power watcher didn't stop");
        thread_.join();
    }
    // Closed only after the join, so the thread never polls a closed descriptor.
    if (stop_fd_ >= 0) close(stop_fd_);
}

PowerState PowerWatch::state() const {
    // The watcher thread writes state_ and source_, so callers copy them under the mutex.
    const std::lock_guard lock(mutex_);
    return state_;
}

std::string PowerWatch::source() const {
    const std::lock_guard lock(mutex_);
    return source_;
}

void PowerWatch::publish(const PowerState& state) {
    {
        const std::lock_guard lock(mutex_);
        // An equal state does nothing, so the callback runs only on a change. The first publish on
        // a machine that isn't saving power equals the default, so it calls nothing.
        if (state == state_) return;
        state_ = state;
    }
    // Runs outside the lock, on the watcher thread, so the callback can call state() or source()
    // without deadlocking on the non-recursive mutex.
    if (changed_) changed_();
}

void PowerWatch::run() {
    DBusConnection* bus = open_system_bus();
    // The service owners are checked only here. The choices then hold unless the bus disconnects.
    bool upower = bus != nullptr && has_owner(bus, kUpower);
    bool profiles = bus != nullptr && has_owner(bus, kProfiles);
    if (upower) add_match(bus, kUpower, "/org/freedesktop/UPower");
    if (profiles) add_match(bus, kProfiles, "/net/hadess/PowerProfiles");
    {
        const std::lock_guard lock(mutex_);
        // The optional from on_battery_from_supplies converts to true when any supply of the
        // machine's own exists, whether or not it is on battery.
        source_ = upower ? "UPower" : on_battery_from_supplies(supplies_) ? "the power-supply class" : "nothing";
        if (profiles) source_ += " and the power-profiles daemon";
    }

    // A failed read counts as not saving: a missing OnBattery or ActiveProfile gives false.
    auto read = [&] {
        PowerState now;
        if (upower) {
            now.on_battery =
                bus_property(bus, kUpower, "/org/freedesktop/UPower", "OnBattery", read_bool).value_or(false);
        } else {
            now.on_battery = on_battery_from_supplies(supplies_).value_or(false);
        }
        if (profiles) {
            now.power_saver = bus_property(bus, kProfiles, "/net/hadess/PowerProfiles", "ActiveProfile",
                                           read_string) == std::optional<std::string>("power-saver");
        }
        return now;
    };
    publish(read());
    // Returning here ends the thread with no loop; the destructor still joins it.
    if (!upower && !profiles && !on_battery_from_supplies(supplies_)) {
        // No bus service and no supply to read (a desktop machine): nothing will change.
        if (bus != nullptr) {
            dbus_connection_close(bus);
            dbus_connection_unref(bus);
        }
        return;
    }

    int bus_fd = -1;
    // bus_fd stays -1 when there is no service, and poll ignores negative descriptors, so only the
    // stop descriptor and timeouts wake the thread.
    if (upower || profiles) dbus_connection_get_unix_fd(bus, &bus_fd);
    pollfd fds[2] = {{.fd = stop_fd_, .events = POLLIN}, {.fd = bus_fd, .events = POLLIN}};
    while (true) {
        // With UPower only its signals wake the thread; without, the files are read every two seconds.
        const int ready = poll(fds, 2, upower ? -1 : kSupplyPollMs);
        // An interrupted poll loops again; any other poll error ends the watch.
        if (ready < 0 && errno != EINTR) break;
        if ((fds[0].revents & POLLIN) != 0) break;
        // A timeout means the files are due for another read.
        bool changed = ready == 0;
        if (fds[1].fd >= 0 && fds[1].revents != 0) {
            // Reads whatever is waiting without blocking, then drains the whole queue. Any
            // PropertiesChanged, whatever property it names, leads to one full re-read.
            dbus_connection_read_write(bus, 0);
            while (DBusMessage* message = dbus_connection_pop_message(bus)) {
                changed |= dbus_message_is_signal(message, "org.freedesktop.DBus.Properties", "PropertiesChanged");
                dbus_message_unref(message);
            }
            if (!dbus_connection_get_is_connected(bus)) {
                // The bus went away: the files from now on.
                fds[1].fd = -1;
                // Clearing the flags gives poll the two-second timeout and makes read() use
                // supplies_. The connection is still closed and freed after the loop.
                upower = profiles = false;
                changed = true;
            }
        }
        if (changed) publish(read());
    }
    // A private connection is closed before its last reference is dropped.
    if (bus != nullptr) {
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
    }
}

}  // namespace orvane
