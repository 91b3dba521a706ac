// Text costs on the CPU: a frame's repeated layout requests (cache hits, which should cost a hash and
// a lookup), laying out a new text, and building a glyph's band data from its outline (once per glyph).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "orvane/assets/assets.h"
#include "orvane-glyphs/src/lib/bands.h"
#include "orvane/overlay/fonts.h"
#include "orvane/overlay/text.h"

namespace {

// value() makes a failed font load end the run instead of benchmarking with no font.
std::vector<orvane::Font> inter() {
    std::vector<orvane::Font> fonts;
    fonts.push_back(orvane::load_font(orvane::asset("fonts/Inter.ttf"), 400.0f).value());
    return fonts;
}

const char* const kNames[] = {"Violet", "Teal", "Amber", "Cobalt", "Magenta", "Lime", "Crimson", "Ice", "Gold"};

void BM_LayoutCacheHits(benchmark::State& state) {
    std::vector<orvane::Font> fonts = inter();
    orvane::LayoutCache cache;
    std::vector<orvane::TextSpan> spans;
    for (const char* name : kNames) spans.push_back(orvane::TextSpan{.link = 1u, .text = name});
    const orvane::TextOptions options{.letter_spacing = -0.2f, .line_height = 22, .size = 15};
    // One untimed layout of each span fills the cache first, so the timed loop measures only
    // repeated requests.
    for (const orvane::TextSpan& span : spans) (void)orvane::layout_text(cache, fonts, {&span, 1}, options, {});
    for (auto _ : state) {
        for (const orvane::TextSpan& span : spans) {
            benchmark::DoNotOptimize(orvane::layout_text(cache, fonts, {&span, 1}, options, {}));
        }
    }
    // Items are spans, so the reported rate is per cached layout request, nine per iteration.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(spans.size()));
}
BENCHMARK(BM_LayoutCacheHits)->Unit(benchmark::kMicrosecond);

void BM_LayOutParagraph(benchmark::State& state) {
    std::vector<orvane::Font> fonts = inter();
    const orvane::TextSpan span{
        .text = "A translucent blob of jelly churns slowly in a dark scene; pull it, poke it, "
                "scroll through nine palettes. AVATAR Wave Tokyo 0123456789"};
    // Arg 0 and 1 time the same paragraph without and with balancing, laid out at a width of 240.
    const orvane::TextOptions options{.line_height = 22, .size = 15, .balance = state.range(0) != 0};
    for (auto _ : state) benchmark::DoNotOptimize(orvane::lay_out(fonts, {&span, 1}, options, 240.0f));
}
BENCHMARK(BM_LayOutParagraph)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BuildGlyphBands(benchmark::State& state) {
    std::vector<orvane::Font> fonts = inter();
    std::vector<uint16_t> glyphs;
    // Glyph indices are looked up once outside the timed loop.
    for (char32_t c : std::u32string(U"SquelmVioletAmber@&%8g")) glyphs.push_back(orvane::glyph_index(fonts[0], c));
    for (auto _ : state) {
        // A new store each iteration keeps every run appending to an empty store, so its size and
        // the index limit checks do not drift as iterations accumulate.
        orvane::glyphs::GlyphStore store;
        for (uint16_t glyph : glyphs) {
            // The timed work includes fetching each outline as well as building and appending its
            // bands.
            benchmark::DoNotOptimize(orvane::glyphs::append_glyph(store, orvane::glyph_outline(fonts[0], glyph)));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(glyphs.size()));
}
BENCHMARK(BM_BuildGlyphBands)->Unit(benchmark::kMicrosecond);

}  // namespace
