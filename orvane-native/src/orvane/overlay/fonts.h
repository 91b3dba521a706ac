// Fonts for the overlay: a FreeType face over caller-owned bytes plus the few OpenType lookups the
// text layout uses (pair kerning from GPOS or the legacy kern table, single substitutions such as
// tabular figures), read from the raw tables by opentype_tables. A Font refers to the bytes it
// was loaded from; they must outlive it (the embedded assets live for the whole program).
// Not thread-safe: the kerning and substitution caches fill on first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "orvane/core/result.h"
#include "orvane/overlay/opentype_tables.h"
#include "orvane-glyphs/src/lib/outline.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace orvane {

struct FreeTypeLibraryRelease {
    void operator()(FT_LibraryRec_* library) const;
};
struct FreeTypeFaceRelease {
    void operator()(FT_FaceRec_* face) const;
};

// Font units, both positive: the ascender above the baseline, the descender below it.
struct LineMetrics {
    float ascender = 0;
    float descender = 0;
};

// One loaded font. Movable, not copyable; the face is released before its library.
struct Font {
    std::unique_ptr<FT_LibraryRec_, FreeTypeLibraryRelease> library;
    std::unique_ptr<FT_FaceRec_, FreeTypeFaceRelease> face;
    // Copies of the raw layout tables (empty when absent).
    std::vector<std::byte> gsub;
    std::vector<std::byte> gpos;
    std::vector<std::byte> kern;
    std::vector<std::byte> gdef;  // its variation store moves kerning values with the weight
    // Normalised variation coordinates (-1 to 1 per axis) of the instance; empty for static fonts.
    std::vector<float> coordinates;
    // Sorted, de-duplicated indices of the GPOS lookups of every `kern` feature.
    std::vector<uint16_t> kerning_lookups;
    // GSUB feature tag -> its lookups, collected on the feature's first use.
    std::unordered_map<uint32_t, std::vector<uint16_t>> substitution_lookups;
    // (left << 16 | right) -> x-advance adjustment of the left glyph, font units.
    std::unordered_map<uint32_t, float> kerning_cache;
    // (tag << 16 | glyph) -> substituted glyph.
    std::unordered_map<uint64_t, uint16_t> substitution_cache;
    float units_per_em = 1;  // the face's value, 1 when it reports 0
    LineMetrics metrics;
};

// The OpenType feature tag of four ASCII characters, as stored big-endian in the font.
constexpr uint32_t feature_tag(const char (&tag)[5]) { return opentype::tag_of(tag); }
inline constexpr uint32_t kTabularFigures = feature_tag("tnum");

// Parses a font file; with a weight and a `wght` variation axis, the axis is set to the weight
// (clamped to the axis range). Fails with the reason the file does not parse, one of "unknown
// magic", "malformed font", "face index is out of bounds", "the head table is missing or
// malformed", "the hhea table is missing or malformed", "the maxp table is missing or malformed".
Result<Font> load_font(std::span<const std::byte> bytes, std::optional<float> weight);

// The glyph mapped from a character; 0 when unmapped.
uint16_t glyph_index(const Font& font, char32_t character);
// Horizontal advance in font units, variations applied; 0 for a glyph the font does not have.
float advance(const Font& font, uint16_t glyph);
// The x-advance adjustment of `left` before `right`, font units: GPOS `kern` lookups first, the
// legacy kern table when they give nothing. Cached per pair.
float kerning(Font& font, uint16_t left, uint16_t right);
// The glyph that the GSUB feature `tag` substitutes for `glyph` through its first single
// substitution that covers it; `glyph` itself when none does. Cached per (glyph, tag).
uint16_t substitute(Font& font, uint16_t glyph, uint32_t tag);
// Ascender and descender in font units: OS/2 typographic values when the font asks for them,
// hhea values otherwise.
LineMetrics line_metrics(const Font& font);
float units_per_em(const Font& font);
// The glyph's outline in em units, y up, as closed quadratic contours; empty for a glyph without
// an outline or one that does not load.
std::vector<glyphs::Contour> glyph_outline(const Font& font, uint16_t glyph);

}  // namespace orvane
