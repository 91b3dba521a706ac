// SipHash-1-3 with a 64-bit result, as an incremental hasher: bytes are written piece by piece and
// `finish` reads the hash without ending the stream. Used for link ids and layout request keys,
// where a cheap, well-mixed 64-bit value is wanted, not a cryptographic guarantee.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvane {

class SipHasher13 {
public:
    // The key's two little-endian halves; the project uses the all-zero key.
    explicit SipHasher13(uint64_t key0 = 0, uint64_t key1 = 0);

    void write(const void* data, size_t size);
    void write(std::span<const std::byte> bytes) { write(bytes.data(), bytes.size()); }
    void write(std::string_view text) { write(text.data(), text.size()); }
    void write_u8(uint8_t value) { write(&value, 1); }
    // Integers and floats are fed as their little-endian bytes.
    void write_u32(uint32_t value);
    void write_u64(uint64_t value);
    void write_f32(float value);

    // The hash of everything written so far; more bytes may be written afterwards.
    uint64_t finish() const;

private:
    uint64_t v0_, v1_, v2_, v3_;
    uint64_t tail_ = 0;     // pending bytes of the unfinished 8-byte word, little-endian
    size_t tail_size_ = 0;  // how many bytes `tail_` holds (0 to 7)
    uint64_t length_ = 0;   // total bytes written
};

// One-shot hash of a byte string.
uint64_t siphash13(std::span<const std::byte> bytes, uint64_t key0 = 0, uint64_t key1 = 0);

}  // namespace orvane
