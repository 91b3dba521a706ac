// The audio facility: the settings the descriptor gives, the output device's sample rate, and the
// sound analysis the application reads each frame. Nothing here plays sound or opens a stream: a
// host hands it the samples to analyse (a decoded track), and with none every value stays zero.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "orvane/audio/audio_analysis.h"

namespace orvane {

// What the descriptor asks of the audio facility.
struct AudioSettings {
    uint64_t fft_size = 2048;
    std::array<float, 2> spectrum_range{-30.0f, -100.0f};
    float volume = 0.8f;
    float smoothing = 0.8f;  // of the spectrum's magnitudes, per analysis hop
    bool enabled = true;
    bool pause_when_hidden = true;
};

class AudioFacility {
public:
    // Windowed: asks ALSA's "default" playback device for its rate; headless: 48000 Hz, no device.
    AudioFacility(const AudioSettings& settings, bool headless);

    const AudioSettings& settings() const { return settings_; }
    bool enabled() const { return enabled_; }
    uint32_t sample_rate() const { return sample_rate_; }
    float volume() const { return settings_.volume; }
    bool paused() const { return paused_; }

    // The host's per-frame step: the track's samples up to `time` are analysed (silence after its end).
    void step(double time);
    // The sound the analysis follows from now on: mono samples at `rate`, the first at time 0.
    void set_track(std::vector<float> mono, uint32_t rate);
    bool has_track() const { return has_track_; }
    // This frame's analysis; all zero without a track.
    const AudioFrame& frame() const { return analyser_.frame; }
    // Window visibility: output pauses while the window is hidden.
    void set_paused(bool paused) { paused_ = paused; }

private:
    AudioSettings settings_;
    bool enabled_ = false;
    uint32_t sample_rate_ = 48000;
    bool paused_ = false;
    AudioAnalyser analyser_;
    std::vector<float> track_;
    std::vector<float> silence_;  // fed after the track's end, so the analysis settles back
    bool has_track_ = false;
};

// The default output device's sample rate; 48000 Hz when it cannot be queried.
uint32_t query_default_sample_rate();

}  // namespace orvane
