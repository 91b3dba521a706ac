// The desktop's scale from what X11 sessions publish: Xft.dpi in the resource text, the XSETTINGS
// binary format in either byte order (past string and colour settings), the order in which the
// sources win, and malformed values and those past either end of the usable range passed over.
#include "orvane/window/desktop_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using orvane::ScaleSource;

TEST(DesktopScale, XftDpiFromTheResourceText) {
    struct Case {
        std::string resources;
        std::optional<float> dpi;
    };
    const Case cases[] = {
        {"Xft.dpi:\t192\n", 192.0f},
        {"Xcursor.size:\t24\nXft.dpi:\t144\nXft.antialias:\t1\n", 144.0f},
        {"Xft.dpi: 120.5", 120.5f},                    // no final newline, a fraction
        {"Xft.dpi:\t96\nXft.dpi:\t192\n", 192.0f},      // the last definition holds
        {"Xft.dpi:\tlarge\n", std::nullopt},
        {"Xft.dpi:\t192px\n", std::nullopt},
        {"*.dpi:\t192\nXft.dpis:\t2\n", std::nullopt},  // other names
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case hands over the whole resource text; the name must be exactly Xft.dpi, the
        // value a full number with nothing trailing (so "192px" yields nothing at all rather than
        // 192), and a repeated entry is read to its last one.
        EXPECT_EQ(orvane::xft_dpi_from_resources(c.resources), c.dpi) << c.resources;
    }
}

// An XSETTINGS blob as managers write it.
class Blob {
public:
    // big_ sets the order of every multi-byte field and the first byte that bytes() writes.
    explicit Blob(bool big_endian) : big_(big_endian) {}
    // Type 0 and then the value as one 32-bit word; the cast to unsigned keeps a negative value's
    // bits as they are.
    Blob& integer(const std::string& name, int32_t value) {
        header(0, name);
        u32(body_, static_cast<uint32_t>(value));
        return *this;
    }
    // Type 1, a length word, then the text padded to a multiple of four.
    Blob& string(const std::string& name, const std::string& value) {
        header(1, name);
        u32(body_, static_cast<uint32_t>(value.size()));
        padded(value);
        return *this;
    }
    // Type 2 with an eight-byte body, which a parser has to step over by size to reach the setting
    // after it.
    Blob& colour(const std::string& name) {
        header(2, name);
        body_.append(8, '\x7f');
        return *this;
    }
    // Byte order, 3 unused, serial, count, then the settings.
    std::string bytes() const {
        // The first byte is 1 for big endian and 0 for little, then three zero bytes; with the
        // serial word and the count word the header is 12 bytes, so the first setting starts at
        // offset 12.
        std::string head{char(big_ ? 1 : 0), 0, 0, 0};
        u32(head, 7);
        u32(head, count_);
        return head + body_;
    }

private:
    // Type, 1 unused, name length, name padded to 4, last-change serial.
    void header(char type, const std::string& name) {
        // The name length goes out in the blob's byte order: "Xft/DPI" has length 7, written 07 00
        // little endian and 00 07 big endian, and its name is then padded to 8 bytes.
        body_ += type;
        body_ += '\0';
        const auto n = static_cast<uint16_t>(name.size());
        body_ += char(big_ ? n >> 8 : n & 0xff);
        body_ += char(big_ ? n & 0xff : n >> 8);
        padded(name);
        u32(body_, 3);
        // Every call to integer, string or colour passes through here, so count_ always equals the
        // number of settings appended.
        ++count_;
    }
    void padded(const std::string& text) {
        body_ += text;
        // The outer modulo keeps aligned text unpadded: 7 bytes get 1 zero byte, while 8 bytes get
        // (4 - 0) % 4 = 0 rather than 4.
        body_.append((4 - text.size() % 4) % 4, '\0');
    }
    void u32(std::string& out, uint32_t v) const {
        // Big endian emits the shifts 24, 16, 8, 0 (most significant byte first) and little endian
        // 0, 8, 16, 24; the target string is passed in so that the const bytes() can write its
        // header with it.
        for (int i = 0; i < 4; ++i) out += char(big_ ? (v >> (24 - 8 * i)) & 0xff : (v >> (8 * i)) & 0xff);
    }
    bool big_;
    uint32_t count_ = 0;
    std::string body_;
};

