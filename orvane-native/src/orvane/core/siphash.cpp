// SipHash-1-3: one compression round per 8-byte word, three finalisation rounds.
#include "orvane/core/siphash.h"

#include <bit>
#include <cstring>

namespace orvane {
namespace {

// The four 64-bit lanes of SipHash. Each method works on a local copy of them, which the hasher
// copies back once a write is done.
struct State {
    uint64_t v0, v1, v2, v3;

    // One SipRound. Each add, rotate and xor reads lanes that the step before it just changed, so
    // the steps can't be reordered.
    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    // Folds in one 8-byte message word: it is xored into v3 before the single round and into v0
    // after it. That one round per word is the "1" in 1-3.
    void compress(uint64_t word) {
        v3 ^= word;
        round();
        v0 ^= word;
    }
};

// Assembles the eight bytes least significant first, so the word is the same on any host byte
// order; bytes 01 02 00 00 00 00 00 00 give 0x0201.
uint64_t load_le64(const unsigned char* p) {
    uint64_t word = 0;
    for (int i = 7; i >= 0; --i) word = word << 8 | p[i];
    return word;
}

}  // namespace

SipHasher13::SipHasher13(uint64_t key0, uint64_t key1)
    : v0_(key0 ^ 0x736f6d6570736575ull), v1_(key1 ^ 0x646f72616e646f6dull), v2_(key0 ^ 0x6c7967656e657261ull),
      v3_(key1 ^ 0x7465646279746573ull) {}

void SipHasher13::write(const void* data, size_t size) {
    auto* bytes = static_cast<const unsigned char*>(data);
    // The length counts every byte written, including bytes still waiting in the tail; finish puts
    // its low byte into the last word.
    length_ += size;
    State s{v0_, v1_, v2_, v3_};
    // Top up a partial word first.
    while (size > 0 && tail_size_ > 0) {
        tail_ |= uint64_t(*bytes++) << (8 * tail_size_);
        --size;
        if (++tail_size_ == 8) {
            s.compress(tail_);
            tail_ = 0;
            tail_size_ = 0;
        }
    }
    // Whole words are read straight from the input once the tail is empty; the last 0 to 7 bytes
    // are kept in the tail.
    for (; size >= 8; size -= 8, bytes += 8) s.compress(load_le64(bytes));
    for (; size > 0; --size) tail_ |= uint64_t(*bytes++) << (8 * tail_size_++);
    v0_ = s.v0;
    v1_ = s.v1;
    v2_ = s.v2;
    v3_ = s.v3;
}

void SipHasher13::write_u32(uint32_t value) {
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    write(bytes, 4);
}

void SipHasher13::write_u64(uint64_t value) {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    write(bytes, 8);
}

void SipHasher13::write_f32(float value) { write_u32(std::bit_cast<uint32_t>(value)); }

// Works on a copy, so more bytes can still be written afterwards. The last word holds the pending
// tail bytes with the length's low 8 bits in its top byte (a length of 300 adds 300 mod 256 = 44).
// Then v2 is flipped and three rounds finalise.
uint64_t SipHasher13::finish() const {
    State s{v0_, v1_, v2_, v3_};
    s.compress(tail_ | length_ << 56);
    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

uint64_t siphash13(std::span<const std::byte> bytes, uint64_t key0, uint64_t key1) {
    SipHasher13 hasher(key0, key1);
    hasher.write(bytes);
    return hasher.finish();
}

}  // namespace orvane
