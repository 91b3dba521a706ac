// Window ids as daemons and settings dialogs pass them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "orvane/output/window_id.h"

namespace {

// id is what parse_window_id must return for text; nullopt means the text is refused.
struct IdCase {
    const char* text;
    std::optional<uint64_t> id;
};

TEST(WindowId, HexOrDecimalAndNothingElse) {
    // Accepted: 0x or 0X followed by hex digits, or plain decimal, nonzero and at most 0xffffffff.
    // Refused: signs, spaces, stray characters, a bare prefix, zero and anything past 32 bits.
    const IdCase cases[] = {
        {"0x1a00007", 0x1a00007}, {"0X1A00007", 0x1a00007}, {"27262983", 27262983}, {"0xffffffff", 0xffffffff},
        {"", std::nullopt},       {"0x", std::nullopt},     {"0", std::nullopt},     {"0x0", std::nullopt},
        {"-5", std::nullopt},     {"+5", std::nullopt},     {" 5", std::nullopt},    {"5 ", std::nullopt},
        {"0x1g", std::nullopt},   {"12ab", std::nullopt},   {"window", std::nullopt}, {"0x100000000", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const IdCase& c : cases) {
        // The text is put in quotes so the empty and space-padded cases stay readable when one
        // fails.
        EXPECT_EQ(orvane::parse_window_id(c.text), c.id) << '"' << c.text << '"';
    }
}

}  // namespace
