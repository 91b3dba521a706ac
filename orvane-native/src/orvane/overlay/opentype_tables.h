// OpenType tables read from their raw bytes: the table directory, the lookups of a GSUB or GPOS
// feature, GPOS pair kerning with the GDEF variation store, the legacy kern table and GSUB single
// substitutions. Every read is bounds-checked and every loop has a budget, so a hostile table
// costs bounded work whatever it lists; past a budget the feature reads as absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvane::opentype {

// The OpenType tag of four ASCII characters, as stored big-endian in the font.
constexpr uint32_t tag_of(const char (&tag)[5]) {
    return uint32_t(uint8_t(tag[0])) << 24 | uint32_t(uint8_t(tag[1])) << 16 | uint32_t(uint8_t(tag[2])) << 8 |
           uint32_t(uint8_t(tag[3]));
}

// Real fonts name a few dozen lookups per feature, from at most a few hundred feature records,
// visit a few dozen subtables per query, and have a handful of axes and a few hundred regions.
inline constexpr size_t kLookupIndexBudget = 65536;    // lookup indices read to collect one feature
inline constexpr size_t kFeatureLookupLimit = 256;     // distinct lookups one feature may name
inline constexpr int kSubtableBudget = 4096;           // subtables visited per query
inline constexpr size_t kRegionAxisLimit = 8192;       // regions × axes of a variation store
inline constexpr size_t kVariationStepBudget = 65536;  // region-axis steps per query

using Table = std::span<const std::byte>;

// Checks what FreeType would otherwise report only vaguely: the magic, the face index and the
// three tables every face needs. An empty string means the directory is sound.
const char* check_directory(Table file);

// Indices of the lookups of every feature with this tag in a GSUB or GPOS table, sorted and without
// repeats. Empty when the table has no such feature, and also when collecting it would read more
// than kLookupIndexBudget indices or it names more than kFeatureLookupLimit lookups: the font then
// goes without the feature.
std::vector<uint16_t> feature_lookups(Table layout, uint32_t tag);

// Whether the GDEF table's variation store stays within kRegionAxisLimit; a font whose store
// does not is read without kerning variations.
bool variation_store_within_limits(Table gdef);

// What moves kerning with the weight: GDEF (its variation store) and the instance's normalised
// coordinates (-1 to 1 per axis; empty for a static font).
struct Variations {
    Table gdef;
    std::span<const float> coordinates;
};

// The x-advance adjustment of `left` before `right` in font units: the sum over `lookups` (GPOS
// pair positioning) of the first subtable of each that applies; none when none applies.
std::optional<float> pair_kerning(Table gpos, std::span<const uint16_t> lookups, const Variations& variations,
                                  uint16_t left, uint16_t right);

// Sums the horizontal format-0 subtables of an OpenType kern table (version 0); a subtable with the
// override flag replaces what the earlier ones gave.
float legacy_kerning(Table kern, uint16_t left, uint16_t right);

// The glyph the first single substitution of `lookups` (GSUB) that covers `glyph` gives; none when
// none does.
std::optional<uint16_t> single_substitution(Table gsub, std::span<const uint16_t> lookups, uint16_t glyph);

}  // namespace orvane::opentype
