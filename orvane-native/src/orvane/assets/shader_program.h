// A shader program put together from several WGSL files: the shared preludes (the full-screen
// vertex stage, the uniform blocks and helpers several passes share) followed by the pass's own
// file, with a record of which lines came from which file, so that a compile error names the
// file and the line it was written on rather than the line of the joined source.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The lines of the joined source that one file occupies, from 1.
struct ShaderPiece {
    std::string name;
    uint32_t first_line = 1;
    uint32_t line_count = 0;
};

struct ShaderProgram {
    std::string source;
    std::vector<ShaderPiece> pieces;  // in source order
};

// Appends `text` as the piece `name`, starting on a line of its own.
void append_shader(ShaderProgram& program, std::string_view name, std::string_view text);

// The files of shaders/ joined in the order given (preludes first); a missing name stops the program.
ShaderProgram shader_program(std::initializer_list<std::string_view> files);

// A single source with no record of pieces, named `name` in error messages.
ShaderProgram shader_program_from_text(std::string_view name, std::string_view text);

// `message` with every position the GPU compiler gives against the joined source (":line:column")
// rewritten as "file:line:column" within the piece it falls in.
std::string name_shader_lines(std::span<const ShaderPiece> pieces, std::string_view message);

}  // namespace orvane
