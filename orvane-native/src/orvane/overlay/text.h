// Text layout for the overlay: styled spans become positioned glyphs, lines and link regions
// (whitespace-separated words, greedy wrapping at an optional width, optional balancing, a fixed
// line height), without a shaping engine. Layouts are cached by a hash of the request; a cached
// layout and its index stay valid as long as the cache (nothing is evicted).
// Lengths are logical units, origin at the layout's top left, y down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "orvane/core/values.h"
#include "orvane/overlay/fonts.h"

namespace orvane {

// A link target: a URL opened when activated, or a numeric id the application handles.
using LinkTarget = std::variant<std::string, uint32_t>;

// One styled run of text.
struct TextSpan {
    std::optional<LinkTarget> link;
    std::optional<uint32_t> font;  // font index overriding the request's font for this span
    std::string text;              // UTF-8
    std::optional<Color> color;    // overrides the colour the text is drawn with
};

struct TextOptions {
    uint32_t font = 0;         // default font; its metrics set the line box
    float letter_spacing = 0;  // added after every glyph's advance (negative tightens)
    float line_height = 20;    // baseline to baseline
    float size = 16;           // units per em, for every span
    bool balance = false;      // even out line lengths when wrapping
    bool tabular = false;      // tabular figures
};

struct PlacedGlyph {
    float baseline_y = 0;
    uint32_t font = 0;
    float x = 0;
    uint16_t glyph_id = 0;
    uint16_t span = 0;
};

struct TextLine {
    float baseline_y = 0;
    float top_y = 0;  // line index × line height
    float width = 0;  // end of the line's last word
};

// Consecutive glyphs of one linking span on one line.
struct LinkRegion {
    float height = 0;
    float width = 0;
    float x = 0;
    float top_y = 0;
    int32_t link_id = 0;
    uint16_t span = 0;
};

struct SpanLink {
    uint32_t has_link = 0;  // 0 or 1
    uint32_t link_id = 0;
};

struct LinkUrl {
    int32_t link_id = 0;
    std::string url;
};

struct TextLayout {
    std::vector<std::optional<Color>> span_colors;  // per span
    std::vector<PlacedGlyph> glyphs;                // in text order
    std::vector<TextLine> lines;
    std::vector<LinkRegion> link_regions;
    std::vector<SpanLink> span_links;  // per span
    std::vector<LinkUrl> link_urls;    // per span that links to a URL, in span order
    float ascender = 0;                // of the options' font at the layout's size
    float descender = 0;               // positive, below the baseline
    float height = 0;                  // line height × line count
    float size = 0;
    float width = 0;  // the widest line
};

// Link ids: a URL's has bit 31 set, a numeric id's has it cleared, so the two never collide.
uint32_t link_id(std::string_view url);
uint32_t link_id(uint32_t n);
uint32_t link_id(const LinkTarget& target);

// The cache key of a request; equal hashes mean the same request.
uint64_t request_hash(std::span<const TextSpan> spans, const TextOptions& options, std::optional<float> max_width);

// Lays the spans out. Font indices (options and span overrides) refer to `fonts`; an index out of
// range falls back to the options' font, and that to font 0. `fonts` must not be empty.
TextLayout lay_out(std::span<Font> fonts, std::span<const TextSpan> spans, const TextOptions& options,
                   std::optional<float> max_width);

// Layouts by request: append-only, never evicted.
struct LayoutCache {
    std::vector<TextLayout> layouts;
    std::unordered_map<uint64_t, size_t> index_by_hash;
};

// The index of the layout for this request in `cache.layouts`, laid out and stored on first sight.
// A repeated request costs one hash and one lookup and allocates nothing. A new layout is the one
// appended last (`layouts` grew): its link URLs are what the caller registers.
size_t layout_text(LayoutCache& cache, std::span<Font> fonts, std::span<const TextSpan> spans,
                   const TextOptions& options, std::optional<float> max_width);

}  // namespace orvane