TEST(DesktopScale, XSettingsInBothByteOrdersPastOtherSettings) {
    for (const bool big : {false, true}) {
        // Xft/DPI sits among string and colour settings, so both values are found only if every
        // other type is skipped by its length; 196608 is 192 in 1024ths.
        const std::string blob = Blob(big)
                                     .string("Net/ThemeName", "Adwaita")
                                     .colour("Gtk/Color")
                                     .integer("Xft/DPI", 196608)
                                     .string("Gtk/FontName", "Cantarell 11")
                                     .integer("Gdk/WindowScalingFactor", 2)
                                     .bytes();
        const orvane::XSettingsScale found = orvane::parse_xsettings(blob);
        EXPECT_EQ(found.xft_dpi, 196608) << "big endian " << big;
        EXPECT_EQ(found.window_scaling_factor, 2) << "big endian " << big;

        // Cut anywhere, the settings before the cut are kept and nothing reads past the end.
        for (size_t cut = 0; cut < blob.size(); ++cut) {
            const orvane::XSettingsScale part = orvane::parse_xsettings(blob.substr(0, cut));
            // The scaling factor is the last setting, so any cut short of the full blob loses it.
            EXPECT_FALSE(part.window_scaling_factor) << cut;
            // Xft/DPI is either missing or read whole, never from a partial word.
            EXPECT_EQ(part.xft_dpi.value_or(196608), 196608) << cut;
        }
    }
    // An unknown setting type ends the reading; a count larger than the blob stops at its end.
    std::string unknown = Blob(false).integer("Xft/DPI", 147456).bytes();
    // An eight-byte setting of type 9: one unused byte, a name length of 1 (little endian), the
    // name "a" and three bytes of padding.
    unknown += std::string("\x09\0\x01\0a\0\0\0", 8);
    // Offset 8 is the low byte of the little-endian count word, raised to 2 so that the parser
    // goes on to the unknown setting.
    unknown[8] = 2;
    EXPECT_EQ(orvane::parse_xsettings(unknown).xft_dpi, 147456);
    std::string overcounted = Blob(false).integer("Gdk/WindowScalingFactor", 3).bytes();
    // The count now claims 255 settings where only one exists.
    overcounted[8] = char(0xff);
    EXPECT_EQ(orvane::parse_xsettings(overcounted).window_scaling_factor, 3);
}

// The cases fix this order: --scale, GDK_SCALE, Xft.dpi from the resources,
// Gdk/WindowScalingFactor, then XSETTINGS Xft/DPI, and 1 with Unset when none is usable. A dpi is
// divided by 96 (144 gives 1.5), and a usable 96 still wins over later sources. A problem is
// reported when any present source was passed over, even if a later one was used.
TEST(DesktopScale, TheFirstUsableSourceWins) {
    struct Case {
        const char* what;
        orvane::ScaleSources sources;
        float scale;
        ScaleSource source;
        bool problem;
    };
    // 98304 is 96 in 1024ths, a scale of 1, so these cases tell from the result which XSETTINGS
    // value was taken.
    const orvane::XSettingsScale both{.window_scaling_factor = 3, .xft_dpi = 98304};
    const Case cases[] = {
        {"nothing set", {}, 1.0f, ScaleSource::Unset, false},
        {"--scale over all", {.command_line = 1.5f, .gdk_scale = "2", .resources = "Xft.dpi: 192", .xsettings = both},
         1.5f, ScaleSource::CommandLine, false},
        {"GDK_SCALE over the resources", {.gdk_scale = "2", .resources = "Xft.dpi: 144"}, 2.0f, ScaleSource::GdkScale,
         false},
        {"a fractional GDK_SCALE", {.gdk_scale = "1.25"}, 1.25f, ScaleSource::GdkScale, false},
        {"Xft.dpi 192", {.resources = "Xft.dpi:\t192\n", .xsettings = both}, 2.0f, ScaleSource::XftDpi, false},
        {"Xft.dpi 144", {.resources = "Xft.dpi:\t144\n"}, 1.5f, ScaleSource::XftDpi, false},
        {"Xft.dpi 96 is set too", {.resources = "Xft.dpi:\t96\n", .xsettings = both}, 1.0f, ScaleSource::XftDpi,
         false},
        {"resources without Xft.dpi", {.resources = "Xcursor.size: 24\n", .xsettings = both}, 3.0f,
         ScaleSource::XSettingsScale, false},
        {"XSETTINGS Xft/DPI alone", {.xsettings = {.xft_dpi = 196608}}, 2.0f, ScaleSource::XSettingsDpi, false},
        {"an empty GDK_SCALE is unset", {.gdk_scale = "", .resources = "Xft.dpi: 192"}, 2.0f, ScaleSource::XftDpi,
         false},
        {"a wordy GDK_SCALE is passed over", {.gdk_scale = "big", .resources = "Xft.dpi: 144"}, 1.5f,
         ScaleSource::XftDpi, true},
        {"a zero --scale is passed over", {.command_line = 0.0f, .gdk_scale = "2"}, 2.0f, ScaleSource::GdkScale, true},
        {"a huge Xft.dpi is passed over", {.resources = "Xft.dpi: 9600", .xsettings = {.xft_dpi = 147456}}, 1.5f,
         ScaleSource::XSettingsDpi, true},
        {"a zero scaling factor is passed over", {.xsettings = {.window_scaling_factor = 0, .xft_dpi = 196608}}, 2.0f,
         ScaleSource::XSettingsDpi, true},
        {"nothing usable", {.gdk_scale = "-1"}, 1.0f, ScaleSource::Unset, true},
    };
    for (const Case& c : cases) {
        const orvane::ScaleChoice choice = orvane::choose_desktop_scale(c.sources);
        EXPECT_FLOAT_EQ(choice.chosen.scale, c.scale) << c.what;
        EXPECT_EQ(choice.chosen.source, c.source) << c.what;
        EXPECT_EQ(!choice.problem.empty(), c.problem) << c.what << ": " << choice.problem;
    }
    EXPECT_EQ(orvane::choose_desktop_scale({.gdk_scale = "big"}).problem,
              "GDK_SCALE=big isn't a scale between 0.5 and 8: it is passed over");
    // A value past any int is named as read, not converted to one first.
    EXPECT_EQ(orvane::choose_desktop_scale({.resources = "Xft.dpi: 3e9"}).problem,
              "Xft.dpi 3000000000 isn't a scale between 0.5 and 8: it is passed over");
    EXPECT_EQ(orvane::choose_desktop_scale({.resources = "Xft.dpi: 1e-3"}).problem,
              "Xft.dpi 0.001 isn't a scale between 0.5 and 8: it is passed over");
}

