// The shaders the program ships, read by the project's own WGSL front end: exactly the bindings
// each program reads, and one definition for every structure, function, constant and alias across
// the files of shaders/ (the preludes are the only copy of what passes share).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "orvane/assets/assets.h"
#include "orvane/assets/shader_program.h"
#include "orvane/wgsl/parser.h"
#include "orvane/wgsl/reflect.h"
#include "src/gpu/cloud/cloud_pass.h"
#include "src/gpu/post/post_chain.h"

namespace orvane {
namespace {

std::vector<uint32_t> bindings_of(const std::string& source) {
    auto used = wgsl::used_bindings(source);
    EXPECT_TRUE(used.ok()) << (used.ok() ? "" : used.error());
    std::vector<uint32_t> bindings;
    if (!used) return bindings;
    for (const wgsl::BindingUse& use : *used) {
        EXPECT_EQ(use.group, 0u);
        bindings.push_back(use.binding);
    }
    return bindings;
}

TEST(ShippedShaders, ReflectionFindsExactlyTheBindingsTheyRead) {
    struct Case {
        const char* name;
        ShaderProgram program;
        std::vector<uint32_t> used;
    } cases[] = {
        {"upscale", shader_program({"fullscreen.wgsl", "upscale.wgsl"}), {0, 1}},
        {"noise volume", shader_program({"noise_volume.wgsl"}), {0, 1}},
        {"cloud", squelm::cloud_shader_program(), {0, 1, 2, 3, 4, 5}},
        {"temporal", squelm::post_shader_program("post_temporal.wgsl"), {0, 1, 2, 3, 4, 5}},
        {"composite", squelm::post_shader_program("post_composite.wgsl"), {0, 1, 2, 3, 4}},
        {"prefilter", squelm::post_shader_program("post_bloom_prefilter.wgsl"), {0, 1, 2}},
        {"downsample", squelm::post_shader_program("post_bloom_downsample.wgsl"), {1, 2}},  // never reads `post`
        {"upsample", squelm::post_shader_program("post_bloom_upsample.wgsl"), {0, 1, 2, 3}},
        {"final", squelm::post_shader_program("post_final.wgsl"), {0, 1, 2, 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(bindings_of(c.program.source), c.used) << c.name;
}

// Entry points may share a name across files (each program has its own); everything else that a
// file defines at module scope, bindings aside, is defined in that file only.
TEST(ShippedShaders, NoDefinitionIsWrittenInTwoFiles) {
    std::map<std::string, std::vector<std::string>> defined_in;
    ASSERT_GT(kShaderCount, 0u);
    for (size_t i = 0; i < kShaderCount; ++i) {
        const std::string file = kShaderTable[i].path;
        const std::string_view source = shader_source(file);
        Result<wgsl::Module> module = wgsl::parse(source);
        ASSERT_TRUE(module) << file << ": " << module.error();
        for (const wgsl::GlobalDecl& global : module->globals) {
            if (global.kind == wgsl::DeclKind::Var || global.kind == wgsl::DeclKind::ConstAssert) continue;
            defined_in[std::string(global.name)].push_back(file);
        }
        for (const wgsl::FunctionDecl& function : module->functions) {
            if (function.stage == wgsl::Stage::None) defined_in[std::string(function.name)].push_back(file);
        }
    }
    EXPECT_TRUE(defined_in.contains("luminance") && defined_in.contains("Frame") && defined_in.contains("Post"));
    for (const auto& [name, files] : defined_in) {
        std::string list;
        for (const std::string& file : files) list += " " + file;
        EXPECT_EQ(files.size(), 1u) << name << " is defined in" << list;
    }
}

}  // namespace
}  // namespace orvane
