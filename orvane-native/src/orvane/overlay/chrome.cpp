// The chrome renderer: batching, rectangle snapping, change-span uploads and the instanced draws of
// the overlay's quads with the "orvane-chrome" shader.
#include "orvane/overlay/chrome.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "orvane/assets/assets.h"
#include "orvane/gpu/context.h"
#include "orvane/gpu/bindings.h"
#include "orvane/gpu/pipelines.h"

namespace orvane {

// ---- plain rules ----------------------------------------------------------------------------------

void push_instance(std::vector<Instance>& instances, std::vector<DrawBatch>& batches, const Instance& instance,
                   Blend blend, std::optional<uint32_t> image) {
    // `n` is the index the new instance will take.
    const auto n = static_cast<uint32_t>(instances.size());
    // Extending the last batch needs the same image and blend and contiguity: the batch must end
    // exactly at `n`.
    if (!batches.empty() && batches.back().image == image && batches.back().blend == blend &&
        batches.back().end == n) {
        batches.back().end = n + 1;
    } else {
        // Example: three plain rects form batch [0,3). An image quad then starts [3,4), and a
        // further plain rect opens [4,5) instead of joining the first batch.
        batches.push_back(DrawBatch{.image = image, .end = n + 1, .start = n, .blend = blend});
    }
    instances.push_back(instance);
}

std::optional<Instance> rect_instance(float x, float y, float width, float height, Color color, float border,
                                      float opacity, float scale) {
    // The overlay's opacity multiplies the colour's own alpha into one alpha for the instance.
    const float alpha = opacity * color.a;
    // Written as "not above zero" so a NaN draws nothing as well.
    if (!(alpha > 0) || !(width > 0) || !(height > 0)) return std::nullopt;
    Instance instance;
    if (border > 0) {
        // Outlines keep fractional scaled coordinates; only filled rectangles are snapped.
        instance.rect = {x * scale, y * scale, width * scale, height * scale};
    } else {
        // Filled rectangles sit on whole pixels and never vanish below one pixel.
        const float x0 = std::round(x * scale);
        const float y0 = std::round(y * scale);
        // Example at scale 2: x 10.3 and width 0.2 round to x0 21 and an end of 21. The max raises
        // the end to 22, so one pixel is still drawn.
        const float x1 = std::max(std::round((x + width) * scale), x0 + 1);
        const float y1 = std::max(std::round((y + height) * scale), y0 + 1);
        instance.rect = {x0, y0, x1 - x0, y1 - y0};
    }
    instance.color = {color.r, color.g, color.b, alpha};
    instance.data = {KIND_RECT, 0, 0, 0};
    // The border width in target pixels sits in the second slot; 0 there marks a filled rectangle.
    instance.shape = {0, border > 0 ? border * scale : 0, 0, 0};
    return instance;
}

namespace {

bool same_floats(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    for (size_t i = 0; i < 4; ++i) {
        // Floats are compared with ==, so an instance holding NaN never matches and is uploaded
        // again, while -0 and 0 count as equal.
        if (!(a[i] == b[i])) return false;
    }
    return true;
}

}  // namespace

bool same_instance(const Instance& a, const Instance& b) {
    return same_floats(a.rect, b.rect) && same_floats(a.uv, b.uv) && same_floats(a.color, b.color) &&
           same_floats(a.bands, b.bands) && a.data == b.data && same_floats(a.shape, b.shape);
}

std::optional<UploadSpan> changed_span(std::span<const Instance> previous, std::span<const Instance> current) {
    const size_t shared = std::min(previous.size(), current.size());
    size_t first = 0;
    while (first < shared && same_instance(previous[first], current[first])) ++first;
    // When the sizes differ, everything from the first difference to the end of `current` is sent.
    // A shorter frame with an unchanged prefix therefore ends with `end <= first` and uploads
    // nothing, since stale entries past its end are not drawn.
    size_t end = current.size();
    if (previous.size() == current.size()) {
        if (first == shared) return std::nullopt;
        // With equal sizes the matching tail is trimmed, but never past `first + 1`, because
        // `first` is known to differ.
        end = shared;
        while (end > first + 1 && same_instance(previous[end - 1], current[end - 1])) --end;
    }
    if (end <= first) return std::nullopt;
    // Example: five instances each frame, differing at 1 and 3. `first` is 1, the tail trim stops
    // at 4, and the span covers indices 1 to 3.
    return UploadSpan{.first = static_cast<uint32_t>(first), .count = static_cast<uint32_t>(end - first)};
}

uint32_t grown_capacity(uint32_t capacity, uint32_t needed) {
    if (needed <= capacity) return capacity;
    // Growth goes to the next power of two at or above the need: capacity 256 with 300 needed
    // becomes 512.
    return std::bit_ceil(needed);
}

Blend BlendResolver::resolve(Blend requested, bool has_backdrop) {
    switch (requested) {
        case Blend::Difference:
            // Difference reads the backdrop, so it is only kept while a backdrop bind group
            // exists.
            if (has_backdrop) return Blend::Difference;
            // The warning is printed once per resolver, however many frames fall back.
            if (!warned_) {
                std::fputs(
                    "[orvane-native] Blend::Difference needs overlay.set_backdrop(\u2026): drawing Blend::Exclusion "
                    "until it has one\n",
                    stderr);
                warned_ = true;
            }
            return Blend::Exclusion;
        case Blend::Exclusion:
            return Blend::Exclusion;
        default:
            // Any other blend value resolves to Normal.
            return Blend::Normal;
    }
}

// ---- GPU objects ----------------------------------------------------------------------------------

namespace {

constexpr uint32_t kInitialInstances = 256;
// Buffer bytes follow from the units: 16384 words of 4 bytes and 4096 texels of 16 bytes are each
// 64 KiB.
constexpr uint32_t kInitialBands = 16384;   // u32 words
constexpr uint32_t kInitialCurves = 4096;   // 16-byte texels

gpu::Buffer create_buffer(const GpuContext& gpu, const char* label, WGPUBufferUsage usage, uint64_t size) {
    const WGPUBufferDescriptor descriptor{.label = gpu::to_wgpu_string(label), .usage = usage, .size = size};
    return gpu::Buffer(wgpuDeviceCreateBuffer(gpu.device.get(), &descriptor));
}

gpu::BindGroupLayout create_layout(const GpuContext& gpu, const char* label,
                                   std::span<const WGPUBindGroupLayoutEntry> entries) {
    const WGPUBindGroupLayoutDescriptor descriptor{
        .label = gpu::to_wgpu_string(label), .entryCount = entries.size(), .entries = entries.data()};
    return gpu::BindGroupLayout(wgpuDeviceCreateBindGroupLayout(gpu.device.get(), &descriptor));
}

gpu::PipelineLayout create_pipeline_layout(const GpuContext& gpu, const char* label,
                                           std::span<const WGPUBindGroupLayout> layouts) {
    const WGPUPipelineLayoutDescriptor descriptor{
        .label = gpu::to_wgpu_string(label), .bindGroupLayoutCount = layouts.size(), .bindGroupLayouts = layouts.data()};
    return gpu::PipelineLayout(wgpuDeviceCreatePipelineLayout(gpu.device.get(), &descriptor));
}

bool is_srgb_format(WGPUTextureFormat format) {
    return format == WGPUTextureFormat_RGBA8UnormSrgb || format == WGPUTextureFormat_BGRA8UnormSrgb;
}

// Source factor One with OneMinusSrcAlpha is the over operator on premultiplied colour.
constexpr WGPUBlendComponent kOver{
    .operation = WGPUBlendOperation_Add, .srcFactor = WGPUBlendFactor_One, .dstFactor = WGPUBlendFactor_OneMinusSrcAlpha};
constexpr WGPUBlendState kOverBlend{.color = kOver, .alpha = kOver};
// OneMinusDst and OneMinusSrc added give src + dst - 2 * src * dst, the exclusion formula. Alpha
// still composites with over.
constexpr WGPUBlendState kExclusionBlend{
    .color = {.operation = WGPUBlendOperation_Add,
              .srcFactor = WGPUBlendFactor_OneMinusDst,
              .dstFactor = WGPUBlendFactor_OneMinusSrc},
    .alpha = kOver};

// One blend's pipeline from the shared shader module, on whichever thread asks (the device is shared).
gpu::RenderPipeline create_blend_pipeline(const GpuContext& gpu, WGPUTextureFormat format, WGPUShaderModule module,
                                          WGPUPipelineLayout layout, Blend blend) {
    WGPUVertexAttribute attributes[6];
    for (uint32_t i = 0; i < 6; ++i) {
        // Six 16-byte attributes sit at offsets 0 to 80 in one instance-stepped buffer. Only the
        // fifth is unsigned integers, and the rest are floats.
        attributes[i] = WGPUVertexAttribute{.format = i == 4 ? WGPUVertexFormat_Uint32x4 : WGPUVertexFormat_Float32x4,
                                            .offset = 16u * i,
                                            .shaderLocation = i};
    }
    const WGPUVertexBufferLayout instance_layout{
        .stepMode = WGPUVertexStepMode_Instance, .arrayStride = kInstanceBytes, .attributeCount = 6,
        .attributes = attributes};
    const char* label = blend == Blend::Normal      ? "orvane-chrome"
                        : blend == Blend::Exclusion ? "orvane-chrome-exclusion"
                                                    : "orvane-chrome-difference";
    // Difference also uses the over blend state. Its effect comes from the "fragment_difference"
    // entry point, with the backdrop in its pipeline layout.
    const WGPUBlendState& blend_state = blend == Blend::Exclusion ? kExclusionBlend : kOverBlend;
    const WGPUColorTargetState target{.format = format, .blend = &blend_state, .writeMask = WGPUColorWriteMask_All};
    const WGPUFragmentState fragment{
        .module = module,
        .entryPoint = gpu::to_wgpu_string(blend == Blend::Difference ? "fragment_difference" : "fragment"),
        .targetCount = 1,
        .targets = &target};
    const WGPURenderPipelineDescriptor descriptor{
        .label = gpu::to_wgpu_string(label),
        .layout = layout,
        .vertex = {.module = module,
                   .entryPoint = gpu::to_wgpu_string("vertex"),
                   .bufferCount = 1,
                   .buffers = &instance_layout},
        .primitive = {.topology = WGPUPrimitiveTopology_TriangleList, .cullMode = WGPUCullMode_None},
        .multisample = {.count = 1},
        .fragment = &fragment,
    };
    return create_render_pipeline(gpu, descriptor);
}

}  // namespace

ChromeRenderer::ChromeRenderer(const GpuContext& gpu, WGPUTextureFormat target_format)
    : gpu_(gpu), format_(target_format) {
    // `previous_` starts at the same size as `instances_` because it receives a copy of it every
    // frame.
    instances_.reserve(kInitialInstances);
    previous_.reserve(kInitialInstances);
    batches_.reserve(16);

    // Group 0 is shared by all pipelines: uniforms for both stages, plus the glyph band and curve
    // storage buffers for the fragment stage.
    const WGPUBindGroupLayoutEntry globals_entries[] = {
        {.binding = 0,
         .visibility = WGPUShaderStage_Vertex | WGPUShaderStage_Fragment,
         .buffer = {.type = WGPUBufferBindingType_Uniform}},
        {.binding = 1,
         .visibility = WGPUShaderStage_Fragment,
         .buffer = {.type = WGPUBufferBindingType_ReadOnlyStorage}},
        {.binding = 2,
         .visibility = WGPUShaderStage_Fragment,
         .buffer = {.type = WGPUBufferBindingType_ReadOnlyStorage}},
    };
    globals_layout_ = create_layout(gpu, "orvane-chrome-globals", globals_entries);
    const WGPUBindGroupLayoutEntry image_entries[] = {
        {.binding = 0,
         .visibility = WGPUShaderStage_Fragment,
         .texture = {.sampleType = WGPUTextureSampleType_Float, .viewDimension = WGPUTextureViewDimension_2D}},
        {.binding = 1, .visibility = WGPUShaderStage_Fragment, .sampler = {.type = WGPUSamplerBindingType_Filtering}},
    };
    image_layout_ = create_layout(gpu, "orvane-chrome-image", image_entries);
    const WGPUBindGroupLayoutEntry backdrop_entries[] = {
        {.binding = 0,
         .visibility = WGPUShaderStage_Fragment,
         .texture = {.sampleType = WGPUTextureSampleType_UnfilterableFloat,
                     .viewDimension = WGPUTextureViewDimension_2D}},
    };
    // The backdrop is declared unfilterable, so it is read without the sampler.
    backdrop_layout_ = create_layout(gpu, "orvane-chrome-backdrop", backdrop_entries);

    const WGPUBindGroupLayout chrome_layouts[] = {globals_layout_.get(), image_layout_.get()};
    ChromePipelines pipelines;
    pipelines.chrome_layout = create_pipeline_layout(gpu, "orvane-chrome", chrome_layouts);
    const WGPUBindGroupLayout difference_layouts[] = {globals_layout_.get(), image_layout_.get(),
                                                      backdrop_layout_.get()};
    // The difference layout adds the backdrop as group 2; the other two blends use the two-group
    // layout.
    pipelines.difference_layout = create_pipeline_layout(gpu, "orvane-chrome-difference", difference_layouts);
    // Only the plain blend is compiled ahead: the others cost as much each and most frames never use
    // them.
    auto compile = [&gpu, format = format_, made = std::move(pipelines)]() mutable -> std::optional<ChromePipelines> {
        made.module = create_shader_module(gpu, "orvane-chrome", shader_source("chrome.wgsl"));
        made.normal = create_blend_pipeline(gpu, format, made.module.get(), made.chrome_layout.get(), Blend::Normal);
        return std::move(made);
    };
    compiling_.emplace("the chrome pipelines compile", std::move(compile));

    // The sampler serves every image bind group, including the blank one built below.
    sampler_ = create_sampler(gpu.device.get(), {.label = "orvane-chrome", .mipmap_filter = WGPUMipmapFilterMode_Linear});

    uniforms_ = create_buffer(gpu, "orvane-chrome-uniforms", WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
                              sizeof(ChromeUniforms));
    band_buffer_ = {.buffer = create_buffer(gpu, "orvane-glyph-bands", WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst,
                                            uint64_t{kInitialBands} * 4),
                    .capacity = kInitialBands};
    curve_buffer_ = {
        .buffer = create_buffer(gpu, "orvane-glyph-curves", WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst,
                                uint64_t{kInitialCurves} * 16),
        .capacity = kInitialCurves};
    instance_capacity_ = kInitialInstances;
    instance_buffer_ = create_buffer(gpu, "orvane-chrome-instances", WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst,
                                     uint64_t{instance_capacity_} * kInstanceBytes);
    // The globals bind group needs the uniform, band and curve buffers, so it is built only after
    // all three exist.
    rebuild_globals();

    // A white texel stands in for the image of quads that have none.
    const WGPUTextureDescriptor blank{
        .label = gpu::to_wgpu_string("orvane-chrome-blank"),
        .usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst,
        .dimension = WGPUTextureDimension_2D,
        .size = {.width = 1, .height = 1, .depthOrArrayLayers = 1},
        .format = WGPUTextureFormat_RGBA8Unorm,
        .mipLevelCount = 1,
        .sampleCount = 1,
    };
    blank_texture_ = gpu::Texture(wgpuDeviceCreateTexture(gpu.device.get(), &blank));
    const uint8_t white[4] = {255, 255, 255, 255};
    const WGPUTexelCopyTextureInfo destination{.texture = blank_texture_.get(), .aspect = WGPUTextureAspect_All};
    const WGPUTexelCopyBufferLayout layout{.offset = 0, .bytesPerRow = 4, .rowsPerImage = 1};
    const WGPUExtent3D extent{.width = 1, .height = 1, .depthOrArrayLayers = 1};
    wgpuQueueWriteTexture(gpu.queue.get(), &destination, white, sizeof(white), &layout, &extent);
    blank_view_ = gpu::TextureView(wgpuTextureCreateView(blank_texture_.get(), nullptr));
    // This must follow the sampler's creation, because image bind groups include `sampler_`.
    blank_group_ = image_bind_group(blank_view_.get());
}

// A bind group refers to specific buffers, so this must run again whenever the band or curve
// buffer is recreated.
void ChromeRenderer::rebuild_globals() {
    const WGPUBindGroupEntry entries[] = {
        {.binding = 0, .buffer = uniforms_.get()},
        {.binding = 1, .buffer = band_buffer_.buffer.get()},
        {.binding = 2, .buffer = curve_buffer_.buffer.get()},
    };
    const WGPUBindGroupDescriptor descriptor{
        .label = gpu::to_wgpu_string("orvane-chrome-globals"),
        .layout = globals_layout_.get(),
        .entryCount = 3,
        .entries = entries};
    globals_ = gpu::BindGroup(wgpuDeviceCreateBindGroup(gpu_.device.get(), &descriptor));
}

// ---- per frame ------------------------------------------------------------------------------------

void ChromeRenderer::begin_frame(float scale) {
    // Only per-frame state is reset. `previous_` survives for the next upload's diff.
    instances_.clear();
    batches_.clear();
    blend_ = Blend::Normal;
    opacity_ = 1;
    scale_ = scale;
}

void ChromeRenderer::rect(float x, float y, float width, float height, Color color, float border) {
    if (std::optional<Instance> instance = rect_instance(x, y, width, height, color, border, opacity_, scale_)) {
        // Rectangles never carry an image, so they draw with the blank texel.
        push_instance(instances_, batches_, *instance, blend_, std::nullopt);
    }
}

void ChromeRenderer::push(const Instance& instance, std::optional<uint32_t> image) {
    // The quad takes the blend current at push time; later `blend_` changes do not affect it.
    push_instance(instances_, batches_, instance, blend_, image);
}

void ChromeRenderer::set_backdrop(WGPUTextureView view) {
    const WGPUBindGroupEntry entry{.binding = 0, .textureView = view};
    const WGPUBindGroupDescriptor descriptor{
        .label = gpu::to_wgpu_string("orvane-chrome-backdrop"),
        .layout = backdrop_layout_.get(),
        .entryCount = 1,
        .entries = &entry};
    // Whether this group exists is what `record` passes on to decide if Difference can be drawn.
    backdrop_group_ = gpu::BindGroup(wgpuDeviceCreateBindGroup(gpu_.device.get(), &descriptor));
}

gpu::BindGroup ChromeRenderer::image_bind_group(WGPUTextureView view) const {
    const WGPUBindGroupEntry entries[] = {
        {.binding = 0, .textureView = view},
        {.binding = 1, .sampler = sampler_.get()},
    };
    const WGPUBindGroupDescriptor descriptor{
        .label = gpu::to_wgpu_string("orvane-chrome-image"),
        .layout = image_layout_.get(),
        .entryCount = 2,
        .entries = entries};
    return gpu::BindGroup(wgpuDeviceCreateBindGroup(gpu_.device.get(), &descriptor));
}

void ChromeRenderer::set_image(uint32_t index, WGPUTextureView view) {
    // Setting index 5 first creates empty slots 0 to 4. Empty slots draw with the blank texel
    // through `image_group`.
    if (index >= images_.size()) images_.resize(index + 1);
    images_[index] = image_bind_group(view);
}

WGPUBindGroup ChromeRenderer::image_group(std::optional<uint32_t> image) const {
    // Unknown or empty image indices fall back to the blank group instead of failing.
    if (image && *image < images_.size() && images_[*image]) return images_[*image].get();
    return blank_group_.get();
}

namespace {

// Grows `target` (recreated, so everything is sent again) when `source` outgrew it, then writes the
// tail the GPU does not have. Says whether the buffer was recreated, which calls for a new bind group.
template <typename T>
bool upload_tail(const GpuContext& gpu, WGPUQueue queue, AppendBuffer& target, const std::vector<T>& source,
                 const char* label) {
    bool recreated = false;
    const auto length = static_cast<uint32_t>(source.size());
    // A new buffer starts empty, so `uploaded` goes to 0 and the whole source is sent again.
    if (length > target.capacity) {
        target.capacity = grown_capacity(target.capacity, length);
        target.buffer = create_buffer(gpu, label, WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst,
                                      uint64_t{target.capacity} * sizeof(T));
        target.uploaded = 0;
        recreated = true;
    }
    // Only entries past `uploaded` are written. Example: 100 words already sent and 150 now means
    // 50 words written at byte offset 400. A source not longer than `uploaded` writes nothing.
    if (target.uploaded < length) {
        wgpuQueueWriteBuffer(queue, target.buffer.get(), uint64_t{target.uploaded} * sizeof(T),
                             source.data() + target.uploaded, (length - target.uploaded) * sizeof(T));
        target.uploaded = length;
    }
    return recreated;
}

}  // namespace

void ChromeRenderer::prepare(WGPUQueue queue, uint32_t target_width, uint32_t target_height) {
    const bool bands_new = upload_tail(gpu_, queue, band_buffer_, glyph_store.bands, "orvane-glyph-bands");
    const bool curves_new = upload_tail(gpu_, queue, curve_buffer_, glyph_store.curves, "orvane-glyph-curves");
    // One rebuild covers either buffer or both being recreated.
    if (bands_new || curves_new) rebuild_globals();

    const ChromeUniforms uniforms{
        .resolution = {static_cast<float>(target_width), static_cast<float>(target_height)},
        .is_srgb = is_srgb_format(format_) ? 1.0f : 0.0f,
        .padding = 0};
    // The uniforms are written only on the first frame or when any field changes, for example on a
    // resize.
    if (!written_uniforms_ || written_uniforms_->resolution != uniforms.resolution ||
        written_uniforms_->is_srgb != uniforms.is_srgb || written_uniforms_->padding != uniforms.padding) {
        wgpuQueueWriteBuffer(queue, uniforms_.get(), 0, &uniforms, sizeof(uniforms));
        written_uniforms_ = uniforms;
    }

    // This is zeroed each frame, so it reports only this frame's instance upload, 0 when nothing
    // changed.
    last_instance_upload_ = 0;
    const auto count = static_cast<uint32_t>(instances_.size());
    if (count > instance_capacity_) {
        instance_capacity_ = grown_capacity(instance_capacity_, count);
        instance_buffer_ = create_buffer(gpu_, "orvane-chrome-instances",
                                         WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst,
                                         uint64_t{instance_capacity_} * kInstanceBytes);
        // Clearing the history makes `changed_span` see an empty previous frame and send every
        // instance into the new buffer.
        previous_.clear();
    }
    if (std::optional<UploadSpan> span = changed_span(previous_, instances_)) {
        // Only the changed span is written, at its own offset in the buffer.
        last_instance_upload_ = uint64_t{span->count} * kInstanceBytes;
        wgpuQueueWriteBuffer(queue, instance_buffer_.get(), uint64_t{span->first} * kInstanceBytes,
                             instances_.data() + span->first, last_instance_upload_);
    }
    // The copy becomes the baseline the next frame is compared against.
    previous_.assign(instances_.begin(), instances_.end());
}

WGPURenderPipeline ChromeRenderer::pipeline(Blend blend) {
    if (!pipelines_) {
        // The first call takes the compile job's result, whatever blend it asks for. The job is
        // then dropped.
        pipelines_ = compiling_->take();
        compiling_.reset();
    }
    ChromePipelines& made = *pipelines_;
    gpu::RenderPipeline& pipeline = blend == Blend::Normal      ? made.normal
                                    : blend == Blend::Exclusion ? made.exclusion
                                                                : made.difference;
    if (!pipeline) {
        // Missing exclusion and difference pipelines are built here on first use and kept in
        // `made` afterwards.
        pipeline = create_blend_pipeline(gpu_, format_, made.module.get(),
                                         blend == Blend::Difference ? made.difference_layout.get()
                                                                    : made.chrome_layout.get(),
                                         blend);
    }
    return pipeline.get();
}

void ChromeRenderer::record(WGPURenderPassEncoder pass) {
    // Empty frames skip the pass setup entirely; `record` binds nothing.
    if (instances_.empty()) return;
    wgpuRenderPassEncoderSetBindGroup(pass, 0, globals_.get(), 0, nullptr);
    wgpuRenderPassEncoderSetVertexBuffer(pass, 0, instance_buffer_.get(), 0, WGPU_WHOLE_SIZE);
    auto image_ready = [&](uint32_t index) { return index < images_.size() && bool(images_[index]); };
    // `walk_batches` turns the batches into pipeline, image and draw steps. It is given the
    // backdrop's presence, the resolver and which images are set.
    walk_batches(batches_, bool(backdrop_group_), resolver_, image_ready, [&](const RecordStep& step) {
        switch (step.kind) {
            case RecordStep::Kind::Pipeline:
                wgpuRenderPassEncoderSetPipeline(pass, pipeline(step.blend));
                if (step.blend == Blend::Difference) {
                    // Only difference pipelines have group 2, so the backdrop is bound just after
                    // switching to one.
                    wgpuRenderPassEncoderSetBindGroup(pass, 2, backdrop_group_.get(), 0, nullptr);
                }
                break;
            case RecordStep::Kind::Image:
                wgpuRenderPassEncoderSetBindGroup(pass, 1, image_group(step.image), 0, nullptr);
                break;
            case RecordStep::Kind::Draw:
                // A batch [start,end) becomes one instanced draw: six vertices, end - start
                // instances, starting at instance `start`.
                wgpuRenderPassEncoderDraw(pass, 6, step.end - step.start, 0, step.start);
                break;
        }
    });
}

}  // namespace orvane
