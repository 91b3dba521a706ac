// Placing, rasterising and uploading the overlay's SVG images.
#include "orvane/overlay/svg.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "orvane/core/fatal.h"
#include "orvane/gpu/context.h"
#include "orvane/images/mips.h"
#include "orvane/overlay/chrome.h"

namespace orvane {

namespace {

// A side the rasteriser answers "the SVG has no area" for.
constexpr uint32_t kNoAreaSide = 1u << 29;
// Pixel corners stay well inside 32 bits, so one more pixel is always representable.
constexpr double kCornerLimit = double{1 << 30};

// A non-finite input becomes 0. Halves round away from zero and the result is clamped to ±2^30.
// For example, 2.5 gives 3, -2.5 gives -3, and 3e9 gives 1073741824.
int64_t snap(float v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int64_t>(std::clamp(std::round(double{v}), -kCornerLimit, kCornerLimit));
}

// The texture of one raster: every level written, as the chrome sampler filters between them.
TextureWithView upload(const GpuContext& gpu, const std::vector<RgbaImage>& levels) {
    const WGPUStringView label = gpu::to_wgpu_string("orvane-chrome-svg");
    // The first level is the base, so it gives the texture's size; the mip count is the number of
    // levels.
    const RgbaImage& base = levels.front();
    const WGPUTextureDescriptor descriptor{
        .label = label,
        .usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst,
        .dimension = WGPUTextureDimension_2D,
        .size = {.width = base.width, .height = base.height, .depthOrArrayLayers = 1},
        .format = WGPUTextureFormat_RGBA8Unorm,
        .mipLevelCount = static_cast<uint32_t>(levels.size()),
        .sampleCount = 1,
    };
    TextureWithView made{.width = base.width, .height = base.height};
    made.texture = gpu::Texture(wgpuDeviceCreateTexture(gpu.device.get(), &descriptor));
    for (size_t i = 0; i < levels.size(); ++i) {
        const RgbaImage& level = levels[i];
        const WGPUTexelCopyTextureInfo destination{
            .texture = made.texture.get(), .mipLevel = static_cast<uint32_t>(i), .aspect = WGPUTextureAspect_All};
        // Rows are tightly packed RGBA8, so each row is 4 bytes per pixel. A level 10 pixels wide
        // has 40-byte rows.
        const WGPUTexelCopyBufferLayout layout{
            .offset = 0, .bytesPerRow = 4 * level.width, .rowsPerImage = level.height};
        const WGPUExtent3D extent{.width = level.width, .height = level.height, .depthOrArrayLayers = 1};
        wgpuQueueWriteTexture(gpu.queue.get(), &destination, level.pixels.data(), level.pixels.size(), &layout,
                              &extent);
    }
    const WGPUTextureViewDescriptor view{.label = label};
    made.view = gpu::TextureView(wgpuTextureCreateView(made.texture.get(), &view));
    return made;
}

}  // namespace

PixelRect place_svg(float x, float y, float width, float height, SvgSize intrinsic, float scale) {
    // `k` is the contain factor, the smaller of the two ratios. Intrinsic sides are floored at
    // 0.001 so a zero side cannot divide by zero. For example, a 100 x 50 box at (0, 0) with a 20
    // x 20 image gives k = min(5, 2.5) = 2.5, a 50 x 50 size and left = 25. At scale 2 that
    // becomes x 50, y 0, 100 x 100 pixels.
    const float k = std::min(width / std::max(intrinsic.width, 0.001f), height / std::max(intrinsic.height, 0.001f));
    const float size_x = intrinsic.width * k;
    const float size_y = intrinsic.height * k;
    const float left = x + (width - size_x) * 0.5f;
    const float top = y + (height - size_y) * 0.5f;
    const int64_t x0 = snap(left * scale);
    const int64_t y0 = snap(top * scale);
    // Each far corner is forced at least one pixel past the near one. Because corners stay within
    // ±2^30, x0 + 1 fits, and the difference fits a uint32.
    const int64_t x1 = std::max(snap((left + size_x) * scale), x0 + 1);
    const int64_t y1 = std::max(snap((top + size_y) * scale), y0 + 1);
    return PixelRect{.x = static_cast<int32_t>(x0),
                     .y = static_cast<int32_t>(y0),
                     .width = static_cast<uint32_t>(x1 - x0),
                     .height = static_cast<uint32_t>(y1 - y0)};
}

uint32_t load_svg(ImageTable& table, std::span<const std::byte> source) {
    Result<SvgSize> size = parse_svg(source);
    if (!size) fatal(size.error());
    // Only a view of the bytes is stored, so they must outlive the table; the index is the entry's
    // position.
    table.images.push_back(SvgImage{.source = source, .intrinsic = *size});
    return static_cast<uint32_t>(table.images.size() - 1);
}

void draw_svg(ImageTable& table, ChromeRenderer& chrome, const GpuContext& gpu, uint32_t image, float x, float y,
              float width, float height, Color tint, float alpha, float scale) {
    // An index outside the table draws nothing.
    if (image >= table.images.size()) return;
    SvgImage& entry = table.images[image];
    const PixelRect pixels = place_svg(x, y, width, height, entry.intrinsic, scale);

    // A first draw always rasterises, because the raster size starts at 0 x 0 and `place_svg`
    // gives at least 1 x 1. After that, a drawn size equal to the last raster reuses the texture.
    if (!entry.source.empty() && (pixels.width != entry.raster_width || pixels.height != entry.raster_height)) {
        // Checked before the work: a texture over the device's limit would fail to create anyway.
        WGPULimits limits{};
        wgpuDeviceGetLimits(gpu.device.get(), &limits);
        const uint32_t max_side = limits.maxTextureDimension2D;
        // A side at or above 2^29 is left to the rasteriser, which reports it with its own
        // message.
        const bool has_area = pixels.width < kNoAreaSide && pixels.height < kNoAreaSide;  // else the rasteriser says so
        // A reported maximum of 0 skips this device check.
        if (max_side > 0 && has_area && (pixels.width > max_side || pixels.height > max_side)) {
            fatal(std::string(kSvgRasteriseError) +
                  svg_raster_too_large(pixels.width, pixels.height,
                                       "this GPU draws (" + std::to_string(max_side) + " pixels a side at most)"));
        }
        Result<RgbaImage> raster = rasterise_svg(entry.source, pixels.width, pixels.height);
        if (!raster) fatal(raster.error());
        ++entry.rasterisations;
        // Mips are built from the premultiplied raster, and every level is uploaded.
        TextureWithView texture = upload(gpu, premultiplied_mips(std::move(raster.value())));
        // The renderer's bind group is replaced before the old texture goes.
        chrome.set_image(image, texture.view.get());
        entry.texture = std::move(texture);
        entry.raster_width = pixels.width;
        entry.raster_height = pixels.height;
    }

    // The quad is placed in whole device pixels and covers the full texture. Its alpha is tint.a x
    // `alpha` x the renderer's current opacity.
    Instance quad;
    quad.rect = {static_cast<float>(pixels.x), static_cast<float>(pixels.y), static_cast<float>(pixels.width),
                 static_cast<float>(pixels.height)};
    quad.uv = {0, 0, 1, 1};
    quad.color = {tint.r, tint.g, tint.b, tint.a * alpha * chrome.opacity()};
    quad.data = {KIND_TINTED_IMAGE, 0, 0, 0};
    // The image index selects the texture bound by `set_image` for this entry.
    chrome.push(quad, image);
}

}  // namespace orvane
