// The scene navigation line in the bottom-left corner: the nine palette names as buttons (numeric
// link ids), bright for the current scene and for a hovered or focused name, dim otherwise, with
// the current scene's underline animated per name. Holds only per-name animations and the reused
// span list; layouts and hit regions belong to the overlay and are asked for again every frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "orvane/core/tween.h"
#include "orvane/core/values.h"
#include "orvane/overlay/overlay.h"
#include "orvane/overlay/text.h"
#include "src/scene/palette.h"

namespace squelm {

// Button ids are this base plus the palette index. Bit 31 stays clear (numeric ids, never a URL's)
// and nothing else in the program uses numeric ids.
inline constexpr uint32_t kSceneButtonBase = 0x5C3E0000;
static_assert((kSceneButtonBase + kSceneCount) >> 31 == 0);

uint32_t scene_button(uint32_t scene);
// The scene whose button has this id, if it is one.
std::optional<uint32_t> scene_of_button(uint32_t id);

inline constexpr orvane::Color kBrightText{0.949f, 0.949f, 0.949f, 1.0f};
inline constexpr orvane::Color kDimText{0.949f, 0.949f, 0.949f, 115.0f / 255.0f};

// Where the line goes and how big it is, for a logical width: the narrow layout up to 640 wide.
struct LineMetrics {
    float margin = 24;
    float text_size = 14;
    float max_width = 420;
};
LineMetrics line_metrics(float logical_width);

// A name's colour: bright for the current scene (animation target above one half) or while the
// name is hovered or focused.
orvane::Color name_color(float target, bool hovered_or_focused);

// One name's current-scene underline: its extent and which end it keeps hold of.
struct NameAnimation {
    orvane::Tween tween;
    bool anchor_left = true;
};

struct Navigation {
    std::array<NameAnimation, kSceneCount> names;
    std::vector<orvane::TextSpan> spans;  // names and separators; only colours change per frame
};

Navigation create_navigation();

// Retargets each name toward 1 when it is the interactive scene, else 0 (all 0 without one); a
// name whose target changes grows from the left when it becomes current and retracts to the
// right when it stops being so.
void animate_names(Navigation& navigation, std::optional<uint32_t> interactive_scene, double now, bool reduced_motion);

// Draws the line at (margin, H - margin - height) at `opacity`, with the current-scene underlines;
// the overlay's opacity is restored afterwards.
void draw_navigation(Navigation& navigation, orvane::Overlay& overlay, uint32_t font, float opacity);

}  // namespace squelm
