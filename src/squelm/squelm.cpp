// The blob application: descriptor, options, set-up on worker threads, and the four hooks.
#include "src/squelm/squelm.h"

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "orvane/assets/assets.h"
#include "orvane/core/fatal.h"
#include "orvane/core/format.h"
#include "orvane/core/scoped_job.h"
#include "orvane/system/cache_files.h"
#include "src/ambient/ambient.h"
#include "src/ambient/sound_play.h"
#include "src/gpu/cloud/cloud_pass.h"
#include "src/gpu/pick/pick.h"
#include "src/gpu/post/post_chain.h"
#include "src/navigation/navigation.h"
#include "src/scene/camera.h"
#include "orvane/overlay/card_drawing.h"
#include "src/scene/grab.h"
#include "src/scene/options.h"
#include "src/scene/scene_state.h"
#include "src/squelm/usage.h"

namespace squelm {

namespace {

constexpr const char* kContactAddress = "hello@zindle.example";
constexpr const char* kContactUrl = "mailto:hello@zindle.example";
constexpr const char* kWebPage = "https://zindle.example";
// On a software rasteriser the final pass and the overlay draw this much of the window's pixels
// per axis and are stretched onto it: at the window's size the final pass alone takes about a third
// of a frame at ten frames a second, at half of it a twelfth. Text at 13 units stays legible, if soft.
constexpr float kCpuOutputScale = 0.5f;
// The share of the memory the process may use that the scene targets may take: the device keeps
// its own copies and work space, and the rest of the process and the machine need the remainder.
constexpr double kSceneTargetMemoryShare = 1.0 / 16.0;

// What one output of the host's keeps while another is drawn: the targets at its size and, per
// slot, the camera and temporal history they go with, tagged with the scene they belong to.
struct SlotKeep {
    bool has_scene = false;
    uint32_t scene = 0;
    CameraState camera;
    uint32_t history_index = 0;
    uint32_t last_history = 0;
    bool history_written = false;
    bool rendered = false;
    bool history_valid = false;
};
struct OutputKeep {
    orvane::Viewport viewport;
    PostTargets targets;
    std::array<orvane::gpu::BindGroup, 2> pick_groups;
    std::array<SlotKeep, 2> slots;
};

// The blob visual: scene state on the CPU, the cloud pass per rendered scene, the post chain, and
// the depth pick that tells grabbing from scrolling.
class Squelm final : public orvane::App {
public:
    explicit Squelm(orvane::CreateContext& context);
    // A noise generation not yet kept in the cache is kept before the volumes go.
    ~Squelm() override { keep_noise_volume(gpu_, cloud_.volume, true); }
    Squelm(const Squelm&) = delete;
    Squelm& operator=(const Squelm&) = delete;

    void resize(orvane::GpuContext& gpu, const orvane::Viewport& viewport) override;
    void update(orvane::UpdateContext& context, double time, float delta) override;
    void render(orvane::FrameTarget& target) override;

private:
    // Rebuilds the size-dependent targets; a rebuild invalidates both histories.
    void build_targets();
    // The render base the targets are built with: the asked one, lowered to fit the device's texture
    // limit and the memory budget.
    float fitted_base() const;
    // The bytes the scene targets may take (0: no budget known), and what they take at a base.
    double memory_budget() const;
    double target_bytes(float base) const;
    std::array<uint32_t, 2> scene_size() const;
    // The blob pass's targets: the scene size over the march stride.
    std::array<uint32_t, 2> march_size() const;
    // The card, the navigation line and the focus ring, in that order over the scene.
    void draw_overlay(orvane::Overlay& overlay, double time);
    // Makes output `index`'s targets, cameras and histories the live ones, keeping the others'.
    // A host with one output never calls it: its targets follow `resize` as they always did.
    void use_output(uint32_t index, const orvane::Viewport& viewport);
    void keep_live(OutputKeep& keep);
    void take_live(OutputKeep& keep);

