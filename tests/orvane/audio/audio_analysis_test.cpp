// The sound analysis fed WAV files through the films' decoder: where a sine's energy lands, where
// onsets fall (clicks yes; silence and a steady hum no), that it repeats bit for bit, and the FFT
// held to a plain DFT.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "orvane/audio/audio.h"
#include "orvane/audio/fft.h"
#include "orvane/film/audio_track.h"
#include "support/wav.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

struct Heard {
    float bass = 0, mids = 0, highs = 0;  // the most each reached after the first half second
    std::vector<double> onsets;
    std::vector<float> last_spectrum;
    std::vector<float> levels;  // bass, mids, highs of every frame, for the repeat check
};

// The file decoded as a film reads it, then analysed frame by frame at 60 frames a second.
Heard hear(const std::vector<float>& samples, double seconds) {
    const fs::path path = fs::temp_directory_path() / ("squelm-audio-" + std::to_string(::getpid()) + ".wav");
    test_support::write_wav(path, samples);
    Result<AudioTrack> track = decode_track(path);
    fs::remove(path);
    EXPECT_TRUE(track.ok()) << (track.ok() ? "" : track.error());
    Heard heard;
    if (!track.ok()) return heard;
    AudioFacility facility({}, true);
    facility.set_track(mono_mix(*track), kTrackRate);
    for (int i = 0; i <= static_cast<int>(seconds * 60); ++i) {
        const double t = i / 60.0;
        facility.step(t);
        const AudioFrame& f = facility.frame();
        EXPECT_EQ(f.time, t);
        for (double onset : f.onsets) heard.onsets.push_back(onset);
        EXPECT_EQ(f.onset, !f.onsets.empty());
        if (t >= 0.5) {
            heard.bass = std::max(heard.bass, f.bass);
            heard.mids = std::max(heard.mids, f.mids);
            heard.highs = std::max(heard.highs, f.highs);
        }
        heard.levels.insert(heard.levels.end(), {f.bass, f.mids, f.highs});
        heard.last_spectrum = f.spectrum;
    }
    return heard;
}

TEST(AudioAnalysis, SinesLandInTheirBandAndOnlyClicksGiveOnsets) {
    using test_support::click_track;
    using test_support::sine;
    struct Case {
        const char* name;
        std::vector<float> samples;
        char band;  // 'b', 'm', 'h' the band that hears it, '-' none
        std::vector<double> clicks;  // where onsets are heard: a sound's start is one
    };
    const Case cases[] = {
        {"a 100 Hz sine", sine(100, 0.5, 1.5), 'b', {0}},
        {"a 1 kHz sine", sine(1000, 0.5, 1.5), 'm', {0}},
        {"an 8 kHz sine", sine(8000, 0.5, 1.5), 'h', {0}},
        {"silence", std::vector<float>(72000, 0.0f), '-', {}},
        {"a steady quiet hum", click_track(1.5, 1.5, 99, 1, 0.02), 'b', {}},
        {"clicks over a hum", click_track(2.0, 2.0, 0.25, 0.5, 0.02), '*', {0.25, 0.75, 1.25, 1.75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Heard heard = hear(c.samples, static_cast<double>(c.samples.size()) / test_support::kWavRate);
        if (c.band != '*') {
            const float in = c.band == 'b' ? heard.bass : c.band == 'm' ? heard.mids : heard.highs;
            const float others = c.band == 'b' ? std::max(heard.mids, heard.highs)
                                 : c.band == 'm' ? std::max(heard.bass, heard.highs)
                                                 : std::max(heard.bass, heard.mids);
            if (c.band == '-') {
                EXPECT_EQ(heard.bass + heard.mids + heard.highs, 0.0f);
                EXPECT_TRUE(std::all_of(heard.last_spectrum.begin(), heard.last_spectrum.end(),
                                        [](float v) { return v == 0.0f; }));
            } else {
                EXPECT_GT(in, 0.5f);
                EXPECT_LT(others, in * 0.5f);
            }
        }
        ASSERT_EQ(heard.onsets.size(), c.clicks.size());
        for (size_t i = 0; i < c.clicks.size(); ++i) {
            // Heard once the click is in the window: within two hops (about 21 ms) of it.
            EXPECT_GE(heard.onsets[i], c.clicks[i]) << i;
            EXPECT_LT(heard.onsets[i], c.clicks[i] + 0.03) << i;
        }
    }
}

TEST(AudioAnalysis, RepeatsBitForBitAndSettlesAfterTheSound) {
    // Clicks for one second, then silence: the same samples give the same values, and a second
    // after the sound stops every value is back to zero.
    const std::vector<float> track = test_support::click_track(1.0, 1.0, 0.1, 0.3, 0.05);
    const Heard a = hear(track, 2.0);
    const Heard b = hear(track, 2.0);
    EXPECT_EQ(a.levels, b.levels);
    EXPECT_EQ(a.onsets, b.onsets);
    ASSERT_GE(a.levels.size(), 3u);
    EXPECT_EQ(a.levels[a.levels.size() - 1] + a.levels[a.levels.size() - 2] + a.levels[a.levels.size() - 3], 0.0f);
}

TEST(AudioAnalysis, FftMatchesAPlainDft) {
    constexpr uint32_t n = 64;
    Fft fft = make_fft(n);
    std::vector<float> input(n);
    for (uint32_t i = 0; i < n; ++i) {
        const auto x = static_cast<float>(i);
        input[i] = std::sin(0.37f * x) + 0.25f * std::cos(2.1f * x) + (i % 5 == 0 ? 1.0f : 0.0f);
    }
    std::vector<std::complex<float>> bins(n / 2);
    fft_real(fft, input, bins);
    for (uint32_t k = 0; k < n / 2; ++k) {
        std::complex<double> sum;
        for (uint32_t i = 0; i < n; ++i) sum += double(input[i]) * std::polar(1.0, -2 * std::numbers::pi * k * i / n);
        EXPECT_NEAR(bins[k].real(), sum.real(), 1e-4) << k;
        EXPECT_NEAR(bins[k].imag(), sum.imag(), 1e-4) << k;
    }
}

}  // namespace
}  // namespace orvane
