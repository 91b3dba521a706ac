// The audio facility: the settings the descriptor gives and the output device's sample rate.
// Nothing in this program plays, loads or analyses sound, so no stream is ever opened.
#pragma once

#include <array>
#include <cstdint>

namespace orvane {

// What the descriptor asks of the audio facility.
struct AudioSettings {
    uint64_t fft_size = 2048;
    std::array<float, 2> spectrum_range{-30.0f, -100.0f};
    float volume = 0.8f;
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

    // The host's per-frame step; nothing plays, so there is nothing to advance.
    void step(double) {}
    // Window visibility: output pauses while the window is hidden.
    void set_paused(bool paused) { paused_ = paused; }

private:
    AudioSettings settings_;
    bool enabled_ = false;
    uint32_t sample_rate_ = 48000;
    bool paused_ = false;
};

// The default output device's sample rate; 48000 Hz when it cannot be queried.
uint32_t query_default_sample_rate();

}  // namespace orvane
