// The post chain: the six full-screen pipelines (temporal, composite, three bloom steps, final), the
// `Post` and `wipe` blocks, every size-dependent scene target with the bind groups that read them,
// and the per-frame recording. It does not record the blob pass or the pick, nor upload the slots'
// `Frame` blocks. Targets and bind groups live until the next rebuild; views handed out (slot colour
// and depth for the blob pass) are valid until then too. Nothing here allocates per frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "orvane/app/app.h"
#include "orvane/assets/shader_program.h"
#include "orvane/gpu/context.h"
#include "orvane/gpu/handles.h"
#include "orvane/gpu/texture.h"
#include "orvane/pass/pass.h"
#include "src/scene/scene_state.h"
#include "src/scene/uniforms.h"

namespace orvane {
class GpuTimer;
}

namespace squelm {

constexpr WGPUTextureFormat kSceneColorFormat = WGPUTextureFormat_RGBA16Float;
constexpr WGPUTextureFormat kSceneDepthFormat = WGPUTextureFormat_Depth32Float;
constexpr uint32_t kBloomLevels = 6;
constexpr size_t kBloomSteps = 2 * kBloomLevels - 1;  // prefilter, five downsamples, five upsamples

// ---- uniform blocks ------------------------------------------------------------------------------

// Buffer "post", one for the program; WGSL struct `Post` of shaders/post.wgsl.
struct Post {
    Vec4 grade;       // exposure, contrast, saturation, vignette
    Vec4 lens;        // chromatic split, grain, grain seed (elapsed), tone-map selector (1: AgX)
    Vec4 bloom;       // strength, threshold, upsample radius in texels, 0
    Vec4 lift;        // rgb, 0
    Vec4 gain;        // rgb, 0
    Vec4 resolution;  // scene target W, H, 1 / H, 0
};
static_assert(sizeof(Post) == 96);
static_assert(offsetof(Post, grade) == 0);
static_assert(offsetof(Post, lens) == 16);
static_assert(offsetof(Post, bloom) == 32);
static_assert(offsetof(Post, lift) == 48);
static_assert(offsetof(Post, gain) == 64);
static_assert(offsetof(Post, resolution) == 80);

// The grade of every frame; only the grain seed and the resolution move.
void fill_post(Post& post, double elapsed, uint32_t width, uint32_t height);

// Buffer "wipe": (amount, parallax 0.3, slant 0.05, 0).
Vec4 wipe_block(float amount);

// The program's two post blocks.
struct PostBlocks {
    UniformBlock<Post> post;  // "post"
    UniformBlock<Vec4> wipe;  // "wipe"
};
PostBlocks create_post_blocks(WGPUDevice device);

// The `Post` values for the scene targets of `scene_size` and the wipe amount.
void update_post_blocks(PostBlocks& blocks, const SceneState& state, std::array<uint32_t, 2> scene_size);

// ---- pipelines -----------------------------------------------------------------------------------

struct PostPipelines {
    orvane::Pass temporal;          // "post/temporal", rgba16float
    orvane::Pass composite;         // "post/composite", rgba16float
    orvane::Pass bloom_prefilter;   // "post/bloom-prefilter", rgba16float
    orvane::Pass bloom_downsample;  // "post/bloom-downsample", rgba16float
    orvane::Pass bloom_upsample;    // "post/bloom-upsample", rgba16float
    orvane::Pass final_pass;        // "post/final", the output format
};

// A post pass's program from its file ("post_final.wgsl"): the full-screen vertex stage, the
// uniform prelude it binds first (frame.wgsl for the temporal pass, post.wgsl for the others), the
// shared helpers, then the file itself.
orvane::ShaderProgram post_shader_program(std::string_view file);

// Compiles the six pipelines on six scoped threads and joins them. A pipeline that does not compile
// stops the program with "a post pipeline compiles". The caller runs this as its "the post chain
// compiles" job, e.g. ScopedJob("the post chain compiles", [&] { return std::optional(create_post_pipelines(gpu)); }).
PostPipelines create_post_pipelines(const orvane::GpuContext& gpu);

// ---- targets and bind groups ---------------------------------------------------------------------

struct SlotTargets {
    orvane::TextureWithView color;                   // "slot-color", the blob pass's colour target (march size)
    orvane::TextureWithView depth;                   // "slot-depth", the blob pass's depth target (march size)
    std::array<orvane::TextureWithView, 2> history;  // "slot-history-a", "slot-history-b"
    // Group i writes history i and reads the other one.
    std::array<orvane::gpu::BindGroup, 2> temporal_groups;
};

enum class BloomKind : uint8_t { prefilter, downsample, upsample };

struct BloomStep {
    BloomKind kind = BloomKind::prefilter;
    WGPUTextureView target = nullptr;  // borrowed from the targets' own textures
    orvane::gpu::BindGroup group;
};

struct PostTargets {
    bool built = false;
    std::array<uint32_t, 2> scene_size{};   // W x H
    std::array<uint32_t, 2> march_size{};   // the blob pass's targets: W x H unless it marches a share
    std::array<uint32_t, 2> render_size{};  // the viewport's render size at the last build

