// Text layout: words from whitespace, glyphs from the fonts' mapping with tabular figures and pair
// kerning, greedy wrapping with optional balancing, then lines, link regions and link lists. All
// allocation happens while laying out a new request; a cached request only hashes and looks up.
#include "orvane/overlay/text.h"

#include <algorithm>

#include "orvane/core/siphash.h"

namespace orvane {

// ---- link ids and the request hash ----------------------------------------------------------------

uint32_t link_id(std::string_view url) {
    // The URL is hashed with a trailing 0xFF byte, a value no valid UTF-8 text contains, and only
    // the low 32 bits of the 64-bit hash are kept. Bit 31 is then forced on.
    SipHasher13 hasher;
    hasher.write(url);
    hasher.write_u8(0xFF);
    return static_cast<uint32_t>(hasher.finish()) | 0x80000000u;
}

// Only the low 31 bits of a numeric id survive, so 5 and 0x80000005 both give the id 5.
uint32_t link_id(uint32_t n) { return n & 0x7FFFFFFFu; }

uint32_t link_id(const LinkTarget& target) {
    if (const auto* url = std::get_if<std::string>(&target)) return link_id(std::string_view(*url));
    return link_id(std::get<uint32_t>(target));
}

// Each optional field writes a 0 or 1 presence flag before its value, and a link target writes a
// tag (1 for a URL, 0 for a number). The 4, 2 and 3 written below match the number of values that
// follow each of them.
uint64_t request_hash(std::span<const TextSpan> spans, const TextOptions& options, std::optional<float> max_width) {
    SipHasher13 hasher;
    for (const TextSpan& span : spans) {
        hasher.write(span.text);
        // The 0xFF after each text marks where that text ends and the next field begins.
        hasher.write_u8(0xFF);
        hasher.write_u64(span.link ? 1 : 0);
        if (span.link) {
            if (const auto* url = std::get_if<std::string>(&*span.link)) {
                hasher.write_u64(1);
                hasher.write(*url);
                hasher.write_u8(0xFF);
            } else {
                hasher.write_u64(0);
                hasher.write_u32(std::get<uint32_t>(*span.link));
            }
        }
        hasher.write_u64(span.font ? 1 : 0);
        if (span.font) hasher.write_u32(*span.font);
        hasher.write_u64(span.color ? 1 : 0);
        if (span.color) {
            hasher.write_u64(4);
            hasher.write_f32(span.color->r);
            hasher.write_f32(span.color->g);
            hasher.write_f32(span.color->b);
            hasher.write_f32(span.color->a);
        }
    }
    hasher.write_u32(options.font);
    hasher.write_u64(2);
    hasher.write_u8(options.balance ? 1 : 0);
    hasher.write_u8(options.tabular ? 1 : 0);
    hasher.write_u64(3);
    hasher.write_f32(options.letter_spacing);
    hasher.write_f32(options.line_height);
    hasher.write_f32(options.size);
    hasher.write_u64(max_width ? 1 : 0);
    if (max_width) hasher.write_f32(*max_width);
    return hasher.finish();
}

namespace {

// ---- words ------------------------------------------------------------------------------------------

// Whitespace that separates words. U+000A is a hard break and U+00A0 joins words, so neither is here.
bool separates_words(char32_t c) {
    // The default case covers U+2000 through U+200A. For example, U+2009 separates words, but
    // U+200B does not and stays inside its word.
    switch (c) {
        case 0x0009:
        case 0x000B:
        case 0x000C:
        case 0x000D:
        case 0x0020:
        case 0x0085:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return c >= 0x2000 && c <= 0x200A;
    }
}

// The next scalar value of UTF-8 text; a malformed sequence yields U+FFFD and skips one byte.
char32_t next_scalar(std::string_view text, size_t& at) {
    // Requires at < text.size(), which the caller's loop keeps.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    // Sequence length, payload bits of the lead byte, and the smallest value that needs the length.
    struct Form {
        size_t length;
        char32_t value;
        char32_t minimum;
    };
    // A continuation byte (0x80–0xBF) or 0xF8–0xFF as the lead byte gets length 0 and so yields
    // U+FFFD. Example: 0xE2 matches 1110xxxx, giving length 3, payload 0x2 and minimum 0x800.
    const Form form = (lead & 0xE0) == 0xC0   ? Form{2, lead & 0x1Fu, 0x80}
                      : (lead & 0xF0) == 0xE0 ? Form{3, lead & 0x0Fu, 0x800}
                      : (lead & 0xF8) == 0xF0 ? Form{4, lead & 0x07u, 0x10000}
                                              : Form{0, 0, 0};
    const size_t length = form.length;
    char32_t value = form.value;
    const char32_t minimum = form.minimum;
    // This catches a sequence cut off at the end of the text. Because at < size, the subtraction
    // cannot wrap.
    if (length == 0 || text.size() - at < length) {
        ++at;
        return 0xFFFD;
    }
    // Each continuation byte adds 6 bits. Example: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return 0xFFFD;
        }
        value = value << 6 | (byte(at + i) & 0x3Fu);
    }
    // This rejects overlong forms (C0 80 decodes to 0, below the minimum 0x80), values past
    // U+10FFFF and surrogates. Only the lead byte is skipped, so the bytes after it are read again
    // as new starts.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return 0xFFFD;
    }
    at += length;
    return value;
}

