// PNG writing, reference decoding (PNG, JPEG, WebP, hostile files) and the triangle resize.
// Fixtures are encoded here with libpng, libjpeg and libwebp; one resize check runs ImageMagick.
#include "orvane/images/image_decode.h"
#include "orvane/images/png_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A folder of its own per test, removed afterwards.
class ImageFiles : public ::testing::Test {
protected:
    // The folder name includes the process id, suite and test, so tests and concurrent runs don't
    // share files; anything an earlier run left is removed before the folder is made again.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch = fs::temp_directory_path() /
                  ("orvane-image-io-" + std::to_string(getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        fs::remove_all(scratch);
        fs::create_directories(scratch);
    }
    void TearDown() override { fs::remove_all(scratch); }
    fs::path scratch;
};

// A file that doesn't open gives an empty stream, so the result is an empty vector rather than an
// error.
Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Seeded mt19937, so each seed gives the same bytes on every run; each byte is the low 8 bits of
// one 32-bit output.
Bytes random_bytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// Every fourth byte from index 3 is alpha and is forced to 255, so the noise is fully opaque.
Bytes opaque_noise(uint32_t width, uint32_t height, uint32_t seed) {
    Bytes pixels = random_bytes(size_t{width} * height * 4, seed);
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    return pixels;
}

// ---- fixture encoders --------------------------------------------------------------------------------

struct PngFixture {
    uint32_t width = 0;
    uint32_t height = 0;
    int depth = 8;
    int color_type = PNG_COLOR_TYPE_RGB;
    Bytes rows;                       // packed rows in the file's sample layout (16-bit big-endian)
    std::vector<png_color> palette;   // palette images
    Bytes palette_alpha;              // tRNS of palette images
    // png_color_16's fields run index, red, green, blue, gray, which is how the key in DecodePng
    // reads.
    std::optional<png_color_16> key;  // tRNS colour of grey or RGB images
    bool interlaced = false;
};

// libpng's write callback: the io pointer is the Bytes handed to png_set_write_fn, and each block
// of output is appended to it.
void append_to(png_structp png, png_bytep data, size_t size) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

Bytes encode_png(const PngFixture& f) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(f.height);
    // libpng reports errors by longjmp back to this point; the write struct is freed and an empty
    // buffer returned, which decoding then rejects.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng refuses the fixture";
        return {};
    }
    png_set_write_fn(png, &out, append_to, nullptr);
    png_set_IHDR(png, info, f.width, f.height, f.depth, f.color_type,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!f.palette.empty()) png_set_PLTE(png, info, f.palette.data(), static_cast<int>(f.palette.size()));
    if (!f.palette_alpha.empty()) {
        png_set_tRNS(png, info, f.palette_alpha.data(), static_cast<int>(f.palette_alpha.size()), nullptr);
    }
    if (f.key) png_set_tRNS(png, info, nullptr, 0, &*f.key);
    png_write_info(png, info);
    // Every row has the same length, so the stride is the buffer size over the height: the grey2
    // fixture, four 2-bit pixels in one row, gives 1 byte.
    const size_t stride = f.rows.size() / f.height;
    // libpng's row type is non-const, hence the cast.
    for (uint32_t y = 0; y < f.height; ++y) rows[y] = const_cast<uint8_t*>(f.rows.data()) + y * stride;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct JpegFixture {
    uint32_t width = 0;
    uint32_t height = 0;
    J_COLOR_SPACE space = JCS_RGB;
    int components = 3;
    Bytes pixels;
    bool adobe_marker = true;  // only matters for CMYK
    bool progressive = false;
};

