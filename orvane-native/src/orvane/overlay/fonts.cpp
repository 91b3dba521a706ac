// Fonts over FreeType: FreeType parses the face, maps characters, reports advances and metrics and
// walks outlines; the GSUB, GPOS and kern tables are read here from their raw bytes. Every read is
// bounds-checked (a read past the end gives 0) and every list is cut to what fits in its table, so
// a hostile file costs bounded work and never reads outside its bytes.
#include "orvane/overlay/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace orvane {

void FreeTypeLibraryRelease::operator()(FT_LibraryRec_* library) const { FT_Done_FreeType(library); }
void FreeTypeFaceRelease::operator()(FT_FaceRec_* face) const { FT_Done_Face(face); }

namespace {

// ---- bounds-checked big-endian reads ---------------------------------------------------------------

struct Bytes {
    const uint8_t* data = nullptr;
    size_t size = 0;

    static Bytes of(std::span<const std::byte> bytes) {
        return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    }
    bool has(size_t offset, size_t length) const { return offset <= size && size - offset >= length; }
    uint16_t u16(size_t offset) const {
        return has(offset, 2) ? static_cast<uint16_t>(data[offset] << 8 | data[offset + 1]) : 0;
    }
    int16_t s16(size_t offset) const { return static_cast<int16_t>(u16(offset)); }
    uint32_t u32(size_t offset) const { return uint32_t(u16(offset)) << 16 | u16(offset + 2); }
    // The bytes from `offset` on; empty when it lies outside.
    Bytes from(size_t offset) const { return offset <= size ? Bytes{data + offset, size - offset} : Bytes{}; }
    // How many records of `record_size` bytes starting at `offset` fit, at most `count`.
    size_t fitting(size_t offset, size_t count, size_t record_size) const {
        if (offset > size) return 0;
        return std::min(count, (size - offset) / record_size);
    }
};

// ---- the table directory ------------------------------------------------------------------------------

struct TableRecord {
    bool found = false;
    uint32_t offset = 0;
    uint32_t length = 0;
};

constexpr uint32_t tag_of(const char (&tag)[5]) { return feature_tag(tag); }

// Checks what FreeType would otherwise report only vaguely: the magic, the face index and the
// three tables every face needs. An empty string means the directory is sound.
const char* check_directory(Bytes file) {
    if (!file.has(0, 4)) return "unknown magic";
    uint32_t magic = file.u32(0);
    size_t directory = 0;
    if (magic == tag_of("ttcf")) {
        if (!file.has(0, 12)) return "malformed font";
        if (file.u32(8) == 0) return "face index is out of bounds";
        if (!file.has(12, 4)) return "malformed font";
        directory = file.u32(12);
        magic = file.u32(directory);
        if (!file.has(directory, 4)) return "malformed font";
    }
    if (magic != 0x00010000u && magic != tag_of("OTTO") && magic != tag_of("true")) return "unknown magic";
    if (!file.has(directory, 12)) return "malformed font";
    const size_t table_count = file.u16(directory + 4);
    if (!file.has(directory + 12, table_count * 16)) return "malformed font";

    auto find = [&](uint32_t tag) {
        TableRecord record;
        for (size_t i = 0; i < table_count; ++i) {
            const size_t at = directory + 12 + i * 16;
            if (file.u32(at) == tag) {
                record = {true, file.u32(at + 8), file.u32(at + 12)};
                break;
            }
        }
        if (record.found && !file.has(record.offset, record.length)) record.found = false;
        return record;
    };
    const TableRecord head = find(tag_of("head"));
    const uint16_t units_per_em = file.u16(head.offset + 18);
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

std::vector<std::byte> load_table(FT_Face face, uint32_t tag) {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || length == 0) return {};
    std::vector<std::byte> table(length);
    if (FT_Load_Sfnt_Table(face, tag, 0, reinterpret_cast<FT_Byte*>(table.data()), &length) != 0) return {};
    return table;
}

void set_weight(FT_Library library, FT_Face face, float weight) {
    if (!FT_HAS_MULTIPLE_MASTERS(face)) return;
    FT_MM_Var* variations = nullptr;
    if (FT_Get_MM_Var(face, &variations) != 0) return;
    std::vector<FT_Fixed> coordinates(variations->num_axis);
    bool has_weight = false;
    for (FT_UInt i = 0; i < variations->num_axis; ++i) {
        const FT_Var_Axis& axis = variations->axis[i];
        coordinates[i] = axis.def;
        if (axis.tag == FT_MAKE_TAG('w', 'g', 'h', 't')) {
            const double fixed = std::round(double(weight) * 65536.0);
            coordinates[i] =
                std::clamp(static_cast<FT_Fixed>(std::clamp(fixed, -2.0e9, 2.0e9)), axis.minimum, axis.maximum);
            has_weight = true;
        }
    }
    if (has_weight) FT_Set_Var_Design_Coordinates(face, variations->num_axis, coordinates.data());
    FT_Done_MM_Var(library, variations);
}

std::vector<float> normalized_coordinates(FT_Face face) {
    FT_MM_Var* variations = nullptr;
    if (FT_Get_MM_Var(face, &variations) != 0) return {};
    const FT_UInt axis_count = variations->num_axis;
    FT_Done_MM_Var(face->glyph->library, variations);
    std::vector<FT_Fixed> fixed(axis_count);
    if (axis_count == 0 || FT_Get_Var_Blend_Coordinates(face, axis_count, fixed.data()) != 0) return {};
    std::vector<float> coordinates(axis_count);
    for (size_t i = 0; i < axis_count; ++i) coordinates[i] = float(double(fixed[i]) / 65536.0);
    return coordinates;
}

LineMetrics read_line_metrics(FT_Face face) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->version != 0xFFFF && (os2->fsSelection & (1u << 7)) != 0) {
        return {float(os2->sTypoAscender), -float(os2->sTypoDescender)};
    }
    if (const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
        return {float(hhea->Ascender), -float(hhea->Descender)};
    }
    return {float(face->ascender), -float(face->descender)};
}

