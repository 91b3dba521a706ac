// The overlay's drawing core: the flat list of screen-space quads one frame builds, their batches by
// image and blend, the upload of only what changed since the last frame, and the instanced draws into
// the final pass. It draws rectangles; glyph and image quads arrive through `push`. GPU buffers only
// grow and live as long as the renderer; the instance and batch lists live for one frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orvane/core/scoped_job.h"
#include "orvane/core/values.h"
#include "orvane/gpu/handles.h"
#include "orvane-glyphs/src/lib/bands.h"

namespace orvane {

struct GpuContext;

// Values as the shader and callers agree on them; any other value is drawn as normal.
enum class Blend : uint8_t { Difference = 0, Exclusion = 1, Normal = 2 };

inline constexpr uint32_t KIND_RECT = 0;
inline constexpr uint32_t KIND_GLYPH = 1;
inline constexpr uint32_t KIND_IMAGE = 2;
inline constexpr uint32_t KIND_TINTED_IMAGE = 3;

// One quad, laid out as the shader's per-instance vertex attributes (locations 0 to 5, in order).
struct Instance {
    std::array<float, 4> rect{};     // x, y, width, height in device pixels
    std::array<float, 4> uv{};       // top-left (xy) and bottom-right (zw) texture or em coordinates
    std::array<float, 4> color{};    // straight colour; alpha already carries the opacity
    std::array<float, 4> bands{};    // glyph band transform
    std::array<uint32_t, 4> data{};  // x: kind; glyphs: band location and last band indices
    std::array<float, 4> shape{};    // x: corner radius, y: border width (0 = filled), in pixels
};
static_assert(sizeof(Instance) == 96);
static_assert(offsetof(Instance, rect) == 0);
static_assert(offsetof(Instance, uv) == 16);
static_assert(offsetof(Instance, color) == 32);
static_assert(offsetof(Instance, bands) == 48);
static_assert(offsetof(Instance, data) == 64);
static_assert(offsetof(Instance, shape) == 80);

inline constexpr uint32_t kInstanceBytes = sizeof(Instance);

// The shader's uniform block.
struct ChromeUniforms {
    std::array<float, 2> resolution{};
    float is_srgb = 0;
    float padding = 0;
};
static_assert(sizeof(ChromeUniforms) == 16);

// A run of consecutive instances drawn with one image and one blend.
struct DrawBatch {
    std::optional<uint32_t> image;
    uint32_t end = 0;  // exclusive
    uint32_t start = 0;
    Blend blend = Blend::Normal;
};

// ---- plain rules, usable without a device ---------------------------------------------------------

// Appends `instance`, extending the last batch when it is the same image and blend and ends at the
// current count, else starting a new batch.
void push_instance(std::vector<Instance>& instances, std::vector<DrawBatch>& batches, const Instance& instance,
                   Blend blend, std::optional<uint32_t> image);

// The instance of a rectangle in logical units: none when it would be invisible. A filled one is
// snapped to whole device pixels and covers at least one; an outlined one keeps its exact edges.
std::optional<Instance> rect_instance(float x, float y, float width, float height, Color color, float border,
                                      float opacity, float scale);

// Field-by-field: floats as floats (a NaN always differs, -0 equals +0), the data words bitwise.
bool same_instance(const Instance& a, const Instance& b);

// The range of instances to write: from the first change; to the last change when the counts are
// equal, to the end when they differ. None when nothing changed.
struct UploadSpan {
    uint32_t first = 0;
    uint32_t count = 0;
};
std::optional<UploadSpan> changed_span(std::span<const Instance> previous, std::span<const Instance> current);

// The capacity that holds `needed`: unchanged when it already does, else the next power of two.
uint32_t grown_capacity(uint32_t capacity, uint32_t needed);

// The blend a batch is drawn with: difference needs a backdrop and falls back to exclusion (saying
// so once per renderer); values outside the three are drawn as normal.
class BlendResolver {
public:
    Blend resolve(Blend requested, bool has_backdrop);
    bool warned() const { return warned_; }

private:
    bool warned_ = false;
};

// What recording a frame's batches does, step by step, so the state changes can be checked without
// a device: a pipeline change, an image bind-group change (none = the blank image) and a draw.
struct RecordStep {
    enum class Kind : uint8_t { Pipeline, Image, Draw } kind;
    Blend blend = Blend::Normal;
    std::optional<uint32_t> image;
    uint32_t start = 0;
    uint32_t end = 0;
};

// Walks the batches, calling `step` only where the pipeline or the bound image actually changes, and
// once per batch to draw. `image_ready(index)` tells whether an image has an uploaded texture.
template <typename ImageReady, typename Step>
void walk_batches(std::span<const DrawBatch> batches, bool has_backdrop, BlendResolver& resolver,
                  ImageReady&& image_ready, Step&& step) {
    std::optional<Blend> bound_blend;
    bool image_bound = false;
    std::optional<uint32_t> bound_image;
    for (const DrawBatch& batch : batches) {
        const Blend blend = resolver.resolve(batch.blend, has_backdrop);
        if (blend != bound_blend) {
            step(RecordStep{.kind = RecordStep::Kind::Pipeline, .blend = blend});
            bound_blend = blend;
        }
        std::optional<uint32_t> image = batch.image && image_ready(*batch.image) ? batch.image : std::nullopt;
        if (!image_bound || image != bound_image) {
            step(RecordStep{.kind = RecordStep::Kind::Image, .image = image});
            bound_image = image;
            image_bound = true;
        }
        step(RecordStep{.kind = RecordStep::Kind::Draw, .start = batch.start, .end = batch.end});
    }
}

// ---- the renderer ---------------------------------------------------------------------------------

// The chrome shader and one pipeline for each way quads are blended onto the target; a pipeline is
// null until first needed.
struct ChromePipelines {
    gpu::ShaderModule module;
    gpu::PipelineLayout chrome_layout;
    gpu::PipelineLayout difference_layout;  // with the backdrop as bind group 2
    gpu::RenderPipeline normal;
    gpu::RenderPipeline exclusion;
    gpu::RenderPipeline difference;
};

// A storage buffer filled append-only from a CPU array and uploaded from where the last upload ended.
struct AppendBuffer {
    gpu::Buffer buffer;
    uint32_t capacity = 0;  // in elements
    uint32_t uploaded = 0;  // elements already on the GPU
};

class ChromeRenderer {
public:
    ChromeRenderer(const GpuContext& gpu, WGPUTextureFormat target_format);