// A glyph placed within its word: x from the word's start.
struct WordGlyph {
    float x = 0;
    float advance = 0;  // including letter spacing
    uint32_t font = 0;
    uint16_t glyph_id = 0;
    uint16_t span = 0;
};

// first_glyph and end_glyph form a half-open range into Words::glyphs. width is the pen after the
// last glyph, so it includes that glyph's letter spacing.
struct Word {
    size_t first_glyph = 0;
    size_t end_glyph = 0;
    float width = 0;
    float space_width = 0;  // of the span the word starts in
    bool follows_whitespace = false;
    bool hard_break = false;  // a line feed: no glyphs, ends the line
};

struct Words {
    std::vector<Word> words;
    std::vector<WordGlyph> glyphs;
};

// A word stays open across span boundaries when no whitespace separates the spans, so one word can
// hold glyphs of several spans and fonts. pen is the x position within the current word.
Words collect_words(std::span<Font> fonts, std::span<const TextSpan> spans, const TextOptions& options,
                    uint32_t default_font) {
    Words out;
    const float size = options.size;
    bool open = false;
    bool after_whitespace = false;
    float pen = 0;
    for (size_t span_index = 0; span_index < spans.size(); ++span_index) {
        const TextSpan& span = spans[span_index];
        uint32_t font_index = span.font.value_or(default_font);
        // default_font is already in range, because lay_out checks it before calling.
        if (font_index >= fonts.size()) font_index = default_font;
        Font& font = fonts[font_index];
        const float scale = size / units_per_em(font);
        // Each word stores the space width of the span it starts in, and wrap uses it as the gap
        // before that word.
        const float space_width = advance(font, glyph_index(font, U' ')) * scale + options.letter_spacing;

        for (size_t at = 0; at < span.text.size();) {
            const char32_t c = next_scalar(span.text, at);
            // A line feed closes any open word and adds an empty hard-break word, so "a\n\nb"
            // yields an empty line between a and b.
            if (c == U'\n') {
                if (open) out.words.back().end_glyph = out.glyphs.size();
                open = false;
                out.words.push_back(
                    {.first_glyph = out.glyphs.size(), .end_glyph = out.glyphs.size(), .hard_break = true});
                continue;
            }
            // A run of whitespace only closes the word and sets a flag, so it collapses into a
            // single gap. Leading and trailing whitespace add no width.
            if (separates_words(c)) {
                if (open) out.words.back().end_glyph = out.glyphs.size();
                open = false;
                after_whitespace = true;
                continue;
            }
            if (!open) {
                out.words.push_back({.first_glyph = out.glyphs.size(),
                                     .space_width = space_width,
                                     .follows_whitespace = after_whitespace});
                open = true;
                after_whitespace = false;
                pen = 0;
            }
            uint16_t glyph = glyph_index(font, c);
            if (options.tabular) glyph = substitute(font, glyph, kTabularFigures);
            Word& word = out.words.back();
            // Kerning applies only between neighbouring glyphs of the same word and the same font
            // index. The first glyph of a word, and a glyph right after a font change, get none.
            if (out.glyphs.size() > word.first_glyph && out.glyphs.back().font == font_index) {
                pen += kerning(font, out.glyphs.back().glyph_id, glyph) * scale;
            }
            // Example: size 16 with 1000 units per em gives a scale of 0.016. An advance of 500
            // then becomes 8, plus a letter spacing of 1, for a step of 9.
            const float step = advance(font, glyph) * scale + options.letter_spacing;
            out.glyphs.push_back({.x = pen,
                                  .advance = step,
                                  .font = font_index,
                                  .glyph_id = glyph,
                                  .span = static_cast<uint16_t>(std::min<size_t>(span_index, 0xFFFF))});
            pen += step;
            word.width = pen;
        }
    }
    // Closes the final word when the text ends inside it.
    if (open) out.words.back().end_glyph = out.glyphs.size();
    return out;
}

