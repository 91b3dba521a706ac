// Showing CPU-side frames through the window library's renderer.
#include "orvane/window/sdl_picture.h"

#include <SDL2/SDL.h>

#include "orvane/core/fatal.h"

namespace orvane {

Result<std::unique_ptr<SdlPicture>> SdlPicture::create(SDL_Window* window, bool vsync) {
    // The stretch to the window is the only scaling: linear, as the upscale pass would do it.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    const uint32_t pacing = vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | pacing);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer == nullptr) return fail(std::string("no renderer for the window: ") + SDL_GetError());
    SDL_RendererInfo info{};
    std::string name = SDL_GetRendererInfo(renderer, &info) == 0 && info.name ? info.name : "unknown";
    const bool paced = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    return std::unique_ptr<SdlPicture>(new SdlPicture(renderer, std::move(name), paced));
}

SdlPicture::~SdlPicture() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
}

bool SdlPicture::fit_texture(uint32_t width, uint32_t height, bool bgra) {
    if (texture_ != nullptr && texture_width_ == width && texture_height_ == height && texture_bgra_ == bgra) {
        return true;
    }
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    // Four bytes a pixel with the fourth ignored: B,G,R,x is RGB888 and R,G,B,x is BGR888 in the
    // window library's little-endian naming.
    texture_ = SDL_CreateTexture(renderer_, bgra ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_BGR888,
                                 SDL_TEXTUREACCESS_STREAMING, static_cast<int>(width), static_cast<int>(height));
    if (texture_ == nullptr) return false;
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);
    texture_width_ = width;
    texture_height_ = height;
    texture_bgra_ = bgra;
    return true;
}

void SdlPicture::show(const ReadbackImage& rows) {
    const bool shown = fit_texture(rows.width, rows.height, rows.bgra) &&
                       SDL_UpdateTexture(texture_, nullptr, rows.padded.data(), static_cast<int>(rows.row_bytes)) == 0 &&
                       SDL_RenderCopy(renderer_, texture_, nullptr, nullptr) == 0;
    if (!shown) {
        if (!failure_reported_) diagnostic(std::string("a frame couldn't be shown: ") + SDL_GetError());
        failure_reported_ = true;
        return;
    }
    SDL_RenderPresent(renderer_);
}

}  // namespace orvane
