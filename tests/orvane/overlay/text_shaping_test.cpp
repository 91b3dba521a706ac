// Line widths against HarfBuzz's hb-shape on the same font file, text and size, with only kerning
// (and tabular figures where asked) among the optional features: our sum of kerned advances must
// match its shaped advances well within half a pixel, on CFF and TrueType fonts, a variable font at
// two weights (kerning values moved by the weight), and a font whose only kerning is the legacy
// kern table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "orvane/assets/assets.h"
#include "orvane/overlay/font_files.h"
#include "orvane/overlay/text.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

struct Shaped {
    double advance_sum = 0;  // font units
    size_t glyphs = 0;
};

bool hb_shape_available() { return std::system("command -v hb-shape >/dev/null 2>&1") == 0; }

// A private folder for the files handed to hb-shape, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        path_ = fs::temp_directory_path() / ("squelm-shaping-" + std::to_string(::getpid()));
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    fs::path write(const std::string& name, const void* data, size_t size) const {
        const fs::path file = path_ / name;
        std::ofstream out(file, std::ios::binary);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        return file;
    }

private:
    fs::path path_;
};

// Runs hb-shape and sums the x advances of its JSON output ("ax":N per glyph).
Shaped hb_shape(const fs::path& font, const fs::path& text, bool tabular, std::optional<float> weight) {
    std::string command = "hb-shape --no-glyph-names --output-format=json --features=-liga,-clig,-calt,-dlig,kern";
    if (tabular) command += ",tnum";
    if (weight) command += " --variations=wght=" + std::to_string(int(*weight));
    command += " --text-file='" + text.string() + "' '" + font.string() + "'";
    Shaped shaped;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return shaped;
    std::string output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    ::pclose(pipe);
    for (size_t at = output.find("\"ax\":"); at != std::string::npos; at = output.find("\"ax\":", at + 1)) {
        shaped.advance_sum += std::stod(output.substr(at + 5));
        ++shaped.glyphs;
    }
    return shaped;
}

// Our width of one line of text in a single font.
float line_width(std::span<const std::byte> bytes, std::optional<float> weight, const char* text, float size,
                 float letter_spacing, bool tabular) {
    auto loaded = load_font(bytes, weight);
    if (!loaded) {
        ADD_FAILURE() << loaded.error();
        return 0;
    }
    std::vector<Font> fonts;
    fonts.push_back(std::move(loaded).value());
    const TextOptions options{
        .letter_spacing = letter_spacing, .line_height = size * 1.25f, .size = size, .tabular = tabular};
    const std::vector<TextSpan> spans = {{.text = text}};
    const TextLayout layout = lay_out(fonts, spans, options, std::nullopt);
    EXPECT_EQ(layout.lines.size(), 1u) << text;
    return layout.lines.at(0).width;
}

TEST(TextShaping, LineWidthsMatchHarfBuzz) {
    if (!hb_shape_available()) GTEST_SKIP() << "hb-shape is not installed (package libharfbuzz-bin)";
    const auto liberation = test_fonts::read_file(test_fonts::kLiberationSans);
    const auto karla = test_fonts::read_file(test_fonts::kKarlaVariable);
    if (liberation.empty()) GTEST_SKIP() << test_fonts::kLiberationSans << " is not installed";
    if (karla.empty()) GTEST_SKIP() << test_fonts::kKarlaVariable << " is not installed";
    auto legacy_kern_only = liberation;
    test_fonts::rename_table(legacy_kern_only, "GPOS", "XPOS");
    const auto inter = asset("fonts/Inter.ttf");

    struct FontCase {
        const char* name;
        std::span<const std::byte> bytes;
        std::optional<float> weight;
    } fonts[] = {
        {"Inter", inter, 400.0f},
        {"LiberationSans", liberation, std::nullopt},
        {"Karla-400", karla, 400.0f},
        {"Karla-700", karla, 700.0f},
        {"LiberationSans-kern-table", legacy_kern_only, std::nullopt},
    };
    struct TextCase {
        const char* text;
        float size;
        float letter_spacing;
        bool tabular;
    } texts[] = {
        // The layout kerns within words only; these texts have no pair with a space that any of
        // the fonts kerns (see SpaceKerningIsLeftOut).
        {"AVATAR tokyo", 16, 0, false},          {"Wave", 48, 0, false},
        {"AVATAR tokyo", 13.5f, 0.75f, false},   {"We all love yellow trains", 22, -0.4f, false},
        {"0123 456 789 1111", 16, 0, true},      {"0123 456 789 1111", 16, 0, false},
        {"TAWA, LAVA, fjord.", 31, 0.2f, false}, {"To be, or not to be", 12, 0, false},
    };

    ScratchFolder scratch;
    int compared = 0;
    for (const FontCase& font_case : fonts) {
        const fs::path font_file =
            scratch.write(std::string(font_case.name) + ".ttf", font_case.bytes.data(), font_case.bytes.size());
        auto probe = load_font(font_case.bytes, font_case.weight);
        ASSERT_TRUE(probe.ok()) << font_case.name << ": " << probe.error();
        const float upem = units_per_em(probe.value());

        for (const TextCase& text : texts) {
            const fs::path text_file = scratch.write("text.txt", text.text, std::strlen(text.text));
            const Shaped shaped = hb_shape(font_file, text_file, text.tabular, font_case.weight);
            ASSERT_EQ(shaped.glyphs, std::strlen(text.text)) << font_case.name << ": " << text.text;
            const double expected =
                shaped.advance_sum * text.size / upem + double(text.letter_spacing) * double(shaped.glyphs);
            // Both sides add whole font units (variation deltas aside), so the widths agree far
            // closer than half a pixel; 0.05 px still fails when a single kerning pair is lost.
            EXPECT_NEAR(
                line_width(font_case.bytes, font_case.weight, text.text, text.size, text.letter_spacing, text.tabular),
                expected, 0.05)
                << font_case.name << " at " << text.size << ": \"" << text.text << "\"";
            ++compared;
        }
    }
    EXPECT_EQ(compared, int(std::size(fonts) * std::size(texts)));
}

// Liberation Sans kerns the space before "T" by -37 units; the layout treats the gap as a plain
// space width, so it is wider than the shaped line by exactly that pair.
TEST(TextShaping, SpaceKerningIsLeftOut) {
    if (!hb_shape_available()) GTEST_SKIP() << "hb-shape is not installed (package libharfbuzz-bin)";
    const auto liberation = test_fonts::read_file(test_fonts::kLiberationSans);
    if (liberation.empty()) GTEST_SKIP() << test_fonts::kLiberationSans << " is not installed";
    ScratchFolder scratch;
    const char* text = "AVATAR Tokyo";
    const Shaped shaped = hb_shape(scratch.write("font.ttf", liberation.data(), liberation.size()),
                                   scratch.write("text.txt", text, std::strlen(text)), false, std::nullopt);
    const float size = 32;
    const double shaped_width = shaped.advance_sum * size / 2048;
    EXPECT_NEAR(line_width(liberation, std::nullopt, text, size, 0, false) - shaped_width, 37.0 * size / 2048, 1e-3);
}

}  // namespace
}  // namespace orvane
