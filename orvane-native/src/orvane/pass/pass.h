// Full-screen passes: one WGSL fragment program drawn as a single triangle over the target, with
// a pipeline layout the GPU derives from the shader and reflection of which declared bindings the
// shader really uses, so bind groups leave the others out. A Pass owns its pipeline; create may run
// on any thread, bind_group and run belong to the thread that records. Descriptions are borrowed
// only for the duration of create.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvane/assets/shader_program.h"
#include "orvane/core/result.h"
#include "orvane/core/values.h"
#include "orvane/gpu/context.h"
#include "orvane/gpu/handles.h"

namespace orvane {

class GpuTimer;

struct PassBinding {
    std::string_view name;  // as in the WGSL
    uint32_t binding = 0;
    uint32_t group = 0;
    uint64_t uniform_size = 0;  // bytes of a uniform block; 0 for samplers and textures
};

struct PassDescription {
    std::string_view label;   // names the module, pipeline, bind groups and render pass
    std::string_view source;  // one vertex and one fragment entry point (see shaders/fullscreen.wgsl)
    // The files `source` was joined from, so that errors name them; empty for a source of its own.
    std::span<const ShaderPiece> pieces;
    std::span<const PassBinding> bindings;
    WGPUTextureFormat target_format = WGPUTextureFormat_Undefined;
};

// A declared binding and whether the shader's entry points use it.
struct UsedBinding {
    std::string name;
    uint32_t binding = 0;
    uint32_t group = 0;
    uint64_t uniform_size = 0;
    bool used = false;
};

// A byte range of a buffer; the whole buffer from `offset` by default.
struct BufferRange {
    WGPUBuffer buffer = nullptr;
    uint64_t offset = 0;
    uint64_t size = WGPU_WHOLE_SIZE;
};

// One resource for one binding, borrowed for the call it is passed to.
using PassResource = std::variant<BufferRange, WGPUSampler, WGPUTextureView>;

struct Pass {
    std::string label;
    gpu::RenderPipeline pipeline;
    // Per group number from 0 to the highest the description names: its bindings, by binding number.
    std::vector<std::vector<UsedBinding>> groups;

    // Compiles the shader and the pipeline. A shader or pipeline the GPU rejects is an error value
    // carrying the GPU's message, its positions named by file and line when `pieces` are given. When
    // reflection can't read the source, every binding counts as used.
    static Result<Pass> create(const GpuContext& gpu, const PassDescription& description);

    // Group `group`'s declared bindings with their flags; empty past the highest group.
    std::span<const UsedBinding> used_bindings(uint32_t group = 0) const;

    // A bind group for group 0 with the pipeline's derived layout. `resources` holds one resource per
    // declared group-0 binding in binding-number order; those of unused bindings are left out.
    gpu::BindGroup bind_group(const GpuContext& gpu, std::span<const PassResource> resources) const;

    // Records the pass into `target`: cleared to `clear` first when given, else drawn over what it
    // holds. Timed when `timer` is given and still has room in this frame.
    void run(WGPUCommandEncoder encoder, WGPUTextureView target, WGPUBindGroup bind_group, std::optional<Color> clear,
             GpuTimer* timer) const;
};

}  // namespace orvane
