// The window library's hints, its video subsystem on the chosen window system, and its events.
#include "orvane/window/window_library.h"

#include <SDL2/SDL.h>

#include <optional>
#include <string>

#include "orvane/core/fatal.h"
#include "orvane/window/window_system.h"

namespace orvane {

namespace {

const char* c_string(const std::optional<std::string>& value) { return value ? value->c_str() : nullptr; }

}  // namespace

uint32_t start_window_library(const AppDescriptor& descriptor, const Args& args) {
    SDL_SetHint(SDL_HINT_APP_NAME, descriptor.title.c_str());
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The window library holds the desktop's screen saver off for as long as a program runs unless
    // told otherwise; the runner holds it off itself, only while that is wanted.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    const WindowSystemChoice choice =
        choose_window_system(c_string(args.environment.video_driver), c_string(args.environment.display),
                             c_string(args.environment.wayland_display));
    if (!choice.problem.empty()) exit_with_diagnostic(choice.problem);
    if (SDL_Init(SDL_INIT_EVENTS) != 0) fatal(std::string("no event loop: ") + SDL_GetError());
    bool video = choice.drivers.empty() && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    std::string refusals = choice.drivers.empty() ? SDL_GetError() : "";
    for (const std::string& driver : choice.drivers) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
        video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (video) break;
        refusals += (refusals.empty() ? "" : "; ") + driver + ": " + SDL_GetError();
    }
    // A display that is named but doesn't answer is the machine's state, not a broken program.
    if (!video) exit_with_diagnostic("no window system answered (" + refusals + ")");
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
    SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
    const uint32_t wake_event = SDL_RegisterEvents(1);
    if (wake_event == static_cast<uint32_t>(-1)) fatal(std::string("no event loop: ") + SDL_GetError());
    return wake_event;
}

void SdlWaker::wake() {
    SDL_Event event{};
    event.type = event_type_;
    SDL_PushEvent(&event);  // thread-safe
}

}  // namespace orvane
