// The sound analysis: mono sample blocks in, per frame the spectrum, three band energies and the
// onsets out. It knows nothing of where samples come from (a decoded track, later a live capture):
// it analyses in hops of a quarter window as samples arrive, so what it reports at a time depends
// only on the samples before it, bit for bit. Buffers are sized once; analysing allocates nothing.
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "orvane/audio/fft.h"

namespace orvane {

// What the analysis hands the application each frame. All zero while nothing sounds.
struct AudioFrame {
    std::vector<float> spectrum;  // fft_size / 2 bins, dB-normalised to 0..1 over the range, smoothed
    float bass = 0;               // band energies 0..1: about 20-250 Hz, 250-4000 Hz, 4-16 kHz
    float mids = 0;
    float highs = 0;
    bool onset = false;           // an onset since the last frame
    float onset_strength = 0;     // the strongest one's flux over its threshold, 0 without one
    std::vector<double> onsets;   // their times in the sound, seconds, oldest first
    double time = 0;              // the sound's time the values are for
};

struct AnalysisSettings {
    uint32_t sample_rate = 48000;
    uint32_t fft_size = 2048;   // a power of two, 256 to 32768 (others are rounded down into it)
    float max_db = -30.0f;      // the loudest and quietest levels of the 0..1 scale
    float min_db = -100.0f;
    float smoothing = 0.8f;     // per hop: the share of the previous magnitude kept
};

struct AudioAnalyser {
    AnalysisSettings settings;
    uint32_t hop = 0;
    Fft fft;
    std::vector<float> window;               // Hann
    std::vector<float> history;              // the last fft_size samples, oldest first
    std::vector<float> block;                // the windowed copy the FFT reads
    std::vector<std::complex<float>> bins;
    std::vector<float> smoothed;             // magnitudes
    std::vector<float> previous_level;       // unsmoothed 0..1 levels of the hop before, for the flux
    std::vector<float> recent_flux;          // a ring of the last hops' flux
    uint32_t flux_next = 0;
    uint32_t pending = 0;                    // samples since the last hop
    uint64_t samples = 0;                    // samples analysed so far
    double last_onset = -1e9;
    AudioFrame frame;
};

AudioAnalyser make_audio_analyser(const AnalysisSettings& settings);

// The values to report afresh: the onset fields are cleared, the rest carries on.
void begin_audio_frame(AudioAnalyser& analyser);

// Appends `samples` (mono, at the settings' rate) and analyses every hop they complete.
void analyse_samples(AudioAnalyser& analyser, std::span<const float> samples);

}  // namespace orvane
