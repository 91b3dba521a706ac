// SVG documents parsed and drawn with librsvg into cairo image surfaces.
#include "orvane/images/svg_raster.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace orvane {

namespace {

// The document's physical units resolve at the usual screen density.
constexpr double kDotsPerInch = 96.0;
// Used for both width and height when the document has neither an absolute size nor a view box.
// parse starts from it and overwrites it only when one of those is found.
constexpr float kDefaultSide = 100.0f;
// Sides at or above this are refused with kSvgNoArea. That check runs before the kLargestSvgRaster
// one, so such sides never produce the too-large message.
constexpr uint32_t kWidestRaster = 1u << 29;

// Drops the handle's GObject reference, so every early return in parse or rasterise_svg releases
// the handle.
struct HandleUnref {
    void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};
using HandlePtr = std::unique_ptr<RsvgHandle, HandleUnref>;

// Frees a GError the library filled in. Wrapping raw_error straight after each call frees it on
// success and on failure alike.
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// The cairo context in rasterise_svg is declared after its surface, so the context is destroyed
// first.
struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDestroy {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// Looks only at the two-byte gzip signature. An input shorter than two bytes is never gzip, so an
// empty span goes on to the UTF-8 check.
bool is_gzip(std::span<const std::byte> bytes) {
    return bytes.size() >= 2 && bytes[0] == std::byte{0x1F} && bytes[1] == std::byte{0x8B};
}

// Keeps the live handle together with the size parse settled on, so rasterise_svg draws with the
// same handle it measured.
struct Parsed {
    HandlePtr handle;
    SvgSize size;
};

// Null when the bytes are not an SVG document we accept.
std::optional<Parsed> parse(std::span<const std::byte> source) {
    // librsvg would inflate gzip itself; compressed documents are refused on purpose.
    if (is_gzip(source) || !is_valid_utf8(source)) return std::nullopt;
    GError* raw_error = nullptr;
    HandlePtr handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(source.data()), source.size(), &raw_error));
    // The error is owned even when a handle came back. Its message is never read, because parse
    // only reports success or refusal.
    ErrorPtr error(raw_error);
    // A null handle means librsvg rejected the bytes; the callers turn that into kSvgParseError.
    if (!handle) return std::nullopt;
    // Set before any size query, so physical units convert at 96 per inch; a width of 1in gives 96
    // pixels.
    rsvg_handle_set_dpi(handle.get(), kDotsPerInch);

    SvgSize size{kDefaultSide, kDefaultSide};
    double width = 0;
    double height = 0;
    // True only when the document's width and height convert to pixels at the density set above.
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height)) {
        size = {static_cast<float>(width), static_cast<float>(height)};
    } else {
        // Without an absolute width and height the document is sized by its view box.
        gboolean has_viewbox = FALSE;
        RsvgRectangle viewbox{};
        // Only the view box is asked for; the width and height outputs are passed as null because
        // they were just found unusable.
        rsvg_handle_get_intrinsic_dimensions(handle.get(), nullptr, nullptr, nullptr, nullptr, &has_viewbox, &viewbox);
        // A view box of 0 0 24 16 gives 24 x 16; without one the 100 x 100 default stays.
        if (has_viewbox) size = {static_cast<float>(viewbox.width), static_cast<float>(viewbox.height)};
    }
    return Parsed{std::move(handle), size};
}

// Puts kSvgRasteriseError in front of every rasterise failure, e.g. "the SVG doesn't rasterise:
// the SVG has no area".
Error rasterise_failure(std::string_view reason) {
    std::string message(kSvgRasteriseError);
    message.append(reason);
    return fail(std::move(message));
}

}  // namespace

