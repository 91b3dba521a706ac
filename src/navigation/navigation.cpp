// The scene navigation line: button ids, metrics, colours, the current-scene animations and drawing.
#include "src/navigation/navigation.h"

#include <algorithm>
#include <string>

namespace squelm {

namespace {

// At or below this logical width the narrow metrics apply.
constexpr float kNarrowWidth = 640;
constexpr float kLetterSpacing = -0.2f;
constexpr float kLineHeight = 22;
constexpr float kUnderlineDuration = 0.6f;
// Under reduced motion the underline still goes through the tween but finishes almost at once.
constexpr float kReducedUnderlineDuration = 0.01f;
// The links' own underline curve, so the current-scene underline moves like a hover one.
constexpr orvane::CubicBezier kUnderlineEasing{0.19f, 1.0f, 0.22f, 1.0f};

// Span 2k is name k; span 2k + 1 the separator after it.
size_t name_span(uint32_t scene) { return 2 * size_t{scene}; }

}  // namespace

// scene_of_button is the inverse of this mapping.
uint32_t scene_button(uint32_t scene) { return kSceneButtonBase + scene; }

std::optional<uint32_t> scene_of_button(uint32_t id) {
    // The range check comes before the subtraction is returned; kSceneButtonBase + kSceneCount and
    // any id below the base give nullopt.
    if (id < kSceneButtonBase || id - kSceneButtonBase >= kSceneCount) return std::nullopt;
    return id - kSceneButtonBase;
}

LineMetrics line_metrics(float logical_width) {
    if (logical_width <= kNarrowWidth) {
        // Both 16-pixel margins come off the width, with a floor of 1: a width of 320 gives 288.
        return {.margin = 16, .text_size = 13, .max_width = std::max(logical_width - 32, 1.0f)};
    }
    return {.margin = 24, .text_size = 14, .max_width = 420};
}

orvane::Color name_color(float target, bool hovered_or_focused) {
    // The target rather than the animated value decides, so a name brightens as soon as it becomes
    // current.
    return target > 0.5f || hovered_or_focused ? kBrightText : kDimText;
}

Navigation create_navigation() {
    Navigation navigation;
    for (NameAnimation& name : navigation.names) name.tween.easing = kUnderlineEasing;
    navigation.spans.reserve(2 * kSceneCount);
    for (uint32_t k = 0; k < kSceneCount; ++k) {
        navigation.spans.push_back(orvane::TextSpan{
            .link = orvane::LinkTarget(scene_button(k)), .text = std::string(kPalettes[k].name), .color = kDimText});
        // Each name but the last is followed by ", "; the last by ".".
        navigation.spans.push_back(orvane::TextSpan{.text = k + 1 < kSceneCount ? ", " : ".", .color = kDimText});
    }
    return navigation;
}

void animate_names(Navigation& navigation, std::optional<uint32_t> interactive_scene, double now, bool reduced_motion) {
    for (uint32_t k = 0; k < kSceneCount; ++k) {
        NameAnimation& name = navigation.names[k];
        // A nullopt scene matches no name, so every underline retracts.
        const bool current = interactive_scene == k;
        const float target = current ? 1.0f : 0.0f;
        // Only a change of target retargets, so an underline already heading to its value is not
        // restarted every frame.
        if (target == name.tween.to) continue;
        // A new underline grows from the left; an old one shrinks towards its right edge, because
        // left is then computed from the region's right side.
        name.anchor_left = current;
        name.tween.duration = reduced_motion ? kReducedUnderlineDuration : kUnderlineDuration;
        orvane::retarget(name.tween, target, now);
    }
}

void draw_navigation(Navigation& navigation, orvane::Overlay& overlay, uint32_t font, float opacity) {
    const orvane::Viewport& viewport = overlay.viewport();
    const LineMetrics metrics = line_metrics(viewport.logical_width);
    const std::optional<uint32_t> hovered = overlay.hovered();
    const std::optional<uint32_t> focused = overlay.focused();
    for (uint32_t k = 0; k < kSceneCount; ++k) {
        const uint32_t id = orvane::link_id(scene_button(k));
        navigation.spans[name_span(k)].color = name_color(navigation.names[k].tween.to, hovered == id || focused == id);
    }
    const orvane::TextOptions options{
        .font = font,
        .letter_spacing = kLetterSpacing,
        .line_height = kLineHeight,
        .size = metrics.text_size,
    };
    const uint32_t index = overlay.layout_text(navigation.spans, options, metrics.max_width);
    const orvane::TextLayout& layout = overlay.layout(index);
    const float x = metrics.margin;
    // The text block sits one margin above the bottom of the viewport.
    const float y = viewport.logical_height - metrics.margin - layout.height;

    // The caller's opacity is restored after drawing.
    const float saved_opacity = overlay.opacity();
    overlay.set_opacity(opacity);
    overlay.draw_text(index, kDimText, x, y);
    const double now = overlay.time();
    for (const orvane::LinkRegion& region : layout.link_regions) {
        // Link regions that are not scene buttons are skipped.
        const std::optional<uint32_t> scene = scene_of_button(static_cast<uint32_t>(region.link_id));
        if (!scene) continue;
        const NameAnimation& name = navigation.names[*scene];
        const float v = orvane::value(name.tween, now);
        if (v <= 0) continue;
        const float width = v * region.width;
        const float left = name.anchor_left ? x + region.x : x + region.x + region.width - width;
        // A 1-pixel line along the bottom of the name's region, scaled in width by the tween
        // value.
        overlay.rect(left, y + region.top_y + region.height - 1, width, 1, kBrightText);
    }
    overlay.set_opacity(saved_opacity);
}

}  // namespace squelm
