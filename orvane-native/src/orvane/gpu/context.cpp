// Device creation and recreation with their feature, limit and surface-format rules, the loss
// and error callbacks, and the waits on the API's futures.
#include "orvane/gpu/context.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "orvane/core/fatal.h"
#include "orvane/gpu/bindings.h"

namespace orvane {

namespace {

// WGPU_BACKEND picks the backend: vulkan (default), gl / opengles, or null. The null backend draws
// nothing and is only taken when asked for by name.
Result<WGPUBackendType> requested_backend(const std::string& value) {
    // An empty value gives Vulkan. Names are lowercased first, so "OpenGLES" becomes "opengles"
    // and picks OpenGLES, while "opengl" alone picks desktop OpenGL. Any other name fails, and the
    // lowercased name appears in the message.
    if (value.empty()) return WGPUBackendType_Vulkan;
    std::string name(value);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name == "vulkan" || name == "vk") return WGPUBackendType_Vulkan;
    if (name == "gl" || name == "gles" || name == "opengles") return WGPUBackendType_OpenGLES;
    if (name == "opengl") return WGPUBackendType_OpenGL;
    if (name == "null" || name == "noop" || name == "empty") return WGPUBackendType_Null;
    return fail("WGPU_BACKEND names no backend this build has (" + name + "): use vulkan, gl or null");
}

// A message from the GPU library as one line of text.
std::string message_text(WGPUStringView message) { return one_line(gpu::from_wgpu_string(message)); }

// What a request for an adapter or a device answers.
template <typename RequestStatus, typename Object>
struct Reply {
    RequestStatus status{};
    // Stays null until the callback runs, and callers check it alongside the status, so a reply
    // that was never filled still counts as a failure.
    Object object = nullptr;
    std::string message;
};

// Starts a request with a callback that fills the reply, and waits on the instance until it has.
// `start` takes the callback info and returns the request's future.
template <typename CallbackInfo, typename RequestStatus, typename Object, typename Start>
Reply<RequestStatus, Object> request_and_wait(WGPUInstance instance, Start start) {
    Reply<RequestStatus, Object> reply;
    // WaitAnyOnly fires the callback only inside wgpuInstanceWaitAny, so the stack-local `reply`
    // is filled before this function returns. The lambda has no captures, so it converts to a
    // plain function pointer, and `userdata1` carries the reply's address.
    const CallbackInfo callback{
        .mode = WGPUCallbackMode_WaitAnyOnly,
        .callback =
            [](RequestStatus status, Object object, WGPUStringView message, void* userdata, void*) {
                auto* answer = static_cast<Reply<RequestStatus, Object>*>(userdata);
                answer->status = status;
                answer->object = object;
                answer->message = message_text(message);
            },
        .userdata1 = &reply,
    };
    WGPUFutureWaitInfo wait{.future = start(callback)};
    // Waits without a timeout, which the instance allows because timed waits were enabled at its
    // creation; the wait's status is not checked here.
    wgpuInstanceWaitAny(instance, 1, &wait, UINT64_MAX);
    return reply;
}

// Losses with Destroyed or CallbackCancelled come from releasing the device or instance, so they
// are not flagged. Every other reason logs a diagnostic and sets the shared flag. The
// heap-allocated shared_ptr made in open_device is deleted on every path.
void on_device_lost(const WGPUDevice*, WGPUDeviceLostReason reason, WGPUStringView message, void* userdata1, void*) {
    // Called exactly once per device; owns one reference to the lost flag.
    auto* flag = static_cast<std::shared_ptr<std::atomic<bool>>*>(userdata1);
    if (reason != WGPUDeviceLostReason_Destroyed && reason != WGPUDeviceLostReason_CallbackCancelled) {
        diagnostic("the GPU was lost: " + message_text(message));
        (*flag)->store(true, std::memory_order_release);
    }
    delete flag;
}

// Only errors outside an open ErrorScope arrive here; they are logged, and the frame goes on.
void on_uncaptured_error(const WGPUDevice*, WGPUErrorType, WGPUStringView message, void*, void*) {
    diagnostic("GPU error: " + message_text(message));
}

// Formats as uppercase hex: {1, 42} gives "[0x1, 0x2A]". Sixteen bytes hold any 32-bit value's
// eight hex digits.
std::string feature_list(const std::vector<uint32_t>& features) {
    std::string text = "[";
    for (size_t i = 0; i < features.size(); ++i) {
        if (i > 0) text += ", ";
        text += "0x";
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", features[i]);
        text += hex;
    }
    return text + "]";
}

// Everything after the adapter, on a context that holds its instance, adapter and (windowed)
// surface: the device and queue with their callbacks, the surface format and the shared samplers.
Status open_device(GpuContext& gpu, const GpuSettings& settings, const GpuOptions& options);

}  // namespace

