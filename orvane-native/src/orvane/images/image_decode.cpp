// Reference-image decoding through libpng, libjpeg(-turbo) and libwebp, and the triangle resize.
// libpng and libjpeg report errors by longjmp: every such call sits in a small function that arms the
// jump itself and owns no object with a destructor, so a jump never skips C++ clean-up. Pixel buffers
// are allocated by the callers of those functions, only after the size passed the caps.
#include "orvane/images/image_decode.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <webp/decode.h>

namespace orvane {

namespace {

std::string size_text(uint64_t width, uint64_t height) { return std::to_string(width) + "x" + std::to_string(height); }

// Checked on the header's claim, before anything of that size is allocated.
Status check_size(const char* format, uint64_t width, uint64_t height) {
    if (width == 0 || height == 0) {
        return fail(std::string("the ") + format + " is " + size_text(width, height) + ", which has no pixels");
    }
    if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels) {
        return fail(std::string("the ") + format + " is " + size_text(width, height) + ", more than the " +
                    std::to_string(kMaxImagePixels) + " pixels (" + std::to_string(kMaxImageSide) +
                    " per side) this decoder accepts");
    }
    return Ok{};
}

bool starts_with(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> magic, size_t offset = 0) {
    if (bytes.size() < offset + magic.size()) return false;
    return std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// ---- PNG --------------------------------------------------------------------------------------------

// Ancillary chunks (text, profiles) larger than this fail instead of being allocated.
constexpr png_alloc_size_t kMaxPngChunkBytes = 8u << 20;

struct PngReader {
    std::span<const uint8_t> bytes;
    size_t offset = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[200] = {};
};

void png_on_error(png_structp png, png_const_charp message) {
    auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
    std::snprintf(reader->message, sizeof reader->message, "%s", message != nullptr ? message : "");
    png_longjmp(png, 1);
}

void png_on_warning(png_structp, png_const_charp) {}

void png_on_read(png_structp png, png_bytep out, size_t count) {
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    if (count > reader->bytes.size() - reader->offset) png_error(png, "the data ends early");
    std::memcpy(out, reader->bytes.data() + reader->offset, count);
    reader->offset += count;
}

// Reads the header and sets up the transforms to 8-bit RGBA.
bool png_read_header(PngReader& reader, uint32_t& width, uint32_t& height, int& passes) {
    if (setjmp(png_jmpbuf(reader.png))) return false;
    png_set_user_limits(reader.png, kMaxImageSide, kMaxImageSide);
    png_set_chunk_malloc_max(reader.png, kMaxPngChunkBytes);
    png_set_read_fn(reader.png, &reader, png_on_read);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Mutated files seldom keep their checksums right; ignoring them lets a fuzzer reach the decoding.
    png_set_crc_action(reader.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(reader.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
#endif
    png_read_info(reader.png, reader.info);

    const int depth = png_get_bit_depth(reader.png, reader.info);
    const int type = png_get_color_type(reader.png, reader.info);
    const bool transparency = png_get_valid(reader.png, reader.info, PNG_INFO_tRNS) != 0;
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(reader.png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(reader.png);
    if (transparency) png_set_tRNS_to_alpha(reader.png);
    if (depth == 16) png_set_scale_16(reader.png);
    if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(reader.png);
    if ((type & PNG_COLOR_MASK_ALPHA) == 0 && !transparency) png_set_filler(reader.png, 0xff, PNG_FILLER_AFTER);
    passes = png_set_interlace_handling(reader.png);
    png_read_update_info(reader.png, reader.info);

    width = png_get_image_width(reader.png, reader.info);
    height = png_get_image_height(reader.png, reader.info);
    if (png_get_rowbytes(reader.png, reader.info) != size_t{width} * 4) {
        png_error(reader.png, "the rows don't come out as 8-bit RGBA");
    }
    return true;
}

bool png_read_pixels(PngReader& reader, uint8_t* pixels, uint32_t width, uint32_t height, int passes) {
    if (setjmp(png_jmpbuf(reader.png))) return false;
    // Interlaced images fill the same rows once per pass.
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < height; ++y) png_read_row(reader.png, pixels + size_t{y} * width * 4, nullptr);
    }
    return true;
}

Result<RgbaImage> decode_png(std::span<const uint8_t> bytes) {
    PngReader reader{.bytes = bytes};
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, png_on_error, png_on_warning);
    if (reader.png == nullptr) return fail("libpng can't start (out of memory)");
    reader.info = png_create_info_struct(reader.png);
    struct Release {
        PngReader& reader;
        ~Release() { png_destroy_read_struct(&reader.png, &reader.info, nullptr); }
    } release{reader};
    if (reader.info == nullptr) return fail("libpng can't start (out of memory)");

    uint32_t width = 0;
    uint32_t height = 0;
    int passes = 1;
    if (!png_read_header(reader, width, height, passes)) {
        return fail(std::string("the PNG doesn't decode (") + reader.message + ")");
    }
    if (Status fits = check_size("PNG", width, height); !fits) return fail(fits.error());
    RgbaImage image{.width = width, .height = height};
    image.pixels.resize(size_t{width} * height * 4);
    if (!png_read_pixels(reader, image.pixels.data(), width, height, passes)) {
        return fail(std::string("the PNG doesn't decode (") + reader.message + ")");
    }
    return image;
}

// ---- JPEG -------------------------------------------------------------------------------------------

// Progressive files with thousands of scans cost a full-image pass each; real files use about ten.
constexpr int kMaxJpegScans = 500;
// libjpeg's own working memory (coefficient buffers of progressive files).
constexpr long kMaxJpegMemory = 512l << 20;

struct JpegReader {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void jpeg_stop(JpegReader& reader) { std::longjmp(reader.jump, 1); }

void jpeg_on_error(j_common_ptr info) {
    auto* reader = static_cast<JpegReader*>(info->client_data);
    (*info->err->format_message)(info, reader->message);
    jpeg_stop(*reader);
}

// Warnings are ignored except running out of data: libjpeg would pad the image with grey, and a
// half-grey reference compares as a real difference.
void jpeg_on_message(j_common_ptr info, int level) {
    if (level >= 0 || info->err->msg_code != JWRN_JPEG_EOF) return;
    auto* reader = static_cast<JpegReader*>(info->client_data);
    std::snprintf(reader->message, sizeof reader->message, "the data ends early");
    jpeg_stop(*reader);
}

void jpeg_on_progress(j_common_ptr info) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number <= kMaxJpegScans) return;
    auto* reader = static_cast<JpegReader*>(info->client_data);
    std::snprintf(reader->message, sizeof reader->message, "it has more than %d scans", kMaxJpegScans);
    jpeg_stop(*reader);
}

bool jpeg_read_header_stage(JpegReader& reader, std::span<const uint8_t> bytes) {
    if (setjmp(reader.jump)) return false;
    reader.info.err = jpeg_std_error(&reader.errors);
    reader.errors.error_exit = jpeg_on_error;
    reader.errors.emit_message = jpeg_on_message;
    reader.info.client_data = &reader;  // kept by jpeg_create_decompress
    jpeg_create_decompress(&reader.info);
    reader.info.mem->max_memory_to_use = kMaxJpegMemory;
    reader.progress.progress_monitor = jpeg_on_progress;
    reader.info.progress = &reader.progress;
    jpeg_mem_src(&reader.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&reader.info, TRUE);
    return true;
}

bool jpeg_read_pixels_stage(JpegReader& reader, uint8_t* pixels) {
    if (setjmp(reader.jump)) return false;
    jpeg_start_decompress(&reader.info);
    if (reader.info.output_components != 4 || reader.info.output_width != reader.info.image_width ||
        reader.info.output_height != reader.info.image_height) {
        std::snprintf(reader.message, sizeof reader.message, "the decoder's output isn't 4 channels at full size");
        return false;
    }
    const size_t stride = size_t{reader.info.output_width} * 4;
    while (reader.info.output_scanline < reader.info.output_height) {
        JSAMPROW row = pixels + size_t{reader.info.output_scanline} * stride;
        jpeg_read_scanlines(&reader.info, &row, 1);
    }
    return true;
}

// No colour profile is applied. Adobe's files store CMYK inverted (0 = full ink).
void cmyk_to_rgba(std::span<uint8_t> pixels, bool inverted) {
    for (size_t i = 0; i + 4 <= pixels.size(); i += 4) {
        unsigned ink[4];
        for (int c = 0; c < 4; ++c) ink[c] = inverted ? pixels[i + c] : 255u - pixels[i + c];
        for (int c = 0; c < 3; ++c) pixels[i + c] = static_cast<uint8_t>((ink[c] * ink[3] + 127) / 255);
        pixels[i + 3] = 255;
    }
}

Result<RgbaImage> decode_jpeg(std::span<const uint8_t> bytes) {
    JpegReader reader;
    struct Release {
        JpegReader& reader;
        ~Release() { jpeg_destroy_decompress(&reader.info); }
    } release{reader};

    if (!jpeg_read_header_stage(reader, bytes)) {
        return fail(std::string("the JPEG doesn't decode (") + reader.message + ")");
    }
    const uint32_t width = reader.info.image_width;
    const uint32_t height = reader.info.image_height;
    if (Status fits = check_size("JPEG", width, height); !fits) return fail(fits.error());
    bool cmyk = false;
    switch (reader.info.jpeg_color_space) {
        case JCS_GRAYSCALE:
        case JCS_RGB:
        case JCS_YCbCr: reader.info.out_color_space = JCS_EXT_RGBA; break;
        case JCS_CMYK:
        case JCS_YCCK:
            reader.info.out_color_space = JCS_CMYK;
            cmyk = true;
            break;
        default:
            return fail("the JPEG has a colour space this decoder doesn't read (libjpeg's number " +
                        std::to_string(static_cast<int>(reader.info.jpeg_color_space)) + ")");
    }

    RgbaImage image{.width = width, .height = height};
    image.pixels.resize(size_t{width} * height * 4);
    if (!jpeg_read_pixels_stage(reader, image.pixels.data())) {
        return fail(std::string("the JPEG doesn't decode (") + reader.message + ")");
    }
    if (cmyk) cmyk_to_rgba(image.pixels, reader.info.saw_Adobe_marker != 0);
    return image;
}

// ---- WebP -------------------------------------------------------------------------------------------

const char* webp_status_text(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
        case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR: return "bitstream error";
        case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
        case VP8_STATUS_SUSPENDED: return "suspended";
        case VP8_STATUS_USER_ABORT: return "aborted";
        case VP8_STATUS_NOT_ENOUGH_DATA: return "the data ends early";
        default: return "unknown status";
    }
}