// Walks one code point at a time. An ASCII byte steps by one; otherwise the lead byte fixes the
// sequence length and the allowed range of the second byte, and each later byte must have the form
// 10xxxxxx. An empty span is valid.
bool is_valid_utf8(std::span<const std::byte> bytes) {
    size_t i = 0;
    const size_t n = bytes.size();
    auto at = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
    while (i < n) {
        const uint8_t lead = at(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        uint8_t low = 0x80;   // bounds of the second byte, narrowed to rule out overlong forms,
        uint8_t high = 0xBF;  // surrogates and code points above U+10FFFF
        // Leads C0 and C1 could only start overlong forms and F5 and above would pass U+10FFFF, so
        // they fall through to the refusal below, together with stray continuation bytes 80 to BF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // E0 needs a second byte of A0 or more, since anything lower is overlong. ED allows at
            // most 9F, since anything higher encodes a surrogate.
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // F0 needs 90 or more (anything lower is overlong); F4 allows at most 8F (anything
            // higher is above U+10FFFF).
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the input fails. For example, n = 5 and i = 3 with a
        // three-byte lead leave only 2 bytes.
        if (n - i < length) return false;
        if (at(i + 1) < low || at(i + 1) > high) return false;
        for (size_t k = 2; k < length; ++k) {
            if ((at(i + k) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// rasterise_svg passes "32767 pixels a side" as the limit, giving e.g. "a raster of 40000x10
// pixels is larger than 32767 pixels a side".
std::string svg_raster_too_large(uint32_t width, uint32_t height, std::string_view limit) {
    return "a raster of " + std::to_string(width) + "x" + std::to_string(height) + " pixels is larger than " +
           std::string(limit);
}

Result<SvgSize> parse_svg(std::span<const std::byte> source) {
    std::optional<Parsed> parsed = parse(source);
    // Every refusal (gzip, bad UTF-8, a librsvg rejection) gives this one message, without the
    // rasterise prefix. The handle is dropped on return.
    if (!parsed) return fail(std::string(kSvgParseError));
    return parsed->size;
}

Result<RgbaImage> rasterise_svg(std::span<const std::byte> source, uint32_t width, uint32_t height) {
    // The bytes are parsed afresh; nothing from an earlier parse_svg call is reused.
    std::optional<Parsed> parsed = parse(source);
    if (!parsed) return rasterise_failure(kSvgParseError);
    // This check runs before the size limit, so a side of 2^29 or more reports "no area" rather
    // than the too-large text.
    if (width >= kWidestRaster || height >= kWidestRaster) return rasterise_failure(kSvgNoArea);
    if (width > kLargestSvgRaster || height > kLargestSvgRaster) {
        return rasterise_failure(svg_raster_too_large(width, height, std::to_string(kLargestSvgRaster) + " pixels a side"));
    }
    // Raised only after the checks, so a 0 x 0 request becomes a 1 x 1 raster.
    width = std::max(width, 1u);
    height = std::max(height, 1u);

    // A new cairo image surface starts fully transparent, and that is what remains when nothing is
    // drawn.
    std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height)));
    // A surface that failed to allocate still comes back as an object in an error state, so its
    // status is checked rather than a null pointer.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return rasterise_failure(cairo_status_to_string(cairo_surface_status(surface.get())));
    }
    // Context errors are recorded in the context itself and caught by the cairo_status check after
    // drawing.
    std::unique_ptr<cairo_t, ContextDestroy> cr(cairo_create(surface.get()));

    const SvgSize size = parsed->size;
    const double w = static_cast<double>(width);
    const double h = static_cast<double>(height);
    // Uniform fit takes the smaller ratio. A 200 x 100 document in a 100 x 100 raster gives k =
    // min(0.5, 1) = 0.5, so it is drawn 100 x 50.
    const double k = std::min(w / double{size.width}, h / double{size.height});
    // A document with no extent (or a degenerate scale) has nothing to draw: the raster stays clear.
    if (std::isfinite(k) && k > 0) {
        // Centres the scaled document. In that example the offset is (100 − 100) / 2 = 0 across
        // and (100 − 50) / 2 = 25 down.
        cairo_translate(cr.get(), (w - double{size.width} * k) / 2, (h - double{size.height} * k) / 2);
        cairo_scale(cr.get(), k, k);
        // The viewport is the document's own size in its own units, so the scale above maps it
        // exactly onto the fitted area.
        const RsvgRectangle viewport{0, 0, double{size.width}, double{size.height}};
        GError* raw_error = nullptr;
        const gboolean drawn = rsvg_handle_render_document(parsed->handle.get(), cr.get(), &viewport, &raw_error);
        ErrorPtr error(raw_error);
        // Reports the renderer's own message, or a fixed text when no GError came back.
        if (!drawn) return rasterise_failure(error ? error->message : "the renderer gives no reason");
    }
    // Catches any error cairo recorded while drawing; it runs whether or not drawing happened.
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
        return rasterise_failure(cairo_status_to_string(cairo_status(cr.get())));
    }
    // Pending drawing must reach the surface's memory before that memory is read directly.
    cairo_surface_flush(surface.get());

    // Cairo keeps premultiplied ARGB in native-endian 32-bit words; the texture wants R, G, B, A bytes.
    RgbaImage image{.width = width, .height = height};
    // The output is packed at width × 4 bytes per row. Source rows are stride bytes apart, which
    // may be more.
    image.pixels.resize(size_t{width} * height * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface.get()));
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t word = 0;
            // memcpy reads the word without assuming alignment. In a native-endian word, alpha is
            // the top byte and blue the lowest, whatever the byte order.
            std::memcpy(&word, data + y * stride + size_t{x} * 4, sizeof(word));
            uint8_t* out = &image.pixels[(size_t{y} * width + x) * 4];
            // Channels are copied as they are, still premultiplied. The half-transparent red word
            // 0x80800000 gives R = 0x80, G = 0, B = 0, A = 0x80.
            out[0] = static_cast<uint8_t>(word >> 16);
            out[1] = static_cast<uint8_t>(word >> 8);
            out[2] = static_cast<uint8_t>(word);
            out[3] = static_cast<uint8_t>(word >> 24);
        }
    }
    return image;
}

}  // namespace orvane
