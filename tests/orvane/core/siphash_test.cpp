// SipHash-1-3 against the reference implementation's published values, and the incremental writer
// against the one-shot hash however the input is cut.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "orvane/core/siphash.h"

namespace orvane {
namespace {

// The message of length n is the bytes 0, 1, ..., n - 1; the key is all zero.
std::vector<std::byte> counting_bytes(size_t n) {
    std::vector<std::byte> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = std::byte(i);
    return bytes;
}

TEST(SipHash13, MatchesReferenceValuesWithZeroKey) {
    // Lengths around the 8-byte word boundaries, where the tail handling changes.
    struct Case {
        size_t length;
        uint64_t hash;
    } cases[] = {
        {0, 0xd1fba762150c532cull},  {1, 0x68a914128e01e473ull},  {7, 0x2f098ab0c751325aull},
        {8, 0xead411e67ebe2eeaull},  {9, 0x75927f9d95124362ull},  {15, 0xf30eb725bb91c9eaull},
        {16, 0x8972188433a5c5b7ull}, {17, 0x4883c49a2c009c1dull}, {63, 0x385d3e39e5f37359ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(siphash13(counting_bytes(c.length)), c.hash) << "length " << c.length;
    }
}

TEST(SipHash13, IncrementalWritesMatchOneShotForEveryCut) {
    const auto bytes = counting_bytes(63);
    const uint64_t whole = siphash13(bytes);
    for (size_t first = 0; first <= bytes.size(); ++first) {
        for (size_t second = first; second <= bytes.size(); second += 5) {
            SipHasher13 hasher;
            hasher.write(std::span(bytes).subspan(0, first));
            hasher.write(std::span(bytes).subspan(first, second - first));
            hasher.write(std::span(bytes).subspan(second));
            ASSERT_EQ(hasher.finish(), whole) << "cut at " << first << " and " << second;
        }
    }
}

TEST(SipHash13, FinishDoesNotEndTheStreamAndIntegersAreLittleEndian) {
    SipHasher13 hasher;
    hasher.write(counting_bytes(3));
    EXPECT_EQ(hasher.finish(), 0x4d4c9a4a8ef6e0adull);
    // 0x06050403 as four little-endian bytes continues the counting message to length 7.
    hasher.write_u32(0x06050403u);
    EXPECT_EQ(hasher.finish(), 0x2f098ab0c751325aull);
    hasher.write_u64(0x0e0d0c0b0a090807ull);
    EXPECT_EQ(hasher.finish(), 0xf30eb725bb91c9eaull);
}

}  // namespace
}  // namespace orvane
