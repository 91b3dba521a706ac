// Full-screen passes on the real device: pipelines from WGSL with derived layouts, the used-binding
// flags and bind groups that leave unused bindings out, what a run leaves in its target (read back),
// compile failures as values, and passes compiled on concurrent threads.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "orvane/app/app.h"
#include "orvane/assets/assets.h"
#include "orvane/assets/shader_program.h"
#include "orvane/gpu/context.h"
#include "orvane/core/scoped_job.h"
#include "orvane/pass/pass.h"
#include "support/gpu.h"
#include "orvane/timer/timer.h"

namespace orvane {
namespace {

// Side of the square target that the passes draw into. pixel() indexes with it, so it is valid
// only for targets of this size, and kHalfFragment's x < 4 split is its half.
constexpr uint32_t kSize = 8;

// Keeps a texture together with a view created from that same texture, so both live and die
// together.
struct TestTexture {
    gpu::Texture texture;
    gpu::TextureView view;
};

// Makes a single-level 2D RGBA8Unorm square. Passing nullptr to wgpuTextureCreateView gives the
// default view over the whole texture.
TestTexture make_texture(const GpuContext& gpu, uint32_t size, WGPUTextureUsage usage) {
    WGPUTextureDescriptor descriptor{
        .label = gpu::to_wgpu_string("pass-test"),
        .usage = usage,
        .dimension = WGPUTextureDimension_2D,
        .size = {size, size, 1},
        .format = WGPUTextureFormat_RGBA8Unorm,
    };
    TestTexture t;
    t.texture = gpu::Texture(wgpuDeviceCreateTexture(gpu.device.get(), &descriptor));
    t.view = gpu::TextureView(wgpuTextureCreateView(t.texture.get(), nullptr));
    return t;
}

// A texture every texel of which is `rgba`.
TestTexture solid_texture(const GpuContext& gpu, std::array<uint8_t, 4> rgba) {
    constexpr uint32_t size = 4;
    // A 4×4 source is enough: every texel has the same colour, so any sample, filtered or not,
    // returns it.
    TestTexture t = make_texture(gpu, size, WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
    std::vector<uint8_t> texels;
    // Repeats the colour 16 times, giving 64 tightly packed bytes, 16 per row as bytesPerRow
    // states.
    for (uint32_t i = 0; i < size * size; ++i) texels.insert(texels.end(), rgba.begin(), rgba.end());
    WGPUTexelCopyTextureInfo destination{.texture = t.texture.get(), .aspect = WGPUTextureAspect_All};
    WGPUTexelCopyBufferLayout layout{.offset = 0, .bytesPerRow = size * 4, .rowsPerImage = size};
    WGPUExtent3D extent{size, size, 1};
    // The write is queued, so it lands before any command buffer submitted later on the same
    // queue, including the pass that samples it.
    wgpuQueueWriteTexture(gpu.queue.get(), &destination, texels.data(), texels.size(), &layout, &extent);
    return t;
}

TestTexture target_texture(const GpuContext& gpu) {
    // CopySrc lets read_rgba copy the rendered target back for checking.
    return make_texture(gpu, kSize, WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
}

using test_support::make_encoder;
using test_support::submit;

std::array<uint8_t, 3> pixel(const std::vector<uint8_t>& rgba, uint32_t x, uint32_t y) {
    // The byte offset is (y × 8 + x) × 4; for example, (3, 1) starts at byte 44. Alpha is dropped
    // from the returned triple.
    const size_t at = (size_t{y} * kSize + x) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2]};
}

std::string fullscreen_source(std::string_view fragment) {
    // The shared full-screen vertex stage, which defines FullscreenVertex, is prepended to each
    // fragment snippet.
    return std::string(shader_source("fullscreen.wgsl")) + std::string(fragment);
}

// Samples one texture; declares a uniform block it never reads.
constexpr std::string_view kSampleFragment = R"(
struct Unused { value: vec4<f32>, }
@group(0) @binding(0) var<uniform> unused: Unused;
@group(0) @binding(1) var source_texture: texture_2d<f32>;
@group(0) @binding(2) var source_sampler: sampler;

@fragment
fn fs_sample(in: FullscreenVertex) -> @location(0) vec4<f32> {
    return textureSample(source_texture, source_sampler, in.uv);
}
)";

// Listed out of binding order on purpose.
constexpr PassBinding kSampleBindings[] = {
    {.name = "source_sampler", .binding = 2, .group = 0, .uniform_size = 0},
    {.name = "unused", .binding = 0, .group = 0, .uniform_size = 16},
    {.name = "source_texture", .binding = 1, .group = 0, .uniform_size = 0},
};

// Draws green over the right half and leaves the left half alone.
constexpr std::string_view kHalfFragment = R"(
@fragment
fn fs_half(in: FullscreenVertex) -> @location(0) vec4<f32> {
    if in.position.x < 4.0 { discard; }
    return vec4<f32>(0.0, 1.0, 0.0, 1.0);
}
)";

