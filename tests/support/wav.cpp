// The WAV writer and test signals.
#include "support/wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>

namespace test_support {

namespace {
// WAV header fields are little-endian, so the low byte goes out first whatever the host order is.
void put32(std::ofstream& out, uint32_t v) {
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.write(b, 4);
}
void put16(std::ofstream& out, uint16_t v) {
    const char b[2] = {char(v), char(v >> 8)};
    out.write(b, 2);
}
}  // namespace

void write_wav(const std::filesystem::path& path, const std::vector<float>& samples, int rate) {
    std::ofstream out(path, std::ios::binary);
    // Two bytes for each mono 16-bit sample: 48000 samples give a data chunk of 96000 bytes.
    const auto data = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size counts everything after this field: 4 bytes of "WAVE", the 24-byte fmt chunk
    // and the 8-byte data header make 36, plus the data.
    put32(out, 36 + data);
    out.write("WAVEfmt ", 8);
    // The fmt chunk body is 16 bytes: format 1 (integer PCM), then 1 channel.
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, static_cast<uint32_t>(rate));
    // Byte rate is the rate times the 2-byte block: 48000 Hz gives 96000.
    put32(out, static_cast<uint32_t>(rate * 2));
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, data);
    // Clamping, scaling by 32767 and rounding maps -1 to -32767, so -32768 is never written, and
    // 0.5 to 16384. Going through int16_t keeps the two's complement bits that put16 splits into
    // bytes.
    for (float s : samples) put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767))));
}

std::vector<float> sine(double hz, double amplitude, double seconds, int rate) {
    // The sample count truncates: 0.01 s at 48000 Hz is 480 samples.
    std::vector<float> out(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < out.size(); ++i) {
        // The phase is computed from the index each time, not accumulated, so it does not drift
        // over long signals.
        out[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    }
    return out;
}

std::vector<float> click_track(double seconds, double clicking, double first, double period, double hum, int rate) {
    // Samples past `clicking` keep their zero: that tail is the silence.
    std::vector<float> out(static_cast<size_t>(seconds * rate), 0.0f);
    const auto clicking_end = static_cast<size_t>(clicking * rate);
    for (size_t i = 0; i < clicking_end && i < out.size(); ++i) {
        out[i] = static_cast<float>(hum * std::sin(2 * std::numbers::pi * 55.0 * static_cast<double>(i) / rate));
    }
    // A fixed seed makes every run produce the same clicks; each step below is a linear
    // congruential update that wraps modulo 2^32.
    uint32_t noise = 12345;
    // 5 ms: 240 samples at 48000 Hz.
    const auto length = static_cast<size_t>(0.005 * rate);
    // Only the start of a click must fall before `clicking`; its tail may run on into the silence,
    // bounded only by the buffer end.
    for (double t = first; t < clicking; t += period) {
        const auto start = static_cast<size_t>(std::lround(t * rate));
        for (size_t i = 0; i < length && start + i < out.size(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            // The top 24 bits scaled to [0, 1), then to [-1, 1).
            const double white = static_cast<double>(noise >> 8) / double(1u << 24) * 2.0 - 1.0;
            // The burst fades linearly from 0.8 toward 0 and is added to the hum, so a sum above 1
            // is clipped later by write_wav.
            out[start + i] += static_cast<float>(0.8 * white * (1.0 - static_cast<double>(i) / static_cast<double>(length)));
        }
    }
    return out;
}

}  // namespace test_support
