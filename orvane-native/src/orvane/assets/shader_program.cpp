// Joining shader files and mapping the GPU compiler's positions back to them. A position is
// recognised by its shape, ":<line>:<column>" not preceded by a word character, so one already
// named ("post.wgsl:3:1") is left as it is.
#include "orvane/assets/shader_program.h"

#include <algorithm>
#include <cctype>

#include "orvane/assets/assets.h"

namespace orvane {

void append_shader(ShaderProgram& program, std::string_view name, std::string_view text) {
    if (!program.source.empty() && program.source.back() != '\n') program.source += '\n';
    const uint32_t first_line =
        program.pieces.empty() ? 1 : program.pieces.back().first_line + program.pieces.back().line_count;
    program.source += text;
    uint32_t lines = static_cast<uint32_t>(std::count(text.begin(), text.end(), '\n'));
    if (!text.empty() && text.back() != '\n') ++lines;  // a last line without its line break
    program.pieces.push_back({.name = std::string(name), .first_line = first_line, .line_count = lines});
}

ShaderProgram shader_program(std::initializer_list<std::string_view> files) {
    ShaderProgram program;
    for (std::string_view file : files) append_shader(program, file, shader_source(file));
    return program;
}

ShaderProgram shader_program_from_text(std::string_view name, std::string_view text) {
    ShaderProgram program;
    append_shader(program, name, text);
    return program;
}

namespace {

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool is_word(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.'; }

// The digits starting at `at`, and where they end.
size_t digits_end(std::string_view text, size_t at) {
    while (at < text.size() && is_digit(text[at])) ++at;
    return at;
}

}  // namespace

std::string name_shader_lines(std::span<const ShaderPiece> pieces, std::string_view message) {
    std::string out;
    out.reserve(message.size() + 64);
    size_t i = 0;
    while (i < message.size()) {
        // The compiler writes ":line:column" where a file name would stand ("WGSL: :12:5 error: ...").
        const bool after_word = i > 0 && is_word(message[i - 1]);
        if (message[i] == ':' && !after_word) {
            const size_t line_start = i + 1;
            const size_t line_end = digits_end(message, line_start);
            const bool shaped = line_end > line_start && line_end - line_start <= 9 && line_end + 1 < message.size() && message[line_end] == ':' &&
                                is_digit(message[line_end + 1]);
            if (shaped) {
                const size_t column_end = digits_end(message, line_end + 1);
                const uint32_t line = static_cast<uint32_t>(std::stoul(std::string(message.substr(line_start, line_end - line_start))));
                const auto piece = std::find_if(pieces.begin(), pieces.end(), [&](const ShaderPiece& p) {
                    return line >= p.first_line && line < p.first_line + std::max(p.line_count, 1u);
                });
                if (piece != pieces.end()) {
                    if (i > 0 && message[i - 1] != ' ') out += ' ';
                    out += piece->name + ":" + std::to_string(line - piece->first_line + 1) + ":" +
                           std::string(message.substr(line_end + 1, column_end - line_end - 1));
                    i = column_end;
                    continue;
                }
            }
        }
        out += message[i];
        ++i;
    }
    return out;
}

}  // namespace orvane