class PassTest : public test_support::GpuTest {
protected:
    // A compile failure is recorded with EXPECT and an empty Pass is returned. Callers that go on
    // to use the pipeline check pass.pipeline with ASSERT.
    Pass make_pass(std::string_view label, const std::string& source, std::span<const PassBinding> bindings) {
        Result<Pass> pass = Pass::create(
            gpu(),
            {.label = label, .source = source, .bindings = bindings, .target_format = WGPUTextureFormat_RGBA8Unorm});
        EXPECT_TRUE(pass) << pass.error();
        return pass ? std::move(pass).value() : Pass{};
    }
};

TEST_F(PassTest, UnusedBindingIsLeftOutOfTheBindGroupAndTheTextureIsDrawn) {
    const std::string source = fullscreen_source(kSampleFragment);
    Pass pass = make_pass("pass-test/sample", source, kSampleBindings);
    ASSERT_TRUE(pass.pipeline);

    // used_bindings lists a group sorted by binding number, even though kSampleBindings gives them
    // out of order.
    const std::span<const UsedBinding> group0 = pass.used_bindings(0);
    ASSERT_EQ(group0.size(), 3u);
    EXPECT_EQ(group0[0].name, "unused");
    EXPECT_EQ(group0[0].uniform_size, 16u);
    // The uniform block is declared but never read by the fragment, so reflection marks it unused
    // while still reporting its size.
    EXPECT_FALSE(group0[0].used);
    EXPECT_EQ(group0[1].name, "source_texture");
    EXPECT_TRUE(group0[1].used);
    EXPECT_EQ(group0[2].name, "source_sampler");
    EXPECT_TRUE(group0[2].used);
    // A group the shader never declares yields an empty list.
    EXPECT_TRUE(pass.used_bindings(1).empty());

    // The uniform buffer is passed as every caller would; the derived layout has no room for it.
    WGPUBufferDescriptor buffer_descriptor{
        .label = gpu::to_wgpu_string("pass-test/unused"),
        .usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
        .size = 16,
    };
    gpu::Buffer uniform(wgpuDeviceCreateBuffer(gpu().device.get(), &buffer_descriptor));
    TestTexture source_texture = solid_texture(gpu(), {51, 102, 204, 255});
    // The resources follow binding order 0, 1, 2, including the buffer for the binding the shader
    // never reads.
    const PassResource resources[] = {
        BufferRange{.buffer = uniform.get()},
        source_texture.view.get(),
        gpu().linear_sampler.get(),
    };
    // bind_group must drop the unused buffer, because the derived layout has no entry for it;
    // otherwise the group would not match the pipeline.
    gpu::BindGroup bind_group = pass.bind_group(gpu(), resources);
    ASSERT_TRUE(bind_group);

    TestTexture target = target_texture(gpu());
    gpu::CommandEncoder encoder = make_encoder(gpu());
    // The red clear colour must not survive, because the full-screen draw covers every texel of
    // the target.
    pass.run(encoder.get(), target.view.get(), bind_group.get(), Color{1, 0, 0, 1}, nullptr);
    submit(gpu(), std::move(encoder));

    const std::vector<uint8_t> pixels = test_support::read_rgba(gpu(), target.texture.get(), kSize, kSize);
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            // Exact values are expected: sampling a single-coloured texture leaves nothing to
            // filter.
            ASSERT_EQ(pixel(pixels, x, y), (std::array<uint8_t, 3>{51, 102, 204})) << x << "," << y;
        }
    }
}