// ---- wrapping ------------------------------------------------------------------------------------------

// Greedy wrap at `limit` (none: only hard breaks end lines). Calls place(word, line, x) for every
// word with glyphs and end_line(line, width) for every line; returns the line count.
template <typename Place, typename EndLine>
size_t wrap(const std::vector<Word>& words, std::optional<float> limit, Place&& place, EndLine&& end_line) {
    // x is the end of the last word on the current line. A word that opens a line is placed at 0
    // whatever its width, so words are never split. The final end_line always runs, so text with
    // no words still yields one line of width 0.
    size_t line = 0;
    float x = 0;
    bool starts_line = true;
    for (size_t i = 0; i < words.size(); ++i) {
        const Word& word = words[i];
        if (word.hard_break) {
            end_line(line++, x);
            x = 0;
            starts_line = true;
            continue;
        }
        float start = 0;
        if (!starts_line) {
            const float gap = word.follows_whitespace ? word.space_width : 0;
            // Example: limit 100, x 80, gap 4 and width 20 give 104 > 100. The line ends at width
            // 80, and the word starts the next line at x 0.
            if (limit && x + gap + word.width > *limit) {
                end_line(line++, x);
            } else {
                start = x + gap;
            }
        }
        place(i, line, start);
        x = start + word.width;
        starts_line = false;
    }
    end_line(line++, x);
    return line;
}

// The callbacks do nothing, so counting allocates nothing.
size_t count_lines(const std::vector<Word>& words, float limit) {
    return wrap(
        words, limit, [](size_t, size_t, float) {}, [](size_t, float) {});
}

// The wrapping width: the maximum width, or with balancing the narrowest width that keeps the
// greedy line count.
std::optional<float> wrap_limit(const std::vector<Word>& words, const TextOptions& options,
                                std::optional<float> max_width) {
    // With no maximum width there is no limit, so only hard breaks end lines.
    if (!max_width) return std::nullopt;
    // The 0.01 slack lets a line exactly as wide as the maximum still fit: 100 > 100.01 is false.
    float limit = *max_width + 0.01f;
    if (!options.balance) return limit;
    const size_t lines = count_lines(words, limit);
    // A single line has nothing to balance.
    if (lines < 2) return limit;
    float lo = 0;
    float hi = *max_width;
    // hi holds the narrowest width tested so far that gives no more lines than the greedy count.
    // Sixteen halvings narrow [0, max_width] to max_width/65536. Example: with max 200 and 3
    // lines, if a limit of 100 still gives 3 lines, hi becomes 100.
    for (int i = 0; i < 16; ++i) {
        const float mid = (lo + hi) / 2;
        if (count_lines(words, mid + 0.01f) <= lines) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return hi + 0.01f;
}

}  // namespace

// ---- layout -----------------------------------------------------------------------------------------

