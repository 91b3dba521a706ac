// WGSL tokens: identifiers (keywords included; the parser tells them apart), numeric literals,
// punctuation and the template brackets found by template-list discovery. Tokens are views into
// the source text, valid as long as it is; the lexer keeps no state between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/core/result.h"

namespace orvane::wgsl {

// Longer sources are refused, which also keeps every offset within 32 bits.
constexpr size_t kMaxSourceBytes = size_t{4} << 20;

enum class TokenKind : uint8_t {
    Ident,
    Int,            // integer literal, suffix included ("3u", "0x1Fi")
    Float,          // floating-point literal, suffix included ("1e-3", "0x1p4f", "2h")
    Punct,          // operators and separators, longest match first ("->", ">>=", "@", ...)
    TemplateStart,  // a '<' that opens a template list ("vec4<")
    TemplateEnd,    // a '>' that closes one (each '>' of ">>" on its own when both close lists)
    End,
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::string_view text;
    uint32_t offset = 0;  // byte offset in the source
};

// The whole source as tokens, ending with one End token; comments and blank space are dropped.
// Fails on a character WGSL doesn't have, an unterminated block comment or an oversized source.
Result<std::vector<Token>> tokenize(std::string_view source);

// The value of an integer literal's text ("12", "0x1Fu", "3i"), or none when it is not one or does
// not fit in 32 bits.
std::optional<uint32_t> integer_literal_value(std::string_view text);

// "line:column" of a byte offset, both from 1; columns count code points.
std::string line_column(std::string_view source, size_t offset);

}  // namespace orvane::wgsl