Bytes encode_jpeg(const JpegFixture& f) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);  // a fixture the encoder refuses ends the test binary
    jpeg_create_compress(&info);
    // jpeg_mem_dest allocates the output with malloc and updates buffer and size as it writes; the
    // bytes are copied out before std::free releases it.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = f.width;
    info.image_height = f.height;
    info.input_components = f.components;
    info.in_color_space = f.space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    // Sampling factors are set after jpeg_set_defaults, which would reset them; 1x1 on every
    // component turns off chroma subsampling, so flat blocks come back within a few levels.
    for (int c = 0; c < info.num_components; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    // With the marker, CMYK samples follow Adobe's inverted convention; without it they are plain
    // ink amounts, as the two CMYK cases show.
    info.write_Adobe_marker = f.adobe_marker ? TRUE : FALSE;
    if (f.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Each scanline starts width x components bytes after the previous one.
        JSAMPROW row = const_cast<uint8_t*>(f.pixels.data()) + size_t{info.next_scanline} * f.width * f.components;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// The value list sets the channel count: three bytes give RGB, four RGBA, one grey.
Bytes flat(uint32_t pixels, std::initializer_list<uint8_t> value) {
    Bytes out;
    for (uint32_t i = 0; i < pixels; ++i) out.insert(out.end(), value);
    return out;
}

// The stride is four bytes per pixel; libwebp allocates the output, which is copied and then
// released with WebPFree.
Bytes webp_lossless(uint32_t width, uint32_t height, const Bytes& rgba) {
    uint8_t* data = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(rgba.data(), static_cast<int>(width), static_cast<int>(height),
                                               static_cast<int>(width * 4), &data);
    Bytes out(data, data + size);
    WebPFree(data);
    return out;
}

// Quality 100 keeps the lossy error within the tolerance of 4 that the lossy check allows.
Bytes webp_lossy(uint32_t width, uint32_t height, const Bytes& rgb) {
    uint8_t* data = nullptr;
    const size_t size = WebPEncodeRGB(rgb.data(), static_cast<int>(width), static_cast<int>(height),
                                      static_cast<int>(width * 3), 100.0f, &data);
    Bytes out(data, data + size);
    WebPFree(data);
    return out;
}

// ASSERT inside the loop stops at the first byte out of range, so a bad image reports one byte
// rather than thousands.
void expect_near(const Bytes& actual, const Bytes& expected, int tolerance, const std::string& name) {
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (size_t i = 0; i < actual.size(); ++i) {
        ASSERT_NEAR(actual[i], expected[i], tolerance) << name << ", byte " << i;
    }
}

// ---- PNG writer --------------------------------------------------------------------------------------

TEST_F(ImageFiles, PngRoundTripCreatesMissingFolders) {
    const fs::path path = scratch / "a" / "b" / "shot.png";
    Bytes pixels = random_bytes(5 * 3 * 4, 7);  // alpha varies too: nothing may be premultiplied
    ASSERT_TRUE(write_png(path, 5, 3, pixels).ok());

    const Result<RgbaImage> decoded = decode_image_file(path);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded->width, 5u);
    EXPECT_EQ(decoded->height, 3u);
    EXPECT_EQ(decoded->pixels, pixels);

    const Bytes file = read_file(path);
    // The header's fixed layout, 8 signature bytes and then IHDR's length, type, width and height
    // at 4 bytes each, puts bit depth at offset 24, colour type at 25, and interlace at 28 after
    // the compression and filter bytes.
    ASSERT_GE(file.size(), 29u);
    EXPECT_EQ(file[24], 8) << "bit depth";
    EXPECT_EQ(file[25], PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(file[28], PNG_INTERLACE_NONE);
}

TEST_F(ImageFiles, PngWriterFailuresAreMessages) {
    // A plain file named file makes any folder beneath it impossible to create.
    write_file(scratch / "file", {1, 2, 3});
    const Bytes pixels(4 * 4, 255);
    struct Case {
        fs::path path;
        uint32_t width, height;
        size_t bytes;
        std::string message_start;
    };
    // Cases: a folder under a file, the scratch folder itself as the target, 3 x 2 x 4 = 24 bytes
    // wanted where 16 are given, and a zero width.
    const Case cases[] = {
        {scratch / "file" / "sub" / "x.png", 2, 2, 16,
         "can't create the folder " + (scratch / "file" / "sub").generic_string() + ": "},
        {scratch, 2, 2, 16, "can't create " + scratch.generic_string() + ": "},
        {scratch / "short.png", 3, 2, 16, "a 3x2 image needs 24 bytes of pixels, not 16"},
        {scratch / "empty.png", 0, 2, 0, "a 0x2 image has no pixels"},
    };
    for (const Case& c : cases) {
        const Status written = write_png(c.path, c.width, c.height, std::span(pixels).first(c.bytes));
        ASSERT_FALSE(written.ok()) << c.path;
        // rfind from position 0 returns 0 only when the error starts with the expected text;
        // whatever follows the colon is left free.
        EXPECT_EQ(written.error().rfind(c.message_start, 0), 0u) << written.error();
        EXPECT_EQ(written.error().find('\n'), std::string::npos);
    }
    // A failed size check leaves no file behind.
    EXPECT_FALSE(fs::exists(scratch / "short.png"));
}

// ---- PNG decoding ------------------------------------------------------------------------------------

TEST(DecodePng, EveryLayoutBecomesRgba8) {
    struct Case {
        const char* name;
        PngFixture fixture;
        Bytes expected;
    };
    // Worked values: the key matches the first pixel (10, 20, 30), whose alpha becomes 0; 0x1b
    // packs the 2-bit greys 0, 1, 2, 3, each scaled by 85; 0x10 packs palette indices 1 and 0, and
    // the single tRNS entry covers only index 0, so index 1 stays opaque.
    const Case cases[] = {
        {"rgb8", {.width = 2, .height = 1, .rows = {10, 20, 30, 40, 50, 60}}, {10, 20, 30, 255, 40, 50, 60, 255}},
        {"rgb8 with a transparent key colour",
         {.width = 2, .height = 1, .rows = {10, 20, 30, 40, 50, 60}, .key = png_color_16{0, 10, 20, 30, 0}},
         {10, 20, 30, 0, 40, 50, 60, 255}},
        {"grey8",
         {.width = 2, .height = 1, .color_type = PNG_COLOR_TYPE_GRAY, .rows = {7, 200}},
         {7, 7, 7, 255, 200, 200, 200, 255}},
        {"grey2",
         {.width = 4, .height = 1, .depth = 2, .color_type = PNG_COLOR_TYPE_GRAY, .rows = {0x1b}},
         {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
        {"grey-alpha8",
         {.width = 1, .height = 1, .color_type = PNG_COLOR_TYPE_GRAY_ALPHA, .rows = {90, 128}},
         {90, 90, 90, 128}},
        {"palette4 with alpha",
         {.width = 2,
          .height = 1,
          .depth = 4,
          .color_type = PNG_COLOR_TYPE_PALETTE,
          .rows = {0x10},
          .palette = {{255, 0, 0}, {0, 0, 255}},
          .palette_alpha = {0x40}},
         {0, 0, 255, 255, 255, 0, 0, 64}},
        // 16 to 8 bits rounds (0x00ff -> 1), it does not just keep the high byte.
        {"rgb16",
         {.width = 2,
          .height = 1,
          .depth = 16,
          .rows = {0xff, 0xff, 0x00, 0x00, 0x80, 0x80, 0x00, 0xff, 0x12, 0x34, 0xab, 0xcd}},
         {255, 0, 128, 255, 1, 18, 171, 255}},
        {"rgba16",
         {.width = 1,
          .height = 1,
          .depth = 16,
          .color_type = PNG_COLOR_TYPE_RGB_ALPHA,
          .rows = {0x00, 0x00, 0xff, 0xff, 0x00, 0x00, 0x7f, 0xff}},
         {0, 255, 0, 127}},
    };
    // For the 16-bit rows each expected byte is the sample over 257, rounded: 0x1234 is 4660,
    // 18.13, giving 18; 0xabcd is 43981, 171.1, giving 171; alpha 0x7fff is 32767, 127.498, giving
    // 127.
    for (const Case& c : cases) {
        const Result<RgbaImage> decoded = decode_image_memory(encode_png(c.fixture));
        ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.error();
        EXPECT_EQ(decoded->width, c.fixture.width) << c.name;
        EXPECT_EQ(decoded->height, c.fixture.height) << c.name;
        EXPECT_EQ(decoded->pixels, c.expected) << c.name;
    }
}

// 9x7 isn't a multiple of the 8x8 Adam7 grid, so some passes get partial rows and columns.
TEST(DecodePng, InterlacedImageMatchesItsPixels) {
    const Bytes pixels = random_bytes(9 * 7 * 4, 11);
    const Bytes file = encode_png(
        {.width = 9, .height = 7, .color_type = PNG_COLOR_TYPE_RGB_ALPHA, .rows = pixels, .interlaced = true});
    const Result<RgbaImage> decoded = decode_image_memory(file);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded->pixels, pixels);
}

// ---- JPEG and WebP decoding --------------------------------------------------------------------------

TEST(DecodeJpeg, ColourSpacesBecomeRgba8) {
    // Flat 8x8 blocks at quality 100 without subsampling come back within a few levels.
    Bytes rgb = flat(8 * 8, {200, 40, 90});
    // Two different 8x8 blocks side by side, built row by row: each 24-byte slice is one 8-pixel
    // RGB row of a block.
    const Bytes rgb_right = flat(8 * 8, {20, 160, 240});
    Bytes two_blocks;
    for (int y = 0; y < 8; ++y) {
        two_blocks.insert(two_blocks.end(), rgb.begin() + y * 24, rgb.begin() + y * 24 + 24);
        two_blocks.insert(two_blocks.end(), rgb_right.begin() + y * 24, rgb_right.begin() + y * 24 + 24);
    }
    Bytes two_blocks_rgba;
    // The same pixels as RGBA with alpha 255, the form the decoder returns.
    for (size_t i = 0; i < two_blocks.size(); i += 3) {
        two_blocks_rgba.insert(two_blocks_rgba.end(), {two_blocks[i], two_blocks[i + 1], two_blocks[i + 2], 255});
    }
    struct Case {
        const char* name;
        JpegFixture fixture;
        Bytes expected;
    };
    // Without the marker the samples are plain ink, so full magenta and yellow (0, 255, 255, 0)
    // also come back red.
    const Case cases[] = {
        {"rgb", {.width = 16, .height = 8, .pixels = two_blocks}, two_blocks_rgba},
        {"progressive rgb", {.width = 16, .height = 8, .pixels = two_blocks, .progressive = true}, two_blocks_rgba},
        {"grey",
         {.width = 8, .height = 8, .space = JCS_GRAYSCALE, .components = 1, .pixels = flat(64, {77})},
         flat(64, {77, 77, 77, 255})},
        // Adobe's convention stores ink inverted: full magenta and yellow ink is red.
        {"cmyk with an Adobe marker",
         {.width = 8, .height = 8, .space = JCS_CMYK, .components = 4, .pixels = flat(64, {255, 0, 0, 255})},
         flat(64, {255, 0, 0, 255})},
        {"cmyk without a marker",
         {.width = 8,
          .height = 8,
          .space = JCS_CMYK,
          .components = 4,
          .pixels = flat(64, {0, 255, 255, 0}),
          .adobe_marker = false},
         flat(64, {255, 0, 0, 255})},
    };
    for (const Case& c : cases) {
        const Result<RgbaImage> decoded = decode_image_memory(encode_jpeg(c.fixture));
        ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.error();
        EXPECT_EQ(decoded->width, c.fixture.width) << c.name;
        EXPECT_EQ(decoded->height, c.fixture.height) << c.name;
        // Three levels of tolerance absorb the JPEG rounding at quality 100.
        expect_near(decoded->pixels, c.expected, 3, c.name);
    }
}

TEST(DecodeWebp, LosslessIsExactAndLossyIsOpaque) {
    // Alpha varies from 1 to 255 across the six pixels, so lossless decoding has to keep it
    // exactly.
    const Bytes rgba = {1, 2, 3, 4, 250, 128, 0, 255, 9, 99, 199, 100, 0, 0, 0, 1, 255, 255, 255, 255, 60, 70, 80, 90};
    const Result<RgbaImage> lossless = decode_image_memory(webp_lossless(3, 2, rgba));
    ASSERT_TRUE(lossless.ok()) << lossless.error();
    EXPECT_EQ(lossless->width, 3u);
    EXPECT_EQ(lossless->height, 2u);
    EXPECT_EQ(lossless->pixels, rgba);

    // The lossy encoder gets RGB only, so every decoded alpha is expected to be 255.
    const Result<RgbaImage> lossy = decode_image_memory(webp_lossy(16, 16, flat(256, {30, 140, 220})));
    ASSERT_TRUE(lossy.ok()) << lossy.error();
    EXPECT_EQ(lossy->width, 16u);
    expect_near(lossy->pixels, flat(256, {30, 140, 220, 255}), 4, "lossy webp");
}

TEST_F(ImageFiles, DecodeFileNamesThePathInItsErrors) {
    // A GIF header is readable but not a supported format, and the scratch folder itself can't be
    // read as a file.
    write_file(scratch / "picture.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
    for (const fs::path& path : {scratch / "missing.png", scratch / "picture.gif", scratch}) {
        const Result<RgbaImage> decoded = decode_image_file(path);
        ASSERT_FALSE(decoded.ok()) << path;
        EXPECT_NE(decoded.error().find(path.generic_string()), std::string::npos) << decoded.error();
    }
    EXPECT_NE(decode_image_file(scratch / "picture.gif").error().find("isn't a PNG, JPEG or WebP"), std::string::npos);
}

// ---- hostile input -----------------------------------------------------------------------------------

uint32_t crc32(const uint8_t* data, size_t size) {
    // CRC-32 as PNG uses it, bit by bit: 0u - (crc & 1u) is all ones when the low bit is set, so
    // the reflected polynomial is XORed in only then.
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Big-endian, as PNG stores lengths and sizes.
void put_be32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// A chunk is length, type, data and CRC, and the CRC covers the type and data but not the length.
void put_png_chunk(Bytes& out, const char* name, const Bytes& data) {
    put_be32(out, static_cast<uint32_t>(data.size()));
    Bytes body(name, name + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put_be32(out, crc32(body.data(), body.size()));
}

// A valid signature and IHDR claiming the size, optionally followed by an empty IDAT and nothing else.
Bytes png_claiming(uint32_t width, uint32_t height, bool with_idat) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    // Bit depth 8, the RGBA colour type, then compression, filter and interlace all 0.
    ihdr.insert(ihdr.end(), {8, PNG_COLOR_TYPE_RGB_ALPHA, 0, 0, 0});
    put_png_chunk(out, "IHDR", ihdr);
    // The IDAT carries no data and no IEND follows, so the image can never be decoded in full.
    if (with_idat) put_png_chunk(out, "IDAT", {});
    return out;
}

// A real JPEG whose frame header is rewritten to claim 60000x60000, within libjpeg's own limit.
Bytes jpeg_claiming_60000() {
    Bytes file = encode_jpeg({.width = 8, .height = 8, .pixels = flat(64, {1, 2, 3})});
    // i + 8 < size keeps the whole header slice in range; a baseline frame header is FF C0, two
    // length bytes and one precision byte, so height sits at i + 5 and width at i + 7, two bytes
    // each, most significant first.
    for (size_t i = 0; i + 8 < file.size(); ++i) {
        if (file[i] == 0xff && file[i + 1] == 0xc0) {
            for (size_t k : {i + 5, i + 7}) {
                file[k] = 0xea;
                file[k + 1] = 0x60;
            }
            return file;
        }
    }
    ADD_FAILURE() << "the fixture has no baseline frame header";
    return file;
}

// A real lossy WebP whose VP8 frame header is rewritten to 16383x16383, the largest it can state.
Bytes webp_claiming_largest() {
    Bytes file = webp_lossy(16, 16, flat(256, {1, 2, 3}));
    // A simple lossy WebP has the VP8 chunk tag at byte 12 and its key-frame start code at 23 to
    // 25; the two dimension fields follow at 26 and 28, little-endian, 14 bits each with two scale
    // bits on top.
    EXPECT_TRUE(file.size() > 30 && std::equal(file.begin() + 12, file.begin() + 16, "VP8 ") && file[23] == 0x9d &&
                file[24] == 0x01 && file[25] == 0x2a)
        << "the fixture isn't a simple lossy WebP";
    // 0xff then 0x3f sets all 14 dimension bits and leaves the scale bits at zero.
    file[26] = 0xff;
    file[27] = 0x3f;
    file[28] = 0xff;
    file[29] = 0x3f;
    return file;
}

// An extended-format header claiming a 100000x100000 canvas, and nothing after it.
Bytes webp_extended_claiming(uint32_t width, uint32_t height) {
    // RIFF with a size of 22 and a VP8X chunk of 10 bytes whose flags and reserved bytes are all
    // zero; the canvas size follows.
    Bytes out = {'R', 'I', 'F', 'F', 22, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0, 0, 0, 0, 0};
    // Each side is stored minus one in three little-endian bytes, so 100000 is written as 99999.
    for (uint32_t side : {width - 1, height - 1}) {
        out.insert(out.end(),
                   {static_cast<uint8_t>(side), static_cast<uint8_t>(side >> 8), static_cast<uint8_t>(side >> 16)});
    }
    return out;
}

Bytes first_half(Bytes bytes) {
    bytes.resize(bytes.size() / 2);
    return bytes;
}

Bytes with_prefix(std::initializer_list<uint8_t> prefix, Bytes rest) {
    rest.insert(rest.begin(), prefix);
    return rest;
}

TEST(DecodeHostile, BrokenAndOversizedFilesFailAsValues) {
    const Bytes noise_rgba = opaque_noise(32, 32, 3);
    Bytes noise_rgb;
    for (size_t i = 0; i < noise_rgba.size(); i += 4) {
        noise_rgb.insert(noise_rgb.end(), {noise_rgba[i], noise_rgba[i + 1], noise_rgba[i + 2]});
    }
    const Bytes png =
        encode_png({.width = 32, .height = 32, .color_type = PNG_COLOR_TYPE_RGB_ALPHA, .rows = noise_rgba});
    const Bytes jpeg = encode_jpeg({.width = 32, .height = 32, .pixels = noise_rgb});
    const Bytes webp = webp_lossy(32, 32, noise_rgb);
    // The undamaged files decode, so each failure below comes from what was done to them.
    ASSERT_TRUE(decode_image_memory(png).ok());
    ASSERT_TRUE(decode_image_memory(jpeg).ok());
    ASSERT_TRUE(decode_image_memory(webp).ok());

    Bytes png_bad_crc = png;
    // XOR with 0x55 changes four bits of the byte, so the chunk no longer matches its stored CRC.
    png_bad_crc[png_bad_crc.size() / 2] ^= 0x55;  // inside the image data

    struct Case {
        const char* name;
        Bytes bytes;
        const char* message_part;  // empty: any error will do
    };
    // An empty message_part matches at position 0 of any string, so those cases need only fail;
    // for the size cases, 20000 x 20000 is 400000000 pixels, 60000 x 60000 is 3600000000 and 16383
    // x 16383 is 268402689, each above 67108864.
    const Case cases[] = {
        {"empty", {}, "isn't a PNG, JPEG or WebP"},
        {"random garbage", random_bytes(4096, 1), "isn't a PNG, JPEG or WebP"},
        {"PNG signature then garbage", with_prefix({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}, random_bytes(512, 2)),
         ""},
        {"JPEG magic then garbage", with_prefix({0xff, 0xd8, 0xff}, random_bytes(512, 3)), ""},
        {"WebP magic then garbage",
         with_prefix({'R', 'I', 'F', 'F', 0, 2, 0, 0, 'W', 'E', 'B', 'P'}, random_bytes(512, 4)), ""},
        {"truncated PNG", first_half(png), "ends early"},
        {"PNG with a damaged data byte", png_bad_crc, ""},
        {"truncated JPEG", first_half(jpeg), "ends early"},
        {"truncated WebP", first_half(webp), ""},
        {"PNG header alone claiming 100000x100000", png_claiming(100000, 100000, false), ""},
        {"PNG claiming 20000x20000", png_claiming(20000, 20000, true), "more than the 67108864 pixels"},
        {"PNG claiming 0x5", png_claiming(0, 5, true), ""},
        {"JPEG claiming 60000x60000", jpeg_claiming_60000(), "more than the 67108864 pixels"},
        {"WebP claiming 16383x16383", webp_claiming_largest(), "more than the 67108864 pixels"},
        {"WebP canvas claiming 100000x100000", webp_extended_claiming(100000, 100000), ""},
    };
    for (const Case& c : cases) {
        const Result<RgbaImage> decoded = decode_image_memory(c.bytes);
        ASSERT_FALSE(decoded.ok()) << c.name;
        EXPECT_NE(decoded.error().find(c.message_part), std::string::npos) << c.name << ": " << decoded.error();
    }
}

// ---- triangle resize ---------------------------------------------------------------------------------

TEST(ResizeTriangle, HandComputedCases) {
    struct Case {
        const char* name;
        RgbaImage source;
        uint32_t width, height;
        Bytes expected;
    };
    // Trace for 2x1 to 4x1: the output centres map to source positions -0.25, 0.25, 0.75 and 1.25;
    // the ends clamp to a source pixel, and 0.25 takes a quarter of pixel 1, giving 50, 25, 10 and
    // alpha 63.75, rounded to 64.
    const Case cases[] = {
        // Upscaling is bilinear between pixel centres, clamped at the edges; alpha is filtered too.
        {"2x1 to 4x1",
         {2, 1, {0, 0, 0, 0, 200, 100, 40, 255}},
         4,
         1,
         {0, 0, 0, 0, 50, 25, 10, 64, 150, 75, 30, 191, 200, 100, 40, 255}},
        // Halving widens the tent to two source pixels: weights 3/7, 3/7, 1/7 around each centre.
        {"4x1 to 2x1",
         {4, 1, {0, 0, 0, 255, 100, 100, 100, 255, 200, 200, 200, 255, 40, 40, 40, 255}},
         2,
         1,
         {71, 71, 71, 255, 117, 117, 117, 255}},
        {"1x2 to 1x1", {1, 2, {10, 20, 30, 40, 20, 40, 60, 80}}, 1, 1, {15, 30, 45, 60}},
        {"same size keeps every pixel",
         {2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
         2,
         2,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"a source without pixels gives zeros", {0, 3, {}}, 2, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // For 4x1 to 2x1 the first output centre sits at source 1.0, 0.5 from the first two centres
    // and 1.5 from the third; a tent of radius 2 weighs them 0.75, 0.75 and 0.25, so (3 x 0 + 3 x
    // 100 + 200) / 7 = 71.4 gives 71, and the second output gives 820 / 7 = 117.1, so 117.
    for (const Case& c : cases) {
        const Result<RgbaImage> out = resize_triangle(c.source, c.width, c.height);
        ASSERT_TRUE(out.ok()) << c.name << ": " << out.error();
        EXPECT_EQ(out->width, c.width) << c.name;
        EXPECT_EQ(out->height, c.height) << c.name;
        EXPECT_EQ(out->pixels, c.expected) << c.name;
    }
}

TEST_F(ImageFiles, ResizeAgreesWithImageMagickTriangle) {
    if (!fs::exists("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick's convert isn't installed";
    const RgbaImage source{37, 23, opaque_noise(37, 23, 5)};
    const fs::path input = scratch / "noise.png";
    ASSERT_TRUE(write_png(input, source.width, source.height, source.pixels).ok());
    // Both axes shrinking, both growing, and each one shrinking while the other grows.
    const std::pair<uint32_t, uint32_t> sizes[] = {{20, 11}, {80, 50}, {5, 40}, {90, 4}};
    for (const auto& [width, height] : sizes) {
        const fs::path output = scratch / ("magick-" + std::to_string(width) + "x" + std::to_string(height) + ".png");
        // The ! forces the exact size whatever the aspect ratio, and PNG32: makes convert write
        // 8-bit RGBA, the same layout as resize_triangle's output; the paths are single-quoted for
        // the shell.
        const std::string command = "/usr/bin/convert '" + input.string() + "' -filter Triangle -resize " +
                                    std::to_string(width) + "x" + std::to_string(height) +
                                    "! 'PNG32:" + output.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const Result<RgbaImage> expected = decode_image_file(output);
        ASSERT_TRUE(expected.ok()) << expected.error();
        const Result<RgbaImage> mine = resize_triangle(source, width, height);
        ASSERT_TRUE(mine.ok()) << mine.error();
        // A tolerance of 1 allows for the two implementations rounding differently.
        expect_near(mine->pixels, expected->pixels, 1, std::to_string(width) + "x" + std::to_string(height));
    }
}

}  // namespace
}  // namespace orvane
