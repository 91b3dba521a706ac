// The post chain's blocks, pipelines, targets and recording. Pipelines compile on scoped threads at
// create; targets and all bind groups are made together at (re)build, so a frame only records.
#include "src/gpu/post/post_chain.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "orvane/assets/shader_program.h"
#include "orvane/overlay/overlay.h"
#include "orvane/core/scoped_job.h"
#include "orvane/pass/target_pass.h"
#include "orvane/timer/timer.h"

namespace squelm {

namespace gpu = orvane::gpu;
using orvane::BufferRange;
using orvane::PassBinding;
using orvane::PassResource;

// ---- uniform blocks ------------------------------------------------------------------------------

void fill_post(Post& post, double elapsed, uint32_t width, uint32_t height) {
    // Each axis is clamped to at least 1, so the 1 / h stored in resolution stays finite for a
    // zero-sized target.
    const float w = static_cast<float>(std::max(width, 1u));
    const float h = static_cast<float>(std::max(height, 1u));
    post.grade = {1.0f, 1.04f, 1.3f, 0.45f};
    post.lens = {0.006f, 0.025f, static_cast<float>(elapsed), 1.0f};
    // bloom.x is only the base strength: update_post_blocks scales it by the sound after each
    // fill.
    post.bloom = {0.16f, 0.6f, 1.0f, 0.0f};
    post.lift = {1.0f, 1.0f, 1.0f, 0.0f};
    post.gain = {1.0f, 1.0f, 1.0f, 0.0f};
    // For a 1920 x 1080 target this is {1920, 1080, 1 / 1080, 0}.
    post.resolution = {w, h, 1.0f / h, 0.0f};
}

Vec4 wipe_block(float amount) { return {amount, 0.3f, 0.05f, 0.0f}; }

PostBlocks create_post_blocks(WGPUDevice device) {
    return {.post = UniformBlock<Post>(device, "post"), .wipe = UniformBlock<Vec4>(device, "wipe")};
}

void update_post_blocks(PostBlocks& blocks, const SceneState& state, std::array<uint32_t, 2> scene_size) {
    // fill_post resets bloom.x to 0.16 on every call, so the scale below is applied once per frame
    // and never compounds; with sound.y at 1 the strength becomes 0.16 * 1.5 = 0.24.
    fill_post(blocks.post.value(), state.elapsed, scene_size[0], scene_size[1]);
    // The highs lift the bloom as they lift the glints.
    blocks.post.value().bloom.x *= 1.0f + 0.5f * state.sound.y;
    blocks.wipe.value() = wipe_block(wipe_amount(state));
}

// ---- pipelines -----------------------------------------------------------------------------------

namespace {

// Each table's order matches the resources arrays built in build_post_targets, entry for entry;
// uniform_size is set only on the buffer bindings.
constexpr PassBinding kTemporalBindings[] = {
    {.name = "frame", .binding = 0, .uniform_size = sizeof(Frame)},
    {.name = "linearSampler", .binding = 1},
    {.name = "current", .binding = 2},
    {.name = "history", .binding = 3},
    {.name = "depth", .binding = 4},
    {.name = "blend", .binding = 5, .uniform_size = sizeof(Vec4)},
};
// "source" is the outgoing history and "incoming" the incoming one, both chosen by the index of
// composite_groups.
constexpr PassBinding kCompositeBindings[] = {
    {.name = "post", .binding = 0, .uniform_size = sizeof(Post)},
    {.name = "linearSampler", .binding = 1},
    {.name = "source", .binding = 2},
    {.name = "incoming", .binding = 3},
    {.name = "wipe", .binding = 4, .uniform_size = sizeof(Vec4)},
};
constexpr PassBinding kBloomBindings[] = {
    {.name = "post", .binding = 0, .uniform_size = sizeof(Post)},
    {.name = "linearSampler", .binding = 1},
    {.name = "source", .binding = 2},
};
// "source" is the smaller, already blurred level and "previous" the same-level downsample it is
// added onto.
constexpr PassBinding kUpsampleBindings[] = {
    {.name = "post", .binding = 0, .uniform_size = sizeof(Post)},
    {.name = "linearSampler", .binding = 1},
    {.name = "source", .binding = 2},
    {.name = "previous", .binding = 3},
};
// "source" is the composite or, without a wipe, a history; "bloomTexture" is bloom level 1 from
// the upsamples.
constexpr PassBinding kFinalBindings[] = {
    {.name = "post", .binding = 0, .uniform_size = sizeof(Post)},
    {.name = "linearSampler", .binding = 1},
    {.name = "source", .binding = 2},
    {.name = "bloomTexture", .binding = 3},
};

// One pipeline's job: the pass's program, preludes first.
auto compile_job(const orvane::GpuContext& gpu, std::string_view label, std::string_view shader,
                 std::span<const PassBinding> bindings, WGPUTextureFormat format) {
    // label, shader and bindings are captured by value but point at string literals and constexpr
    // tables with static storage, so they remain valid on the worker thread; gpu is captured by
    // reference and must outlive the job.
    return orvane::ScopedJob("a post pipeline compiles", [&gpu, label, shader, bindings, format] {
        // The program is assembled inside the job, so each thread builds its own.
        const orvane::ShaderProgram program = post_shader_program(shader);
        return orvane::Pass::create(gpu, {.label = label,
                                          .source = program.source,
                                          .pieces = program.pieces,
                                          .bindings = bindings,
                                          .target_format = format});
    });
}

}  // namespace

orvane::ShaderProgram post_shader_program(std::string_view file) {
    // The temporal pass reads the slot's Frame; the others share the Post grade and its bindings.
    const std::string_view uniforms = file == "post_temporal.wgsl" ? "frame.wgsl" : "post.wgsl";
    // Preludes come first so the pass file can use the uniforms and helpers they declare.
    return orvane::shader_program({"fullscreen.wgsl", uniforms, "helpers.wgsl", file});
}

PostPipelines create_post_pipelines(const orvane::GpuContext& gpu) {
    // All six jobs are started before any result is taken, so the compiles run side by side.
    auto temporal = compile_job(gpu, "post/temporal", "post_temporal.wgsl", kTemporalBindings, kSceneColorFormat);
    auto composite = compile_job(gpu, "post/composite", "post_composite.wgsl", kCompositeBindings, kSceneColorFormat);
    auto prefilter =
        compile_job(gpu, "post/bloom-prefilter", "post_bloom_prefilter.wgsl", kBloomBindings, kSceneColorFormat);
    auto downsample =
        compile_job(gpu, "post/bloom-downsample", "post_bloom_downsample.wgsl", kBloomBindings, kSceneColorFormat);
    auto upsample =
        compile_job(gpu, "post/bloom-upsample", "post_bloom_upsample.wgsl", kUpsampleBindings, kSceneColorFormat);
    // Only the final pass draws onto the output surface; the others render into rgba16float scene
    // targets.
    auto final_pass = compile_job(gpu, "post/final", "post_final.wgsl", kFinalBindings, gpu.surface_format);
    // The structured binding order must match the argument order, since the fields below are
    // filled from it by position.
    auto [t, c, p, d, u, f] = orvane::take_all(temporal, composite, prefilter, downsample, upsample, final_pass);
    return {
        .temporal = std::move(t),
        .composite = std::move(c),
        .bloom_prefilter = std::move(p),
        .bloom_downsample = std::move(d),
        .bloom_upsample = std::move(u),
        .final_pass = std::move(f),
    };
}

// ---- targets and bind groups ---------------------------------------------------------------------

namespace {

orvane::TextureWithView make_texture(const orvane::GpuContext& gpu, std::string_view label, WGPUTextureFormat format,
                                     std::array<uint32_t, 2> size) {
    // Every target is rendered into by one pass and sampled by a later one, so both usages are
    // set.
    return orvane::create_texture(gpu, {
                                           .label = label,
                                           .usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment,
                                           .format = format,
                                           .width = size[0],
                                           .height = size[1],
                                       });
}

}  // namespace

// Entry s of frame and blend belongs to slot s and ends up in that slot's temporal groups.
PostBuffers post_buffers(const SceneState& state, const PostBlocks& blocks) {
    return {
        .frame = {state.slots[0].frame.buffer(), state.slots[1].frame.buffer()},
        .blend = {state.slots[0].blend.buffer(), state.slots[1].blend.buffer()},
        .post = blocks.post.buffer(),
        .wipe = blocks.wipe.buffer(),
    };
}

std::array<uint32_t, 2> bloom_level_size(std::array<uint32_t, 2> scene_size, uint32_t level) {
    std::array<uint32_t, 2> size = {std::max(scene_size[0], 1u), std::max(scene_size[1], 1u)};
    // Halving happens per level with a floor of 1: 1920 x 1080 gives 960 x 540 at level 1 and 30 x
    // 16 at level 6 (1080 → 540 → 270 → 135 → 67 → 33 → 16).
    for (uint32_t k = 0; k < level; ++k) size = {std::max(size[0] / 2, 1u), std::max(size[1] / 2, 1u)};
    return size;
}

double post_target_bytes(std::array<uint32_t, 2> scene_size, std::array<uint32_t, 2> march_size) {
    // A zero march size means the scene size, the same rule build_post_targets applies.
    if (march_size == std::array<uint32_t, 2>{}) march_size = scene_size;
    // The area is computed in double before multiplying, so large sizes do not overflow 32-bit
    // arithmetic.
    auto area = [](std::array<uint32_t, 2> size) { return static_cast<double>(size[0]) * size[1]; };
    constexpr double kColor = 8;  // rgba16float
    constexpr double kDepth = 4;  // depth32float
    // Per slot: colour and depth at the march size, two histories at the scene size.
    constexpr double kSlots = std::tuple_size_v<decltype(PostTargets::slots)>;
    double bytes = kSlots * (area(march_size) * (kColor + kDepth) + 2 * area(scene_size) * kColor);
    bytes += area(scene_size) * kColor;  // composite
    for (uint32_t k = 1; k <= kBloomLevels; ++k) {
        // Levels 1 to 5 each have a downsample and an upsample texture; level 6 has only its
        // downsample, matching bloom_down's six and bloom_up's five entries.
        bytes += area(bloom_level_size(scene_size, k)) * kColor * (k < kBloomLevels ? 2 : 1);
    }
    return bytes;
}

bool build_post_targets(PostTargets& targets, const orvane::GpuContext& gpu, const PostPipelines& pipelines,
                        std::array<uint32_t, 2> scene_size, std::array<uint32_t, 2> render_size,
                        const PostBuffers& buffers, std::array<uint32_t, 2> march_size) {
    // Sizes are clamped before the comparison below, so a requested 0 matches a stored 1 and does
    // not force a rebuild.
    scene_size = {std::max(scene_size[0], 1u), std::max(scene_size[1], 1u)};
    march_size = march_size == std::array<uint32_t, 2>{} ? scene_size
                                                         : std::array<uint32_t, 2>{std::max(march_size[0], 1u),
                                                                                   std::max(march_size[1], 1u)};
    // render_size sizes no texture here, but a change in it still forces a full rebuild.
    if (targets.built && targets.scene_size == scene_size && targets.march_size == march_size &&
        targets.render_size == render_size) {
        // false means the existing targets and bind groups stay valid.
        return false;
    }

    // The old targets go first, so a resize never holds two full sets.
    targets = PostTargets{};
    // The fields are set after the reset, which clears them.
    targets.built = true;
    targets.scene_size = scene_size;
    targets.march_size = march_size;
    targets.render_size = render_size;
    WGPUSampler sampler = gpu.linear_sampler.get();
    // Each buffer is bound whole; only the buffer field of BufferRange is set.
    auto buffer = [](WGPUBuffer b) { return PassResource{BufferRange{.buffer = b}}; };

    for (size_t s = 0; s < targets.slots.size(); ++s) {
        SlotTargets& slot = targets.slots[s];
        slot.color = make_texture(gpu, "slot-color", kSceneColorFormat, march_size);
        slot.depth = make_texture(gpu, "slot-depth", kSceneDepthFormat, march_size);
        slot.history[0] = make_texture(gpu, "slot-history-a", kSceneColorFormat, scene_size);
        slot.history[1] = make_texture(gpu, "slot-history-b", kSceneColorFormat, scene_size);
        // Group i puts history[1 - i] in the "history" binding while record_temporal renders into
        // history[i] with it: group 0 writes history a and reads b, and group 1 the reverse.
        for (size_t i = 0; i < 2; ++i) {
            const PassResource resources[] = {
                buffer(buffers.frame[s]), sampler,
                slot.color.view.get(),    slot.history[1 - i].view.get(),
                slot.depth.view.get(),    buffer(buffers.blend[s]),
            };
            slot.temporal_groups[i] = pipelines.temporal.bind_group(gpu, resources);
        }
    }

    targets.composite = make_texture(gpu, "composite", kSceneColorFormat, scene_size);
    // bloom_down[k - 1] holds level k, from 1 to 6.
    for (uint32_t k = 1; k <= kBloomLevels; ++k) {
        targets.bloom_down[k - 1] = make_texture(gpu, "bloom-down", kSceneColorFormat, bloom_level_size(scene_size, k));
    }
    // Each bloom_up[k - 1] holds level k, from 5 down to 1.
    for (uint32_t k = kBloomLevels - 1; k >= 1; --k) {
        targets.bloom_up[k - 1] = make_texture(gpu, "bloom-up", kSceneColorFormat, bloom_level_size(scene_size, k));
    }

    // History index 2 * slot + history: 0 and 1 are slot 0's a and b, 2 and 3 are slot 1's.
    auto history_view = [&](uint32_t index) { return targets.slots[index / 2].history[index % 2].view.get(); };
    // All 16 pairs are built, including a history paired with itself, so any outgoing and incoming
    // pair seen at record time has a group; from 1 to 2 uses group 6.
    for (uint32_t outgoing = 0; outgoing < 4; ++outgoing) {
        for (uint32_t incoming = 0; incoming < 4; ++incoming) {
            const PassResource resources[] = {
                buffer(buffers.post), sampler, history_view(outgoing), history_view(incoming), buffer(buffers.wipe),
            };
            targets.composite_groups[outgoing * 4 + incoming] = pipelines.composite.bind_group(gpu, resources);
        }
    }

    // Prefilter into level 1, down to level 6, then back up to level 1.
    size_t step = 0;
    // The pipeline is picked by kind so that each group matches its pipeline's layout; step fills
    // bloom_steps in recording order, reaching 1 + 5 + 5 = 11 steps.
    auto add_step = [&](BloomKind kind, const orvane::TextureWithView& target,
                        std::span<const PassResource> resources) {
        const orvane::Pass& pass = kind == BloomKind::prefilter    ? pipelines.bloom_prefilter
                                   : kind == BloomKind::downsample ? pipelines.bloom_downsample
                                                                   : pipelines.bloom_upsample;
        targets.bloom_steps[step++] = {
            .kind = kind, .target = target.view.get(), .group = pass.bind_group(gpu, resources)};
    };
    {
        // The prefilter reads the composite and writes level 1.
        const PassResource resources[] = {buffer(buffers.post), sampler, targets.composite.view.get()};
        add_step(BloomKind::prefilter, targets.bloom_down[0], resources);
    }
    // Each downsample reads level k and writes level k + 1.
    for (uint32_t k = 1; k < kBloomLevels; ++k) {
        const PassResource resources[] = {buffer(buffers.post), sampler, targets.bloom_down[k - 1].view.get()};
        add_step(BloomKind::downsample, targets.bloom_down[k], resources);
    }
    for (uint32_t k = kBloomLevels - 1; k >= 1; --k) {
        // At level 5 the smaller input is level 6's downsample, which has no upsample texture;
        // below that it is the upsample of level k + 1 written by the previous step.
        const orvane::TextureWithView& smaller = k == kBloomLevels - 1 ? targets.bloom_down[k] : targets.bloom_up[k];
        const PassResource resources[] = {
            buffer(buffers.post),
            sampler,
            smaller.view.get(),
            targets.bloom_down[k - 1].view.get(),
        };
        // The chain ends in bloom_up[0], level 1, which the final pass reads.
        add_step(BloomKind::upsample, targets.bloom_up[k - 1], resources);
    }

    const PassResource final_resources[] = {
        buffer(buffers.post),
        sampler,
        targets.composite.view.get(),
        targets.bloom_up[0].view.get(),
    };
    targets.final_group = pipelines.final_pass.bind_group(gpu, final_resources);
    // These variants serve the path without a wipe, where the chain reads a history directly; only
    // the prefilter and final groups change, since the later bloom steps read bloom textures.
    for (uint32_t index = 0; index < 4; ++index) {
        const PassResource prefilter[] = {buffer(buffers.post), sampler, history_view(index)};
        targets.prefilter_from_history[index] = pipelines.bloom_prefilter.bind_group(gpu, prefilter);
        const PassResource final_pass[] = {
            buffer(buffers.post),
            sampler,
            history_view(index),
            targets.bloom_up[0].view.get(),
        };
        targets.final_from_history[index] = pipelines.final_pass.bind_group(gpu, final_pass);
    }
    // The new histories are empty, so the caller must invalidate them.
    return true;
}

// ---- per-frame recording -------------------------------------------------------------------------

namespace {

// The first slot holding the scene wins; nullopt when neither does.
std::optional<uint32_t> slot_holding(const SceneState& state, uint32_t scene) {
    for (uint32_t s = 0; s < state.slots.size(); ++s) {
        if (state.slots[s].has_scene && state.slots[s].scene == scene) return s;
    }
    return std::nullopt;
}

}  // namespace

CompositeSlots composite_slots(const SceneState& state) {
    // Once the transition reaches 1 the next scene is fully shown and becomes the outgoing one;
    // with next_scene 3 the outgoing slot is the one holding 3.
    const uint32_t shown = state.transition >= 1.0 ? state.next_scene : state.current_scene;
    // With no slot holding the scene, slot 0 is used; the incoming slot falls back to the outgoing
    // one, so the composite then wipes a slot with itself.
    const uint32_t outgoing = slot_holding(state, shown).value_or(0);
    const uint32_t incoming = slot_holding(state, state.next_scene).value_or(outgoing);
    return {.outgoing = outgoing, .incoming = incoming};
}

void record_temporal(const orvane::GpuContext& gpu, WGPUCommandEncoder encoder, uint32_t slot_index, SceneSlot& slot,
                     const PostPipelines& pipelines, const PostTargets& targets, orvane::GpuTimer* timer) {
    // blend is uploaded before recording because the temporal group binds it.
    slot.blend.upload(gpu.queue.get());
    const SlotTargets& slot_targets = targets.slots[slot_index];
    // The pass renders into history[history_index] with the group of the same index, which reads
    // the other history.
    pipelines.temporal.run(encoder, slot_targets.history[slot.history_index].view.get(),
                           slot_targets.temporal_groups[slot.history_index].get(), std::nullopt, timer);
    // The bookkeeping comes after recording, so the indices above are the ones used for this pass.
    note_temporal_pass(slot);
}

ChainSource record_composite_and_bloom(const orvane::GpuContext& gpu, WGPUCommandEncoder encoder, CompositeSlots pair,
                                       const std::array<SceneSlot, 2>& slots, PostBlocks& blocks,
                                       const PostPipelines& pipelines, const PostTargets& targets,
                                       orvane::GpuTimer* timer) {
    const SceneSlot& outgoing = slots[pair.outgoing];
    // Before the outgoing slot has written any history, ran stays false and the final pass only
    // clears.
    if (!outgoing.history_written) return {};
    // Both blocks are uploaded before any composite or bloom pass is recorded, since they read
    // post.
    blocks.post.upload(gpu.queue.get());
    blocks.wipe.upload(gpu.queue.get());

    // Outgoing slot 1 with last_history 0 gives from = 2.
    const uint32_t from = 2 * pair.outgoing + outgoing.last_history;
    const uint32_t to = 2 * pair.incoming + slots[pair.incoming].last_history;
    // With the wipe at 0 the composite is the outgoing history, texel for texel.
    const bool wiping = blocks.wipe.value().x != 0.0f;
    ChainSource source{.ran = true};
    if (wiping) {
        // Group from * 4 + to reads the outgoing and incoming histories.
        pipelines.composite.run(encoder, targets.composite.view.get(), targets.composite_groups[from * 4 + to].get(),
                                std::nullopt, timer);
    } else {
        // The composite is skipped; the final pass reads this history through final_from_history.
        source.history = from;
    }
    for (const BloomStep& step : targets.bloom_steps) {
        const orvane::Pass& pass = step.kind == BloomKind::prefilter    ? pipelines.bloom_prefilter
                                   : step.kind == BloomKind::downsample ? pipelines.bloom_downsample
                                                                        : pipelines.bloom_upsample;
        // Only the prefilter has a history variant; the other steps read bloom textures either
        // way.
        const WGPUBindGroup group = step.kind == BloomKind::prefilter && !wiping
                                        ? targets.prefilter_from_history[from].get()
                                        : step.group.get();
        pass.run(encoder, step.target, group, std::nullopt, timer);
    }
    return source;
}

void record_final(orvane::FrameTarget& target, ChainSource source, const PostPipelines& pipelines,
                  const PostTargets& targets) {
    // Pending work is submitted before the output is asked for; when no output is available the
    // function returns without drawing anything, and overlay_drawn is left unchanged.
    target.submit();
    const orvane::FrameOutput* output = target.output();
    if (!output) return;

    // The clear is what shows when the chain has not run.
    gpu::RenderPassEncoder pass = orvane::begin_target_pass(
        target.encoder(), {.label = "final", .target = output->view, .clear = orvane::Color{0, 0, 0, 1}}, target.timer);
    // The overlay shares this pass, so the final pipeline is drawn here rather than through Pass::run.
    if (source.ran) {
        const WGPUBindGroup group =
            source.history ? targets.final_from_history[*source.history].get() : targets.final_group.get();
        orvane::draw_full_screen(pass.get(), pipelines.final_pass.pipeline.get(), {group});
    }
    // When the overlay is drawn here, overlay_drawn records it.
    if (!target.overlay_after_upscale) {
        target.overlay.record(pass.get());
        target.overlay_drawn = true;
    }
    // The pass ends only after the overlay, which shares it.
    wgpuRenderPassEncoderEnd(pass.get());
}

}  // namespace squelm
