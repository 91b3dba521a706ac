// The monitor line and the choice of monitors by name.
#include "orvane/monitors/monitor_list.h"

#include <algorithm>

#include "orvane/core/format.h"

namespace orvane {

namespace {

// Strips spaces and tabs at both ends, so " DP-1 " gives "DP-1". An empty or all-blank piece
// becomes empty, and choose_monitors skips it.
std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A monitor answers to its own name or to any of its outputs' names, so an X11 monitor can also be
// chosen by output name.
bool is_named(const Monitor& monitor, std::string_view name) {
    return monitor.name == name || std::find(monitor.outputs.begin(), monitor.outputs.end(), name) != monitor.outputs.end();
}

}  // namespace

std::string monitor_line(const Monitor& monitor) {
    // Negative values already carry their minus sign and others get a plus, so x = −1920, y = 0
    // prints as "-1920+0".
    auto signed_text = [](int32_t value) { return (value < 0 ? "" : "+") + std::to_string(value); };
    std::string line = monitor.name + " " + std::to_string(monitor.width) + "x" + std::to_string(monitor.height) + " " +
                       signed_text(monitor.x) + signed_text(monitor.y) + " scale " + format_shortest(monitor.scale);
    if (monitor.primary) line += " primary";
    return line;
}

std::string monitors_in_one_line(std::span<const Monitor> monitors) {
    if (monitors.empty()) return "none";
    std::string text;
    for (const Monitor& monitor : monitors) {
        if (!text.empty()) text += "; ";
        text += monitor_line(monitor);
    }
    return text;
}

Result<std::vector<Monitor>> choose_monitors(std::span<const Monitor> monitors, std::string_view names) {
    std::vector<Monitor> chosen;
    bool any_name = false;
    // Takes one comma-separated piece per pass; the last piece is the text after the final comma.
    // So "DP-1," gives "DP-1" and then an empty piece.
    while (true) {
        const size_t comma = names.find(',');
        const std::string_view name = trimmed(names.substr(0, comma));
        if (!name.empty()) {
            any_name = true;
            const Monitor* found = nullptr;
            // "primary" falls back to the first monitor when none is marked primary. With no
            // monitors at all it finds nothing and fails below.
            if (name == "primary") {
                const auto primary = std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
                if (primary != monitors.end()) found = &*primary;
                else if (!monitors.empty()) found = &monitors.front();
            } else {
                // The first monitor whose name or output name matches wins.
                const auto named = std::find_if(monitors.begin(), monitors.end(),
                                                [name](const Monitor& m) { return is_named(m, name); });
                if (named != monitors.end()) found = &*named;
            }
            if (found == nullptr) {
                return fail("no monitor is named \"" + std::string(name) +
                            "\"; the monitors are: " + monitors_in_one_line(monitors));
            }
            // Duplicates are dropped by comparing whole records. "DP-1,primary" chooses DP-1 only
            // once when it is the primary.
            if (std::find(chosen.begin(), chosen.end(), *found) == chosen.end()) chosen.push_back(*found);
        }
        if (comma == std::string_view::npos) break;
        names.remove_prefix(comma + 1);
    }
    // Only when every piece was blank, as in "" or " , ", is the whole list returned unchanged.
    if (!any_name) return std::vector<Monitor>(monitors.begin(), monitors.end());
    return chosen;
}

}  // namespace orvane
