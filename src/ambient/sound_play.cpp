// The sound's response: band energies through quick-rising, slower-falling followers, the churn's
// lead relaxing back to the clock, and onsets as pokes of the ambient hand's kind.
#include "src/ambient/sound_play.h"

#include <algorithm>
#include <cmath>

#include "src/ambient/ambient.h"
#include "src/scene/grab.h"

namespace squelm {

namespace {

// Followers rise in about 30 ms and fall in a quarter second: a beat shows, then lets go.
constexpr float kRise = 0.03f;
constexpr float kFall = 0.25f;
// The churn's lead relaxes back to the clock in about half a second; a lead of a millisecond or
// less with no mids is let go at once.
constexpr float kChurnRelax = 0.5f;
constexpr float kChurnRest = 1e-3f;
// A poked blob is at rest once its pull, speed and heat are this small: the grab goes back to how
// silence leaves it, exactly, so a film looks after the sound as it would have without it.
constexpr float kPokeRest = 1e-3f;
// Below these a follower is at rest: it is set to exactly zero, so a silent stretch ends where
// silence would have left the look.
constexpr float kRest = 1e-4f;
// A poke of the sound is gentler than the hand's, which is gentler than a person's.
constexpr float kPokeShare = 0.45f;
constexpr float kGoldenAngle = 2.39996323f;

float follow(float value, float target, float dt) {
    const float tau = target > value ? kRise : kFall;
    const float next = value + (target - value) * (1.0f - std::exp(-dt / tau));
    return target == 0.0f && next < kRest ? 0.0f : next;
}

// The analysis' levels sit high on its dB scale for any audible sound: only their upper half moves
// the blob, eased in.
float response(float level) {
    const float x = std::clamp((level - 0.5f) * 2.0f, 0.0f, 1.0f);
    return x * x;
}

void poke_on_onset(SoundPlay& play, SceneState& state, float strength) {
    const CameraState* camera = interactive_camera(state);
    const bool transition_under_way = state.transition > 0.0 && state.transition < 1.0;
    if (!camera || transition_under_way || state.grab.grabbing) return;
    const Gesture toward{.kind = GestureKind::poke, .angle = static_cast<float>(play.pokes) * kGoldenAngle};
    ++play.pokes;
    play.poke_settling = true;
    state.grab.picked_point = aim_point(toward, camera->eye, kBlobReach);
    poke(state.grab, camera->eye);
    const float share = kPokeShare * (0.6f + 0.4f * std::min(strength, 1.0f));
    Vec3& velocity = state.grab.pull_velocity;
    velocity = {velocity.x * share, velocity.y * share, velocity.z * share};
}

float largest(Vec3 v) { return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)}); }

void settle_poke(SoundPlay& play, GrabState& grab) {
    if (!play.poke_settling) return;
    // A person's or the hand's grab took over: the grab is theirs now.
    if (grab.grabbing || grab.pressed) {
        play.poke_settling = false;
        return;
    }
    if (largest(grab.pull) > kPokeRest || largest(grab.pull_velocity) > kPokeRest || grab.heat > kPokeRest) return;
    grab.pull = {};
    grab.pull_velocity = {};
    grab.heat = 0;
    grab.grab_point = {};
    grab.picked_point = {};
    play.poke_settling = false;
}

}  // namespace

void step_sound_play(SoundPlay& play, SceneState& state, const orvane::AudioFrame& sound, float dt,
                     bool reduced_motion) {
    const float moving = reduced_motion ? 0.0f : 1.0f;
    play.glow = follow(play.glow, 0.8f * response(sound.bass), dt);
    play.breath = follow(play.breath, moving * 0.04f * response(sound.bass), dt);
    play.glints = follow(play.glints, moving * 1.2f * response(sound.highs), dt);
    // The lead grows while the mids sound (the churn runs up to 60 % faster) and relaxes after.
    const float lead = play.churn_ahead + dt * (moving * 0.6f * response(sound.mids) - play.churn_ahead / kChurnRelax);
    play.churn_ahead = std::abs(lead) < kChurnRest && response(sound.mids) == 0.0f ? 0.0f : lead;
    settle_poke(play, state.grab);
    if (sound.onset && !reduced_motion) poke_on_onset(play, state, sound.onset_strength);
    state.sound = {play.glow, play.glints, play.churn_ahead, play.breath};
}

}  // namespace squelm
