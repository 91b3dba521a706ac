// What the blob does with the sound: the bass swells the core's glow and breathes the blob a few
// per cent, onsets poke it where the ambient hand would, the mids quicken its churn and the highs
// lift its glints and bloom. In silence every term is exactly zero, and once the sound stops each
// one settles back to zero, so the blob looks as it would have without it.
#pragma once

#include <cstdint>

#include "orvane/audio/audio_analysis.h"
#include "src/scene/scene_state.h"

namespace squelm {

struct SoundPlay {
    float glow = 0;         // the core's glow swell, a share of its light
    float glints = 0;       // the glints' and bloom's lift
    float breath = 0;       // the blob's size, a share of it
    float churn_ahead = 0;  // seconds the churn runs ahead of the clock
    uint64_t pokes = 0;     // onsets that poked, which picks where the next one lands
    bool poke_settling = false;  // the last poke was the sound's and the blob hasn't come to rest
};

// One frame: `sound` is this frame's analysis, `dt` the clamped step. With reduced motion only the
// glow follows the sound. Writes SceneState::sound, and pokes through the grab on an onset.
void step_sound_play(SoundPlay& play, SceneState& state, const orvane::AudioFrame& sound, float dt,
                     bool reduced_motion);

}  // namespace squelm
