// A radix-2 FFT of real blocks for the sound analysis: its tables are made once for one size, and a
// transform allocates nothing. FFmpeg's transforms sit above this folder (loaded by the films), so
// the analysis keeps its own small one.
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace orvane {

struct Fft {
    uint32_t size = 0;  // a power of two
    std::vector<std::complex<float>> twiddles;  // e^(-2πik/size), k below size/2
    std::vector<uint32_t> reversed;             // bit-reversed indices
    std::vector<std::complex<float>> work;
};

// Tables for `size` points; `size` must be a power of two of at least 2.
Fft make_fft(uint32_t size);

// The spectrum of `input` (fft.size samples): bins 0 to size/2 - 1 into `bins` (size/2 of them).
void fft_real(Fft& fft, std::span<const float> input, std::span<std::complex<float>> bins);

}  // namespace orvane
