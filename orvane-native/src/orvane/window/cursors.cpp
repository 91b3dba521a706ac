// Cursor creation: the theme's named images first, the system cursors as the fallback.
#include "orvane/window/cursors.h"

#include <X11/Xcursor/Xcursor.h>
#undef None  // Xlib's macro; the cursor keyword of the same name is ours

#include <cstdlib>
#include <string>
#include <utility>

namespace orvane {

namespace {

// A cursor image from the desktop's Xcursor theme (the default theme when `theme` is empty).
SDL_Cursor* theme_cursor(const char* name, const std::string& theme, int size) {
    // A null result means the theme has no image under this name; `create` then tries its next
    // name or a system cursor.
    XcursorImage* image = XcursorLibraryLoadImage(name, theme.empty() ? nullptr : theme.c_str(), size);
    if (image == nullptr) return nullptr;
    // The surface wraps the image's own pixels rather than a copy, so `image` must stay alive
    // until the surface is freed. Each ARGB pixel is 4 bytes, so a 24-pixel-wide image has a
    // 96-byte row pitch.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        image->pixels, static_cast<int>(image->width), static_cast<int>(image->height), 32,
        static_cast<int>(image->width * 4), SDL_PIXELFORMAT_ARGB8888);
    SDL_Cursor* cursor = nullptr;
    if (surface != nullptr) {
        // The surface is freed right after the cursor is made from it, so the cursor does not
        // depend on it.
        cursor = SDL_CreateColorCursor(surface, static_cast<int>(image->xhot), static_cast<int>(image->yhot));
        SDL_FreeSurface(surface);
    }
    // This comes last because the surface pointed into these pixels.
    XcursorImageDestroy(image);
    return cursor;
}

// Only Grab and Grabbing consult the theme, each trying two names in turn before a system cursor.
// `None` yields null. The final return covers a value outside the listed keywords.
SDL_Cursor* create(Cursor cursor, const std::string& theme, int size) {
    switch (cursor) {
        case Cursor::Crosshair: return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
        case Cursor::Default: return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
        case Cursor::Grab:
            if (SDL_Cursor* themed = theme_cursor("grab", theme, size)) return themed;
            if (SDL_Cursor* themed = theme_cursor("openhand", theme, size)) return themed;
            return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
        case Cursor::Grabbing:
            if (SDL_Cursor* themed = theme_cursor("grabbing", theme, size)) return themed;
            if (SDL_Cursor* themed = theme_cursor("closedhand", theme, size)) return themed;
            return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEALL);
        case Cursor::Move: return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEALL);
        case Cursor::None: return nullptr;
        case Cursor::NotAllowed: return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_NO);
        case Cursor::Pointer: return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
        case Cursor::Text: return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM);
    }
    return nullptr;
}

}  // namespace

// `atoi` gives 0 for an empty or non-numeric string, so only 1 to 256 replaces the default 24. For
// example, "32" gives 32, while "", "0" and "300" keep 24.
Cursors::Cursors(std::string theme, std::string size) : theme_(std::move(theme)) {
    const int parsed = std::atoi(size.c_str());
    if (parsed > 0 && parsed <= 256) size_ = parsed;
}

// A slot is non-null only once `get` has created a cursor for it.
Cursors::~Cursors() {
    for (SDL_Cursor* cursor : cursors_) {
        if (cursor != nullptr) SDL_FreeCursor(cursor);
    }
}

// Null marks a slot as not yet created, so `None`, or a cursor whose creation failed, goes back to
// `create` on every call.
SDL_Cursor* Cursors::get(Cursor cursor) {
    SDL_Cursor*& slot = cursors_[static_cast<size_t>(cursor)];
    if (slot == nullptr) slot = create(cursor, theme_, size_);
    return slot;
}

}  // namespace orvane