// Tries BGRA8, then RGBA8, in the wanted encoding; then the first format whose sRGB-ness matches;
// then the first format offered. Example: {RGBA16Float, RGBA8UnormSrgb} with unorm_surface false
// misses BGRA8UnormSrgb and takes RGBA8UnormSrgb. An empty list (no surface) gives the BGRA8
// choice.
WGPUTextureFormat choose_surface_format(std::span<const WGPUTextureFormat> available, bool unorm_surface) {
    const WGPUTextureFormat bgra = unorm_surface ? WGPUTextureFormat_BGRA8Unorm : WGPUTextureFormat_BGRA8UnormSrgb;
    const WGPUTextureFormat rgba = unorm_surface ? WGPUTextureFormat_RGBA8Unorm : WGPUTextureFormat_RGBA8UnormSrgb;
    if (available.empty()) return bgra;
    for (WGPUTextureFormat wanted : {bgra, rgba}) {
        if (std::find(available.begin(), available.end(), wanted) != available.end()) return wanted;
    }
    for (WGPUTextureFormat format : available) {
        if (is_srgb(format) != unorm_surface) return format;
    }
    return available.front();
}

Result<std::unique_ptr<GpuContext>> create_gpu(const GpuSettings& settings, const SurfaceSource* window,
                                               const GpuOptions& options) {
    // A bad WGPU_BACKEND fails before any GPU object is made.
    Result<WGPUBackendType> backend = requested_backend(settings.backend);
    if (!backend) return fail(backend.error());

    auto gpu = std::make_unique<GpuContext>();
    gpu->unchecked_shaders = settings.unchecked_shaders;

    // Instance, with timed waits so futures can be waited on without spinning.
    WGPUInstanceDescriptor instance_descriptor{.capabilities = {.timedWaitAnyEnable = 1, .timedWaitAnyMaxCount = 1}};
    gpu->instance = gpu::Instance(wgpuCreateInstance(&instance_descriptor));
    if (!gpu->instance) return fail("the WebGPU instance wasn't created");

    // Surface.
    if (window != nullptr) {
        // Only an Xlib display and window can become a surface; without a window `surface` stays
        // null, and the adapter is asked for no surface compatibility.
        WGPUSurfaceSourceXlibWindow xlib{.display = window->display, .window = window->window};
        WGPUSurfaceDescriptor surface_descriptor{
            .nextInChain = &xlib.chain,
            .label = gpu::to_wgpu_string("orvane-surface"),
        };
        gpu->surface = gpu::Surface(wgpuInstanceCreateSurface(gpu->instance.get(), &surface_descriptor));
        if (!gpu->surface) return fail("the window's surface wasn't created");
    }

    // Adapter.
    WGPURequestAdapterOptions adapter_options{
        .featureLevel = WGPUFeatureLevel_Core,
        .backendType = *backend,
        .compatibleSurface = gpu->surface.get(),
    };
    const auto adapter_reply = request_and_wait<WGPURequestAdapterCallbackInfo, WGPURequestAdapterStatus, WGPUAdapter>(
        gpu->instance.get(), [&](const WGPURequestAdapterCallbackInfo& callback) {
            return wgpuInstanceRequestAdapter(gpu->instance.get(), &adapter_options, callback);
        });
    // Wrapped before the status check, so the handle owns the adapter and releases it on the
    // failure return as well.
    gpu->adapter = gpu::Adapter(adapter_reply.object);
    if (adapter_reply.status != WGPURequestAdapterStatus_Success || !gpu->adapter) {
        return fail(adapter_reply.message.empty() ? "no adapter was found" : adapter_reply.message);
    }

    // The device name is preferred and the description used only when it is empty; both are copied
    // into strings before FreeMembers releases the info's memory.
    WGPUAdapterInfo info{};
    wgpuAdapterGetInfo(gpu->adapter.get(), &info);
    gpu->adapter_name = gpu::from_wgpu_string(info.device);
    if (gpu->adapter_name.empty()) gpu->adapter_name = gpu::from_wgpu_string(info.description);
    gpu->backend = info.backendType;
    gpu->adapter_type = info.adapterType;
    wgpuAdapterInfoFreeMembers(info);
    // Refuses an adapter that fell back to the null backend when a real one was asked for, since
    // it would draw nothing.
    if (gpu->backend == WGPUBackendType_Null && *backend != WGPUBackendType_Null) {
        return fail("only the null backend is available, and it draws nothing");
    }

    Status opened = open_device(*gpu, settings, options);
    if (!opened) return fail(opened.error());
    return gpu;
}

