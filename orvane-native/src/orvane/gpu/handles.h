// Owners for WebGPU objects: one move-only template and a named alias per handle kind, so every GPU
// object has exactly one owner record and is released exactly once, when that owner goes. Nothing is
// reference-counted here; pass get() on for the duration of a call and keep the owner where it lives.
// Also the conversions between C++ strings and the API's string views.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "orvane/gpu/wgpu_abi.h"

namespace orvane::gpu {

template <typename T, void (*ReleaseFn)(T)>
class Handle {
public:
    Handle() = default;
    // Takes over a reference the API handed out (Create*, Get*, Begin*, Finish).
    explicit Handle(T raw) : raw_(raw) {}

    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : raw_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~Handle() { reset(); }

    T get() const { return raw_; }
    explicit operator bool() const { return raw_ != nullptr; }

    // Gives up ownership without releasing; the caller now owns the reference.
    [[nodiscard]] T release() { return std::exchange(raw_, nullptr); }

    // Releases the current object (if any) and owns `raw` instead.
    void reset(T raw = nullptr) {
        T old = std::exchange(raw_, raw);
        if (old != nullptr && old != raw) ReleaseFn(old);
    }

private:
    T raw_ = nullptr;
};

using Adapter = Handle<WGPUAdapter, wgpuAdapterRelease>;
using BindGroup = Handle<WGPUBindGroup, wgpuBindGroupRelease>;
using BindGroupLayout = Handle<WGPUBindGroupLayout, wgpuBindGroupLayoutRelease>;
using Buffer = Handle<WGPUBuffer, wgpuBufferRelease>;
using CommandBuffer = Handle<WGPUCommandBuffer, wgpuCommandBufferRelease>;
using CommandEncoder = Handle<WGPUCommandEncoder, wgpuCommandEncoderRelease>;
using ComputePassEncoder = Handle<WGPUComputePassEncoder, wgpuComputePassEncoderRelease>;
using ComputePipeline = Handle<WGPUComputePipeline, wgpuComputePipelineRelease>;
using Device = Handle<WGPUDevice, wgpuDeviceRelease>;
using Instance = Handle<WGPUInstance, wgpuInstanceRelease>;
using PipelineLayout = Handle<WGPUPipelineLayout, wgpuPipelineLayoutRelease>;
using QuerySet = Handle<WGPUQuerySet, wgpuQuerySetRelease>;
using Queue = Handle<WGPUQueue, wgpuQueueRelease>;
using RenderPassEncoder = Handle<WGPURenderPassEncoder, wgpuRenderPassEncoderRelease>;
using RenderPipeline = Handle<WGPURenderPipeline, wgpuRenderPipelineRelease>;
using Sampler = Handle<WGPUSampler, wgpuSamplerRelease>;
using ShaderModule = Handle<WGPUShaderModule, wgpuShaderModuleRelease>;
using Surface = Handle<WGPUSurface, wgpuSurfaceRelease>;
using Texture = Handle<WGPUTexture, wgpuTextureRelease>;
using TextureView = Handle<WGPUTextureView, wgpuTextureViewRelease>;

// A view of `text` with an explicit length; it borrows, so `text` must outlive the call it is passed to.
inline WGPUStringView to_wgpu_string(std::string_view text) { return WGPUStringView{text.data(), text.size()}; }

// A view of a NUL-terminated string; null stays null ("no string").
inline WGPUStringView to_wgpu_string(const char* text) { return WGPUStringView{text, WGPU_STRLEN}; }

// Copies a view the API handed out: the length sentinel means NUL-terminated, a null pointer means empty.
inline std::string from_wgpu_string(WGPUStringView view) {
    if (view.data == nullptr) return {};
    if (view.length == WGPU_STRLEN) return std::string(view.data);
    return std::string(view.data, view.length);
}

}  // namespace orvane::gpu
