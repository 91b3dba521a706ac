// The window library's own way of showing pixels: a renderer on the window and a streaming
// texture the CPU fills each frame. Used where the GPU library can make no surface for the window.
// Belongs to the window, not the GPU device: a device rebuild leaves it alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "orvane/core/result.h"
#include "orvane/gpu/readback.h"
#include "orvane/output/picture_sink.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace orvane {

class SdlPicture final : public PictureSink {
public:
    // A renderer for the window, hardware-accelerated where the window library can, else its
    // software one. `vsync`: presenting waits for the display.
    static Result<std::unique_ptr<SdlPicture>> create(SDL_Window* window, bool vsync);
    ~SdlPicture() override;
    SdlPicture(const SdlPicture&) = delete;
    SdlPicture& operator=(const SdlPicture&) = delete;

    // Uploads the frame's rows as they came back (one copy; alpha ignored) and shows them stretched
    // over the whole window with linear filtering. A failure is reported once and the frame is skipped.
    void show(const ReadbackImage& rows) override;

    const std::string& renderer_name() const { return renderer_name_; }
    std::string name() const override { return "SDL " + renderer_name_; }
    bool vsync() const override { return vsync_; }

private:
    SdlPicture(SDL_Renderer* renderer, std::string name, bool vsync)
        : renderer_(renderer), renderer_name_(std::move(name)), vsync_(vsync) {}
    bool fit_texture(uint32_t width, uint32_t height, bool bgra);

    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    uint32_t texture_width_ = 0;
    uint32_t texture_height_ = 0;
    bool texture_bgra_ = true;
    std::string renderer_name_;
    bool vsync_ = false;
    bool failure_reported_ = false;
};

}  // namespace orvane