// Tries a new device on the lost context's instance, adapter and surface, which are moved over.
// The new context is accepted only if open_device succeeds and the device has not already been
// lost again. A windowed run also needs the surface to still be present.
Result<std::unique_ptr<GpuContext>> recreate_gpu(GpuContext& lost, const GpuSettings& settings,
                                                 const SurfaceSource* window, const GpuOptions& options) {
    auto gpu = std::make_unique<GpuContext>();
    gpu->unchecked_shaders = settings.unchecked_shaders;
    gpu->adapter_name = lost.adapter_name;
    gpu->backend = lost.backend;
    gpu->adapter_type = lost.adapter_type;
    gpu->instance = std::move(lost.instance);
    gpu->adapter = std::move(lost.adapter);
    gpu->surface = std::move(lost.surface);
    if (gpu->instance && gpu->adapter && (gpu->surface || window == nullptr)) {
        if (open_device(*gpu, settings, options) && !gpu->is_lost()) return gpu;
    }
    // The adapter gives no new device: the lost context gets its objects back, and everything
    // is made anew.
    lost.instance = std::move(gpu->instance);
    lost.adapter = std::move(gpu->adapter);
    lost.surface = std::move(gpu->surface);
    return create_gpu(settings, window, options);
}

namespace {

Status open_device(GpuContext& gpu, const GpuSettings& settings, const GpuOptions& options) {
    // Features.
    WGPUSupportedFeatures supported{};
    // Copied into a vector before FreeMembers, since the lookups below run after the supported
    // list is released.
    wgpuAdapterGetFeatures(gpu.adapter.get(), &supported);
    std::vector<uint32_t> adapter_features(supported.features, supported.features + supported.featureCount);
    wgpuSupportedFeaturesFreeMembers(supported);
    auto adapter_has = [&](uint32_t feature) {
        return std::find(adapter_features.begin(), adapter_features.end(), feature) != adapter_features.end();
    };
    std::vector<uint32_t> missing;
    // Every missing required feature is collected, so the error names them all at once, in hex.
    for (uint32_t feature : settings.required_features) {
        if (!adapter_has(feature)) missing.push_back(feature);
    }
    if (!missing.empty()) return fail("the GPU lacks the required features " + feature_list(missing));
    std::vector<WGPUFeatureName> features;
    // Adds a feature only if it is not yet in the list, so a feature listed as both optional and
    // required, or also as TimestampQuery, is requested once.
    auto request = [&](uint32_t feature) {
        if (std::find(features.begin(), features.end(), feature) == features.end()) {
            features.push_back(static_cast<WGPUFeatureName>(feature));
        }
    };
    for (uint32_t feature : settings.optional_features) {
        if (adapter_has(feature)) request(feature);
    }
    for (uint32_t feature : settings.required_features) request(feature);
    // Timestamps are asked for whenever the adapter has them, whatever the settings list.
    gpu.has_timestamps = adapter_has(WGPUFeatureName_TimestampQuery);
    if (gpu.has_timestamps) request(WGPUFeatureName_TimestampQuery);
    // Pipelines compile on worker threads; the device must take calls from several at once.
    if (adapter_has(WGPUFeatureName_ImplicitDeviceSynchronization)) {
        request(WGPUFeatureName_ImplicitDeviceSynchronization);
    }

    // Limits: the settings', else exactly the adapter's own.
    WGPULimits limits{};
    // Settings' limits are passed as given, so any that exceed the adapter's make the device
    // request fail. Otherwise the device gets exactly the adapter's limits.
    if (settings.limits) {
        limits = *settings.limits;
    } else {
        wgpuAdapterGetLimits(gpu.adapter.get(), &limits);
    }
    // Cleared so the copy carries no chained extension struct into the device request.
    limits.nextInChain = nullptr;

    // Device and queue, with the loss and error callbacks.
    std::vector<const char*> enabled_toggles;
    std::vector<const char*> disabled_toggles;
    // These are Dawn toggle names. The vectors stay alive through request_and_wait because the
    // toggles descriptor points into them.
    if (settings.unchecked_shaders) enabled_toggles.push_back("disable_robustness");
    if (options.exact_timestamps) disabled_toggles.push_back("timestamp_quantization");
    WGPUDawnTogglesDescriptor toggles{
        .enabledToggleCount = enabled_toggles.size(),
        .enabledToggles = enabled_toggles.data(),
        .disabledToggleCount = disabled_toggles.size(),
        .disabledToggles = disabled_toggles.data(),
    };
    WGPUDeviceDescriptor device_descriptor{
        .nextInChain = &toggles.chain,
        .label = gpu::to_wgpu_string("orvane-native"),
        .requiredFeatureCount = features.size(),
        .requiredFeatures = features.data(),
        .requiredLimits = &limits,
        .defaultQueue = {.label = gpu::to_wgpu_string("orvane-queue")},
        .deviceLostCallbackInfo =
            {
                .mode = WGPUCallbackMode_AllowSpontaneous,
                .callback = on_device_lost,
                .userdata1 = new std::shared_ptr<std::atomic<bool>>(gpu.lost),
            },
        .uncapturedErrorCallbackInfo = {.callback = on_uncaptured_error},
    };
    const auto device_reply = request_and_wait<WGPURequestDeviceCallbackInfo, WGPURequestDeviceStatus, WGPUDevice>(
        gpu.instance.get(), [&](const WGPURequestDeviceCallbackInfo& callback) {
            return wgpuAdapterRequestDevice(gpu.adapter.get(), &device_descriptor, callback);
        });
    // Wrapped before the check, so a device returned alongside a failing status is still released.
    gpu.device = gpu::Device(device_reply.object);
    if (device_reply.status != WGPURequestDeviceStatus_Success || !gpu.device) {
        return fail(device_reply.message.empty() ? "the GPU device wasn't created" : device_reply.message);
    }
    gpu.queue = gpu::Queue(wgpuDeviceGetQueue(gpu.device.get()));

    // Surface format.
    if (gpu.surface) {
        WGPUSurfaceCapabilities capabilities{};
        wgpuSurfaceGetCapabilities(gpu.surface.get(), gpu.adapter.get(), &capabilities);
        std::vector<WGPUTextureFormat> formats(capabilities.formats, capabilities.formats + capabilities.formatCount);
        wgpuSurfaceCapabilitiesFreeMembers(capabilities);
        if (formats.empty()) return fail("the window's surface offers no format");
        gpu.surface_format = choose_surface_format(formats, settings.unorm_surface);
    } else {
        gpu.surface_format = choose_surface_format({}, settings.unorm_surface);
    }

    // The shared samplers.
    gpu.linear_sampler = create_sampler(gpu.device.get(), {.label = "linear", .filter = WGPUFilterMode_Linear});
    gpu.nearest_sampler = create_sampler(gpu.device.get(), {.label = "nearest", .filter = WGPUFilterMode_Nearest});
    return Ok{};
}

}  // namespace

