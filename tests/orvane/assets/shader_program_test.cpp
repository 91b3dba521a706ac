// Shader programs joined from several files: where each piece starts, and the GPU compiler's
// positions in the joined source turned back into the file and line they were written on.
#include <gtest/gtest.h>

#include <string>

#include "orvane/assets/assets.h"
#include "orvane/assets/shader_program.h"

namespace orvane {
namespace {

TEST(ShaderProgram, PiecesStartOnLinesOfTheirOwn) {
    ShaderProgram program;
    append_shader(program, "a.wgsl", "one\ntwo\n");
    append_shader(program, "b.wgsl", "three");  // no final line break
    append_shader(program, "c.wgsl", "four\n");
    EXPECT_EQ(program.source, "one\ntwo\nthree\nfour\n");
    ASSERT_EQ(program.pieces.size(), 3u);
    EXPECT_EQ(program.pieces[0].first_line, 1u);
    EXPECT_EQ(program.pieces[0].line_count, 2u);
    EXPECT_EQ(program.pieces[1].first_line, 3u);
    EXPECT_EQ(program.pieces[1].line_count, 1u);
    EXPECT_EQ(program.pieces[2].first_line, 4u);

    const ShaderProgram shipped = shader_program({"fullscreen.wgsl", "upscale.wgsl"});
    // The shipped program equals the plain concatenation of both sources, so no line break was
    // inserted between them.
    EXPECT_EQ(shipped.source, std::string(shader_source("fullscreen.wgsl")) + std::string(shader_source("upscale.wgsl")));
    EXPECT_EQ(shipped.pieces[1].name, "upscale.wgsl");
}

TEST(ShaderProgram, PositionsAreNamedByFileAndLine) {
    ShaderProgram program;
    append_shader(program, "prelude.wgsl", "1\n2\n3\n");
    append_shader(program, "pass.wgsl", "4\n5\n");
    struct Case {
        std::string_view message;
        std::string_view named;
    } cases[] = {
        {"error: :5:12 error: unresolved identifier 'x'", "error: pass.wgsl:2:12 error: unresolved identifier 'x'"},
        {":1:1 error: a", "prelude.wgsl:1:1 error: a"},
        {"at 4:7, then :3:2", "at 4:7, then prelude.wgsl:3:2"},
        {"WGSL: :4:84 error: unresolved value 'nope'", "WGSL: pass.wgsl:1:84 error: unresolved value 'nope'"},
        {"shader.wgsl:4:7 stays", "shader.wgsl:4:7 stays"},  // already named
        {":9:1 is past the end", ":9:1 is past the end"},
        {"vec4<f32>:4:1", "vec4<f32> pass.wgsl:1:1"},
        {":99999999999999999999:1 too long", ":99999999999999999999:1 too long"},
        {"no position", "no position"},
    };
    for (const Case& c : cases) EXPECT_EQ(name_shader_lines(program.pieces, c.message), c.named) << c.message;
    // With no pieces, no line can be mapped, so the message comes back unchanged.
    EXPECT_EQ(name_shader_lines({}, ":5:12 error"), ":5:12 error");
}

}  // namespace
}  // namespace orvane
