// Fonts over FreeType: FreeType parses the face, maps characters, reports advances and metrics and
// walks outlines; the layout tables it copies out are read by opentype_tables, whose budgets keep a
// hostile file's cost bounded. The caches make each pair and substitution a lookup after its first.
#include "orvane/overlay/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvane {

// The deleters behind Font's two handles. Font declares `library` before `face`, so the face is
// destroyed first and FT_Done_Face never runs after its library is gone.
void FreeTypeLibraryRelease::operator()(FT_LibraryRec_* library) const { FT_Done_FreeType(library); }
void FreeTypeFaceRelease::operator()(FT_FaceRec_* face) const { FT_Done_Face(face); }

namespace {

// Two calls: the first passes a null buffer and only learns the length, the second fills a buffer
// of that size. A missing table, an empty one or a failed read all give an empty vector, which
// callers treat as absent.
std::vector<std::byte> load_table(FT_Face face, uint32_t tag) {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || length == 0) return {};
    std::vector<std::byte> table(length);
    if (FT_Load_Sfnt_Table(face, tag, 0, reinterpret_cast<FT_Byte*>(table.data()), &length) != 0) return {};
    return table;
}

// Does nothing for a face without variations.
void set_weight(FT_Library library, FT_Face face, float weight) {
    if (!FT_HAS_MULTIPLE_MASTERS(face)) return;
    FT_MM_Var* variations = nullptr;
    if (FT_Get_MM_Var(face, &variations) != 0) return;
    std::vector<FT_Fixed> coordinates(variations->num_axis);
    bool has_weight = false;
    for (FT_UInt i = 0; i < variations->num_axis; ++i) {
        const FT_Var_Axis& axis = variations->axis[i];
        // Every other axis keeps its default, so setting the design coordinates moves only the
        // weight.
        coordinates[i] = axis.def;
        if (axis.tag == FT_MAKE_TAG('w', 'g', 'h', 't')) {
            // The weight becomes 16.16 fixed: 700 gives 700 × 65536 = 45875200, then it is clamped
            // to the axis range. The inner clamp to ±2e9 keeps a huge weight inside FT_Fixed
            // before the cast.
            const double fixed = std::round(double(weight) * 65536.0);
            coordinates[i] =
                std::clamp(static_cast<FT_Fixed>(std::clamp(fixed, -2.0e9, 2.0e9)), axis.minimum, axis.maximum);
            has_weight = true;
        }
    }
    if (has_weight) FT_Set_Var_Design_Coordinates(face, variations->num_axis, coordinates.data());
    FT_Done_MM_Var(library, variations);
}

// Only called for faces with variations. The axis description is read just for its count and freed
// at once.
std::vector<float> normalized_coordinates(FT_Face face) {
    FT_MM_Var* variations = nullptr;
    if (FT_Get_MM_Var(face, &variations) != 0) return {};
    const FT_UInt axis_count = variations->num_axis;
    FT_Done_MM_Var(face->glyph->library, variations);
    std::vector<FT_Fixed> fixed(axis_count);
    if (axis_count == 0 || FT_Get_Var_Blend_Coordinates(face, axis_count, fixed.data()) != 0) return {};
    std::vector<float> coordinates(axis_count);
    // Blend coordinates are 16.16 fixed: 32768 becomes 0.5 and -65536 becomes -1.
    for (size_t i = 0; i < axis_count; ++i) coordinates[i] = float(double(fixed[i]) / 65536.0);
    return coordinates;
}

LineMetrics read_line_metrics(FT_Face face) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // Version 0xFFFF is FreeType's mark for a face without a usable OS/2 table. Bit 7 of
    // fsSelection asks for the typographic metrics. The descender is negated so both values are
    // positive: -200 becomes 200.
    if (os2 != nullptr && os2->version != 0xFFFF && (os2->fsSelection & (1u << 7)) != 0) {
        return {float(os2->sTypoAscender), -float(os2->sTypoDescender)};
    }
    // Without OS/2 typo metrics, hhea is used, then the face's own values.
    if (const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
        return {float(hhea->Ascender), -float(hhea->Descender)};
    }
    return {float(face->ascender), -float(face->descender)};
}

// ---- outline walking -------------------------------------------------------------------------------