Result<RgbaImage> decode_webp(std::span<const uint8_t> bytes) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return fail("libwebp can't start (version mismatch)");
    VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &config.input);
    if (status != VP8_STATUS_OK) return fail(std::string("the WebP doesn't decode (") + webp_status_text(status) + ")");
    if (config.input.has_animation) return fail("the WebP is animated; only still images are read");
    if (config.input.width < 0 || config.input.height < 0) return fail("the WebP claims a negative size");
    const auto width = static_cast<uint32_t>(config.input.width);
    const auto height = static_cast<uint32_t>(config.input.height);
    if (Status fits = check_size("WebP", width, height); !fits) return fail(fits.error());

    RgbaImage image{.width = width, .height = height};
    image.pixels.resize(size_t{width} * height * 4);
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.pixels.data();
    config.output.u.RGBA.stride = static_cast<int>(width * 4);
    config.output.u.RGBA.size = image.pixels.size();
    status = WebPDecode(bytes.data(), bytes.size(), &config);
    WebPFreeDecBuffer(&config.output);  // releases only what libwebp allocated; the pixels are ours
    if (status != VP8_STATUS_OK) return fail(std::string("the WebP doesn't decode (") + webp_status_text(status) + ")");
    return image;
}

// ---- triangle resize --------------------------------------------------------------------------------