TEST_F(PassTest, WithoutAClearColourThePassDrawsOverWhatTheTargetHeld) {
    const std::string source = fullscreen_source(kHalfFragment);
    Pass pass = make_pass("pass-test/half", source, {});
    ASSERT_TRUE(pass.pipeline);
    // A pass with no bindings has no groups, which is why nullptr is passed for its bind group
    // below.
    EXPECT_TRUE(pass.groups.empty());

    struct Case {
        const char* name;
        std::optional<Color> clear;
        std::array<uint8_t, 3> left;
    } cases[] = {
        {"load", std::nullopt, {0, 0, 255}},
        {"clear", Color{1, 0, 0, 1}, {255, 0, 0}},
    };
    for (const Case& c : cases) {
        TestTexture target = target_texture(gpu());
        gpu::CommandEncoder encoder = make_encoder(gpu());
        // The target is first filled with blue, so the left half shows whether the pass loaded the
        // old contents or cleared them.
        test_support::clear_pass(encoder.get(), target.view.get(), {0, 0, 1, 1});
        // With no clear colour the pass loads what the target held; with one, it clears to that
        // colour first. Either way the shader discards the left half.
        pass.run(encoder.get(), target.view.get(), nullptr, c.clear, nullptr);
        submit(gpu(), std::move(encoder));
        const std::vector<uint8_t> pixels = test_support::read_rgba(gpu(), target.texture.get(), kSize, kSize);
        for (uint32_t y = 0; y < kSize; ++y) {
            EXPECT_EQ(pixel(pixels, 0, y), c.left) << c.name << " row " << y;
            EXPECT_EQ(pixel(pixels, 3, y), c.left) << c.name << " row " << y;
            EXPECT_EQ(pixel(pixels, 4, y), (std::array<uint8_t, 3>{0, 255, 0})) << c.name << " row " << y;
            EXPECT_EQ(pixel(pixels, 7, y), (std::array<uint8_t, 3>{0, 255, 0})) << c.name << " row " << y;
        }
    }
}

TEST_F(PassTest, TimedRunsReportUnderTheirLabelAndTheFrameHoldsAtMost128) {
    // create returns null when the device cannot time passes, so the test skips rather than
    // failing.
    std::unique_ptr<GpuTimer> timer = GpuTimer::create(gpu());
    if (!timer) GTEST_SKIP() << "the device has no timestamp queries";
    const std::string source = fullscreen_source(kHalfFragment);
    Pass pass = make_pass("pass-test/timed", source, {});
    ASSERT_TRUE(pass.pipeline);

    GpuRecords records;
    timer->collect(gpu(), records);  // opens the first timed frame
    TestTexture target = target_texture(gpu());
    gpu::CommandEncoder encoder = make_encoder(gpu());
    // One more than a frame can time: the last runs without timestamps rather than past its slot.
    for (int i = 0; i < 129; ++i) pass.run(encoder.get(), target.view.get(), nullptr, std::nullopt, timer.get());
    submit(gpu(), std::move(encoder));
    // The order matters: close the frame, resolve the timestamps, submit the resolve, request the
    // readbacks, then collect until the frame appears.
    timer->end_frame();
    gpu::CommandBuffer resolve = timer->resolve(gpu());
    ASSERT_TRUE(resolve);
    WGPUCommandBuffer raw = resolve.get();
    wgpuQueueSubmit(gpu().queue.get(), 1, &raw);
    timer->request_readbacks();
    // Mapping finishes soon after the GPU does; the bound only guards against a hang.
    for (int attempt = 0; attempt < 1000 && records.frames.empty(); ++attempt) {
        wait_idle(gpu());
        timer->collect(gpu(), records);
    }
    ASSERT_EQ(records.frames.size(), 1u);
    // The runs are reported as a single pass entry under their shared label.
    ASSERT_EQ(records.passes_of(records.frames[0]).size(), 1u);
    EXPECT_EQ(records.passes[0].label, "pass-test/timed");
    // The frame must report positive busy time from the timestamps that were written.
    EXPECT_GT(records.frames[0].busy_ms, 0.0);
}