    // Empties the frame's lists and resets blend and opacity.
    void begin_frame(float scale);

    void set_blend(Blend blend) { blend_ = blend; }
    Blend blend() const { return blend_; }
    void set_opacity(float opacity) { opacity_ = opacity; }
    float opacity() const { return opacity_; }

    // A rectangle in logical units with the current blend and opacity; a border > 0 draws an outline.
    void rect(float x, float y, float width, float height, Color color, float border = 0);
    // Any quad, batched by `image` and the current blend.
    void push(const Instance& instance, std::optional<uint32_t> image = std::nullopt);

    // The texture difference draws read; until one is set they are drawn as exclusion.
    void set_backdrop(WGPUTextureView view);
    // An image's texture, once uploaded (premultiplied); index as used by `push`. Until then the image's
    // quads sample the blank white texel.
    void set_image(uint32_t index, WGPUTextureView view);

    // Uploads glyph data, uniforms and the changed instances; once per frame before `record`.
    void prepare(WGPUQueue queue, uint32_t target_width, uint32_t target_height);
    // Records the frame's draws into a pass whose colour attachment is the final target.
    void record(WGPURenderPassEncoder pass);

    std::span<const Instance> instances() const { return instances_; }
    std::span<const DrawBatch> batches() const { return batches_; }
    uint32_t instance_capacity() const { return instance_capacity_; }
    // Bytes of instance data written by the last `prepare`.
    uint64_t last_instance_upload() const { return last_instance_upload_; }

    // The glyph store, append-only; filled by text drawing, mirrored on the GPU from where the last
    // upload ended.
    glyphs::GlyphStore glyph_store;

private:
    void rebuild_globals();
    // A blend's pipeline: the first call waits for the compilation begun at construction, and a blend
    // other than Normal is compiled when first drawn.
    WGPURenderPipeline pipeline(Blend blend);
    WGPUBindGroup image_group(std::optional<uint32_t> image) const;
    gpu::BindGroup image_bind_group(WGPUTextureView view) const;

    const GpuContext& gpu_;
    WGPUTextureFormat format_;

    std::vector<Instance> instances_;
    std::vector<DrawBatch> batches_;
    std::vector<Instance> previous_;
    Blend blend_ = Blend::Normal;
    float opacity_ = 1;
    float scale_ = 1;

    gpu::BindGroupLayout globals_layout_;
    gpu::BindGroupLayout image_layout_;
    gpu::BindGroupLayout backdrop_layout_;
    // The shader and the Normal pipeline, compiled on a worker from construction on, so the creating
    // thread goes on with its own set-up; taken when the first frame is recorded.
    std::optional<ScopedJob<ChromePipelines>> compiling_;
    std::optional<ChromePipelines> pipelines_;
    gpu::Sampler sampler_;
    gpu::Buffer uniforms_;
    std::optional<ChromeUniforms> written_uniforms_;
    gpu::Buffer instance_buffer_;
    uint32_t instance_capacity_ = 0;
    uint64_t last_instance_upload_ = 0;
    AppendBuffer band_buffer_;
    AppendBuffer curve_buffer_;
    gpu::BindGroup globals_;
    gpu::Texture blank_texture_;
    gpu::TextureView blank_view_;
    gpu::BindGroup blank_group_;
    gpu::BindGroup backdrop_group_;
    std::vector<gpu::BindGroup> images_;
    BlendResolver resolver_;
};

}  // namespace orvane