// Both ends of 0.5 to 8 are included for every source: Xft.dpi 768 / 96 = 8 and 48 / 96 = 0.5,
// while 47 gives about 0.49; XSETTINGS 49152 / 1024 = 48 dpi, a scale of 0.5.
TEST(DesktopScale, TheEndsOfTheRangeAreUsableAndJustBeyondThemNot) {
    struct Case {
        const char* what;
        orvane::ScaleSources sources;
        float scale;  // chosen, 1 when passed over
        ScaleSource source;
    };
    const Case cases[] = {
        {"--scale 8", {.command_line = 8.0f}, 8.0f, ScaleSource::CommandLine},
        {"--scale 0.5", {.command_line = 0.5f}, 0.5f, ScaleSource::CommandLine},
        {"--scale 8.01", {.command_line = 8.01f}, 1.0f, ScaleSource::Unset},
        {"--scale 0.49", {.command_line = 0.49f}, 1.0f, ScaleSource::Unset},
        {"GDK_SCALE=8", {.gdk_scale = "8"}, 8.0f, ScaleSource::GdkScale},
        {"GDK_SCALE=0.5", {.gdk_scale = "0.5"}, 0.5f, ScaleSource::GdkScale},
        {"GDK_SCALE=9", {.gdk_scale = "9"}, 1.0f, ScaleSource::Unset},
        {"Xft.dpi 768", {.resources = "Xft.dpi: 768"}, 8.0f, ScaleSource::XftDpi},
        {"Xft.dpi 48", {.resources = "Xft.dpi: 48"}, 0.5f, ScaleSource::XftDpi},
        {"Xft.dpi 47", {.resources = "Xft.dpi: 47"}, 1.0f, ScaleSource::Unset},
        {"Xft.dpi 769", {.resources = "Xft.dpi: 769"}, 1.0f, ScaleSource::Unset},
        {"Gdk/WindowScalingFactor 8", {.xsettings = {.window_scaling_factor = 8}}, 8.0f, ScaleSource::XSettingsScale},
        {"Gdk/WindowScalingFactor 9", {.xsettings = {.window_scaling_factor = 9}}, 1.0f, ScaleSource::Unset},
        {"XSETTINGS Xft/DPI of 0.5", {.xsettings = {.xft_dpi = 49152}}, 0.5f, ScaleSource::XSettingsDpi},
        {"XSETTINGS Xft/DPI just under 0.5", {.xsettings = {.xft_dpi = 49151}}, 1.0f, ScaleSource::Unset},
    };
    for (const Case& c : cases) {
        const orvane::ScaleChoice choice = orvane::choose_desktop_scale(c.sources);
        EXPECT_FLOAT_EQ(choice.chosen.scale, c.scale) << c.what;
        EXPECT_EQ(choice.chosen.source, c.source) << c.what;
        // Each case has one source, so a problem is expected exactly when that source was passed
        // over and nothing else was chosen.
        EXPECT_EQ(choice.problem.empty(), c.source != ScaleSource::Unset) << c.what << ": " << choice.problem;
    }
}

}  // namespace