// OpenGL and OpenGLES share the name "Gl". Backend values outside both switches, and Undefined,
// give "Unknown".
std::string_view backend_name(WGPUBackendType backend) {
    switch (backend) {
        case WGPUBackendType_Null: return "Noop";
        case WGPUBackendType_Vulkan: return "Vulkan";
        case WGPUBackendType_OpenGL:
        case WGPUBackendType_OpenGLES: return "Gl";
        case WGPUBackendType_Undefined: break;
    }
    // Backends this program never runs on (Metal, Direct3D, a browser's) keep a plain name.
    switch (static_cast<uint32_t>(backend)) {
        case 2: return "BrowserWebGpu";
        case 3: return "Dx11";
        case 4: return "Dx12";
        case 5: return "Metal";
    }
    return "Unknown";
}

// Only the formats listed get a name; every other format reports "Other".
std::string_view format_name(WGPUTextureFormat format) {
    switch (format) {
        case WGPUTextureFormat_R8Unorm: return "R8Unorm";
        case WGPUTextureFormat_R16Float: return "R16Float";
        case WGPUTextureFormat_RG8Unorm: return "Rg8Unorm";
        case WGPUTextureFormat_R32Float: return "R32Float";
        case WGPUTextureFormat_R32Uint: return "R32Uint";
        case WGPUTextureFormat_RG16Float: return "Rg16Float";
        case WGPUTextureFormat_RGBA8Unorm: return "Rgba8Unorm";
        case WGPUTextureFormat_RGBA8UnormSrgb: return "Rgba8UnormSrgb";
        case WGPUTextureFormat_BGRA8Unorm: return "Bgra8Unorm";
        case WGPUTextureFormat_BGRA8UnormSrgb: return "Bgra8UnormSrgb";
        case WGPUTextureFormat_RGB10A2Unorm: return "Rgb10a2Unorm";
        case WGPUTextureFormat_RG11B10Ufloat: return "Rg11b10Ufloat";
        case WGPUTextureFormat_RG32Float: return "Rg32Float";
        case WGPUTextureFormat_RGBA16Float: return "Rgba16Float";
        case WGPUTextureFormat_RGBA32Float: return "Rgba32Float";
        case WGPUTextureFormat_Depth24Plus: return "Depth24Plus";
        case WGPUTextureFormat_Depth24PlusStencil8: return "Depth24PlusStencil8";
        case WGPUTextureFormat_Depth32Float: return "Depth32Float";
        case WGPUTextureFormat_Undefined: return "Undefined";
    }
    return "Other";
}

