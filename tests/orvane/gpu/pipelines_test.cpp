// Pipelines through the asynchronous creates: several threads compiling at once each get a working
// pipeline, and a pipeline the device refuses is reported through the caller's error scope, as a
// plain create reports it, rather than coming back as a silent null.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "orvane/gpu/context.h"
#include "orvane/gpu/pipelines.h"
#include "support/gpu.h"

namespace orvane {
namespace {

using test_support::GpuTest;

// The compute shader has one storage binding and no explicit layout in its descriptor, so each
// pipeline derives its layout from the shader.
constexpr const char* kComputeShader = R"(
@group(0) @binding(0) var<storage, read_write> out: array<u32>;
@compute @workgroup_size(1) fn main() { out[0] = 7u; }
)";

// The vertex position comes from the index bits: i=0 gives (0,0), 1 gives (1,0), 2 gives (0,1) and
// 3 gives (1,1). The fragment writes opaque white.
constexpr const char* kRenderShader = R"(
@vertex fn vertex(@builtin(vertex_index) i: u32) -> @builtin(position) vec4<f32> {
    return vec4<f32>(f32(i & 1u), f32(i >> 1u), 0.0, 1.0);
}
@fragment fn fragment() -> @location(0) vec4<f32> { return vec4<f32>(1.0); }
)";

// Only a pointer to the fragment state is stored, so it must stay alive while the returned
// descriptor is used. No vertex buffers or depth state are set.
WGPURenderPipelineDescriptor render_descriptor(WGPUShaderModule module, const WGPUFragmentState& fragment) {
    return {.label = gpu::to_wgpu_string("pipelines-test"),
            .vertex = {.module = module, .entryPoint = gpu::to_wgpu_string("vertex")},
            .primitive = {.topology = WGPUPrimitiveTopology_TriangleList},
            .multisample = {.count = 1, .mask = 0xFFFFFFFF},
            .fragment = &fragment};
}

using Pipelines = GpuTest;

// The three threads share the shader modules and fragment state and create pipelines at the same
// time.
TEST_F(Pipelines, ThreadsCompilingSideBySideEachGetAPipeline) {
    gpu::ShaderModule compute = create_shader_module(gpu(), "pipelines-test-compute", kComputeShader);
    gpu::ShaderModule render = create_shader_module(gpu(), "pipelines-test-render", kRenderShader);
    const WGPUColorTargetState target{.format = WGPUTextureFormat_RGBA8Unorm, .writeMask = WGPUColorWriteMask_All};
    const WGPUFragmentState fragment{.module = render.get(),
                                     .entryPoint = gpu::to_wgpu_string("fragment"),
                                     .targetCount = 1,
                                     .targets = &target};
    // The vectors are sized before the threads start, and each thread writes only slot i, so no
    // lock is needed.
    std::vector<gpu::ComputePipeline> computed(3);
    std::vector<gpu::RenderPipeline> rendered(3);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < 3; ++i) {
        // Everything except i is captured by reference; this holds because all threads are joined
        // before these locals go out of scope.
        threads.emplace_back([&, i] {
            const WGPUComputePipelineDescriptor descriptor{
                .label = gpu::to_wgpu_string("pipelines-test"),
                .compute = {.module = compute.get(), .entryPoint = gpu::to_wgpu_string("main")}};
            computed[i] = create_compute_pipeline(gpu(), descriptor);
            rendered[i] = create_render_pipeline(gpu(), render_descriptor(render.get(), fragment));
        });
    }
    // Joining first ensures every slot is written before the results are read.
    for (std::thread& thread : threads) thread.join();
    for (size_t i = 0; i < 3; ++i) {
        // A pipeline handle is true only when the create returned an object.
        EXPECT_TRUE(computed[i]) << i;
        EXPECT_TRUE(rendered[i]) << i;
    }
}

TEST_F(Pipelines, ARefusedPipelineIsReportedThroughTheErrorScope) {
    gpu::ShaderModule render = create_shader_module(gpu(), "pipelines-test-render", kRenderShader);
    const WGPUColorTargetState target{.format = WGPUTextureFormat_RGBA8Unorm, .writeMask = WGPUColorWriteMask_All};
    // No such entry point: the device refuses the pipeline.
    const WGPUFragmentState fragment{.module = render.get(),
                                     .entryPoint = gpu::to_wgpu_string("no_such_entry"),
                                     .targetCount = 1,
                                     .targets = &target};
    // The scope has to be open before the create, or the refusal would go to the uncaptured-error
    // handler instead of this Status.
    ErrorScope scope(gpu());
    gpu::RenderPipeline pipeline = create_render_pipeline(gpu(), render_descriptor(render.get(), fragment));
    const Status status = scope.close();
    ASSERT_FALSE(status);
    // The device's message names the missing entry point, which shows the refusal came from this
    // pipeline.
    EXPECT_NE(status.error().find("no_such_entry"), std::string::npos) << status.error();
}

}  // namespace
}  // namespace orvane
