// The iterative radix-2 transform: bit-reversed copy, then butterflies over growing spans.
#include "orvane/audio/fft.h"

#include <cassert>
#include <cmath>
#include <numbers>

namespace orvane {

// Builds the twiddle and bit-reversal tables once, so fft_real only reads them and reuses the work
// buffer.
Fft make_fft(uint32_t size) {
    assert(size >= 2 && (size & (size - 1)) == 0 && "an FFT size is a power of two");
    Fft fft{.size = size};
    fft.twiddles.resize(size / 2);
    for (uint32_t k = 0; k < size / 2; ++k) {
        const double angle = -2.0 * std::numbers::pi * k / size;
        fft.twiddles[k] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    }
    // bits is log2(size), for example 8 for 256.
    uint32_t bits = 0;
    while ((1u << bits) < size) ++bits;
    fft.reversed.resize(size);
    for (uint32_t i = 0; i < size; ++i) {
        uint32_t r = 0;
        // Mirrors the low `bits` bits. With size 8, i = 1 (001) maps to 4 (100) and i = 6 (110)
        // maps to 3 (011).
        for (uint32_t b = 0; b < bits; ++b) r |= ((i >> b) & 1u) << (bits - 1 - b);
        fft.reversed[i] = r;
    }
    // The scratch buffer lives in the Fft, so one Fft serves one transform at a time.
    fft.work.resize(size);
    return fft;
}

void fft_real(Fft& fft, std::span<const float> input, std::span<std::complex<float>> bins) {
    const uint32_t n = fft.size;
    assert(input.size() == n && bins.size() == n / 2);
    std::complex<float>* a = fft.work.data();
    for (uint32_t i = 0; i < n; ++i) a[fft.reversed[i]] = {input[i], 0.0f};
    for (uint32_t span = 2; span <= n; span *= 2) {
        const uint32_t half = span / 2;
        // A span of s points needs e^(-2πik/s), which is twiddles[k·n/s]. For example, with n = 8
        // and span 4, stride is 2, and k = 1 reads twiddles[2].
        const uint32_t stride = n / span;
        for (uint32_t start = 0; start < n; start += span) {
            for (uint32_t k = 0; k < half; ++k) {
                const std::complex<float> w = fft.twiddles[k * stride];
                // By hand: the library's product checks for infinities on every call.
                const std::complex<float> b = a[start + k + half];
                const std::complex<float> odd{b.real() * w.real() - b.imag() * w.imag(),
                                              b.real() * w.imag() + b.imag() * w.real()};
                const std::complex<float> even = a[start + k];
                a[start + k] = even + odd;
                a[start + k + half] = even - odd;
            }
        }
    }
    // Only the lower half is copied. For real input the upper half mirrors it as conjugates, and
    // the Nyquist bin n/2 is dropped.
    for (uint32_t k = 0; k < n / 2; ++k) bins[k] = a[k];
}

}  // namespace orvane
