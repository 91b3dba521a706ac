// What the application may ask of its host during `update`: the window's title, fullscreen and
// cursor, and a redraw from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// Thread-safe handle that wakes the event loop and makes the host redraw.
class Waker {
public:
    virtual ~Waker() = default;
    virtual void wake() = 0;
};

enum class Cursor : uint8_t { Crosshair, Default, Grab, Grabbing, Move, None, NotAllowed, Pointer, Text };
enum class FullscreenRequest : uint8_t { None, Off, On };

// What the application asks of the window during `update`.
struct WindowRequests {
    std::optional<std::string> title;
    FullscreenRequest fullscreen = FullscreenRequest::None;
    Cursor cursor = Cursor::Default;
};

}  // namespace orvane
