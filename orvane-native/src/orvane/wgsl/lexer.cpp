// The WGSL lexer. Two passes over the text: template-list discovery marks which '<' and '>' are
// template brackets (so "a < b" and "vec4<f32>" need no type knowledge), then the tokens are cut,
// longest punctuation first, except where a bracket mark says otherwise.
#include "orvane/wgsl/lexer.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace orvane::wgsl {

namespace {

// Cuts WGSL source into tokens in two passes over the same bytes. discover_templates first walks
// the text, skipping blanks, comments, numbers and identifiers, and marks each '<' and '>' byte it
// takes for a template bracket. tokenize then walks it again and emits TemplateStart or
// TemplateEnd wherever a mark sits; anywhere else it emits a number, an identifier or the longest
// punctuation whose later bytes carry no mark. Both passes share skip_blank_and_comments,
// match_number and ident_length, so they agree on where every token begins. integer_literal_value
// and line_column serve the parser, for attribute values and error positions.
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool at(std::string_view s, size_t i, char c) { return i < s.size() && s[i] == c; }
bool at_one_of(std::string_view s, size_t i, char a, char b) { return at(s, i, a) || at(s, i, b); }

// Length of the blank-space code point at `i`, 0 when there is none. Besides ASCII space, WGSL
// counts U+0085, U+200E, U+200F, U+2028 and U+2029.
size_t blank_length(std::string_view s, size_t i) {
    // The caller must pass `i < s.size()`. Bytes 0x09 to 0x0D are tab, line feed, vertical tab,
    // form feed and carriage return. The multi-byte cases compare the UTF-8 encodings byte by
    // byte, and each is guarded so that a code point cut off at the end of the text gives 0.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) return 2;
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80) {
        const auto d = static_cast<unsigned char>(s[i + 2]);
        if (d == 0x8E || d == 0x8F || d == 0xA8 || d == 0xA9) return 3;
    }
    return 0;
}

// Identifiers are ASCII letters, digits and '_' plus any non-ASCII code point that is not blank
// space; the GPU compiler checks the finer Unicode classes.
bool is_ident_start(std::string_view s, size_t i) {
    const char c = s[i];
    // Bytes are tested one at a time. A lead byte that starts a blank code point is refused, and
    // every other byte from 0x80 up passes, continuation bytes included, so a multi-byte code
    // point inside a name is taken whole.
    return is_ascii_letter(c) || c == '_' || (static_cast<unsigned char>(c) >= 0x80 && blank_length(s, i) == 0);
}

// Digits may follow the first character but not begin a name: "x1y" gives 3 and "1x" gives 0.
size_t ident_length(std::string_view s, size_t i) {
    if (!is_ident_start(s, i)) return 0;
    size_t j = i + 1;
    while (j < s.size() && (is_ident_start(s, j) || is_ascii_digit(s[j]))) ++j;
    return j - i;
}

