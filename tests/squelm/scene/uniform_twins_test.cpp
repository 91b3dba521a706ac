// Every C++ twin of a WGSL block against the shader it feeds, as the project's WGSL reflection lays
// it out: the same members in the same order at the same offsets with the same sizes, and the same
// whole size, so a member added, moved or retyped on one side only fails here. Names are compared
// without case or underscores (C++ writes wrinkle_scale where WGSL writes wrinkleScale).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <vector>

#include "orvane/assets/shader_program.h"
#include "orvane/overlay/chrome.h"
#include "orvane/wgsl/reflect.h"
#include "src/gpu/cloud/cloud_pass.h"
#include "src/gpu/cloud/parameters.h"
#include "src/gpu/post/post_chain.h"
#include "src/scene/uniforms.h"

namespace squelm {
namespace {

// One C++ member as the comparison sees it: its declared name as text, its byte offset within the
// record and its byte size.
struct CppMember {
    std::string name;
    size_t offset;
    size_t size;
};

// Builds a CppMember from the stringized member name, offsetof and sizeof on the member. offsetof
// is only well defined for standard-layout records, so each twin record must stay standard-layout.
#define TWIN_MEMBER(type, member) \
    CppMember { #member, offsetof(type, member), sizeof(type::member) }

// A C++ record and the WGSL structure it mirrors in `program`; `variable` names the uniform bound
// with it there, if any.
struct Twin {
    // Only the label streamed out when this twin fails.
    std::string name;
    // The shader whose source is reflected; AMemberOnOneSideOnlyIsCaught edits this source in
    // place to fake a WGSL-only member.
    orvane::ShaderProgram program;
    std::string wgsl_struct;
    std::string variable;
    // sizeof the C++ record, compared with the WGSL structure's whole size, trailing padding
    // included.
    size_t size;
    // Listed in declaration order and matched to the WGSL members by position, not by name.
    std::vector<CppMember> members;
};

// Drops every underscore and lowercases the rest, so wrinkle_scale and wrinkleScale both become
// wrinklescale. The cast to unsigned char keeps std::tolower defined for negative char values.
std::string folded(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Shared by the two passes that declare Frame, so both are held to one list.
std::vector<CppMember> frame_members() {
    return {TWIN_MEMBER(Frame, viewProjection), TWIN_MEMBER(Frame, inverseViewProjection), TWIN_MEMBER(Frame, view),
            TWIN_MEMBER(Frame, projection),     TWIN_MEMBER(Frame, previousViewProjection), TWIN_MEMBER(Frame, camera),
            TWIN_MEMBER(Frame, resolution),     TWIN_MEMBER(Frame, time),                   TWIN_MEMBER(Frame, pointer),
            TWIN_MEMBER(Frame, jitter)};
}

std::vector<CppMember> post_members() {
    return {TWIN_MEMBER(Post, grade), TWIN_MEMBER(Post, lens), TWIN_MEMBER(Post, bloom),
            TWIN_MEMBER(Post, lift),  TWIN_MEMBER(Post, gain), TWIN_MEMBER(Post, resolution)};
}

// Builds every twin afresh, loading each shader program as it goes: six fixed entries plus one
// Post entry per post shader, eleven in all.
std::vector<Twin> twins() {
    std::vector<Twin> all = {
        {"Frame in the blob pass", cloud_shader_program(), "Frame", "frame", sizeof(Frame), frame_members()},
        {"Frame in the temporal pass", post_shader_program("post_temporal.wgsl"), "Frame", "frame", sizeof(Frame),
         frame_members()},
        {"Look",
         cloud_shader_program(),
         "Look",
         "look",
         sizeof(Look),
         {TWIN_MEMBER(Look, background), TWIN_MEMBER(Look, crust), TWIN_MEMBER(Look, glow), TWIN_MEMBER(Look, sheen),
          TWIN_MEMBER(Look, state), TWIN_MEMBER(Look, grab), TWIN_MEMBER(Look, pull),
          TWIN_MEMBER(Look, sound)}},
        {"Parameters",
         cloud_shader_program(),
         "Parameters",
         "parameters",
         sizeof(Parameters),
         {TWIN_MEMBER(Parameters, absorption), TWIN_MEMBER(Parameters, backlight),
          TWIN_MEMBER(Parameters, debug),      TWIN_MEMBER(Parameters, coverage),
          TWIN_MEMBER(Parameters, creases),    TWIN_MEMBER(Parameters, erosion),
          TWIN_MEMBER(Parameters, falloff),    TWIN_MEMBER(Parameters, gloss),
          TWIN_MEMBER(Parameters, haze),       TWIN_MEMBER(Parameters, intensity),
          TWIN_MEMBER(Parameters, radius),     TWIN_MEMBER(Parameters, reflection),
          TWIN_MEMBER(Parameters, scale),      TWIN_MEMBER(Parameters, scatter),
          TWIN_MEMBER(Parameters, sheets),     TWIN_MEMBER(Parameters, speed),
          TWIN_MEMBER(Parameters, wrinkle_scale), TWIN_MEMBER(Parameters, wrinkles),
          TWIN_MEMBER(Parameters, density),    TWIN_MEMBER(Parameters, translucency)}},
        {"the overlay's uniforms",
         orvane::shader_program({"chrome.wgsl"}),
         "Uniforms",
         "uniforms",
         sizeof(orvane::ChromeUniforms),
         {TWIN_MEMBER(orvane::ChromeUniforms, resolution), TWIN_MEMBER(orvane::ChromeUniforms, is_srgb),
          TWIN_MEMBER(orvane::ChromeUniforms, padding)}},
        // Per-instance vertex attributes rather than a uniform: the C++ record is the vertex buffer's
        // layout, one attribute per member in location order.
        {"the overlay's quad instance",
         orvane::shader_program({"chrome.wgsl"}),
         "Quad",
         "",
         sizeof(orvane::Instance),
         {TWIN_MEMBER(orvane::Instance, rect), TWIN_MEMBER(orvane::Instance, uv), TWIN_MEMBER(orvane::Instance, color),
          TWIN_MEMBER(orvane::Instance, bands), TWIN_MEMBER(orvane::Instance, data),
          TWIN_MEMBER(orvane::Instance, shape)}},
    };
    // Each post stage is checked on its own, so Post drifting in a single file fails with that
    // file named.
    for (const char* file : {"post_composite.wgsl", "post_bloom_prefilter.wgsl", "post_bloom_downsample.wgsl",
                             "post_bloom_upsample.wgsl", "post_final.wgsl"}) {
        all.push_back({std::string("Post in ") + file, post_shader_program(file), "Post", "post", sizeof(Post),
                       post_members()});
    }
    return all;
}

// What differs between a twin and its WGSL structure, one line each; empty when they agree.
std::vector<std::string> mismatches(const Twin& twin) {
    std::vector<std::string> out;
    auto layouts = orvane::wgsl::struct_layouts(twin.program.source);
    // A reflection error ends the check with that error as the only line.
    if (!layouts) return {layouts.error()};
    const auto found = std::find_if(layouts->begin(), layouts->end(),
                                    [&](const orvane::wgsl::StructLayout& s) { return s.name == twin.wgsl_struct; });
    // A missing structure, or one the reflector could not lay out, also ends the check with a
    // single line.
    if (found == layouts->end()) return {"no struct " + twin.wgsl_struct};
    if (!found->error.empty()) return {found->error};
    // A size difference is recorded, but the member checks still run, so one report can carry
    // several lines.
    if (found->layout.size != twin.size) {
        out.push_back("size " + std::to_string(found->layout.size) + " in WGSL, " + std::to_string(twin.size) + " in C++");
    }
    if (found->members.size() != twin.members.size()) {
        out.push_back(std::to_string(found->members.size()) + " members in WGSL, " +
                      std::to_string(twin.members.size()) + " in C++");
    }
    // Compares only the common prefix; extra members on either side show only through the count
    // line. For example, 7 WGSL members against 6 C++ members compares 6 pairs and adds the count
    // line.
    for (size_t i = 0; i < std::min(found->members.size(), twin.members.size()); ++i) {
        const orvane::wgsl::MemberLayout& wgsl = found->members[i];
        const CppMember& cpp = twin.members[i];
        // Any difference at an index gives one line. A member inserted in the middle shifts every
        // later offset, so each member after it reports too.
        if (folded(wgsl.name) != folded(cpp.name) || wgsl.offset != cpp.offset || wgsl.size != cpp.size) {
            out.push_back("member " + std::to_string(i) + ": " + wgsl.name + " at " + std::to_string(wgsl.offset) +
                          " (" + std::to_string(wgsl.size) + " bytes) in WGSL, " + cpp.name + " at " +
                          std::to_string(cpp.offset) + " (" + std::to_string(cpp.size) + " bytes) in C++");
        }
    }
    // Twins with no bound variable, such as the per-instance quad, stop after the layout check.
    if (twin.variable.empty()) return out;
    auto uniforms = orvane::wgsl::uniform_layouts(twin.program.source);
    if (!uniforms) return {uniforms.error()};
    const auto variable = std::find_if(uniforms->begin(), uniforms->end(),
                                       [&](const orvane::wgsl::UniformLayout& u) { return u.name == twin.variable; });
    // The binding must exist and must be declared with this very structure, not just any structure
    // of the same shape.
    if (variable == uniforms->end()) {
        out.push_back("no uniform " + twin.variable);
    } else if (variable->type != twin.wgsl_struct) {
        out.push_back("the uniform " + twin.variable + " is a " + variable->type);
    }
    return out;
}

// EXPECT_EQ rather than ASSERT_EQ, so every twin is checked and reported under its own name.
TEST(UniformTwins, EveryTwinMatchesItsWgslStructure) {
    for (const Twin& twin : twins()) {
        EXPECT_EQ(mismatches(twin), std::vector<std::string>{}) << twin.name;
    }
}

// Uniforms that are a single row rather than a structure.
TEST(UniformTwins, SingleRowUniformsMatchTheirSize) {
    // For a uniform whose WGSL type is a single row and not a structure, only the whole size is
    // compared. The SceneSlot{} and PostBlocks{} in the cases sit inside sizeof, which does not
    // evaluate them; they only name the C++ value type.
    struct Case {
        orvane::ShaderProgram program;
        std::string variable;
        size_t size;
    } cases[] = {
        {post_shader_program("post_temporal.wgsl"), "blend", sizeof(SceneSlot{}.blend.value())},
        {post_shader_program("post_composite.wgsl"), "wipe", sizeof(PostBlocks{}.wipe.value())},
    };
    for (const Case& c : cases) {
        auto uniforms = orvane::wgsl::uniform_layouts(c.program.source);
        // ASSERT stops the whole test, so the remaining cases do not run after a reflection
        // failure.
        ASSERT_TRUE(uniforms) << uniforms.error();
        const auto variable = std::find_if(uniforms->begin(), uniforms->end(),
                                           [&](const orvane::wgsl::UniformLayout& u) { return u.name == c.variable; });
        // ASSERT before EXPECT: reading layout through end() would be undefined.
        ASSERT_NE(variable, uniforms->end()) << c.variable;
        EXPECT_EQ(variable->layout.size, c.size) << c.variable;
    }
}

// A member added to the WGSL alone, or to the C++ alone, is seen.
TEST(UniformTwins, AMemberOnOneSideOnlyIsCaught) {
    // Same C++ side as the real Post twin, while its WGSL gains a vec4 after resolution.
    Twin wgsl_only{"Post with a WGSL row more", post_shader_program("post_final.wgsl"), "Post", "post", sizeof(Post),
                   post_members()};
    // Must match the shader text exactly, four-space indent included; if the source is
    // reformatted, the ASSERT below fails instead of the test quietly passing.
    const std::string row = "    resolution: vec4<f32>,";
    const size_t at = wgsl_only.program.source.find(row);
    ASSERT_NE(at, std::string::npos);
    // Inserted just after the row and before its newline, so extra becomes the last member.
    wgsl_only.program.source.insert(at + row.size(), "\n    extra: vec4<f32>,");
    // Exactly two lines are expected: size (16 bytes more in WGSL) and member count. The common
    // prefix still matches, so no member lines appear.
    EXPECT_EQ(mismatches(wgsl_only).size(), 2u) << "size and member count";

    // Post followed by a Vec4: sizeof grows, while the member list stays Post's.
    struct Wider {
        Post post;
        Vec4 extra;
    };
    Twin cpp_only{"Post with a C++ row more", post_shader_program("post_final.wgsl"), "Post", "post", sizeof(Wider),
                  post_members()};
    // Only the size line appears, because names, offsets and the member count all still match.
    EXPECT_EQ(mismatches(cpp_only).size(), 1u) << "size";
}

}  // namespace
}  // namespace squelm
