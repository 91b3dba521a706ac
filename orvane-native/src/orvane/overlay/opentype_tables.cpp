// Reading OpenType layout tables from their raw bytes: a read past the end gives 0, every list is
// cut to what fits in its table, and the budgets of the header bound what a query may visit.
#include "orvane/overlay/opentype_tables.h"

#include <algorithm>
#include <bit>
#include <bitset>

namespace orvane::opentype {

namespace {

// ---- bounds-checked big-endian reads ---------------------------------------------------------------

struct Bytes {
    const uint8_t* data = nullptr;
    size_t size = 0;

    static Bytes of(std::span<const std::byte> bytes) {
        return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    }
    // Checking offset against size before subtracting means offset + length is never computed, so
    // a huge offset cannot overflow size_t.
    bool has(size_t offset, size_t length) const { return offset <= size && size - offset >= length; }
    uint16_t u16(size_t offset) const {
        // Values are big-endian. A read that does not fit yields 0, so malformed offsets lead to
        // zero fields instead of reads outside the data.
        return has(offset, 2) ? static_cast<uint16_t>(data[offset] << 8 | data[offset + 1]) : 0;
    }
    int16_t s16(size_t offset) const { return static_cast<int16_t>(u16(offset)); }
    // Each half is checked on its own: when only the high half fits, the low half reads as 0.
    uint32_t u32(size_t offset) const { return uint32_t(u16(offset)) << 16 | u16(offset + 2); }
    // The bytes from `offset` on; empty when it lies outside.
    Bytes from(size_t offset) const { return offset <= size ? Bytes{data + offset, size - offset} : Bytes{}; }
    // How many records of `record_size` bytes starting at `offset` fit, at most `count`.
    size_t fitting(size_t offset, size_t count, size_t record_size) const {
        if (offset > size) return 0;
        // Example: size 20, offset 4, records of 6 bytes, count 10 gives min(10, 16 / 6) = 2.
        return std::min(count, (size - offset) / record_size);
    }
};

// ---- the table directory ------------------------------------------------------------------------------

struct TableRecord {
    bool found = false;
    uint32_t offset = 0;
    uint32_t length = 0;
};

}  // namespace

const char* check_directory(Table table) {
    const Bytes file = Bytes::of(table);
    // An empty string means the font passed; any other return is the reason it failed.
    if (!file.has(0, 4)) return "unknown magic";
    uint32_t magic = file.u32(0);
    size_t directory = 0;
    // For a collection the face count is at 8 and the first directory offset at 12. Only the first
    // face's directory is checked.
    if (magic == tag_of("ttcf")) {
        if (!file.has(0, 12)) return "malformed font";
        if (file.u32(8) == 0) return "face index is out of bounds";
        if (!file.has(12, 4)) return "malformed font";
        directory = file.u32(12);
        magic = file.u32(directory);
        if (!file.has(directory, 4)) return "malformed font";
    }
    // Any other version tag is rejected.
    if (magic != 0x00010000u && magic != tag_of("OTTO") && magic != tag_of("true")) return "unknown magic";
    if (!file.has(directory, 12)) return "malformed font";
    const size_t table_count = file.u16(directory + 4);
    // Each table record is 16 bytes, with tag, checksum, offset and length. The whole directory
    // must fit before any record is read.
    if (!file.has(directory + 12, table_count * 16)) return "malformed font";

    auto find = [&](uint32_t tag) {
        TableRecord record;
        for (size_t i = 0; i < table_count; ++i) {
            const size_t at = directory + 12 + i * 16;
            if (file.u32(at) == tag) {
                // The first record with the tag wins; its offset is at +8 and its length at +12.
                record = {true, file.u32(at + 8), file.u32(at + 12)};
                break;
            }
        }
        // A table that runs past the end of the file counts as missing.
        if (record.found && !file.has(record.offset, record.length)) record.found = false;
        return record;
    };
    const TableRecord head = find(tag_of("head"));
    const uint16_t units_per_em = file.u16(head.offset + 18);
    // head must be at least 54 bytes, and units per em at offset 18 must lie in 16..16384.
    if (!head.found || head.length < 54 || units_per_em < 16 || units_per_em > 16384) {
        return "the head table is missing or malformed";
    }
    if (TableRecord hhea = find(tag_of("hhea")); !hhea.found || hhea.length < 36) {
        return "the hhea table is missing or malformed";
    }
    if (TableRecord maxp = find(tag_of("maxp")); !maxp.found || maxp.length < 6) {
        return "the maxp table is missing or malformed";
    }
    return "";
}

namespace {

// ---- OpenType layout common tables -----------------------------------------------------------------

// What one query may still spend: subtables visited and region-axis steps of variation deltas.
struct Budget {
    // Each query starts a fresh budget that all of its lookups share.
    int subtables = kSubtableBudget;
    size_t variation_steps = kVariationStepBudget;
};

// The (first, last, value) record whose range holds `glyph` in a range-format coverage or class
// table (sorted, found by bisection).
std::optional<size_t> range_record(Bytes table, uint16_t glyph) {
    // Records are 6 bytes: first glyph, last glyph and value. Every read during the bisection is
    // bounds-checked, so the search ends within log2(count) steps whatever the data holds.
    size_t lo = 0, hi = table.fitting(4, table.u16(2), 6);
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const size_t record = 4 + mid * 6;
        if (glyph < table.u16(record)) {
            hi = mid;
        } else if (glyph > table.u16(record + 2)) {
            lo = mid + 1;
        } else {
            return record;
        }
    }
    return std::nullopt;
}

// The coverage index of a glyph, or -1.
int coverage_index(Bytes coverage, uint16_t glyph) {
    switch (coverage.u16(0)) {
        case 1: {
            // Format 1 is a sorted glyph array, and a glyph's coverage index is its position in
            // that array.
            size_t lo = 0, hi = coverage.fitting(4, coverage.u16(2), 2);
            while (lo < hi) {
                const size_t mid = (lo + hi) / 2;
                const uint16_t at = coverage.u16(4 + mid * 2);
                if (at == glyph) return static_cast<int>(mid);
                if (at < glyph)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            return -1;
        }
        case 2: {
            const std::optional<size_t> record = range_record(coverage, glyph);
            // Format 2 gives the range's start index plus the glyph's distance from the range's
            // first glyph. Example: range 10..20 starting at index 5 gives glyph 13 the index 8.
            return record ? coverage.u16(*record + 4) + (glyph - coverage.u16(*record)) : -1;
        }
        default: return -1;
    }
}

uint16_t glyph_class(Bytes class_def, uint16_t glyph) {
    switch (class_def.u16(0)) {
        case 1: {
            const uint16_t start = class_def.u16(2);
            const size_t count = class_def.fitting(6, class_def.u16(4), 2);
            // Format 1 classes run from the start glyph on; glyphs outside that run get class 0.
            // Example: start 100 and count 3 give glyph 102 the entry at 6 + 2 * 2 = 10.
            if (glyph < start || size_t(glyph - start) >= count) return 0;
            return class_def.u16(6 + size_t(glyph - start) * 2);
        }
        case 2: {
            const std::optional<size_t> record = range_record(class_def, glyph);
            return record ? class_def.u16(*record + 4) : 0;
        }
        default: return 0;
    }
}

// Calls `visit(subtable)` for each subtable of a lookup of `type`, looking through extension
// subtables of `extension_type`; stops when `visit` returns true or the budget runs out.
template <typename Visit>
bool each_subtable(Bytes layout, uint16_t lookup_index, uint16_t type, uint16_t extension_type, Budget& budget,
                   Visit&& visit) {
    // The lookup list's offset is at byte 8 of the GSUB or GPOS header; the lookup index is
    // checked against the count that fits.
    const Bytes list = layout.from(layout.u16(8));
    if (lookup_index >= list.fitting(2, list.u16(0), 2)) return false;
    const Bytes lookup = list.from(list.u16(2 + size_t(lookup_index) * 2));
    const uint16_t lookup_type = lookup.u16(0);
    if (lookup_type != type && lookup_type != extension_type) return false;
    const size_t count = lookup.fitting(6, lookup.u16(4), 2);
    // Every subtable visited costs one unit, including extensions of the wrong type that are
    // skipped. The budget is shared across the query's lookups, so a later lookup can find it
    // already spent.
    for (size_t i = 0; i < count && budget.subtables > 0; ++i, --budget.subtables) {
        Bytes subtable = lookup.from(lookup.u16(6 + i * 2));
        if (lookup_type == extension_type) {
            // An extension subtable must be format 1 and wrap the wanted type. Its 32-bit offset
            // counts from the extension subtable itself.
            if (subtable.u16(0) != 1 || subtable.u16(2) != type) continue;
            subtable = subtable.from(subtable.u32(4));
        }
        if (visit(subtable)) return true;
    }
    return false;
}

}  // namespace

// ---- features -------------------------------------------------------------------------------------------

std::vector<uint16_t> feature_lookups(Table table, uint32_t tag) {
    const Bytes layout = Bytes::of(table);
    const Bytes features = layout.from(layout.u16(6));
    // Feature records are 6 bytes: a 4-byte tag and a 2-byte offset to the feature table.
    const size_t feature_count = features.fitting(2, features.u16(0), 6);
    // Many records may name one feature table (or overlapping ones): each table is read once, and
    // the indices read in all are bounded, so repeats cost nothing and a flood ends the feature.
    std::vector<uint16_t> read_offsets;
    std::bitset<65536> named;
    size_t reads = 0;
    size_t distinct = 0;
    for (size_t i = 0; i < feature_count; ++i) {
        if (features.u32(2 + i * 6) != tag) continue;
        const uint16_t offset = features.u16(2 + i * 6 + 4);
        // A repeated offset is skipped entirely, so its indices are neither read nor charged
        // again.
        if (std::find(read_offsets.begin(), read_offsets.end(), offset) != read_offsets.end()) continue;
        // Too many distinct feature tables for one tag drops the whole feature, returning an empty
        // list.
        if (read_offsets.size() >= kFeatureLookupLimit) return {};
        read_offsets.push_back(offset);
        const Bytes feature = features.from(offset);
        const size_t count = feature.fitting(4, feature.u16(2), 2);
        reads += count;
        // reads counts every lookup index read across all of the tag's tables, repeats included.
        if (reads > kLookupIndexBudget) return {};
        for (size_t k = 0; k < count; ++k) {
            const uint16_t lookup = feature.u16(4 + k * 2);
            // The bitset removes duplicate lookup indices across tables.
            if (named[lookup]) continue;
            named[lookup] = true;
            if (++distinct > kFeatureLookupLimit) return {};
        }
    }
    std::vector<uint16_t> lookups;
    lookups.reserve(distinct);
    // The result is sorted by lookup index, not kept in feature order. The scan stops as soon as
    // all distinct indices are collected.
    for (size_t lookup = 0; lookup < named.size() && lookups.size() < distinct; ++lookup) {
        if (named[lookup]) lookups.push_back(static_cast<uint16_t>(lookup));
    }
    return lookups;
}

// ---- GPOS pair kerning ---------------------------------------------------------------------------------

bool variation_store_within_limits(Table table) {
    const Bytes gdef = Bytes::of(table);
    // True when there is no variation store: the version is not 1 with a minor version of at least
    // 3, or the store offset is zero.
    if (gdef.u16(0) != 1 || gdef.u16(2) < 3 || gdef.u32(14) == 0) return true;
    const Bytes store = gdef.from(gdef.u32(14));
    const Bytes regions = store.from(store.u32(2));
    // The size_t cast keeps the product of two 16-bit counts from overflowing int.
    return size_t(regions.u16(0)) * regions.u16(2) <= kRegionAxisLimit;
}

namespace {

// A value record holds two bytes for each of the low eight format bits that is set. Example:
// format 0x0005 has two bits set, so the record is 4 bytes.
int value_record_size(uint16_t format) { return 2 * std::popcount(static_cast<unsigned>(format & 0xFF)); }

// The delta of one item of the GDEF variation store at the font's variation coordinates.
float variation_delta(const Variations& variations, uint16_t outer, uint16_t inner, Budget& budget) {
    // Without coordinates the default instance applies and there is no delta.
    if (variations.coordinates.empty()) return 0;
    const Bytes gdef = Bytes::of(variations.gdef);
    if (gdef.u16(0) != 1 || gdef.u16(2) < 3) return 0;
    const Bytes store = gdef.from(gdef.u32(14));
    if (gdef.u32(14) == 0 || store.u16(0) != 1) return 0;
    // outer selects one of the 4-byte offsets to item variation data.
    if (outer >= store.fitting(8, store.u16(6), 4)) return 0;
    const Bytes regions = store.from(store.u32(2));
    const Bytes data = store.from(store.u32(8 + size_t(outer) * 4));

    const size_t item_count = data.u16(0);
    const bool long_words = (data.u16(2) & 0x8000) != 0;
    const size_t word_count = data.u16(2) & 0x7FFF;
    const size_t region_count = data.fitting(6, data.u16(4), 2);
    if (inner >= item_count || word_count > region_count) return 0;
    const size_t word_size = long_words ? 4 : 2;
    // Each row holds word_count columns of word_size bytes, and the remaining regions take half
    // that size. Example: 3 regions with 1 short word give a row of 2 + 2 * 1 = 4 bytes.
    const size_t row_size = word_count * word_size + (region_count - word_count) * (word_size / 2);
    const size_t row = 6 + region_count * 2 + size_t(inner) * row_size;
    if (!data.has(row, row_size)) return 0;

    const size_t axis_count = regions.u16(0);
    const size_t region_total = regions.u16(2);
    // The whole cost is charged before the loop. When it does not fit, the budget is zeroed, so
    // every later delta in the same query also returns 0.
    if (region_count * axis_count > budget.variation_steps) {
        budget.variation_steps = 0;
        return 0;
    }
    budget.variation_steps -= region_count * axis_count;
    float delta = 0;
    for (size_t r = 0; r < region_count; ++r) {
        const size_t region = data.u16(6 + r * 2);
        if (region >= region_total || !regions.has(4 + region * axis_count * 6, axis_count * 6)) continue;
        float scalar = 1;
        for (size_t axis = 0; axis < axis_count && scalar != 0; ++axis) {
            const size_t at = 4 + (region * axis_count + axis) * 6;
            // Region coordinates are F2Dot14 values, where 16384 stands for 1.0.
            const float start = float(regions.s16(at)) / 16384;
            const float peak = float(regions.s16(at + 2)) / 16384;
            const float end = float(regions.s16(at + 4)) / 16384;
            const float coordinate = axis < variations.coordinates.size() ? variations.coordinates[axis] : 0;
            // An axis with a zero peak or an invalid range leaves the scalar unchanged, as does a
            // coordinate exactly at the peak.
            if (peak == 0 || start > peak || peak > end || (start < 0 && end > 0)) continue;
            if (coordinate == peak) continue;
            // The scalar is a tent: 0 outside (start, end), rising linearly to the peak and
            // falling after it. Example: start 0, peak 1, end 1 and coordinate 0.5 give 0.5.
            if (coordinate <= start || coordinate >= end) {
                scalar = 0;
            } else if (coordinate < peak) {
                scalar *= (coordinate - start) / (peak - start);
            } else {
                scalar *= (end - coordinate) / (end - peak);
            }
        }
        if (scalar == 0) continue;
        float value = 0;
        if (r < word_count) {
            const size_t at = row + r * word_size;
            value = long_words ? float(static_cast<int32_t>(data.u32(at))) : float(data.s16(at));
        } else {
            const size_t at = row + word_count * word_size + (r - word_count) * (word_size / 2);
            // Short columns in a long-word row are 16-bit; otherwise they are signed bytes.
            value = long_words ? float(data.s16(at)) : float(static_cast<int8_t>(data.data[at]));
        }
        delta += scalar * value;
    }
    return delta;
}

// The XAdvance of a value record within `subtable`, with its variation delta; 0 when the format
// has none.
float x_advance(const Variations& variations, Bytes subtable, size_t record, uint16_t format, Budget& budget) {
    float value = 0;
    // XAdvance follows the fields of bits 0-1 in the record, and its device offset follows the
    // fields of bits 0-5.
    if ((format & 0x0004) != 0) value = subtable.s16(record + size_t(value_record_size(format & 0x0003)));
    if ((format & 0x0040) != 0) {
        const uint16_t device_offset = subtable.u16(record + size_t(value_record_size(format & 0x003F)));
        const Bytes device = subtable.from(device_offset);
        // Only variation indices; hinting device tables apply at small pixel sizes only.
        if (device_offset != 0 && device.u16(4) == 0x8000) {
            value += variation_delta(variations, device.u16(0), device.u16(2), budget);
        }
    }
    return value;
}

// Pair positioning subtable: whether it applies to the pair, and the first glyph's XAdvance.
bool pair_adjustment(const Variations& variations, Bytes subtable, uint16_t left, uint16_t right, float& value,
                     Budget& budget) {
    // Only the first glyph is looked up in coverage; the second is matched inside the pair set or
    // through its class.
    const int covered = coverage_index(subtable.from(subtable.u16(2)), left);
    if (covered < 0) return false;
    const uint16_t format1 = subtable.u16(4);
    const uint16_t format2 = subtable.u16(6);
    const size_t size1 = size_t(value_record_size(format1));
    const size_t size2 = size_t(value_record_size(format2));
    switch (subtable.u16(0)) {
        case 1: {
            if (size_t(covered) >= subtable.fitting(10, subtable.u16(8), 2)) return false;
            // Format 1 has one pair set per covered index, with 2-byte second-glyph records sorted
            // for bisection.
            const Bytes set = subtable.from(subtable.u16(10 + size_t(covered) * 2));
            const size_t record_size = 2 + size1 + size2;
            size_t lo = 0, hi = set.fitting(2, set.u16(0), record_size);
            while (lo < hi) {
                const size_t mid = (lo + hi) / 2;
                const size_t record = 2 + mid * record_size;
                const uint16_t second = set.u16(record);
                if (second == right) {
                    // Offsets in the record count from the pair set.
                    value = x_advance(variations, set, record + 2, format1, budget);
                    return true;
                }
                if (second < right)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            return false;
        }
        case 2: {
            const uint16_t class1 = glyph_class(subtable.from(subtable.u16(8)), left);
            const uint16_t class2 = glyph_class(subtable.from(subtable.u16(10)), right);
            const size_t class1_count = subtable.u16(12);
            const size_t class2_count = subtable.u16(14);
            if (class1 >= class1_count || class2 >= class2_count) return false;
            // The class matrix has class1 rows of class2_count records each. Example: class2_count
            // 4, class1 2, class2 3 and 2-byte records give 16 + 11 * 2 = 38.
            const size_t record = 16 + (size_t(class1) * class2_count + class2) * (size1 + size2);
            if (!subtable.has(record, size1 + size2)) return false;
            value = x_advance(variations, subtable, record, format1, budget);
            return true;
        }
        default: return false;
    }
}

}  // namespace

std::optional<float> pair_kerning(Table table, std::span<const uint16_t> lookups, const Variations& variations,
                                  uint16_t left, uint16_t right) {
    const Bytes gpos = Bytes::of(table);
    std::optional<float> total;
    Budget budget;
    for (uint16_t lookup : lookups) {
        float value = 0;
        // Pair positioning is lookup type 2, with extension type 9. Within a lookup the first
        // subtable that holds the pair ends the search.
        const bool applied = each_subtable(gpos, lookup, 2, 9, budget, [&](Bytes subtable) {
            return pair_adjustment(variations, subtable, left, right, value, budget);
        });
        // total stays empty when no lookup holds the pair, so the caller can tell a missing pair
        // from a kerning of 0.
        if (applied) total = total.value_or(0) + value;
    }
    return total;
}

// ---- the legacy kern table ------------------------------------------------------------------------------

float legacy_kerning(Table table, uint16_t left, uint16_t right) {
    const Bytes kern = Bytes::of(table);
    // Only version 0 is read; any other version gives no kerning.
    if (kern.u16(0) != 0) return 0;
    const size_t table_count = kern.u16(2);
    const uint32_t key = uint32_t(left) << 16 | right;
    float total = 0;
    size_t at = 4;
    // The walk stops when a subtable header no longer fits.
    for (size_t t = 0; t < table_count && kern.has(at, 6); ++t) {
        const uint16_t length = kern.u16(at + 2);
        const uint16_t coverage = kern.u16(at + 4);
        // Large tables overflow the 16-bit length, so the last subtable runs to the table's end.
        Bytes subtable = kern.from(at);
        // Every subtable except the last is cut to its stated length, and a length below its
        // 6-byte header ends the walk.
        if (t + 1 < table_count) {
            if (length < 6) break;
            subtable.size = std::min<size_t>(subtable.size, length);
        }
        const bool horizontal = (coverage & 0x1) != 0;
        const bool minimum = (coverage & 0x2) != 0;
        const bool cross_stream = (coverage & 0x4) != 0;
        const bool override_values = (coverage & 0x8) != 0;
        // Only format 0 subtables (high coverage byte) are used, and only when horizontal, not
        // minimum and not cross-stream.
        if ((coverage >> 8) == 0 && horizontal && !minimum && !cross_stream) {
            // Pairs are 6 bytes after a 14-byte header. Each is keyed by left << 16 | right and
            // sorted by that key.
            size_t lo = 0, hi = subtable.fitting(14, subtable.u16(6), 6);
            while (lo < hi) {
                const size_t mid = (lo + hi) / 2;
                const size_t pair = 14 + mid * 6;
                const uint32_t at_key = subtable.u32(pair);
                if (at_key == key) {
                    const float value = subtable.s16(pair + 4);
                    // An override subtable replaces the total so far instead of adding to it.
                    total = override_values ? value : total + value;
                    break;
                }
                if (at_key < key)
                    lo = mid + 1;
                else
                    hi = mid;
            }
        }
        at += length;
    }
    return total;
}

// ---- GSUB single substitution ------------------------------------------------------------------------

namespace {

std::optional<uint16_t> substitution_in(Bytes subtable, uint16_t glyph) {
    const int covered = coverage_index(subtable.from(subtable.u16(2)), glyph);
    if (covered < 0) return std::nullopt;
    switch (subtable.u16(0)) {
        // Format 1 adds the delta, and the cast wraps the sum modulo 65536.
        case 1: return static_cast<uint16_t>(glyph + subtable.u16(4));
        case 2:
            // Format 2 takes the substitute at the glyph's coverage index, if it fits.
            if (size_t(covered) >= subtable.fitting(6, subtable.u16(4), 2)) return std::nullopt;
            return subtable.u16(6 + size_t(covered) * 2);
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<uint16_t> single_substitution(Table table, std::span<const uint16_t> lookups, uint16_t glyph) {
    const Bytes gsub = Bytes::of(table);
    Budget budget;
    for (uint16_t lookup : lookups) {
        std::optional<uint16_t> substituted;
        // Single substitution is lookup type 1, with extension type 7. The first lookup that
        // substitutes decides the result, and later lookups are not applied to it.
        each_subtable(gsub, lookup, 1, 7, budget, [&](Bytes subtable) {
            substituted = substitution_in(subtable, glyph);
            return substituted.has_value();
        });
        if (substituted) return substituted;
    }
    return std::nullopt;
}

}  // namespace orvane::opentype