TEST_F(PassTest, ShadersTheGpuRejectsAreErrorValues) {
    struct Case {
        const char* name;
        std::string source;
        std::string_view mentions;
    } cases[] = {
        {"undeclared name", fullscreen_source("@fragment fn fs() -> @location(0) vec4<f32> { return nope; }"), "nope"},
        {"syntax", fullscreen_source("@fragment fn fs( -> @location(0) vec4<f32> {}"), "pass-test/broken"},
        // Unnamed entry points are only accepted when each stage has exactly one.
        {"two fragment stages",
         fullscreen_source("@fragment fn a() -> @location(0) vec4<f32> { return vec4f(0.0); }\n"
                           "@fragment fn b() -> @location(0) vec4<f32> { return vec4f(1.0); }"),
         "pass-test/broken"},
    };
    for (const Case& c : cases) {
        Result<Pass> pass = Pass::create(
            gpu(), {.label = "pass-test/broken", .source = c.source, .target_format = WGPUTextureFormat_RGBA8Unorm});
        ASSERT_FALSE(pass) << c.name;
        // Every compile error starts with the same prefix naming the pass's label.
        EXPECT_NE(pass.error().find("the pass pass-test/broken doesn't compile"), std::string::npos)
            << c.name << ": " << pass.error();
        EXPECT_NE(pass.error().find(c.mentions), std::string::npos) << c.name << ": " << pass.error();
    }
}

// The GPU compiler counts the lines of the joined source; the error names the file and the line
// the mistake was written on.
TEST_F(PassTest, CompileErrorsNameTheFileAndLineTheyComeFrom) {
    // Joins the named files into one source and records where each file starts, in pieces.
    ShaderProgram program = shader_program({"fullscreen.wgsl", "helpers.wgsl"});
    append_shader(program, "broken.wgsl",
                  "// A pass with a mistake on its fourth line.\n"
                  "\n"
                  "@fragment\n"
                  "fn fs(in: FullscreenVertex) -> @location(0) vec4<f32> { return vec4<f32>(luminance(nope)); }\n");
    const uint32_t joined_line = program.pieces.back().first_line + 3;
    // Requiring the joined line to exceed 4 keeps it distinct from 4, so the two error checks
    // below can tell the numbers apart.
    ASSERT_GT(joined_line, 4u);
    Result<Pass> pass = Pass::create(gpu(), {.label = "pass-test/broken-line",
                                             .source = program.source,
                                             .pieces = program.pieces,
                                             .target_format = WGPUTextureFormat_RGBA8Unorm});
    ASSERT_FALSE(pass);
    EXPECT_NE(pass.error().find("broken.wgsl:4:"), std::string::npos) << pass.error();
    // The error must not carry the joined line number, only the file-relative one.
    EXPECT_EQ(pass.error().find(":" + std::to_string(joined_line) + ":"), std::string::npos) << pass.error();
    EXPECT_NE(pass.error().find("nope"), std::string::npos) << pass.error();
}

