// Link interaction rules: hit tests over last frame's regions, press and release pairing, Tab
// cycling in recording order, and hover transitions retargeted only when their target changes.
#include "orvane/overlay/interaction.h"

#include <algorithm>
#include <utility>

namespace orvane {

void begin_frame(Interaction& interaction, bool reduced_motion) {
    // Swapping instead of copying makes last frame's recorded regions the tested ones and reuses
    // the older buffer, cleared, for this frame's recording.
    std::swap(interaction.current, interaction.previous);
    interaction.current.clear();
    // Activation and used keys last one frame only; hover is recomputed later in handle_input,
    // while press and focus carry over.
    interaction.activated.reset();
    interaction.used_keys.clear();
    interaction.reduced_motion = reduced_motion;
}

std::optional<uint32_t> hit_test(std::span<const HitRegion> regions, float x, float y) {
    // Walking backwards lets the region recorded last, which is drawn on top, win where regions
    // overlap. Regions with active 0 are passed over.
    for (auto region = regions.rbegin(); region != regions.rend(); ++region) {
        if (region->active && x >= region->x && y >= region->y && x < region->x + region->width &&
            y < region->y + region->height) {
            return region->id;
        }
    }
    return std::nullopt;
}

float link_duration(const Interaction& interaction) {
    return interaction.reduced_motion ? interaction.link_style.reduced_motion_duration
                                      : interaction.link_style.duration;
}

WidgetState& widget_state(Interaction& interaction, uint32_t id) {
    // try_emplace builds a default state only for a new id. An existing state keeps its url,
    // anchor and transition even if the link style has changed since it was created.
    auto [found, created] = interaction.widgets.try_emplace(id);
    if (created) {
        const bool underline = interaction.link_style.kind == LinkStyle::Kind::Underline;
        found->second.transition.easing =
            underline ? CubicBezier{0.19f, 1.0f, 0.22f, 1.0f} : CubicBezier{0.25f, 0.1f, 0.25f, 1.0f};
        found->second.transition.duration = link_duration(interaction);
    }
    return found->second;
}

void activate(Interaction& interaction, uint32_t id, const UrlOpener& open) {
    const WidgetState& state = widget_state(interaction, id);
    // A URL goes to the opener, and nothing happens when no opener is given. Without a URL the id
    // is reported, replacing any id activated earlier in the same frame.
    if (state.url) {
        if (open) open(*state.url);
    } else {
        interaction.activated = id;
    }
}

void pointer_event(Interaction& interaction, const PointerEvent& event, const UrlOpener& open) {
    switch (event.kind) {
        case PointerKind::Cancel: interaction.pressed.reset(); break;
        case PointerKind::Down:
            if (event.button != PointerButton::Left) break;
            // A press outside every region sets pressed to nullopt, so a later release activates
            // nothing. Any primary press also clears keyboard focus.
            interaction.pressed = hit_test(interaction.previous, event.x, event.y);
            interaction.focused.reset();
            break;
        case PointerKind::Up: {
            if (event.button != PointerButton::Left) break;
            // exchange clears the press before the test, so one press yields at most one
            // activation. The release must land on the same id as the press, not just on any
            // region.
            const std::optional<uint32_t> pressed = std::exchange(interaction.pressed, std::nullopt);
            if (pressed && hit_test(interaction.previous, event.x, event.y) == pressed) {
                activate(interaction, *pressed, open);
            }
            break;
        }
        case PointerKind::Leave:
        // Hover is not tracked from events; update_hover reads the pointer position once per
        // frame.
        case PointerKind::Move: break;
    }
}

namespace {
// The distinct ids of last frame's regions, in the order they were first recorded.
std::vector<uint32_t> focusable(const Interaction& interaction) {
    std::vector<uint32_t> ids;
    for (const HitRegion& region : interaction.previous) {
        // The linear search keeps the order of first recording, and a link recorded as several
        // regions counts once.
        if (std::find(ids.begin(), ids.end(), region.id) == ids.end()) ids.push_back(region.id);
    }
    return ids;
}

void move_focus(Interaction& interaction, bool backwards) {
    const std::vector<uint32_t> ids = focusable(interaction);
    if (ids.empty()) return;
    const auto n = static_cast<std::ptrdiff_t>(ids.size());
    // Without focus, or with a focus id missing from last frame's regions, Tab starts at the first
    // id and Shift+Tab at the last. Example with 3 ids and focus at index 0 moving backwards: (0 -
    // 1 + 3) % 3 = 2, the last id.
    std::ptrdiff_t next = backwards ? n - 1 : 0;
    if (interaction.focused) {
        auto at = std::find(ids.begin(), ids.end(), *interaction.focused);
        if (at != ids.end()) {
            const std::ptrdiff_t i = at - ids.begin();
            next = backwards ? (i - 1 + n) % n : (i + 1) % n;
        }
    }
    interaction.focused = ids[static_cast<size_t>(next)];
}
}  // namespace

namespace {
bool is_activation_key(std::string_view name) { return name == "Enter" || name == " "; }
}  // namespace

bool key_pressed(Interaction& interaction, std::string_view name, bool shift, const UrlOpener& open) {
    // Without focus keys every key, Tab included, passes through unused.
    if (!interaction.focus_keys) return false;
    if (name == "Tab") {
        move_focus(interaction, shift);
    } else if (name == "Escape") {
        interaction.focused.reset();
    } else if (is_activation_key(name) && interaction.focused) {
        activate(interaction, *interaction.focused, open);
        // Only activation uses up the key. Tab and Escape move or clear focus yet return false, so
        // the application still receives them.
        return true;
    }
    return false;
}

void update_hover(Interaction& interaction, const Input& input) {
    interaction.hovered.reset();
    // Hover is cleared first, so a pointer that leaves the window or comes from touch hovers
    // nothing.
    if (!input.pointer_inside || input.pointer_source != kPointerSourceMouse) return;
    interaction.hovered = hit_test(interaction.previous, input.pointer_position[0], input.pointer_position[1]);
}

void update_transitions(Interaction& interaction, double now) {
    const float duration = link_duration(interaction);
    for (auto& [id, state] : interaction.widgets) {
        const float target = (interaction.hovered == id || interaction.focused == id) ? 1.0f : 0.0f;
        // An unchanged target is skipped so a transition that is still running is not restarted
        // every frame.
        if (target == state.transition.to) continue;
        // The anchor follows the direction: heading to 1 anchors the underline at its left end,
        // heading to 0 at its right end.
        state.anchor = target > 0.5f ? 1 : 0;
        // The duration is refreshed on every retarget, so a change of reduced motion applies from
        // the next hover change.
        state.transition.duration = duration;
        retarget(state.transition, target, now);
    }
}

void handle_input(Interaction& interaction, const Input& input, double now, const UrlOpener& open) {
    // Pointer events come before keys, so a press in the same frame clears focus before Enter or
    // Space could activate it.
    for (const PointerEvent& event : input.pointer_events) pointer_event(interaction, event, open);
    for (const KeyEvent& event : input.pressed_keys) {
        if (std::optional<std::string_view> name = key_name(event.key)) {
            if (key_pressed(interaction, *name, input.shift, open)) interaction.used_keys.push_back(event.key);
        }
    }
    // A held activation key repeats without activating again, and does nothing else either.
    if (interaction.focus_keys && interaction.focused) {
        for (const KeyEvent& event : input.repeated_keys) {
            const std::optional<std::string_view> name = key_name(event.key);
            // Repeats never activate; they are only marked used while a link holds focus and focus
            // keys are on.
            if (name && is_activation_key(*name)) interaction.used_keys.push_back(event.key);
        }
    }
    update_hover(interaction, input);
    update_transitions(interaction, now);
}

void drop_used_keys(const Interaction& interaction, Input& input) {
    if (interaction.used_keys.empty()) return;
    auto used = [&](const KeyEvent& event) {
        return std::any_of(interaction.used_keys.begin(), interaction.used_keys.end(),
                           [&](const Key& key) { return same_key(key, event.key); });
    };
    // same_key decides equality. Every press and repeat matching any used key is removed from both
    // lists.
    std::erase_if(input.pressed_keys, used);
    std::erase_if(input.repeated_keys, used);
}

float hover_value(const Interaction& interaction, uint32_t id, double now) {
    auto found = interaction.widgets.find(id);
    // Reading is const: an unseen id reports 0 without creating a state.
    return found == interaction.widgets.end() ? 0.0f : value(found->second.transition, now);
}

}  // namespace orvane