// Skips blank space and comments (block comments nest). False on an unterminated block comment,
// with `i` left at its opening.
bool skip_blank_and_comments(std::string_view s, size_t& i) {
    while (i < s.size()) {
        if (size_t blank = blank_length(s, i)) {
            i += blank;
        } else if (s[i] == '/' && at(s, i + 1, '/')) {
            while (i < s.size() && s[i] != '\n' && s[i] != '\r') ++i;
        } else if (s[i] == '/' && at(s, i + 1, '*')) {
            const size_t start = i;
            size_t depth = 0;
            do {
                if (s[i] == '/' && at(s, i + 1, '*')) {
                    ++depth;
                    i += 2;
                } else if (s[i] == '*' && at(s, i + 1, '/')) {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            } while (depth > 0 && i < s.size());
            if (depth > 0) {
                // Rewinding lets the caller report the position of the comment's opening, not the
                // end of the text.
                i = start;
                return false;
            }
        } else {
            break;
        }
    }
    return true;
}

// A length of 0 means no number starts here, and is_float is then meaningless.
struct NumberMatch {
    size_t length = 0;
    bool is_float = false;
};

size_t count_while(std::string_view s, size_t i, bool (*pred)(char)) {
    size_t j = i;
    while (j < s.size() && pred(s[j])) ++j;
    return j - i;
}

// Length of an exponent ([eE] or [pP], optional sign, digits) at `i`, 0 when there is none.
size_t exponent_length(std::string_view s, size_t i, char lower) {
    // `lower - 'a' + 'A'` is the upper-case letter. With no digits after the optional sign, the
    // result is 0, so in "1e" the 'e' is not part of the number and lexes as an identifier; "1e+5"
    // gives 3 at the 'e'.
    if (i >= s.size() || (s[i] != lower && s[i] != lower - 'a' + 'A')) return 0;
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const size_t digits = count_while(s, j, is_ascii_digit);
    return digits == 0 ? 0 : j + digits - i;
}

// The WGSL numeric literal at `i` (decimal or hex, integer or float, with its suffix), or length 0.
NumberMatch match_number(std::string_view s, size_t i) {
    const size_t n = s.size();
    if (i >= n) return {};
    if (s[i] == '0' && at_one_of(s, i + 1, 'x', 'X')) {
        size_t j = i + 2;
        const size_t whole = count_while(s, j, is_hex_digit);
        j += whole;
        size_t fraction = 0;
        bool dot = false;
        if (at(s, j, '.')) {
            fraction = count_while(s, j + 1, is_hex_digit);
            // A dot counts only when a digit stands on either side of it, so "0x." does not make a
            // float.
            if (whole + fraction > 0) {
                dot = true;
                j += 1 + fraction;
            }
        }
        if (whole + fraction > 0) {
            if (size_t exponent = exponent_length(s, j, 'p')) {
                j += exponent;
                // In hex, 'f' is a digit, so a float suffix can only follow the 'p' exponent:
                // "0x1.8p3f" is one float token of 8 bytes.
                if (at_one_of(s, j, 'f', 'h')) ++j;
                return {j - i, true};
            }
            // With a dot and no exponent the float takes no suffix, and a following 'h' is left
            // for the next token.
            if (dot) return {j - i, true};
            if (at_one_of(s, j, 'i', 'u')) ++j;
            return {j - i, false};
        }
        // "0x" with no digits: just the 0, and the 'x' lexes as an identifier.
    }
    // A decimal number needs a digit here, or a '.' followed by a digit, so ".5" is a float and a
    // lone "." is punctuation.
    if (!is_ascii_digit(s[i]) && !(s[i] == '.' && i + 1 < n && is_ascii_digit(s[i + 1]))) return {};
    size_t j = i;
    const size_t whole = count_while(s, j, is_ascii_digit);
    j += whole;
    bool is_float = false;
    if (at(s, j, '.')) {
        const size_t fraction = count_while(s, j + 1, is_ascii_digit);
        // "1." is a float with an empty fraction, because the whole part supplies the digit.
        if (whole + fraction > 0) {
            is_float = true;
            j += 1 + fraction;
        }
    }
    if (size_t exponent = exponent_length(s, j, 'e')) {
        is_float = true;
        j += exponent;
    }
    if (!is_float && whole > 1 && s[i] == '0') return {1, false};  // no leading zeros: "01" is "0" "1"
    // An 'f' or 'h' suffix makes a float even of integer digits: "2h" is a Float token of length
    // 2.
    if (at_one_of(s, j, 'f', 'h')) return {j + 1 - i, true};
    // An 'i' or 'u' attaches only to an integer. In "1.5u" the 'u' is left to lex as an
    // identifier.
    if (!is_float && at_one_of(s, j, 'i', 'u')) ++j;
    return {j - i, is_float};
}

// One mark per source byte. Only bytes holding '<' or '>' ever get a non-zero mark.
enum Mark : uint8_t { kNoMark = 0, kTemplateStart = 1, kTemplateEnd = 2 };

// Template-list discovery as WGSL defines it: a '<' right after an identifier opens a candidate,
// a '>' at the same bracket depth closes it; '=' (assignment), ';', '{', ':' drop every candidate,
// ')' and ']' drop the candidates inside them, '&&' and '||' those at their own depth.
std::vector<uint8_t> discover_templates(std::string_view s) {
    // A candidate is the byte offset of a '<' and the bracket depth at which it appeared.
    struct Candidate {
        size_t position;
        size_t depth;
    };
    std::vector<uint8_t> marks(s.size(), kNoMark);
    std::vector<Candidate> pending;
    size_t depth = 0;
    auto drop_inner = [&] {
        while (!pending.empty() && pending.back().depth >= depth) pending.pop_back();
    };
    size_t i = 0;
    while (true) {
        if (!skip_blank_and_comments(s, i) || i >= s.size()) break;  // the tokenizer reports the comment
        // A number is skipped whole, suffix included, so in "1u < y" the 'u' never counts as an
        // identifier that could open a candidate.
        if (NumberMatch number = match_number(s, i); number.length > 0) {
            i += number.length;
            continue;
        }
        if (size_t ident = ident_length(s, i)) {
            i += ident;
            // Blank space and comments may stand between the name and its '<', as in "vec4 <f32>".
            if (!skip_blank_and_comments(s, i)) break;
            if (at(s, i, '<')) {
                pending.push_back({i, depth});
                ++i;
                if (at_one_of(s, i, '<', '=')) {  // "<<" or "<=", not a template
                    pending.pop_back();
                    ++i;
                }
            }
            continue;
        }
        const char c = s[i];
        if (c == '>') {
            // The '>' closes the most recent candidate at the same depth. In "array<vec4<f32>>"
            // the first '>' closes "vec4<" and the second closes "array<", which is how a ">>"
            // becomes two TemplateEnd tokens.
            if (!pending.empty() && pending.back().depth == depth) {
                marks[pending.back().position] = kTemplateStart;
                marks[i] = kTemplateEnd;
                pending.pop_back();
                ++i;
            } else {
                ++i;
                // The '=' of ">=" is consumed here so that it is not read as an assignment, which
                // would drop every candidate.
                if (at(s, i, '=')) ++i;
            }
        } else if (c == '(' || c == '[') {
            ++depth;
            ++i;
        } else if (c == ')' || c == ']') {
            // Candidates opened inside the brackets are dropped before leaving. In "f(a<b)>c" the
            // '<' at depth 1 goes at the ')', so the '>' closes nothing. Depth is clamped at 0
            // when a ')' has no match.
            drop_inner();
            depth = depth > 0 ? depth - 1 : 0;
            ++i;
        } else if (c == '!') {
            ++i;
            // The '=' of "!=" is consumed with it so that it cannot clear the candidates.
            if (at(s, i, '=')) ++i;
        } else if (c == '=') {
            ++i;
            if (at(s, i, '=')) {
                ++i;
            } else {
                depth = 0;
                pending.clear();
            }
        } else if (c == ';' || c == '{' || c == ':') {
            depth = 0;
            pending.clear();
            ++i;
        } else if ((c == '&' && at(s, i + 1, '&')) || (c == '|' && at(s, i + 1, '|'))) {
            // In "a<b || c>d" the candidate at depth 0 is dropped, so neither bracket is marked.
            drop_inner();
            i += 2;
        } else if (c == '-' && at(s, i + 1, '>')) {
            i += 2;  // "->" never closes a template
        } else {
            ++i;
        }
    }
    return marks;
}

constexpr std::array<std::string_view, 2> kPunct3 = {">>=", "<<="};
constexpr std::array<std::string_view, 19> kPunct2 = {"->", "&&", "||", "==", "!=", ">=", "<=", ">>", "<<", "++",
                                                      "--", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
// Any byte that is not in these tables and does not start a number, an identifier or blank space
// makes tokenize fail.
constexpr std::string_view kPunct1 = "&@/![]{}:,=><%-.+|();*~^";

std::string describe_char(char c) {
    // Printable ASCII is quoted. Other bytes are written in hex, so a NUL byte shows as "0x00".
    if (c > ' ' && c < 0x7F) return std::string("'") + c + "'";
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(c));
    return hex;
}

}  // namespace