// Weights of one axis: output pixel i reads source pixels first[i] .. first[i] + count[i] - 1.
struct AxisTaps {
    std::vector<uint32_t> first;
    std::vector<uint32_t> count;
    std::vector<float> weights;  // `stride` per output pixel
    size_t stride = 0;
};

AxisTaps axis_taps(uint32_t source, uint32_t target) {
    const double scale = static_cast<double>(source) / target;
    const double radius = std::max(1.0, scale);
    AxisTaps taps;
    taps.stride = static_cast<size_t>(std::ceil(2 * radius)) + 2;
    taps.first.resize(target);
    taps.count.resize(target);
    taps.weights.assign(target * taps.stride, 0.0f);
    for (uint32_t i = 0; i < target; ++i) {
        const double centre = (i + 0.5) * scale;
        // Source pixel j has its centre at j + 0.5; only pixels strictly inside the tent weigh anything.
        const auto lowest = static_cast<int64_t>(std::floor(centre - radius - 0.5)) + 1;
        const auto highest = static_cast<int64_t>(std::ceil(centre + radius - 0.5)) - 1;
        const int64_t first = std::max<int64_t>(lowest, 0);
        const int64_t last = std::min<int64_t>(highest, int64_t{source} - 1);
        taps.first[i] = static_cast<uint32_t>(first);
        taps.count[i] = static_cast<uint32_t>(last - first + 1);
        float* weights = taps.weights.data() + i * taps.stride;
        double total = 0.0;
        for (uint32_t k = 0; k < taps.count[i]; ++k) {
            const double distance = std::abs(static_cast<double>(first) + k + 0.5 - centre) / radius;
            weights[k] = static_cast<float>(std::max(0.0, 1.0 - distance));
            total += weights[k];
        }
        for (uint32_t k = 0; k < taps.count[i]; ++k) weights[k] = static_cast<float>(weights[k] / total);
    }
    return taps;
}

}  // namespace