// Only the two 8-bit sRGB formats count, so choose_surface_format's encoding fallback treats every
// other format as non-sRGB.
bool is_srgb(WGPUTextureFormat format) {
    return format == WGPUTextureFormat_RGBA8UnormSrgb || format == WGPUTextureFormat_BGRA8UnormSrgb;
}

bool is_bgra8(WGPUTextureFormat format) {
    return format == WGPUTextureFormat_BGRA8Unorm || format == WGPUTextureFormat_BGRA8UnormSrgb;
}

// Blocks with no timeout. Only an Error status is fatal; any other status returns without a check.
void wait_for(const GpuContext& gpu, WGPUFuture future) {
    WGPUFutureWaitInfo wait{.future = future};
    WGPUWaitStatus status = wgpuInstanceWaitAny(gpu.instance.get(), 1, &wait, UINT64_MAX);
    if (status == WGPUWaitStatus_Error) fatal("waiting on the GPU failed");
}

// The callback is empty on purpose: waiting on its future returns once every submission made so
// far has completed.
void wait_idle(const GpuContext& gpu) {
    WGPUQueueWorkDoneCallbackInfo info{
        .mode = WGPUCallbackMode_WaitAnyOnly,
        .callback = [](WGPUQueueWorkDoneStatus, WGPUStringView, void*, void*) {},
    };
    wait_for(gpu, wgpuQueueOnSubmittedWorkDone(gpu.queue.get(), info));
}