TextLayout lay_out(std::span<Font> fonts, std::span<const TextSpan> spans, const TextOptions& options,
                   std::optional<float> max_width) {
    TextLayout layout;
    layout.size = options.size;
    // With no fonts, the layout has only its size and no lines.
    if (fonts.empty()) return layout;
    // An out-of-range options.font falls back to font 0. From here on, default_font is valid.
    const uint32_t default_font = options.font < fonts.size() ? options.font : 0;

    const Words words = collect_words(fonts, spans, options, default_font);

    const Font& line_font = fonts[default_font];
    // The line box comes from the default font alone, whatever fonts the spans use.
    const LineMetrics metrics = line_metrics(line_font);
    const float scale = options.size / units_per_em(line_font);
    const float ascender = metrics.ascender * scale;
    const float descender = metrics.descender * scale;
    const float half_leading = (options.line_height - (ascender + descender)) / 2;
    const auto baseline_of = [&](size_t line) { return half_leading + ascender + float(line) * options.line_height; };

    // wrap places every word that has glyphs exactly once, and hard breaks own no glyphs, so this
    // size is exact.
    layout.glyphs.reserve(words.glyphs.size());
    // The limit is settled first, because balancing runs its own counting passes.
    const std::optional<float> limit = wrap_limit(words.words, options, max_width);
    wrap(
        words.words, limit,
        [&](size_t index, size_t line, float x) {
            const Word& word = words.words[index];
            for (size_t g = word.first_glyph; g < word.end_glyph; ++g) {
                const WordGlyph& glyph = words.glyphs[g];
                // The word's start on its line plus the glyph's offset within the word.
                layout.glyphs.push_back({.baseline_y = baseline_of(line),
                                         .font = glyph.font,
                                         .x = x + glyph.x,
                                         .glyph_id = glyph.glyph_id,
                                         .span = glyph.span});
            }
        },
        [&](size_t line, float width) {
            layout.lines.push_back(
                {.baseline_y = baseline_of(line), .top_y = float(line) * options.line_height, .width = width});
            layout.width = std::max(layout.width, width);
        });

    layout.ascender = ascender;
    layout.descender = descender;
    // lines is never empty here, so the height is at least one line height.
    layout.height = options.line_height * float(layout.lines.size());

    // Per-span records.
    layout.span_colors.reserve(spans.size());
    layout.span_links.reserve(spans.size());
    // Each span gets exactly one colour entry and one link entry at its own index, which
    // glyph.span refers to. URL ids have bit 31 set, so they read as negative in the int32_t
    // fields.
    for (const TextSpan& span : spans) {
        layout.span_colors.push_back(span.color);
        if (!span.link) {
            layout.span_links.push_back({});
            continue;
        }
        const uint32_t id = link_id(*span.link);
        layout.span_links.push_back({.has_link = 1, .link_id = id});
        // A numeric target gets an id but no URL entry. Spans with the same URL each add their own
        // entry.
        if (const auto* url = std::get_if<std::string>(&*span.link)) {
            layout.link_urls.push_back({.link_id = static_cast<int32_t>(id), .url = *url});
        }
    }

    // Link regions: runs of glyphs of one linking span on one line. Glyphs and words keep text
    // order, so the placed glyph i is the word glyph i.
    LinkRegion* open = nullptr;
    for (size_t i = 0; i < layout.glyphs.size(); ++i) {
        const PlacedGlyph& glyph = layout.glyphs[i];
        const SpanLink& link = layout.span_links[glyph.span];
        // A glyph without a link closes any open region.
        if (link.has_link == 0) {
            open = nullptr;
            continue;
        }
        const int32_t id = static_cast<int32_t>(link.link_id);
        // The right edge includes the glyph's letter spacing.
        const float end = glyph.x + words.glyphs[i].advance;
        // The region extends only for the same span on the same line. It therefore also covers the
        // spaces between words of that span. Adjacent spans with the same link still get separate
        // regions. top_y comes from the same expression each time, so the exact comparison holds.
        if (open != nullptr && open->link_id == id && open->span == glyph.span &&
            open->top_y == glyph.baseline_y - ascender) {
            open->width = end - open->x;
            continue;
        }
        // The height and top come from the default font's ascender and descender, not from the
        // glyph's own font.
        layout.link_regions.push_back({.height = ascender + descender,
                                       .width = end - glyph.x,
                                       .x = glyph.x,
                                       .top_y = glyph.baseline_y - ascender,
                                       .link_id = id,
                                       .span = glyph.span});
        // push_back can reallocate and move the regions, but open is re-aimed at the new back
        // right after every push.
        open = &layout.link_regions.back();
    }
    return layout;
}

size_t layout_text(LayoutCache& cache, std::span<Font> fonts, std::span<const TextSpan> spans,
                   const TextOptions& options, std::optional<float> max_width) {
    // A repeated request returns the stored index without laying anything out.
    const uint64_t hash = request_hash(spans, options, max_width);
    if (auto found = cache.index_by_hash.find(hash); found != cache.index_by_hash.end()) return found->second;
    // The new layout becomes the last element. Indices stay valid because nothing is removed, but
    // references into layouts can be invalidated by a later append, since it is a vector.
    cache.layouts.push_back(lay_out(fonts, spans, options, max_width));
    const size_t index = cache.layouts.size() - 1;
    // The map entry is added only after the append, so it never points past the end of layouts.
    cache.index_by_hash.emplace(hash, index);
    return index;
}

}  // namespace orvane
