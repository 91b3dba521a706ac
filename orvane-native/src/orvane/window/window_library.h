// The window library's start-up: its hints, the window system it opens on, drag and drop, and the
// event type a waker sends, with that waker. Kept apart from the windowed host, which starts it
// once and quits it when the window has gone.
#pragma once

#include <cstdint>

#include "orvane/app/app.h"
#include "orvane/app/args.h"
#include "orvane/app/window_requests.h"

namespace orvane {

// Starts the window library for `descriptor`'s window; returns the waker's event type. Ends the
// process with status 1 when no window system answers, and stops (fatal) when the library can't
// start at all.
uint32_t start_window_library(const AppDescriptor& descriptor, const Args& args);

// Wakes the window's event loop from any thread with an event of the type start_window_library gave.
class SdlWaker final : public Waker {
public:
    explicit SdlWaker(uint32_t event_type) : event_type_(event_type) {}
    void wake() override;

private:
    uint32_t event_type_;
};

}  // namespace orvane