namespace {
// Pushed in this order, so the pops in close come back in reverse: Validation first, then
// OutOfMemory, then Internal.
constexpr WGPUErrorFilter kScopedErrors[] = {WGPUErrorFilter_Internal, WGPUErrorFilter_OutOfMemory,
                                             WGPUErrorFilter_Validation};
}  // namespace

ErrorScope::ErrorScope(const GpuContext& gpu) : gpu_(&gpu) {
    for (WGPUErrorFilter filter : kScopedErrors) wgpuDevicePushErrorScope(gpu.device.get(), filter);
}

// The destructor drops close's result, so an error the owner did not collect with close() is lost.
ErrorScope::~ErrorScope() { (void)close(); }

// `open_` makes a second close return Ok without popping again. Each pop is waited on before the
// next one.
Status ErrorScope::close() {
    if (!open_) return Ok{};
    open_ = false;
    std::optional<std::string> first;
    for (size_t i = 0; i < std::size(kScopedErrors); ++i) {
        struct Outcome {
            WGPUPopErrorScopeStatus status = WGPUPopErrorScopeStatus_Error;
            WGPUErrorType type = WGPUErrorType_Unknown;
            std::string message;
        } outcome;
        WGPUPopErrorScopeCallbackInfo info{
            .mode = WGPUCallbackMode_WaitAnyOnly,
            .callback =
                [](WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message, void* userdata, void*) {
                    auto* out = static_cast<Outcome*>(userdata);
                    out->status = status;
                    out->type = type;
                    out->message = message_text(message);
                },
            .userdata1 = &outcome,
        };
        wait_for(*gpu_, wgpuDevicePopErrorScope(gpu_->device.get(), info));
        // Popping continues after the first error, so all three scopes leave the device's stack;
        // only the first error in pop order is returned, so a validation error wins over an
        // out-of-memory one.
        if (first) continue;
        if (outcome.status != WGPUPopErrorScopeStatus_Success) {
            first = "the GPU's error scope couldn't be read";
        } else if (outcome.type != WGPUErrorType_NoError) {
            first = outcome.message;
        }
    }
    if (first) return fail(std::move(*first));
    return Ok{};
}

// Collapses each whitespace run into one space and drops leading and trailing whitespace: "
// a\n\tb \n" gives "a b". A space is written only when a non-space character follows, so trailing
// whitespace adds nothing.
std::string one_line(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    bool space = false;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = !line.empty();
            continue;
        }
        if (space) line += ' ';
        space = false;
        line += c;
    }
    return line;
}

// The WGSL source is chained onto the descriptor; a compile error does not fail this call but is
// reported as a device error, to an open ErrorScope or to on_uncaptured_error.
gpu::ShaderModule create_shader_module(const GpuContext& gpu, std::string_view label, std::string_view wgsl) {
    // Runtime bounds checks are a device-wide toggle ("disable_robustness"), set at creation.
    WGPUShaderSourceWGSL source{.code = gpu::to_wgpu_string(wgsl)};
    WGPUShaderModuleDescriptor descriptor{.nextInChain = &source.chain, .label = gpu::to_wgpu_string(label)};
    return gpu::ShaderModule(wgpuDeviceCreateShaderModule(gpu.device.get(), &descriptor));
}

}  // namespace orvane