    const orvane::GpuContext& gpu_;
    SceneState state_;
    AmbientState ambient_;
    SoundPlay sound_;
    Cloud cloud_;
    PostPipelines post_;
    PostBlocks blocks_;
    PostTargets targets_;
    std::array<orvane::gpu::BindGroup, 2> cloud_groups_;
    Pick pick_;
    std::array<orvane::gpu::BindGroup, 2> pick_groups_;  // per slot, on its depth target
    orvane::Viewport viewport_;
    uint32_t max_texture_side_ = 0;  // the device's maxTextureDimension2D
    double usable_memory_gib_ = 0;   // what the process may use; 0 when unknown
    bool reported_fit_ = false;      // the lowered render scale is told once, not on every rebuild
    uint32_t font_ = 0;              // the overlay font the navigation line is set in
    Navigation navigation_;
    // Laid out in the overlay this application was created with; both go together on a rebuild.
    std::vector<orvane::CardLinkLayouts> card_links_;
    // A host with several outputs (the wallpaper, one per monitor): what each output not drawn just
    // now keeps, by output index, so that outputs of different sizes never rebuild each other's
    // targets. Empty while the host has drawn one output only.
    std::vector<OutputKeep> kept_;
    uint32_t live_output_ = 0;
};

Squelm::Squelm(orvane::CreateContext& context)
    : gpu_(context.gpu), state_(initial_scene_state(parse_scene_options(context.args.raw), context.args.fullscreen)),
      viewport_(context.viewport), navigation_(create_navigation()),
      card_links_(orvane::lay_out_card_links(context.overlay)) {
    ambient_.cycle = parse_ambient_options(context.args.raw).cycle;
    // The card's font when the overlay has the card, else our own copy of the same typeface.
    const std::optional<uint32_t> card_font = context.overlay.brand_font();
    font_ = card_font ? *card_font : context.overlay.load_font(orvane::asset("fonts/Inter.ttf"), 400.0f);
    WGPULimits limits{};
    wgpuDeviceGetLimits(gpu_.device.get(), &limits);
    max_texture_side_ = limits.maxTextureDimension2D;
    usable_memory_gib_ = context.machine.usable_memory_gib;
    create_slot_buffers(state_, gpu_.device.get());
    blocks_ = create_post_blocks(gpu_.device.get());
    // A software rasteriser gets its own frame budget; headless runs keep the scale at 1.
    if (gpu_.adapter_type == WGPUAdapterType_CPU && !orvane::is_headless(context.args))
        use_cpu_budget(state_.adaptive_scale);

    // The cloud (with the noise volume) and the post chain compile side by side.
    const std::optional<std::filesystem::path> cache = orvane::cache_folder(context.args.environment, "squelm");
    orvane::ScopedJob cloud_job("the cloud compiles", [this, &cache] { return create_cloud(gpu_, cache); });
    orvane::ScopedJob post_job("the post chain compiles",
                               [this] { return std::optional<PostPipelines>(create_post_pipelines(gpu_)); });
    auto [cloud, post] = orvane::take_all(cloud_job, post_job);
    cloud_ = std::move(cloud);
    post_ = std::move(post);
    // One texel copy: too small to be worth a thread of its own.
    orvane::Result<Pick> pick = create_pick(gpu_);
    if (!pick) {
        orvane::diagnostic(pick.error());
        orvane::fatal("the pick compiles");
    }
    pick_ = std::move(pick).value();

    for (size_t i = 0; i < state_.slots.size(); ++i) {
        cloud_groups_[i] = make_cloud_bind_group(gpu_, cloud_.pipeline.get(), state_.slots[i].frame.buffer(),
                                                 cloud_.parameters.get(), state_.slots[i].look.buffer(), cloud_.volume);
    }
}

float Squelm::fitted_base() const {
    const float within_limit = fit_render_base(viewport_, render_base(state_), max_texture_side_);
    return fit_render_base_to_budget(within_limit, memory_budget(), [this](float base) { return target_bytes(base); });
}

double Squelm::memory_budget() const { return usable_memory_gib_ * std::ldexp(1.0, 30) * kSceneTargetMemoryShare; }

double Squelm::target_bytes(float base) const {
    const std::array<uint32_t, 2> size = scene_target_size(viewport_, base, 1.0f);
    return post_target_bytes(size,
                             march_target_size(size, march_layout(state_.adaptive_scale.march_fraction, 0, size)));
}

std::array<uint32_t, 2> Squelm::scene_size() const {
    return scene_target_size(viewport_, fitted_base(), state_.adaptive_scale.scale);
}

std::array<uint32_t, 2> Squelm::march_size() const {
    const std::array<uint32_t, 2> size = scene_size();
    return march_target_size(size, march_layout(state_.adaptive_scale.march_fraction, 0, size));
}

void Squelm::build_targets() {
    const float asked = render_base(state_);
    const float fitted = fitted_base();
    if (fitted < asked && !reported_fit_) {
        // Beyond the limit every target fails to create and every frame is a GPU error on black;
        // beyond the memory the process swaps or is stopped before its first frame.
        const auto wanted = scene_target_size(viewport_, asked, 1.0f);
        const bool too_large = fit_render_base(viewport_, asked, max_texture_side_) == fitted;
        const auto gib = [](double bytes) { return orvane::format_fixed(bytes * std::ldexp(1.0, -30), 1) + " GiB"; };
        const std::string reason =
            too_large ? "are larger than this GPU draws (" + std::to_string(max_texture_side_) + " pixels a side at most)"
                      : "would take " + gib(target_bytes(asked)) + ", more than a sixteenth of the " +
                            gib(usable_memory_gib_ * std::ldexp(1.0, 30)) + " this process may use";
        orvane::diagnostic("the scene targets at render scale " + orvane::format_shortest(asked) + " (" +
                           std::to_string(wanted[0]) + "x" + std::to_string(wanted[1]) + ") " + reason +
                           "; rendering at " + orvane::format_shortest(fitted) + " instead");
        reported_fit_ = true;
    }
    if (build_post_targets(targets_, gpu_, post_, scene_size(), {viewport_.width, viewport_.height},
                           post_buffers(state_, blocks_), march_size())) {
        invalidate_histories(state_);
        for (size_t i = 0; i < pick_groups_.size(); ++i) {
            pick_groups_[i] = make_pick_bind_group(gpu_, pick_, targets_.slots[i].depth.view.get());
        }
    }
}

void Squelm::resize(orvane::GpuContext&, const orvane::Viewport& viewport) {
    // With several outputs each one's targets are fitted when it is drawn.
    if (!kept_.empty()) return;
    viewport_ = viewport;
    build_targets();
}

void Squelm::keep_live(OutputKeep& keep) {
    keep.viewport = viewport_;
    std::swap(keep.targets, targets_);
    std::swap(keep.pick_groups, pick_groups_);
    for (size_t i = 0; i < keep.slots.size(); ++i) {
        const SceneSlot& slot = state_.slots[i];
        keep.slots[i] = {.has_scene = slot.has_scene,
                         .scene = slot.scene,
                         .camera = slot.camera,
                         .history_index = slot.history_index,
                         .last_history = slot.last_history,
                         .history_written = slot.history_written,
                         .rendered = slot.rendered,
                         .history_valid = slot.history_valid};
    }
}

void Squelm::take_live(OutputKeep& keep) {
    viewport_ = keep.viewport;
    std::swap(keep.targets, targets_);
    std::swap(keep.pick_groups, pick_groups_);
    for (size_t i = 0; i < keep.slots.size(); ++i) {
        SceneSlot& slot = state_.slots[i];
        const SlotKeep& kept = keep.slots[i];
        slot.camera = kept.camera;
        slot.history_index = kept.history_index;
        slot.last_history = kept.last_history;
        // What this output drew last of the slot belongs to another scene, or to none yet.
        const bool same_scene = kept.has_scene && slot.has_scene && kept.scene == slot.scene;
        slot.history_written = same_scene && kept.history_written;
        slot.rendered = same_scene && kept.rendered;
        slot.history_valid = same_scene && kept.history_valid;
        if (!same_scene) slot.camera.has_previous = false;
    }
}

void Squelm::use_output(uint32_t index, const orvane::Viewport& viewport) {
    if (kept_.empty() && index == 0) return;
    if (kept_.size() <= index) kept_.resize(std::max<size_t>(index + 1, 2));
    if (index != live_output_) {
        keep_live(kept_[live_output_]);
        take_live(kept_[index]);
        live_output_ = index;
    }
    viewport_ = viewport;
    build_targets();
}

void Squelm::update(orvane::UpdateContext& context, double time, float delta) {
    // The update is the first output's.
    use_output(0, context.viewport);
    // The pick settled since an earlier frame decides what this frame's presses do.
    collect(pick_, state_.grab);
    orvane::Overlay& overlay = context.overlay;
    // A press (mouse or touch) on one of the overlay's links is the link's: no grab, no drag.
    handle_events(state_, context.input.pointer_events, context.viewport,
                  [&overlay](float x, float y) { return overlay.link_at(x, y).has_value(); });
    const orvane::Input& input = context.input;
    grab_timer(state_, time, input.pointer_inside ? std::optional(input.pointer_position) : std::nullopt);
    apply_keys(state_, context.input, context.requests);
    const bool wheel_on_link =
        input.pointer_inside && overlay.link_at(input.pointer_position[0], input.pointer_position[1]).has_value();
    apply_wheel(state_, input, context.viewport.logical_height, wheel_on_link);
    if (const std::optional<uint32_t> activated = overlay.activated()) {
        if (const std::optional<uint32_t> scene = scene_of_button(*activated)) click_scene_button(state_, *scene);
    }
    // Ambient play: the hand moves the pointer and the blob until a person takes over.
    const bool playing = context.ambient && step_ambient(ambient_, state_, context.viewport, time, delta,
                                                         overlay.reduced_motion(), context.person_input);
    context.ambient_playing = playing;
    // Behind the desktop the hand plays on, and the blob leans toward the desktop's pointer.
    if (playing && context.pointer_passing && input.pointer_inside) {
        pointer_moved(state_, input.pointer_position[0], input.pointer_position[1],
                      std::max(context.viewport.logical_width, 1.0f), std::max(context.viewport.logical_height, 1.0f));
    }
    // Nobody is using it: no pointer over the picture.
    context.requests.cursor = playing ? orvane::Cursor::None : grab_cursor(state_.grab, input.left_down);
    // Everything after this sees the clamped step.
    const float dt = clamp_delta(delta);
    step_sound_play(sound_, state_, context.audio, dt, overlay.reduced_motion());
    // Adaptive render scale: windowed runs only. Slow frames are judged by the unclamped delta.
    const FramePacing pacing{.interval = context.frame_interval, .busy = context.last_frame_busy};
    if (adapt_render_scale(state_.adaptive_scale, state_.frame_counter, dt, delta, !context.headless, pacing)) {
        build_targets();
    }
    advance_clock(state_, dt);
    integrate_scroll(state_, dt);
    apply_pinned_scroll(state_);
    update_transition(state_);
    smooth_pointer(state_, dt);
    step_grab(state_, dt);
    // The post values, the slots and the active scenes' uniforms for this frame.
    const auto size = scene_size();
    context.scene_report = orvane::SceneReport{size[0], size[1], state_.adaptive_scale.scale};
    update_post_blocks(blocks_, state_, size);
    assign_slots(state_);
    update_active_entries(state_, dt, size);
    if (!context.interface_hidden) draw_overlay(overlay, time);
    if (context.render_skipped) finish_frame(state_);
}

void Squelm::draw_overlay(orvane::Overlay& overlay, double time) {
    const float opacity = orvane::intro_opacity(overlay, time);
    animate_names(navigation_, state_.interactive_scene, time, overlay.reduced_motion());
    draw_navigation(navigation_, overlay, font_, opacity);
    orvane::draw_brand_card(overlay, card_links_, opacity);
    orvane::draw_focus_ring(overlay);
}

void Squelm::render(orvane::FrameTarget& target) {
    keep_noise_volume(gpu_, cloud_.volume, false);
    use_output(target.output_index, target.viewport);
    // A further output draws the update's frame at its own size: its cameras and post values anew.
    const bool further = target.output_index != 0;
    if (further) {
        const auto size = scene_size();
        refit_active_entries(state_, size);
        update_post_blocks(blocks_, state_, size);
    }
    WGPUQueue queue = gpu_.queue.get();
    WGPUCommandEncoder encoder = target.encoder();
    for (uint32_t i = 0; i < state_.active_count; ++i) {
        const ActiveEntry& entry = state_.active[i];
        SceneSlot& slot = state_.slots[entry.slot];
        slot.frame.upload(queue);
        slot.look.upload(queue);
        slot.blend.upload(queue);
        const SlotTargets& slot_targets = targets_.slots[entry.slot];
        record_cloud_pass(encoder, slot_targets.color.view.get(), slot_targets.depth.view.get(),
                          cloud_groups_[entry.slot].get(), cloud_.pipeline.get(), target.timer);
        record_temporal(gpu_, encoder, entry.slot, slot, post_, targets_, target.timer);
    }
    const ChainSource chain = record_composite_and_bloom(gpu_, encoder, composite_slots(state_), state_.slots, blocks_,
                                                         post_, targets_, target.timer);
    // The depth under the pointer, read back in a later update; nothing waits for it. The pointer
    // is the first output's.
    if (const std::optional<uint32_t> slot = further ? std::nullopt : pick_slot(state_)) {
        record_pick(pick_, queue, encoder, pick_groups_[*slot].get(), targets_.march_size, state_.pointer_target,
                    state_.slots[*slot].camera.inverse_view_projection, target.timer);
    }
    target.submit();
    if (!further) request_map(pick_);
    record_final(target, chain, post_, targets_);
    // One frame, however many outputs show it.
    if (!further) finish_frame(state_);
}

}  // namespace

orvane::AppDescriptor descriptor(orvane::ArgList args) {
    orvane::BrandCard card;
    card.links.push_back({kContactAddress, kContactUrl});
    card.logo_url = kWebPage;
    card.logo_svg = orvane::asset("images/zindle.svg");
    card.font = orvane::asset("fonts/Inter.ttf");

    orvane::AppDescriptor descriptor;
    descriptor.brand_card = std::move(card);
    descriptor.title = "Squelm";
    if (!parse_scene_options(args).render) descriptor.cpu_max_scale = kCpuOutputScale;
    descriptor.build_version = build_version();
    // A grab starts from the pick of the frame before it.
    descriptor.pick_options = {std::string(options::kGrab.name)};
    descriptor.options = application_options();
    return descriptor;
}

std::unique_ptr<orvane::App> create(orvane::CreateContext& context) { return std::make_unique<Squelm>(context); }

}  // namespace squelm