Result<RgbaImage> decode_image_memory(std::span<const uint8_t> bytes) {
    // The pixel buffer passed the caps but may still not fit in what this process can have.
    try {
        if (starts_with(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'})) return decode_png(bytes);
        if (starts_with(bytes, {0xff, 0xd8, 0xff})) return decode_jpeg(bytes);
        if (starts_with(bytes, {'R', 'I', 'F', 'F'}) && starts_with(bytes, {'W', 'E', 'B', 'P'}, 8)) {
            return decode_webp(bytes);
        }
    } catch (const std::bad_alloc&) {
        return fail("there isn't enough memory to decode the image");
    }
    return fail("the data isn't a PNG, JPEG or WebP image");
}

Result<RgbaImage> decode_image_file(const std::filesystem::path& path) {
    const std::string name = path.generic_string();
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return fail("can't open " + name + ": " + error.message());
    if (size > kMaxImageFileBytes) {
        return fail(name + " has " + std::to_string(size) + " bytes, more than the " +
                    std::to_string(kMaxImageFileBytes) + " this decoder reads");
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return fail("there isn't enough memory to read " + name + " (" + std::to_string(size) + " bytes)");
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return fail("can't open " + name + ": " + std::strerror(errno));
    const size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return fail("can't read " + name);
    bytes.resize(read);  // the file may have shrunk since its size was taken

    Result<RgbaImage> image = decode_image_memory(bytes);
    if (!image) return fail("can't decode " + name + ": " + image.error());
    return image;
}

namespace {

RgbaImage resize_into_sums(const RgbaImage& source, uint32_t width, uint32_t height) {
    RgbaImage out{.width = width, .height = height};
    out.pixels.assign(size_t{width} * height * 4, 0);
    const size_t source_bytes = size_t{source.width} * source.height * 4;
    if (out.pixels.empty() || source_bytes == 0 || source.pixels.size() < source_bytes) return out;

    // Columns first, then rows, with no rounding between the passes. Each source row is filtered
    // across once and added into every output row whose tent covers it, in source-row order, so each
    // output sum takes its terms in the same order as gathering them per output row would, while the
    // memory held is one float image of the output's size and one row, however tall the source is.
    const AxisTaps columns = axis_taps(source.width, width);
    const AxisTaps rows = axis_taps(source.height, height);
    const size_t row_floats = size_t{width} * 4;
    std::vector<float> sums(row_floats * height, 0.0f);
    std::vector<float> across(row_floats);
    // The output rows that read source row y are contiguous and move forward with y, since both ends
    // of the tents do; `lowest` is the first output row whose tent still reaches y.
    uint32_t lowest = 0;
    for (uint32_t y = 0; y < source.height; ++y) {
        while (lowest < height && rows.first[lowest] + rows.count[lowest] <= y) ++lowest;
        if (lowest == height) break;
        if (rows.first[lowest] > y) continue;

        const uint8_t* row = source.pixels.data() + size_t{y} * source.width * 4;
        for (uint32_t x = 0; x < width; ++x) {
            const float* w = columns.weights.data() + x * columns.stride;
            const uint8_t* pixel = row + size_t{columns.first[x]} * 4;
            float sum[4] = {};
            for (uint32_t k = 0; k < columns.count[x]; ++k) {
                for (int c = 0; c < 4; ++c) sum[c] += w[k] * pixel[k * 4 + c];
            }
            for (int c = 0; c < 4; ++c) across[x * 4 + c] = sum[c];
        }
        for (uint32_t target = lowest; target < height && rows.first[target] <= y; ++target) {
            const float weight = rows.weights[target * rows.stride + (y - rows.first[target])];
            float* sum = sums.data() + target * row_floats;
            for (size_t i = 0; i < row_floats; ++i) sum[i] += weight * across[i];
        }
    }
    for (size_t i = 0; i < sums.size(); ++i) {
        out.pixels[i] = static_cast<uint8_t>(std::clamp(std::floor(sums[i] + 0.5f), 0.0f, 255.0f));
    }
    return out;
}

}  // namespace

Result<RgbaImage> resize_triangle(const RgbaImage& source, uint32_t width, uint32_t height) {
    try {
        return resize_into_sums(source, width, height);
    } catch (const std::bad_alloc&) {
        return fail("there isn't enough memory to resize the image from " + size_text(source.width, source.height) +
                    " to " + size_text(width, height));
    }
}

}  // namespace orvane