std::optional<uint32_t> integer_literal_value(std::string_view text) {
    // Only one suffix letter is stripped, and a hex prefix needs at least one digit after it:
    // plain "0x" stays in base 10 and fails at the 'x'. "0x1Fu" becomes "1F" in base 16, giving
    // 31. Text that overflows 32 bits, such as "4294967296", or that has a leftover such as ".5"
    // returns nothing.
    if (!text.empty() && (text.back() == 'u' || text.back() == 'i')) text.remove_suffix(1);
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string line_column(std::string_view source, size_t offset) {
    size_t line = 1;
    size_t column = 1;
    for (size_t i = 0; i < offset && i < source.size(); ++i) {
        const char c = source[i];
        // A '\r' followed by '\n' counts neither as a break nor as a column, so CRLF is one break
        // and a lone '\r' is one too. For "a\r\nbc", offset 4 gives "2:2".
        if (c == '\n' || (c == '\r' && !at(source, i + 1, '\n'))) {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && c != '\r') {
            ++column;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

Result<std::vector<Token>> tokenize(std::string_view source) {
    // The size check comes first so that every offset stored in a Token's uint32_t fits.
    if (source.size() > kMaxSourceBytes) {
        return fail("the WGSL source is too long (" + std::to_string(source.size()) + " bytes, at most " +
                    std::to_string(kMaxSourceBytes) + ")");
    }
    const std::vector<uint8_t> marks = discover_templates(source);
    std::vector<Token> tokens;
    tokens.reserve(source.size() / 3 + 1);
    size_t i = 0;
    auto push = [&](TokenKind kind, size_t length) {
        // The token's text is a view into `source`, and pushing it also advances `i` past the
        // token.
        tokens.push_back({kind, source.substr(i, length), static_cast<uint32_t>(i)});
        i += length;
    };
    // Multi-character punctuation must not swallow a template bracket.
    auto unmarked = [&](size_t length) {
        // This runs only after starts_with has matched `length` bytes, thanks to the `&&` order
        // below, so `i + k` stays inside the text and inside `marks`.
        for (size_t k = 1; k < length; ++k) {
            if (marks[i + k] != kNoMark) return false;
        }
        return true;
    };
    while (true) {
        if (!skip_blank_and_comments(source, i)) {
            return fail(line_column(source, i) + ": the block comment isn't closed");
        }
        if (i >= source.size()) break;
        // Marks are checked before any other rule, so a marked '<' or '>' is never taken as part
        // of "<=", ">>" or the like.
        if (marks[i] == kTemplateStart) {
            push(TokenKind::TemplateStart, 1);
            continue;
        }
        if (marks[i] == kTemplateEnd) {
            push(TokenKind::TemplateEnd, 1);
            continue;
        }
        if (NumberMatch number = match_number(source, i); number.length > 0) {
            push(number.is_float ? TokenKind::Float : TokenKind::Int, number.length);
            continue;
        }
        if (size_t ident = ident_length(source, i)) {
            push(TokenKind::Ident, ident);
            continue;
        }
        const std::string_view rest = source.substr(i);
        size_t length = 0;
        for (std::string_view p : kPunct3) {
            if (p[0] == rest[0] && rest.starts_with(p) && unmarked(3)) length = 3;
        }
        for (std::string_view p : kPunct2) {
            // The `length == 0` guard keeps a three-byte match from being replaced by a shorter
            // one.
            if (length == 0 && p[0] == rest[0] && rest.starts_with(p) && unmarked(2)) length = 2;
        }
        if (length == 0 && kPunct1.find(source[i]) != std::string_view::npos) length = 1;
        if (length == 0) {
            return fail(line_column(source, i) + ": this character isn't part of WGSL (" + describe_char(source[i]) +
                        ")");
        }
        push(TokenKind::Punct, length);
    }
    // The End token has empty text and the offset of the end of the text, so an error found at the
    // end reports that position.
    tokens.push_back({TokenKind::End, {}, static_cast<uint32_t>(source.size())});
    return tokens;
}

}  // namespace orvane::wgsl
