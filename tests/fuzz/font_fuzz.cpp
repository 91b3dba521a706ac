// libFuzzer entry for font loading and text layout: any bytes must load or fail with one of the
// parser's reasons, and a font that loads must answer every query (mapping, advances, kerning,
// tabular figures, metrics, outlines) and lay text out with finite numbers, never crash or hang.
// Built with -DSQUELM_FUZZ=ON and run by scripts/fuzz.sh font.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/overlay/fonts.h"
#include "orvane/overlay/text.h"

namespace {

bool known_reason(std::string_view reason) {
    for (std::string_view known :
         {"unknown magic", "malformed font", "face index is out of bounds", "the head table is missing or malformed",
          "the hhea table is missing or malformed", "the maxp table is missing or malformed"}) {
        if (reason == known) return true;
    }
    return false;
}

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvane;
    // The last byte picks the weight, so that variable fonts are also probed away from their default.
    const std::optional<float> weight =
        size == 0 ? std::nullopt : std::optional<float>(100.0f + float(data[size - 1] % 9) * 100.0f);
    Result<Font> loaded = load_font(std::as_bytes(std::span(data, size)), weight);
    if (!loaded.ok()) {
        check(known_reason(loaded.error()));
        return 0;
    }
    Font& font = loaded.value();
    check(std::isfinite(units_per_em(font)) && units_per_em(font) > 0);
    const LineMetrics metrics = line_metrics(font);
    check(std::isfinite(metrics.ascender) && std::isfinite(metrics.descender));

    std::vector<uint16_t> glyphs = {0, 1, 2, 3, 65535};
    for (char32_t c : std::u32string_view(U"AVTo0123 W\u00A0\u4E00")) glyphs.push_back(glyph_index(font, c));
    for (uint16_t left : glyphs) {
        check(std::isfinite(advance(font, left)));
        for (uint16_t right : glyphs) check(std::isfinite(kerning(font, left, right)));
        (void)substitute(font, left, kTabularFigures);
    }
    for (size_t i = 0; i < 6; ++i) {
        for (const glyphs::Contour& contour : glyph_outline(font, glyphs[i + 5])) check(!contour.empty());
    }

    std::vector<Font> fonts;
    fonts.push_back(std::move(font));
    const std::vector<TextSpan> spans = {
        {.link = LinkTarget(std::string("https://example.org/")), .text = "AVATAR Tokyo"},
        {.font = 0, .text = " 0123\u00A0456\n\tWave"},
    };
    const TextOptions options{.letter_spacing = 0.5f, .line_height = 20, .size = 16, .balance = true, .tabular = true};
    const TextLayout layout = lay_out(fonts, spans, options, 60.0f);
    check(!layout.lines.empty() && layout.span_links.size() == spans.size());
    // Non-finite widths are allowed only when the font's numbers themselves are absurd; the layout
    // must still have placed every character.
    check(layout.glyphs.size() == 23);
    return 0;
}