int move_to(const FT_Vector* to, void* user) {
    // Callbacks for FT_Outline_Decompose. Points arrive in font units because the glyph was loaded
    // unscaled, and the collector, built with units_per_em, turns them into em units. Conics map
    // to quad_to and cubics to curve_to. Returning 0 tells FreeType to go on.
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
    // A non-empty reason from the directory check fails the load before FreeType sees the bytes.
    if (const char* reason = opentype::check_directory(bytes); *reason != '\0') return fail(reason);

    Font font;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return fail("malformed font");
    font.library.reset(library);
    FT_Face face = nullptr;
    // Face 0 is read straight from the caller's bytes, which is why they must outlive the Font.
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
    // Formats FreeType can open but that are not SFNT are refused with the same reason as an
    // unknown format.
    if (!FT_IS_SFNT(face)) return fail("unknown magic");
    if (weight) set_weight(library, face, *weight);

    // A zero from the face becomes 1, so dividing by units_per_em stays finite.
    font.units_per_em = face->units_per_EM == 0 ? 1.0f : float(face->units_per_EM);
    font.metrics = read_line_metrics(face);
    font.gsub = load_table(face, TTAG_GSUB);
    font.gpos = load_table(face, TTAG_GPOS);
    font.kern = load_table(face, TTAG_kern);
    // GDEF and the coordinates are loaded only for variable fonts, so static fonts keep both
    // empty.
    if (FT_HAS_MULTIPLE_MASTERS(face)) {
        font.gdef = load_table(face, TTAG_GDEF);
        // A store past its limits leaves kerning at the default instance's values.
        if (!opentype::variation_store_within_limits(font.gdef)) font.gdef.clear();
        font.coordinates = normalized_coordinates(face);
    }
    // Kerning lookups are gathered once here. Substitution lookups are gathered per tag in
    // `substitute`.
    if (!font.gpos.empty()) font.kerning_lookups = opentype::feature_lookups(font.gpos, feature_tag("kern"));
    return font;
}

uint16_t glyph_index(const Font& font, char32_t character) {
    const FT_UInt glyph = FT_Get_Char_Index(font.face.get(), character);
    // FT_UInt is wider than a glyph id here, and an index that does not fit in 16 bits is treated
    // as unmapped.
    return glyph > 0xFFFF ? 0 : static_cast<uint16_t>(glyph);
}

float advance(const Font& font, uint16_t glyph) {
    FT_Fixed value = 0;
    // FT_LOAD_NO_SCALE keeps the advance in font units. A failed query gives 0.
    if (FT_Get_Advance(font.face.get(), glyph, FT_LOAD_NO_SCALE, &value) != 0) return 0;
    return float(value);
}

float kerning(Font& font, uint16_t left, uint16_t right) {
    // Both glyphs are packed into one key: left 3 and right 5 give 0x00030005.
    const uint32_t key = uint32_t(left) << 16 | right;
    if (auto found = font.kerning_cache.find(key); found != font.kerning_cache.end()) return found->second;
    std::optional<float> value =
        opentype::pair_kerning(font.gpos, font.kerning_lookups, {font.gdef, font.coordinates}, left, right);
    // The legacy kern table is read only when GPOS gave nothing. Either result is cached, zero
    // included, so a repeated pair never reaches the tables again.
    if (!value) value = opentype::legacy_kerning(font.kern, left, right);
    font.kerning_cache.emplace(key, *value);
    return *value;
}

uint16_t substitute(Font& font, uint16_t glyph, uint32_t tag) {
    // A 64-bit key keeps the 32-bit tag from overflowing when it is shifted past the 16-bit glyph.
    const uint64_t key = uint64_t(tag) << 16 | glyph;
    if (auto found = font.substitution_cache.find(key); found != font.substitution_cache.end()) {
        return found->second;
    }
    auto lookups = font.substitution_lookups.find(tag);
    if (lookups == font.substitution_lookups.end()) {
        lookups = font.substitution_lookups.emplace(tag, opentype::feature_lookups(font.gsub, tag)).first;
    }
    // A glyph with no substitution maps to itself, and that is cached too.
    const uint16_t result = opentype::single_substitution(font.gsub, lookups->second, glyph).value_or(glyph);
    font.substitution_cache.emplace(key, result);
    return result;
}

LineMetrics line_metrics(const Font& font) { return font.metrics; }

float units_per_em(const Font& font) { return font.units_per_em; }

std::vector<glyphs::Contour> glyph_outline(const Font& font, uint16_t glyph) {
    FT_Face face = font.face.get();
    // The outline is loaded unscaled and unhinted. FT_LOAD_NO_BITMAP stops an embedded bitmap from
    // taking the outline's place.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return {};
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return {};
    glyphs::OutlineCollector collector(font.units_per_em);
    // Shift and delta are 0, so FreeType passes points on unchanged.
    const FT_Outline_Funcs walk{move_to, line_to, conic_to, cubic_to, 0, 0};
    // A failed walk returns no contours rather than a partial shape.
    if (FT_Outline_Decompose(&face->glyph->outline, &walk, &collector) != 0) return {};
    return collector.finish();
}

}  // namespace orvane
