// The GPU device and everything shared with it: instance, adapter, device, queue, optional surface,
// the shared samplers and the device-lost flag. One per device; replaced whole after a device loss.
// Also the blocking helpers that wait on the API's futures (never by spinning).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/core/result.h"
#include "orvane/gpu/handles.h"

namespace orvane {

// The X11 window a surface is made for: the only kind the WebGPU build in use makes surfaces for.
struct SurfaceSource {
    void* display;    // Display*
    uint64_t window;  // X11 Window id
};

// GPU feature names (the API's numbering); a set of at most a few entries.
using FeatureSet = std::vector<uint32_t>;

// What the application asks of the device and the surface; the descriptor holds one.
struct GpuSettings {
    std::optional<WGPULimits> limits;  // none: exactly the adapter's own
    FeatureSet optional_features;
    FeatureSet required_features;
    bool unorm_surface = true;
    bool unchecked_shaders = false;
    // The backend asked for by name (WGPU_BACKEND's value): vulkan (also when empty), gl / opengles,
    // opengl or null.
    std::string backend;
};

// Choices fixed at device creation besides the application's settings.
struct GpuOptions {
    bool exact_timestamps = false;  // turn off the API's timestamp rounding (the pass timer wants exact times)
};

struct GpuContext {
    // Declared first so it outlives the device: the device-lost callback may still see it.
    std::shared_ptr<std::atomic<bool>> lost = std::make_shared<std::atomic<bool>>(false);

    std::string adapter_name;
    WGPUBackendType backend = WGPUBackendType_Undefined;
    WGPUAdapterType adapter_type = WGPUAdapterType_Unknown;  // CPU for a software rasteriser (lavapipe)
    gpu::Instance instance;
    gpu::Adapter adapter;
    gpu::Device device;
    gpu::Queue queue;
    gpu::Surface surface;
    WGPUTextureFormat surface_format = WGPUTextureFormat_Undefined;
    gpu::Sampler linear_sampler;
    gpu::Sampler nearest_sampler;
    bool unchecked_shaders = false;
    bool has_timestamps = false;

    bool is_lost() const { return lost->load(std::memory_order_acquire); }
};

Result<std::unique_ptr<GpuContext>> create_gpu(const GpuSettings& settings, const SurfaceSource* window,
                                               const GpuOptions& options = {});

// After a device loss: a new device on the lost context's instance, adapter and surface, which move
// to the new context (the lost one keeps only its device and what hangs on it). When the adapter
// gives no device, the lost context gets them back and everything is created anew.
Result<std::unique_ptr<GpuContext>> recreate_gpu(GpuContext& lost, const GpuSettings& settings,
                                                 const SurfaceSource* window, const GpuOptions& options = {});

// The surface format: BGRA8, else RGBA8 (sRGB or not as asked), else the first that matches the
// sRGB wish, else the first offered; BGRA8 when there is no surface.
WGPUTextureFormat choose_surface_format(std::span<const WGPUTextureFormat> available, bool unorm_surface);

// Names as users see them in reports: "Vulkan", "Gl", "Noop", ...; "Bgra8Unorm", ...
std::string_view backend_name(WGPUBackendType backend);
std::string_view format_name(WGPUTextureFormat format);
bool is_srgb(WGPUTextureFormat format);
bool is_bgra8(WGPUTextureFormat format);

// Blocks until the future completes. The instance must have been created with timed waits.
void wait_for(const GpuContext& gpu, WGPUFuture future);
// Blocks until every submitted command buffer has finished on the GPU.
void wait_idle(const GpuContext& gpu);

// Errors the GPU raises on this thread while the guard is open (validation, out of memory, internal)
// come back from close() as the first message instead of reaching the error handler. A guard that is
// never closed pops its scopes when it goes, dropping what they caught. The context must outlive it.
class [[nodiscard]] ErrorScope {
public:
    explicit ErrorScope(const GpuContext& gpu);
    ErrorScope(const ErrorScope&) = delete;
    ErrorScope& operator=(const ErrorScope&) = delete;
    ~ErrorScope();

    // Pops the scopes: success, or the first error as the failure. Once closed, success again.
    Status close();

private:
    const GpuContext* gpu_;
    bool open_ = true;
};

// The GPU library's messages span lines (WGSL errors quote the source); diagnostics are one line.
// Runs of whitespace, line breaks included, become one space; the ends are trimmed.
std::string one_line(std::string_view text);

// Creates a shader module from WGSL, honouring `unchecked_shaders`.
gpu::ShaderModule create_shader_module(const GpuContext& gpu, std::string_view label, std::string_view wgsl);

}  // namespace orvane