// ---- OpenType layout common tables -----------------------------------------------------------------

// A hostile table could list tens of thousands of lookups that all point at one huge lookup;
// real fonts visit a few dozen subtables per query, so a budget keeps every query cheap.
constexpr int kSubtableBudget = 4096;

// Indices of the lookups of every feature with this tag, sorted and without repeats.
std::vector<uint16_t> feature_lookups(Bytes layout, uint32_t tag) {
    std::vector<uint16_t> lookups;
    const Bytes features = layout.from(layout.u16(6));
    const size_t feature_count = features.fitting(2, features.u16(0), 6);
    for (size_t i = 0; i < feature_count; ++i) {
        if (features.u32(2 + i * 6) != tag) continue;
        const Bytes feature = features.from(features.u16(2 + i * 6 + 4));
        const size_t count = feature.fitting(4, feature.u16(2), 2);
        for (size_t k = 0; k < count; ++k) lookups.push_back(feature.u16(4 + k * 2));
    }
    std::sort(lookups.begin(), lookups.end());
    lookups.erase(std::unique(lookups.begin(), lookups.end()), lookups.end());
    return lookups;
}

// The (first, last, value) record whose range holds `glyph` in a range-format coverage or class
// table (sorted, found by bisection).
std::optional<size_t> range_record(Bytes table, uint16_t glyph) {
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
bool each_subtable(Bytes layout, uint16_t lookup_index, uint16_t type, uint16_t extension_type, int& budget,
                   Visit&& visit) {
    const Bytes list = layout.from(layout.u16(8));
    if (lookup_index >= list.fitting(2, list.u16(0), 2)) return false;
    const Bytes lookup = list.from(list.u16(2 + size_t(lookup_index) * 2));
    const uint16_t lookup_type = lookup.u16(0);
    if (lookup_type != type && lookup_type != extension_type) return false;
    const size_t count = lookup.fitting(6, lookup.u16(4), 2);
    for (size_t i = 0; i < count && budget > 0; ++i, --budget) {
        Bytes subtable = lookup.from(lookup.u16(6 + i * 2));
        if (lookup_type == extension_type) {
            if (subtable.u16(0) != 1 || subtable.u16(2) != type) continue;
            subtable = subtable.from(subtable.u32(4));
        }
        if (visit(subtable)) return true;
    }
    return false;
}

// ---- GPOS pair kerning ---------------------------------------------------------------------------------

int value_record_size(uint16_t format) { return 2 * std::popcount(static_cast<unsigned>(format & 0xFF)); }

// The delta of one item of the GDEF variation store at the font's variation coordinates.
float variation_delta(const Font& font, uint16_t outer, uint16_t inner) {
    if (font.coordinates.empty()) return 0;
    const Bytes gdef = Bytes::of(font.gdef);
    if (gdef.u16(0) != 1 || gdef.u16(2) < 3) return 0;
    const Bytes store = gdef.from(gdef.u32(14));
    if (gdef.u32(14) == 0 || store.u16(0) != 1) return 0;
    if (outer >= store.fitting(8, store.u16(6), 4)) return 0;
    const Bytes regions = store.from(store.u32(2));
    const Bytes data = store.from(store.u32(8 + size_t(outer) * 4));

    const size_t item_count = data.u16(0);
    const bool long_words = (data.u16(2) & 0x8000) != 0;
    const size_t word_count = data.u16(2) & 0x7FFF;
    const size_t region_count = data.fitting(6, data.u16(4), 2);
    if (inner >= item_count || word_count > region_count) return 0;
    const size_t word_size = long_words ? 4 : 2;
    const size_t row_size = word_count * word_size + (region_count - word_count) * (word_size / 2);
    const size_t row = 6 + region_count * 2 + size_t(inner) * row_size;
    if (!data.has(row, row_size)) return 0;

    const size_t axis_count = regions.u16(0);
    const size_t region_total = regions.u16(2);
    float delta = 0;
    for (size_t r = 0; r < region_count; ++r) {
        const size_t region = data.u16(6 + r * 2);
        if (region >= region_total || !regions.has(4 + region * axis_count * 6, axis_count * 6)) continue;
        float scalar = 1;
        for (size_t axis = 0; axis < axis_count && scalar != 0; ++axis) {
            const size_t at = 4 + (region * axis_count + axis) * 6;
            const float start = float(regions.s16(at)) / 16384;
            const float peak = float(regions.s16(at + 2)) / 16384;
            const float end = float(regions.s16(at + 4)) / 16384;
            const float coordinate = axis < font.coordinates.size() ? font.coordinates[axis] : 0;
            if (peak == 0 || start > peak || peak > end || (start < 0 && end > 0)) continue;
            if (coordinate == peak) continue;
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
            value = long_words ? float(data.s16(at)) : float(static_cast<int8_t>(data.data[at]));
        }
        delta += scalar * value;
    }
    return delta;
}

// The XAdvance of a value record within `subtable`, with its variation delta; 0 when the format
// has none.
float x_advance(const Font& font, Bytes subtable, size_t record, uint16_t format) {
    float value = 0;
    if ((format & 0x0004) != 0) value = subtable.s16(record + size_t(value_record_size(format & 0x0003)));
    if ((format & 0x0040) != 0) {
        const uint16_t device_offset = subtable.u16(record + size_t(value_record_size(format & 0x003F)));
        const Bytes device = subtable.from(device_offset);
        // Only variation indices; hinting device tables apply at small pixel sizes only.
        if (device_offset != 0 && device.u16(4) == 0x8000) {
            value += variation_delta(font, device.u16(0), device.u16(2));
        }
    }
    return value;
}

// Pair positioning subtable: whether it applies to the pair, and the first glyph's XAdvance.
bool pair_adjustment(const Font& font, Bytes subtable, uint16_t left, uint16_t right, float& value) {
    const int covered = coverage_index(subtable.from(subtable.u16(2)), left);
    if (covered < 0) return false;
    const uint16_t format1 = subtable.u16(4);
    const uint16_t format2 = subtable.u16(6);
    const size_t size1 = size_t(value_record_size(format1));
    const size_t size2 = size_t(value_record_size(format2));
    switch (subtable.u16(0)) {
        case 1: {
            if (size_t(covered) >= subtable.fitting(10, subtable.u16(8), 2)) return false;
            const Bytes set = subtable.from(subtable.u16(10 + size_t(covered) * 2));
            const size_t record_size = 2 + size1 + size2;
            size_t lo = 0, hi = set.fitting(2, set.u16(0), record_size);
            while (lo < hi) {
                const size_t mid = (lo + hi) / 2;
                const size_t record = 2 + mid * record_size;
                const uint16_t second = set.u16(record);
                if (second == right) {
                    // Offsets in the record count from the pair set.
                    value = x_advance(font, set, record + 2, format1);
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
            const size_t record = 16 + (size_t(class1) * class2_count + class2) * (size1 + size2);
            if (!subtable.has(record, size1 + size2)) return false;
            value = x_advance(font, subtable, record, format1);
            return true;
        }
        default: return false;
    }
}

// The sum over the kern lookups of the first applying subtable of each; nullopt when none applies.
std::optional<float> gpos_kerning(const Font& font, uint16_t left, uint16_t right) {
    const Bytes gpos = Bytes::of(font.gpos);
    std::optional<float> total;
    int budget = kSubtableBudget;
    for (uint16_t lookup : font.kerning_lookups) {
        float value = 0;
        const bool applied = each_subtable(gpos, lookup, 2, 9, budget, [&](Bytes subtable) {
            return pair_adjustment(font, subtable, left, right, value);
        });
        if (applied) total = total.value_or(0) + value;
    }
    return total;
}

// ---- the legacy kern table ------------------------------------------------------------------------------

// Sums the horizontal format-0 subtables of an OpenType kern table (version 0); a subtable with the
// override flag replaces what the earlier ones gave.
float legacy_kerning(Bytes kern, uint16_t left, uint16_t right) {
    if (kern.u16(0) != 0) return 0;
    const size_t table_count = kern.u16(2);
    const uint32_t key = uint32_t(left) << 16 | right;
    float total = 0;
    size_t at = 4;
    for (size_t t = 0; t < table_count && kern.has(at, 6); ++t) {
        const uint16_t length = kern.u16(at + 2);
        const uint16_t coverage = kern.u16(at + 4);
        // Large tables overflow the 16-bit length, so the last subtable runs to the table's end.
        Bytes subtable = kern.from(at);
        if (t + 1 < table_count) {
            if (length < 6) break;
            subtable.size = std::min<size_t>(subtable.size, length);
        }
        const bool horizontal = (coverage & 0x1) != 0;
        const bool minimum = (coverage & 0x2) != 0;
        const bool cross_stream = (coverage & 0x4) != 0;
        const bool override_values = (coverage & 0x8) != 0;
        if ((coverage >> 8) == 0 && horizontal && !minimum && !cross_stream) {
            size_t lo = 0, hi = subtable.fitting(14, subtable.u16(6), 6);
            while (lo < hi) {
                const size_t mid = (lo + hi) / 2;
                const size_t pair = 14 + mid * 6;
                const uint32_t at_key = subtable.u32(pair);
                if (at_key == key) {
                    const float value = subtable.s16(pair + 4);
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

std::optional<uint16_t> single_substitution(Bytes subtable, uint16_t glyph) {
    const int covered = coverage_index(subtable.from(subtable.u16(2)), glyph);
    if (covered < 0) return std::nullopt;
    switch (subtable.u16(0)) {
        case 1: return static_cast<uint16_t>(glyph + subtable.u16(4));
        case 2:
            if (size_t(covered) >= subtable.fitting(6, subtable.u16(4), 2)) return std::nullopt;
            return subtable.u16(6 + size_t(covered) * 2);
        default: return std::nullopt;
    }
}

// ---- outline walking -------------------------------------------------------------------------------

int move_to(const FT_Vector* to, void* user) {
    static_cast<glyphs::OutlineCollector*>(user)->move_to(float(to->x), float(to->y));
    return 0;
}
int line_to(const FT_Vector* to, void* user) {
    static_cast<glyphs::OutlineCollector*>(user)->line_to(float(to->x), float(to->y));
    return 0;
}
int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
    static_cast<glyphs::OutlineCollector*>(user)->quad_to(float(control->x), float(control->y), float(to->x),
                                                          float(to->y));
    return 0;
}
int cubic_to(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
    static_cast<glyphs::OutlineCollector*>(user)->curve_to(float(control1->x), float(control1->y), float(control2->x),
                                                           float(control2->y), float(to->x), float(to->y));
    return 0;
}

}  // namespace

// ---- operations ------------------------------------------------------------------------------------------

Result<Font> load_font(std::span<const std::byte> bytes, std::optional<float> weight) {
    if (const char* reason = check_directory(Bytes::of(bytes)); *reason != '\0') return fail(reason);

    Font font;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return fail("malformed font");
    font.library.reset(library);
    FT_Face face = nullptr;
    const FT_Error error = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                              static_cast<FT_Long>(bytes.size()), 0, &face);
    if (error != 0) {
        switch (error) {
            case FT_Err_Unknown_File_Format: return fail("unknown magic");
            case FT_Err_Invalid_Argument: return fail("face index is out of bounds");
            default: return fail("malformed font");
        }
    }
    font.face.reset(face);
    if (!FT_IS_SFNT(face)) return fail("unknown magic");
    if (weight) set_weight(library, face, *weight);

    font.units_per_em = face->units_per_EM == 0 ? 1.0f : float(face->units_per_EM);
    font.metrics = read_line_metrics(face);
    font.gsub = load_table(face, TTAG_GSUB);
    font.gpos = load_table(face, TTAG_GPOS);
    font.kern = load_table(face, TTAG_kern);
    if (FT_HAS_MULTIPLE_MASTERS(face)) {
        font.gdef = load_table(face, TTAG_GDEF);
        font.coordinates = normalized_coordinates(face);
    }
    if (!font.gpos.empty()) font.kerning_lookups = feature_lookups(Bytes::of(font.gpos), feature_tag("kern"));
    return font;
}

uint16_t glyph_index(const Font& font, char32_t character) {
    const FT_UInt glyph = FT_Get_Char_Index(font.face.get(), character);
    return glyph > 0xFFFF ? 0 : static_cast<uint16_t>(glyph);
}

float advance(const Font& font, uint16_t glyph) {
    FT_Fixed value = 0;
    if (FT_Get_Advance(font.face.get(), glyph, FT_LOAD_NO_SCALE, &value) != 0) return 0;
    return float(value);
}

float kerning(Font& font, uint16_t left, uint16_t right) {
    const uint32_t key = uint32_t(left) << 16 | right;
    if (auto found = font.kerning_cache.find(key); found != font.kerning_cache.end()) return found->second;
    std::optional<float> value = gpos_kerning(font, left, right);
    if (!value) value = legacy_kerning(Bytes::of(font.kern), left, right);
    font.kerning_cache.emplace(key, *value);
    return *value;
}

uint16_t substitute(Font& font, uint16_t glyph, uint32_t tag) {
    const uint64_t key = uint64_t(tag) << 16 | glyph;
    if (auto found = font.substitution_cache.find(key); found != font.substitution_cache.end()) {
        return found->second;
    }
    const Bytes gsub = Bytes::of(font.gsub);
    uint16_t result = glyph;
    int budget = kSubtableBudget;
    for (uint16_t lookup : feature_lookups(gsub, tag)) {
        std::optional<uint16_t> substituted;
        each_subtable(gsub, lookup, 1, 7, budget, [&](Bytes subtable) {
            substituted = single_substitution(subtable, glyph);
            return substituted.has_value();
        });
        if (substituted) {
            result = *substituted;
            break;
        }
    }
    font.substitution_cache.emplace(key, result);
    return result;
}

LineMetrics line_metrics(const Font& font) { return font.metrics; }

float units_per_em(const Font& font) { return font.units_per_em; }

std::vector<glyphs::Contour> glyph_outline(const Font& font, uint16_t glyph) {
    FT_Face face = font.face.get();
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return {};
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return {};
    glyphs::OutlineCollector collector(font.units_per_em);
    const FT_Outline_Funcs walk{move_to, line_to, conic_to, cubic_to, 0, 0};
    if (FT_Outline_Decompose(&face->glyph->outline, &walk, &collector) != 0) return {};
    return collector.finish();
}

}  // namespace orvane
