// Round trips: the registry's globals (every wl_output bound, and the xdg-output manager), then
// their geometry, mode, scale and name events, then each output's place on the compositor's desktop
// and its name from xdg-output (wl_output's own geometry says 0,0 on wlroots compositors). No
// surfaces.
#include "orvane/monitors/wayland_monitors.h"

#include <wayland-client.h>
#include <xdg-output-unstable-v1-client-protocol.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace orvane {

namespace {

// The per-output state the listeners write into. It is held by unique_ptr so the address given as
// listener data stays put while the vector grows.
struct OutputRecord {
    wl_output* output = nullptr;
    // The xdg-output object; it is created only when the manager was announced, and stays null
    // otherwise.
    zxdg_output_v1* place = nullptr;
    bool named = false;  // by wl_output's name event, which xdg-output's name does not overrule
    Monitor monitor;
};

// The registry listener's data: each bound wl_output in the order it was announced, and the
// manager, which stays null until it is announced.
struct Listing {
    std::vector<std::unique_ptr<OutputRecord>> outputs;
    zxdg_output_manager_v1* places = nullptr;
};

// Sets the position from wl_output. on_place overwrites it when xdg-output answers in the third
// round trip.
void on_geometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*, const char*,
                 int32_t) {
    auto* record = static_cast<OutputRecord*>(data);
    record->monitor.x = x;
    record->monitor.y = y;
}

void on_mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    // Only the current mode sets the size; other advertised modes are ignored. Negative sizes
    // clamp to 0.
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    auto* record = static_cast<OutputRecord*>(data);
    record->monitor.width = static_cast<uint32_t>(std::max(width, 0));
    record->monitor.height = static_cast<uint32_t>(std::max(height, 0));
}

void on_done(void*, wl_output*) {}

// A factor below 1 is raised to 1.
void on_scale(void* data, wl_output*, int32_t factor) {
    static_cast<OutputRecord*>(data)->monitor.scale = static_cast<float>(std::max(factor, 1));
}

// Sent only by wl_output version 4 and later. Marking the record keeps a later xdg-output name
// from replacing this one.
void on_name(void* data, wl_output*, const char* name) {
    if (name == nullptr) return;
    auto* record = static_cast<OutputRecord*>(data);
    record->monitor.name = name;
    record->named = true;
}

void on_description(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {
    .geometry = on_geometry,
    .mode = on_mode,
    .done = on_done,
    .scale = on_scale,
    .name = on_name,
    .description = on_description,
};

void on_place(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    auto* record = static_cast<OutputRecord*>(data);
    record->monitor.x = x;
    record->monitor.y = y;
}

void on_logical_size(void*, zxdg_output_v1*, int32_t, int32_t) {}
void on_place_done(void*, zxdg_output_v1*) {}

// Used only when wl_output gave no name; it replaces the "output-N" placeholder.
void on_place_name(void* data, zxdg_output_v1*, const char* name) {
    auto* record = static_cast<OutputRecord*>(data);
    if (name != nullptr && !record->named) record->monitor.name = name;
}

void on_place_description(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kPlaceListener = {
    .logical_position = on_place,
    .logical_size = on_logical_size,
    .done = on_place_done,
    .name = on_place_name,
    .description = on_place_description,
};

// Runs during the first round trip for each announced global. Only the xdg-output manager and
// wl_output are bound; every other global is ignored.
void on_global(void* data, wl_registry* registry, uint32_t id, const char* interface, uint32_t version) {
    auto* listing = static_cast<Listing*>(data);
    if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        listing->places = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, id, &zxdg_output_manager_v1_interface, std::min<uint32_t>(version, 3)));
        return;
    }
    if (std::strcmp(interface, wl_output_interface.name) != 0) return;
    auto record = std::make_unique<OutputRecord>();
    // The placeholder counts the outputs already recorded, so the second output announced becomes
    // "output-2".
    record->monitor.name = "output-" + std::to_string(listing->outputs.size() + 1);
    record->output =
        static_cast<wl_output*>(wl_registry_bind(registry, id, &wl_output_interface, std::min<uint32_t>(version, 4)));
    wl_output_add_listener(record->output, &kOutputListener, record.get());
    listing->outputs.push_back(std::move(record));
}

// Removals are ignored.
void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {.global = on_global, .global_remove = on_global_remove};

}  // namespace

Result<std::vector<Monitor>> wayland_monitors() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return fail("no Wayland compositor answered on WAYLAND_DISPLAY");
    Listing listing;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &listing);
    // The first round trip delivers the globals and binds them. The second delivers the events of
    // the outputs just bound. `&&` skips the second round trip when the first failed.
    bool answered = wl_display_roundtrip(display) >= 0 && wl_display_roundtrip(display) >= 0;
    // xdg-output objects can only be requested once both the outputs and the manager are bound,
    // hence a third round trip for their positions and names.
    if (answered && listing.places != nullptr) {
        for (const auto& record : listing.outputs) {
            record->place = zxdg_output_manager_v1_get_xdg_output(listing.places, record->output);
            zxdg_output_v1_add_listener(record->place, &kPlaceListener, record.get());
        }
        answered = wl_display_roundtrip(display) >= 0;
    }
    // Every object is released even after a failed round trip, and the list gathered here is then
    // dropped by the error return.
    std::vector<Monitor> monitors;
    for (const auto& record : listing.outputs) {
        monitors.push_back(record->monitor);
        if (record->place != nullptr) zxdg_output_v1_destroy(record->place);
        // release exists from version 3 on and tells the compositor too; an output bound at a
        // lower version is only destroyed on the client side.
        if (wl_output_get_version(record->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
            wl_output_release(record->output);
        } else {
            wl_output_destroy(record->output);
        }
    }
    // The manager, registry and connection are torn down after the per-output objects created from
    // them.
    if (listing.places != nullptr) zxdg_output_manager_v1_destroy(listing.places);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered) return fail("the Wayland compositor closed the connection while listing its outputs");
    return monitors;
}

}  // namespace orvane
