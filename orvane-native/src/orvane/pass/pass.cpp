// Pass creation, bind groups and recording. Compile failures are caught with error scopes, which
// Dawn keeps per thread, so passes compiled on concurrent threads see only their own errors.
#include "orvane/pass/pass.h"

#include <algorithm>
#include <mutex>

#include "orvane/core/fatal.h"
#include "orvane/gpu/bindings.h"
#include "orvane/gpu/pipelines.h"
#include "orvane/pass/target_pass.h"
#include "orvane/wgsl/reflect.h"

namespace orvane {

namespace {

// Dawn's device is safe to call from several threads at once only with this feature (its number in
// the linked build). Without it, concurrent creation corrupts the device's error-scope stacks, so
// passes then take turns with their GPU calls; reflection still runs in parallel.
constexpr auto kImplicitDeviceSynchronization = WGPUFeatureName_ImplicitDeviceSynchronization;

std::mutex& unsynchronized_device_mutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

Result<Pass> Pass::create(const GpuContext& gpu, const PassDescription& description) {
    Pass pass;
    pass.label = std::string(description.label);
    const WGPUStringView label = gpu::to_wgpu_string(description.label);

    std::unique_lock<std::mutex> turn;
    if (!wgpuDeviceHasFeature(gpu.device.get(), kImplicitDeviceSynchronization)) {
        turn = std::unique_lock(unsynchronized_device_mutex());
    }

    // Module and pipeline, inside error scopes so a rejected shader is an error value.
    ErrorScope scope(gpu);
    {
        gpu::ShaderModule module = create_shader_module(gpu, description.label, description.source);
        const WGPUColorTargetState target{
            .format = description.target_format,
            .blend = nullptr,
            .writeMask = WGPUColorWriteMask_All,
        };
        // Entry points are left unnamed: the module has exactly one of each stage.
        const WGPUFragmentState fragment{.module = module.get(), .targetCount = 1, .targets = &target};
        const WGPURenderPipelineDescriptor pipeline_descriptor{
            .label = label,
            .layout = nullptr,
            .vertex = {.module = module.get()},
            .primitive = {.topology = WGPUPrimitiveTopology_TriangleList},
            .depthStencil = nullptr,
            .multisample = {.count = 1},
            .fragment = &fragment,
        };
        pass.pipeline = create_render_pipeline(gpu, pipeline_descriptor);
    }
    const Status compiled = scope.close();
    if (turn) turn.unlock();
    if (!compiled) {
        return fail("the pass " + pass.label + " doesn't compile: " + name_shader_lines(description.pieces, compiled.error()));
    }
    if (!pass.pipeline) return fail("the pass " + pass.label + " has no pipeline");

    // The bindings the entry points use; all of them when the source can't be read.
    const Result<std::vector<wgsl::BindingUse>> uses = wgsl::used_bindings(description.source);
    auto is_used = [&](uint32_t group, uint32_t binding) {
        if (!uses) return true;
        return std::binary_search(uses->begin(), uses->end(), wgsl::BindingUse{group, binding});
    };

    // Per group number up to the highest declared, its bindings in binding order.
    for (const PassBinding& declared : description.bindings) {
        if (declared.group >= pass.groups.size()) pass.groups.resize(size_t{declared.group} + 1);
        pass.groups[declared.group].push_back({
            .name = std::string(declared.name),
            .binding = declared.binding,
            .group = declared.group,
            .uniform_size = declared.uniform_size,
            .used = is_used(declared.group, declared.binding),
        });
    }
    for (std::vector<UsedBinding>& group : pass.groups) {
        std::stable_sort(group.begin(), group.end(),
                         [](const UsedBinding& a, const UsedBinding& b) { return a.binding < b.binding; });
    }
    return pass;
}

std::span<const UsedBinding> Pass::used_bindings(uint32_t group) const {
    if (group >= groups.size()) return {};
    return groups[group];
}

gpu::BindGroup Pass::bind_group(const GpuContext& gpu, std::span<const PassResource> resources) const {
    const std::span<const UsedBinding> declared = used_bindings(0);
    if (resources.size() != declared.size()) {
        fatal("the pass " + label + " takes " + std::to_string(declared.size()) + " resources for group 0 (given " +
              std::to_string(resources.size()) + ")");
    }
    std::vector<WGPUBindGroupEntry> entries;
    entries.reserve(declared.size());
    for (size_t i = 0; i < declared.size(); ++i) {
        // The derived layout has no entry for an unused binding and would reject one.
        if (!declared[i].used) continue;
        WGPUBindGroupEntry entry{.binding = declared[i].binding};
        if (const auto* range = std::get_if<BufferRange>(&resources[i])) {
            entry.buffer = range->buffer;
            entry.offset = range->offset;
            entry.size = range->size;
        } else if (const auto* sampler = std::get_if<WGPUSampler>(&resources[i])) {
            entry.sampler = *sampler;
        } else {
            entry.textureView = std::get<WGPUTextureView>(resources[i]);
        }
        entries.push_back(entry);
    }
    return create_bind_group(gpu.device.get(), pipeline.get(), label, entries);
}

void Pass::run(WGPUCommandEncoder encoder, WGPUTextureView target, WGPUBindGroup group, std::optional<Color> clear,
               GpuTimer* timer) const {
    record_full_screen(encoder, {.label = label, .target = target, .clear = clear}, pipeline.get(), {group}, timer);
}

}  // namespace orvane