    std::array<SlotTargets, 2> slots;
    orvane::TextureWithView composite;                               // "composite"
    std::array<orvane::TextureWithView, kBloomLevels> bloom_down;    // "bloom-down", [k - 1] is level k (1..6)
    std::array<orvane::TextureWithView, kBloomLevels - 1> bloom_up;  // "bloom-up", [k - 1] is level k (1..5)

    // Index outgoing * 4 + incoming, where a history is 2 * slot + history.
    std::array<orvane::gpu::BindGroup, 16> composite_groups;
    std::array<BloomStep, kBloomSteps> bloom_steps;  // in recording order
    orvane::gpu::BindGroup final_group;
    // Without a wipe the composite would copy the outgoing history: the prefilter and the final pass
    // read that history instead, through these (index 2 * slot + history).
    std::array<orvane::gpu::BindGroup, 4> prefilter_from_history;
    std::array<orvane::gpu::BindGroup, 4> final_from_history;
};

// The buffers the bind groups point at; all owned by the caller and alive as long as the targets.
struct PostBuffers {
    std::array<WGPUBuffer, 2> frame{};  // per slot, 400 bytes
    std::array<WGPUBuffer, 2> blend{};  // per slot, 16 bytes
    WGPUBuffer post = nullptr;          // 96 bytes
    WGPUBuffer wipe = nullptr;          // 16 bytes
};
PostBuffers post_buffers(const SceneState& state, const PostBlocks& blocks);

// Level k of the bloom pyramid of a W x H target: halved k times, rounding down, at least 1.
std::array<uint32_t, 2> bloom_level_size(std::array<uint32_t, 2> scene_size, uint32_t level);

// The bytes `build_post_targets` allocates for these sizes (the march size is the scene size when zero).
double post_target_bytes(std::array<uint32_t, 2> scene_size, std::array<uint32_t, 2> march_size);

// (Re)creates every target and bind group for scene targets of `scene_size` (each axis at least 1)
// and blob-pass targets of `march_size` (the scene size when zero), unless all three sizes equal the
// last build's. Returns whether it rebuilt: the caller then calls `invalidate_histories`, since the
// new histories hold nothing.
bool build_post_targets(PostTargets& targets, const orvane::GpuContext& gpu, const PostPipelines& pipelines,
                        std::array<uint32_t, 2> scene_size, std::array<uint32_t, 2> render_size,
                        const PostBuffers& buffers, std::array<uint32_t, 2> march_size = {});

// ---- per-frame recording -------------------------------------------------------------------------

// The slots the composite wipes between: the outgoing one holds `currentScene` (`nextScene` once the
// transition is complete), the incoming one holds `nextScene`, or is the outgoing one when none does.
struct CompositeSlots {
    uint32_t outgoing = 0;
    uint32_t incoming = 0;
};
CompositeSlots composite_slots(const SceneState& state);

// Right after the slot's blob pass: uploads its `blend` block if changed, accumulates into history
// `history_index` and then does the slot's history bookkeeping (`note_temporal_pass`).
void record_temporal(const orvane::GpuContext& gpu, WGPUCommandEncoder encoder, uint32_t slot_index, SceneSlot& slot,
                     const PostPipelines& pipelines, const PostTargets& targets, orvane::GpuTimer* timer);

// What the bloom chain and the final pass read this frame.
struct ChainSource {
    bool ran = false;                 // nothing was shown yet: the final pass only clears
    std::optional<uint32_t> history;  // the outgoing history (2 * slot + history) when no wipe ran
};

// The wipe composite and the bloom chain, when the outgoing slot has written a history: uploads
// `Post` and `wipe` if changed first. Without a wipe the composite is skipped and the chain reads
// the outgoing history itself. The result tells the final pass what to read.
ChainSource record_composite_and_bloom(const orvane::GpuContext& gpu, WGPUCommandEncoder encoder, CompositeSlots pair,
                                       const std::array<SceneSlot, 2>& slots, PostBlocks& blocks,
                                       const PostPipelines& pipelines, const PostTargets& targets,
                                       orvane::GpuTimer* timer);

// Submits the frame's pending work, then records the render pass "final" on the output, cleared to
// opaque black: the final pipeline when the chain ran, then the overlay. Nothing when the output
// cannot be acquired.
void record_final(orvane::FrameTarget& target, ChainSource source, const PostPipelines& pipelines,
                  const PostTargets& targets);

}  // namespace squelm
