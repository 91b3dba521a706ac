// Small sound files for the tests: mono 16-bit PCM WAV written from samples, and the signals the
// sound tests play (sines, clicks over a hum, silence).
#pragma once

#include <filesystem>
#include <vector>

namespace test_support {

inline constexpr int kWavRate = 48000;

// Writes `samples` (-1..1, clipped) as a mono 16-bit WAV at `rate`.
void write_wav(const std::filesystem::path& path, const std::vector<float>& samples, int rate = kWavRate);

std::vector<float> sine(double hz, double amplitude, double seconds, int rate = kWavRate);

// A 5 ms click (a decaying burst of full-band noise) every `period` seconds from `first`, for
// `clicking` seconds, over a hum of 55 Hz at `hum`; then silence up to `seconds`.
std::vector<float> click_track(double seconds, double clicking, double first, double period, double hum,
                               int rate = kWavRate);

}  // namespace test_support