TEST_F(PassTest, WhenReflectionCantReadTheSourceEveryBindingCountsAsUsed) {
    // The GPU takes a constant expression in @binding; reflection reads literals only.
    const std::string source = fullscreen_source(R"(
@group(0) @binding(0 + 1) var<uniform> tint: vec4<f32>;
@group(0) @binding(0) var<uniform> unused: vec4<f32>;
@fragment fn fs(in: FullscreenVertex) -> @location(0) vec4<f32> { return tint; }
)");
    const PassBinding bindings[] = {{.name = "tint", .binding = 1, .uniform_size = 16},
                                    {.name = "unused", .binding = 0, .uniform_size = 16}};
    Pass pass = make_pass("pass-test/fallback", source, bindings);
    ASSERT_TRUE(pass.pipeline);
    ASSERT_EQ(pass.used_bindings(0).size(), 2u);
    // Because reflection fails on the constant expression, it falls back to marking every binding
    // used, even the one never read.
    EXPECT_TRUE(pass.used_bindings(0)[0].used);
    EXPECT_TRUE(pass.used_bindings(0)[1].used);
}

TEST_F(PassTest, GroupsUpToTheHighestDeclaredAreListed) {
    const std::string source = fullscreen_source(R"(
@group(2) @binding(5) var<uniform> far: vec4<f32>;
@group(2) @binding(1) var<uniform> near: vec4<f32>;
@fragment fn fs(in: FullscreenVertex) -> @location(0) vec4<f32> { return far; }
)");
    const PassBinding bindings[] = {{.name = "far", .binding = 5, .group = 2, .uniform_size = 16},
                                    {.name = "near", .binding = 1, .group = 2, .uniform_size = 16}};
    Pass pass = make_pass("pass-test/groups", source, bindings);
    // Groups 0 and 1 are listed empty, so the list always reaches up to group 2, the highest
    // declared.
    ASSERT_EQ(pass.groups.size(), 3u);
    EXPECT_TRUE(pass.used_bindings(0).empty());
    EXPECT_TRUE(pass.used_bindings(1).empty());
    ASSERT_EQ(pass.used_bindings(2).size(), 2u);
    // near (binding 1) comes before far (binding 5), whatever their order in the source or the
    // binding list.
    EXPECT_EQ(pass.used_bindings(2)[0].name, "near");
    EXPECT_FALSE(pass.used_bindings(2)[0].used);
    EXPECT_EQ(pass.used_bindings(2)[1].name, "far");
    EXPECT_TRUE(pass.used_bindings(2)[1].used);
}

TEST_F(PassTest, PassesCompileConcurrentlyAndEachSeesOnlyItsOwnErrors) {
    const std::string good = fullscreen_source(kSampleFragment);
    const std::string bad = fullscreen_source("@fragment fn fs() -> @location(0) vec4<f32> { return nope; }");
    // Each job captures the source by reference. good and bad outlive the jobs because take_all
    // collects them before this function returns.
    auto compile = [&](std::string_view label, const std::string& source) {
        return [&gpu = gpu(), label, &source] {
            // A Result-returning job leaves its slot empty on failure; keep the error visible here.
            return std::optional<Result<Pass>>(Pass::create(gpu, {.label = label,
                                                                  .source = source,
                                                                  .bindings = kSampleBindings,
                                                                  .target_format = WGPUTextureFormat_RGBA8Unorm}));
        };
    };
    std::vector<ScopedJob<Result<Pass>>> jobs;
    jobs.reserve(6);
    for (int i = 0; i < 6; ++i) {
        // Only job 3 compiles the broken source. The rest compile the same good source under the
        // same label, at the same time.
        jobs.emplace_back("a post pipeline compiles",
                          compile(i == 3 ? "pass-test/bad" : "pass-test/good", i == 3 ? bad : good));
    }
    // Results come back in job order, so index 3 is the bad one.
    std::vector<Result<Pass>> passes = take_all(jobs);
    ASSERT_EQ(passes.size(), 6u);
    for (size_t i = 0; i < passes.size(); ++i) {
        if (i == 3) {
            ASSERT_FALSE(passes[i]);
            EXPECT_NE(passes[i].error().find("nope"), std::string::npos) << passes[i].error();
        } else {
            ASSERT_TRUE(passes[i]) << i << ": " << passes[i].error();
            // Each good pass derives its own used flags: the uniform block is unused in every one
            // of them.
            EXPECT_FALSE(passes[i]->used_bindings(0)[0].used);
        }
    }
}

}  // namespace
}  // namespace orvane
