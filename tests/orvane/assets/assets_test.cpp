// The embedded asset table: lookups, sorting and the missing-asset stop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "orvane/assets/assets.h"

namespace orvane {
namespace {

// Strict less-than under strcmp checks byte-wise order and also rules out any duplicate path.
TEST(Assets, TableIsSortedByteWise) {
    ASSERT_GE(kAssetCount, 2u);
    for (size_t i = 1; i < kAssetCount; ++i) {
        EXPECT_LT(std::strcmp(kAssetTable[i - 1].path, kAssetTable[i].path), 0);
    }
}

TEST(Assets, FindsTheFontAndLogo) {
    auto font = asset("fonts/Inter.ttf");
    ASSERT_GT(font.size(), 1000u);
    // An OpenType (CFF) or TrueType font.
    uint32_t tag = 0;
    // memcpy reads the first four bytes in host order, so on a little-endian host 0x00000100
    // matches the bytes 00 01 00 00 that open a TrueType file.
    std::memcpy(&tag, font.data(), 4);
    EXPECT_TRUE(std::memcmp(font.data(), "OTTO", 4) == 0 || tag == 0x00000100u);

    auto logo = asset("images/zindle.svg");
    std::string text(reinterpret_cast<const char*>(logo.data()), logo.size());
    EXPECT_NE(text.find("<svg"), std::string::npos);
}

// Leading slashes are stripped before the exact, case-sensitive match; text left empty after
// stripping finds nothing.
TEST(Assets, LookupRules) {
    struct Case {
        const char* path;
        bool found;
    } cases[] = {
        {"fonts/Inter.ttf", true},
        {"/fonts/Inter.ttf", true},
        {"//fonts/Inter.ttf", true},
        {"fonts/inter.ttf", false},
        {"fonts/Inter.ttfx", false},
        {"fonts/Inter.tt", false},
        {"", false},
        {"/", false},
    };
    for (const Case& c : cases) {
        bool found = false;
        // find_asset reports success through the out-parameter, so missing paths are checked
        // without stopping.
        find_asset(c.path, &found);
        EXPECT_EQ(found, c.found) << c.path;
    }
}

TEST(AssetsDeathTest, MissingPathStopsWithItsMessage) {
    // The message names the path with its leading slashes removed; the question mark is escaped
    // because EXPECT_DEATH reads it as a regular expression.
    EXPECT_DEATH(asset("//fonts/Missing.ttf"), "the asset fonts/Missing.ttf isn't embedded: is it in assets/\\?");
}

}  // namespace
}  // namespace orvane
