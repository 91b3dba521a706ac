// Command-line parsing: number syntax, lookup rules and every framework option with its default.
#include "orvane/app/args.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace orvane {
namespace {

// Expected values for overflow: float and double overflow at different magnitudes, so each parser
// is checked against the infinity of its own type.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kInf64 = std::numeric_limits<double>::infinity();

// Puts "squelm" at position 0 because parse_args treats that position as the program name, never
// as an option; stats_env is handed through as the statistics environment value, with nullptr
// meaning unset.
Args parse(std::vector<std::string> rest, const char* stats_env = nullptr) {
    rest.insert(rest.begin(), "squelm");
    return parse_args(std::move(rest), stats_env);
}

// ---- numbers ---------------------------------------------------------------------------------------

struct FloatCase {
    const char* text;
    float expected;
};

TEST(ParseNumbers, F32AcceptsStandardSyntax) {
    // One followed by 60 zeros is 1e60, far above the float maximum of about 3.4e38, and its
    // mirror after "0." is 1e-61, far below the smallest float subnormal of about 1.4e-45.
    const std::string many_zeros(60, '0');
    const std::string huge = "1" + many_zeros;         // 1e60: beyond f32
    const std::string tiny = "0." + many_zeros + "1";  // 1e-61: below f32's subnormals
    // 1e60 times 1e-5 is 1e55, still above the float maximum, so the negative exponent does not
    // bring this value back into range and it must still read as infinity.
    const std::string overflow_with_negative_exponent = "1" + many_zeros + "e-5";
    // The accepted grammar: an optional single sign, digits with an optional point where at least
    // one side has a digit, an optional exponent with its own sign, and inf or infinity in any
    // case. Values out of range saturate to infinity or zero instead of failing, so "3.5e38"
    // becomes infinity and "0e999999" stays zero.
    const FloatCase cases[] = {
        {"1", 1.0f},
        {"+1", 1.0f},
        {"-1", -1.0f},
        {"007", 7.0f},
        {"1.", 1.0f},
        {".5", 0.5f},
        {"-.5", -0.5f},
        {"+.25", 0.25f},
        {"1e5", 1e5f},
        {"1E5", 1e5f},
        {"1e+5", 1e5f},
        {"2.5e-3", 2.5e-3f},
        {"1.e2", 100.0f},
        {"0e999999", 0.0f},
        {"inf", kInf},
        {"-inf", -kInf},
        {"+Infinity", kInf},
        {"INF", kInf},
        {"iNfInItY", kInf},
        {"1e400", kInf},
        {"-1e400", -kInf},
        {"3.5e38", kInf},
        {"1e-45", 1e-45f},
        {"1e-400", 0.0f},
        {"1e99999999999999999999999", kInf},
        {huge.c_str(), kInf},
        {tiny.c_str(), 0.0f},
        {overflow_with_negative_exponent.c_str(), kInf},
    };
    // ASSERT ends the test at the first rejected text, so *value is never read from an empty
    // optional.
    for (const auto& c : cases) {
        auto value = parse_f32(c.text);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(*value, c.expected) << c.text;
    }
    // EXPECT_EQ cannot tell -0.0 from 0.0 because they compare equal, so the sign bit is checked
    // directly.
    EXPECT_TRUE(std::signbit(*parse_f32("-1e-400"))) << "underflow keeps its sign";
    // FLT_MAX is about 3.40282347e38; 3.4028235e38 lies above it but less than halfway to the next
    // power of two, so correct rounding lands on the maximum instead of overflowing.
    EXPECT_EQ(*parse_f32("3.4028235e38"), std::numeric_limits<float>::max()) << "rounds to f32 directly";
    // NaN is spelled in any case with an optional sign; isnan is used because NaN never compares
    // equal to itself.
    for (const char* text : {"nan", "NaN", "-nan", "+NAN"}) {
        auto value = parse_f32(text);
        ASSERT_TRUE(value.has_value()) << text;
        EXPECT_TRUE(std::isnan(*value)) << text;
    }
}

// Both parsers share one grammar: no empty or sign-only text, no exponent without digits on either
// side, no hex, no surrounding whitespace, no doubled signs, no NaN payload, no partial or
// extended infinity, no separators or suffixes.
TEST(ParseNumbers, FloatsRejectEverythingElse) {
    for (const char* text :
         {"",    ".",   "+",   "-",      "e5",    ".e5",       "1e",  "1e+",   "1.5e-", "0x10",  "0x1p3", " 1", "1 ",
          "++1", "+-1", "--1", "nan(1)", "infin", "infinityy", "1,5", "1.5.2", "1f",    "1_000", "+ 1",   "\t1"}) {
        EXPECT_FALSE(parse_f32(text).has_value()) << '"' << text << '"';
        EXPECT_FALSE(parse_f64(text).has_value()) << '"' << text << '"';
    }
}

// 1e300 is finite as a double though it would overflow a float; only beyond about 1.8e308 does
// parse_f64 saturate, and "0.1" must round exactly like the compiler's literal.
TEST(ParseNumbers, F64HasItsOwnRange) {
    EXPECT_EQ(*parse_f64("1e300"), 1e300);
    EXPECT_EQ(*parse_f64("1e400"), kInf64);
    EXPECT_EQ(*parse_f64("-1e400"), -kInf64);
    EXPECT_EQ(*parse_f64("1e-400"), 0.0);
    EXPECT_EQ(*parse_f64("0.1"), 0.1);
}

// Unsigned grammar: one optional plus, decimal digits only with leading zeros allowed; any minus
// sign is refused, even on "-0", and a value one past the type's maximum is refused instead of
// wrapping.
TEST(ParseNumbers, UnsignedTakeOptionalPlusAndDigitsThatFit) {
    EXPECT_EQ(parse_u32("0"), 0u);
    EXPECT_EQ(parse_u32("+0"), 0u);
    EXPECT_EQ(parse_u32("+42"), 42u);
    EXPECT_EQ(parse_u32("007"), 7u);
    EXPECT_EQ(parse_u32("4294967295"), 4294967295u);
    EXPECT_EQ(parse_u64("18446744073709551615"), 18446744073709551615ull);
    // 4294967296 is 2^32, one past the u32 maximum, so it fits only the u64 parser, as the u32
    // check below shows.
    EXPECT_EQ(parse_u64("+4294967296"), 4294967296ull);
    for (const char* text : {"", "+", "++1", "-0", "-1", " 1", "1 ", "0x1", "1.0", "1e3", "inf", "1_0"}) {
        EXPECT_FALSE(parse_u32(text).has_value()) << '"' << text << '"';
        EXPECT_FALSE(parse_u64(text).has_value()) << '"' << text << '"';
    }
    EXPECT_FALSE(parse_u32("4294967296").has_value());
    EXPECT_FALSE(parse_u64("18446744073709551616").has_value());
}

// Each half of a pair uses the float grammar, so "2e1" gives 20; "800x600x4" fails because its
// second half "600x4" is no number, and the separator is matched case-sensitively, so 'X' does not
// split.
TEST(ParseNumbers, PairsSplitAtTheFirstSeparatorAndListsNeedFourElements) {
    EXPECT_EQ(parse_pair("800x600", 'x'), (std::array<float, 2>{800, 600}));
    EXPECT_EQ(parse_pair("-1.5,2e1", ','), (std::array<float, 2>{-1.5f, 20}));
    for (const char* text : {"800", "800x600x4", "x600", "800x", "800X600"}) {
        EXPECT_FALSE(parse_pair(text, 'x').has_value()) << text;
    }
    // A quad needs exactly four comma-separated floats: an empty field, a leading or trailing
    // comma, or another separator makes the whole text fail.
    EXPECT_EQ(parse_quad("1,2.5,-3,4e1"), (std::array<float, 4>{1, 2.5f, -3, 40}));
    for (const char* text : {"", "1,2,3", "1,2,3,4,5", "1,,3,4", "1,2,3,4,", ",1,2,3", "1;2;3;4"}) {
        EXPECT_FALSE(parse_quad(text).has_value()) << text;
    }
}

// ---- lookup ----------------------------------------------------------------------------------------

TEST(ArgumentLookup, FirstOccurrenceDecidesAndTheLastArgumentHasNoValue) {
    // Index 0 holds "--stats" as the program name; "--fps" appears twice with a bad value first,
    // and "--at" is last with nothing after it.
    const std::vector<std::string> args = {"--stats", "--fps", "abc", "--fps", "30", "--at"};
    EXPECT_FALSE(has_flag(args, "--stats")) << "position 0 is the program, not an option";
    EXPECT_FALSE(value_of(args, "--stats").has_value());
    EXPECT_TRUE(has_flag(args, "--at"));
    // value_of returns the word after the first occurrence whatever it is, and f64_option then
    // fails on "abc" without going on to the later "30".
    EXPECT_EQ(value_of(args, "--fps"), "abc");
    EXPECT_FALSE(f64_option(args, "--fps").has_value()) << "a later valid occurrence does not count";
    EXPECT_FALSE(value_of(args, "--at").has_value());
    EXPECT_FALSE(value_of(args, "--missing").has_value());
    EXPECT_FALSE(value_of(std::vector<std::string>{}, "--fps").has_value());
}

// ---- Args ------------------------------------------------------------------------------------------

TEST(ParseArgs, DefaultsWhenNothingIsGivenAndUnknownArgumentsAreIgnored) {
    // With no arguments and with unknown options and words alike, every field must come out at its
    // default.
    for (const auto& extra : {std::vector<std::string>{}, std::vector<std::string>{"--what", "x", "-v", "file"}}) {
        const Args args = parse(extra);
        EXPECT_TRUE(std::holds_alternative<WindowedMode>(args.mode));
        EXPECT_FALSE(is_headless(args));
        // Fields with no default stay empty optionals.
        EXPECT_FALSE(args.compare || args.json || args.present || args.latency || args.move || args.pointer);
        EXPECT_EQ(args.fps, 60.0);
        EXPECT_EQ(args.tolerance, 2.0);
        EXPECT_EQ(args.size, (std::array<float, 2>{1440, 900}));
        EXPECT_EQ(args.scale, 2.0f);
        EXPECT_EQ(args.warmup, 60u);
        EXPECT_FALSE(args.fullscreen || args.orbit || args.reduced_motion || args.stats || args.press);
        // raw keeps every argument including the program name and unknown words, so its size is
        // always one more than what parse was given.
        EXPECT_EQ(args.raw.size(), extra.size() + 1);
        EXPECT_EQ(args.raw.front(), "squelm");
    }
}

TEST(ParseArgs, EveryValueOptionReachesItsField) {
    // "+10" for --warmup exercises the unsigned grammar's optional plus; "--app-option" is no
    // framework option and should only be visible in raw.
    const Args args =
        parse({"--compare", "ref.png", "--json",    "out.json", "--fps",     "30",  "--tolerance",  "0.5",
               "--size",    "800x600", "--scale",   "1.5",      "--warmup",  "+10", "--move",       "0,0,100,50",
               "--pointer", "10,20",   "--present", "mailbox",  "--latency", "3",   "--app-option", "7"});
    EXPECT_EQ(args.compare, "ref.png");
    EXPECT_EQ(args.json, "out.json");
    EXPECT_EQ(args.fps, 30.0);
    EXPECT_EQ(args.tolerance, 0.5);
    EXPECT_EQ(args.size, (std::array<float, 2>{800, 600}));
    EXPECT_EQ(args.scale, 1.5f);
    EXPECT_EQ(args.warmup, 10u);
    EXPECT_EQ(args.move, (std::array<float, 4>{0, 0, 100, 50}));
    EXPECT_EQ(args.pointer, (std::array<float, 2>{10, 20}));
    EXPECT_EQ(args.present, "mailbox");
    EXPECT_EQ(args.latency, 3u);
    EXPECT_EQ(value_of(args.raw, "--app-option"), "7") << "the application reads its options from raw";
}

TEST(ParseArgs, FlagsAreOnAnywhere) {
    // The stray "x" between flags is ignored, and flags take no value, so their order and position
    // do not matter.
    const Args args = parse({"--press", "--fullscreen", "x", "--orbit", "--reduced-motion", "--stats"});
    EXPECT_TRUE(args.press && args.fullscreen && args.orbit && args.reduced_motion && args.stats);
}

TEST(ParseArgs, UnparsableValuesKeepDefaults) {
    // Every value here fails its own grammar: "800" has no separator, "" is empty, "-1" is signed,
    // "0x2" is hex, "1,2,3" has three elements and "1x2" uses the wrong separator for a comma
    // pair. The second "--fps 30" is not consulted because the first occurrence decides.
    const Args args = parse({"--size", "800", "--fps", "sixty", "--fps", "30", "--scale", "", "--warmup", "-1",
                             "--tolerance", "0x2", "--move", "1,2,3", "--pointer", "1x2", "--latency", "-1"});
    EXPECT_EQ(args.size, (std::array<float, 2>{1440, 900}));
    EXPECT_EQ(args.fps, 60.0);
    EXPECT_EQ(args.scale, 2.0f);
    EXPECT_EQ(args.warmup, 60u);
    EXPECT_EQ(args.tolerance, 2.0);
    // Options without a default are left unset instead of taking any partial value.
    EXPECT_FALSE(args.move || args.pointer || args.latency);
    EXPECT_EQ(parse({"--size", "800x600x4"}).size, (std::array<float, 2>{1440, 900}));
    EXPECT_FALSE(parse({"--move", "1,2,3,4,5"}).move.has_value());
    // "--compare" as the last argument has no word after it, the same rule as value_of on "--at".
    EXPECT_FALSE(parse({"--compare"}).compare.has_value()) << "an option in last position has no value";
}

TEST(ParseArgs, ASizeWithANonFiniteHalfKeepsTheDefault) {
    // A viewport has no infinite or NaN side: such a size is as unparsable as "800", and must not
    // reach the viewport or the bench report.
    struct Case {
        const char* text;
        std::array<float, 2> expected;
    };
    // Any infinite or NaN half rejects the whole size: "1e39" overflows float to infinity and is
    // refused, while "3.4e38" is still finite and kept as given.
    const Case cases[] = {
        {"nanx900", {1440, 900}},  {"infx900", {1440, 900}},   {"900x-Infinity", {1440, 900}},
        {"-NaNxnan", {1440, 900}}, {"1e39x900", {1440, 900}},  // beyond f32: reads as infinity
        {"1e3x9e2", {1000, 900}},  {"3.4e38x1", {3.4e38f, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse({"--size", c.text}).size, c.expected) << c.text;
    }
    // The first occurrence decides, also when it is the non-finite one.
    EXPECT_EQ(parse({"--size", "infx900", "--size", "800x600"}).size, (std::array<float, 2>{1440, 900}));
}

TEST(ParseArgs, ANonFiniteScaleKeepsTheDefault) {
    // A non-finite scale falls back to 2.0 just like an unparsable one; "1e39" is refused because
    // it overflows float to infinity.
    for (const char* text : {"nan", "inf", "-Infinity", "1e39"}) {
        EXPECT_EQ(parse({"--capture", "a.png", "--scale", text}).scale, 2.0f) << text;
    }
    EXPECT_EQ(parse({"--capture", "a.png", "--scale", "0.5"}).scale, 0.5f);
}

// Mode priority: a capture with a path outranks bench, and --frames or --at alone select no mode.
TEST(ParseArgs, ModeCaptureWinsThenBenchFrameCountFallsBack) {
    struct Case {
        std::vector<std::string> args;
        uint32_t frames;
    };
    // Bench frames come from the word after --bench if it parses as unsigned, else from --frames,
    // else 600. For "--bench --frames 100" the word after --bench is "--frames", which fails, so
    // --frames gives 100; for "--bench 250 --frames 100" the bench value 250 wins.
    const Case bench_cases[] = {
        {{"--bench"}, 600},
        {{"--bench", "250"}, 250},
        {{"--bench", "--frames", "100"}, 100},
        {{"--frames", "100", "--bench"}, 100},
        {{"--bench", "250", "--frames", "100"}, 250},
        {{"--bench", "abc", "--frames", "x"}, 600},
        {{"--bench", "--capture"}, 600},  // --capture without a path is not given
    };
    for (const auto& c : bench_cases) {
        const Args args = parse(c.args);
        // get_if returns null when another mode was chosen; the ASSERT stops before that null is
        // dereferenced.
        const auto* bench = std::get_if<BenchMode>(&args.mode);
        ASSERT_NE(bench, nullptr) << c.args.front();
        EXPECT_EQ(bench->frames, c.frames) << testing::PrintToString(c.args);
        EXPECT_TRUE(is_headless(args));
    }

    // --bench is present too, yet the capture is chosen, and its time defaults to 2.0 without
    // --at.
    const Args capture = parse({"--capture", "out.png", "--bench"});
    const auto* mode = std::get_if<CaptureMode>(&capture.mode);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->path, "out.png");
    EXPECT_EQ(mode->at, 2.0);
    // --at may come before --capture; an unparsable --at like "soon" keeps 2.0.
    EXPECT_EQ(std::get<CaptureMode>(parse({"--at", "0.5", "--capture", "a.png"}).mode).at, 0.5);
    EXPECT_EQ(std::get<CaptureMode>(parse({"--capture", "a.png", "--at", "soon"}).mode).at, 2.0);

    EXPECT_TRUE(std::holds_alternative<WindowedMode>(parse({"--frames", "100", "--at", "1"}).mode));
}

// Priority runs capture, then record, then bench; a record may carry a slice of frames or a part
// K/N, and a bad one still yields a record mode with a usage error set.
TEST(ParseArgs, RecordComesAfterCaptureAndBeforeBenchAndTakesASliceOrAPart) {
    struct Case {
        std::vector<std::string> args;
        double at;
        std::optional<std::array<uint64_t, 2>> slice;
        std::optional<std::array<uint32_t, 2>> part = std::nullopt;
        bool refused = false;  // a film-farm option that doesn't parse ends the run with status 2
    };
    // A slice is first:end in the unsigned 64-bit grammar with first below end, so "50:50" is
    // empty and refused, while the two largest u64 values form a valid slice. A part is K/N with K
    // below N and N not zero. Giving both a part and a slice keeps both values but sets a usage
    // error.
    const Case cases[] = {
        {{"--record", "a.webm"}, 2.0, std::nullopt},
        {{"--bench", "--record", "a.webm", "--at", "1.5"}, 1.5, std::nullopt},
        {{"--record", "a.webm", "--slice", "40:50"}, 2.0, std::array<uint64_t, 2>{40, 50}},
        {{"--slice", "+0:1", "--record", "a.webm"}, 2.0, std::array<uint64_t, 2>{0, 1}},
        {{"--record", "a.webm", "--slice", "18446744073709551614:18446744073709551615"},
         2.0,
         std::array<uint64_t, 2>{18446744073709551614u, 18446744073709551615u}},
        // Not a slice: empty or reversed ranges, signs, spaces, missing halves, overflow, other separators.
        {{"--record", "a.webm", "--slice", "50:50"}, 2.0, std::nullopt, std::nullopt, true},
        {{"--record", "a.webm", "--slice", "50:40"}, 2.0, std::nullopt, std::nullopt, true},
        {{"--record", "a.webm", "--slice", "-1:5"}, 2.0, std::nullopt, std::nullopt, true},
        {{"--record", "a.webm", "--slice", "1: 5"}, 2.0, std::nullopt, std::nullopt, true},
        {{"--record", "a.webm", "--slice", ":5"}, 2.0, std::nullopt, std::nullopt, true},
        {{"--record", "a.webm", "--slice", "5:"}, 2.0, std::nullopt, std::nullopt, true},
        {{"--record", "a.webm", "--slice", "1:2:3"}, 2.0, std::nullopt, std::nullopt, true},
        {{"--record", "a.webm", "--slice", "0:18446744073709551616"}, 2.0, std::nullopt, std::nullopt, true},
        {{"--record", "a.webm", "--slice", "1-5"}, 2.0, std::nullopt, std::nullopt, true},
        {{"--record", "a.webm", "--slice"}, 2.0, std::nullopt, std::nullopt, true},
        // Parts: K from 0 to N - 1.
        {{"--record", "a.webm", "--part", "0/1"}, 2.0, std::nullopt, std::array<uint32_t, 2>{0, 1}},
        {{"--record", "a.webm", "--part", "2/3"}, 2.0, std::nullopt, std::array<uint32_t, 2>{2, 3}},
        {{"--record", "a.webm", "--part", "3/3"}, 2.0, std::nullopt, std::nullopt, true},
        {{"--record", "a.webm", "--part", "/3"}, 2.0, std::nullopt, std::nullopt, true},
        {{"--record", "a.webm", "--part", "1/"}, 2.0, std::nullopt, std::nullopt, true},
        {{"--record", "a.webm", "--part", "0/0"}, 2.0, std::nullopt, std::nullopt, true},
        {{"--record", "a.webm", "--part", "1:3"}, 2.0, std::nullopt, std::nullopt, true},
        {{"--record", "a.webm", "--part", "0/4294967296"}, 2.0, std::nullopt, std::nullopt, true},
        {{"--record", "a.webm", "--part"}, 2.0, std::nullopt, std::nullopt, true},
        {{"--record", "a.webm", "--part", "0/2", "--slice", "0:5"}, 2.0, std::array<uint64_t, 2>{0, 5},
         std::array<uint32_t, 2>{0, 2}, true},
    };
    // For every case the mode must stay a record with path "a.webm", even when the slice or part
    // was refused.
    for (const auto& c : cases) {
        const Args args = parse(c.args);
        const auto* record = std::get_if<RecordMode>(&args.mode);
        ASSERT_NE(record, nullptr) << testing::PrintToString(c.args);
        EXPECT_EQ(record->path, "a.webm");
        EXPECT_EQ(record->at, c.at) << testing::PrintToString(c.args);
        ASSERT_EQ(record->slice.has_value(), c.slice.has_value()) << testing::PrintToString(c.args);
        if (c.slice) {
            EXPECT_EQ(record->slice->first, (*c.slice)[0]);
            EXPECT_EQ(record->slice->end, (*c.slice)[1]);
        }
        ASSERT_EQ(record->part.has_value(), c.part.has_value()) << testing::PrintToString(c.args);
        if (c.part) {
            EXPECT_EQ(record->part->index, (*c.part)[0]);
            EXPECT_EQ(record->part->count, (*c.part)[1]);
        }
        // A refusal is reported in usage_error, separately from the chosen mode, so callers must
        // check it instead of relying on the mode.
        EXPECT_EQ(args.usage_error.has_value(), c.refused) << testing::PrintToString(c.args);
        EXPECT_TRUE(is_headless(args));
        EXPECT_FALSE(statistics_enabled(args));
    }
    // The usage message quotes the rejected text exactly as given.
    EXPECT_EQ(parse({"--record", "a.webm", "--part", "/3"}).usage_error, "--part takes K/N with K below N, not \"/3\"");
    // --capture outranks --record even when it comes later.
    EXPECT_TRUE(std::holds_alternative<CaptureMode>(parse({"--record", "a.webm", "--capture", "a.png"}).mode));
    // Without a path there is no record; a slice alone changes nothing.
    EXPECT_TRUE(std::holds_alternative<BenchMode>(parse({"--bench", "--record"}).mode));
    EXPECT_TRUE(std::holds_alternative<WindowedMode>(parse({"--slice", "1:2"}).mode));
}

// Join beats every mode, even a capture given earlier: its first word is the output and the
// following words up to the next option are the parts, kept in the given order, not sorted.
TEST(ParseArgs, JoinComesBeforeEveryModeAndTakesTheWordsUpToTheNextOption) {
    const Args join = parse({"--capture", "c.png", "--join", "film.webm", "b.webm", "a.webm", "--size", "9x9"});
    const auto* mode = std::get_if<JoinMode>(&join.mode);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->output, "film.webm");
    EXPECT_EQ(mode->parts, (std::vector<std::string>{"b.webm", "a.webm"}));
    EXPECT_FALSE(join.usage_error);
    // Each of these is refused: no output, an output with no parts, parts ended at once by
    // "--record", and an option straight after --join.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--join"}, {"--join", "film.webm"}, {"--join", "film.webm", "--record", "a.webm"}, {"--join", "--x", "a"}}) {
        EXPECT_TRUE(parse(args).usage_error) << testing::PrintToString(args);
    }
}

// split_refusal returns a message only for a record split by --part or --slice that also uses
// --press or one of the given pick options. An orbit does not count, a whole record with --press
// is allowed, and a capture ignores --slice here.
TEST(ParseArgs, APartOrSliceOfARunThatDependsOnPicksIsRefused) {
    const std::vector<std::string> pick_options = {"--grab"};
    EXPECT_FALSE(split_refusal(parse({"--record", "a.webm", "--part", "0/2", "--orbit"}), pick_options));
    EXPECT_FALSE(split_refusal(parse({"--record", "a.webm", "--press"}), pick_options));
    EXPECT_FALSE(split_refusal(parse({"--capture", "a.png", "--press", "--slice", "0:5"}), pick_options));
    EXPECT_EQ(split_refusal(parse({"--record", "a.webm", "--part", "0/2", "--press"}), pick_options),
              "--part can't split a run with --press: its frames depend on the GPU's picks of earlier ones; "
              "record it whole");
    // "--grab" counts through the pick_options list, even with a value after it.
    EXPECT_TRUE(split_refusal(parse({"--record", "a.webm", "--slice", "0:5", "--grab", "0.5"}), pick_options));
}

// Statistics default to off when the environment value is unset, empty or exactly "0"; any other
// text turns them on, even "00" or "0 ", but byte sequences that are not well-formed UTF-8 count
// as off.
TEST(ParseArgs, StatisticsFromFlagOrEnvironment) {
    struct Case {
        const char* env;
        bool on;
    };
    const Case cases[] = {
        {nullptr, false},
        {"", false},
        {"0", false},
        {"1", true},
        {"yes", true},
        {"00", true},
        {"0 ", true},
        {"é", true},
        {"\xff", false},
        {"\xc0\x80", false},
        {"\xed\xa0\x80", false} /* surrogate */,
        {"\xe2\x82", false} /* truncated */,
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse({}, c.env).stats, c.on) << (c.env ? c.env : "(unset)");
        // The flag turns statistics on for every environment value, including those that count as
        // off.
        EXPECT_TRUE(parse({"--stats"}, c.env).stats) << "--stats wins regardless of ORVANE_STATS";
    }
}

// Names are matched whole and case-insensitively: fifo or vsync give 0, immediate 1, mailbox 2; a
// trailing space, a number or an unknown name give no mode.
TEST(PresentMode, NamesInAnyCaseOthersIgnored) {
    struct Case {
        const char* value;
        std::optional<uint8_t> mode;
    };
    const Case cases[] = {
        {"fifo", 0},         {"VSync", 0},
        {"immediate", 1},    {"MAILBOX", 2},
        {"Mailbox", 2},      {"triple", std::nullopt},
        {"", std::nullopt},  {"mailbox ", std::nullopt},
        {"2", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(present_mode_from(c.value), c.mode) << c.value;
}

// apply_to_descriptor writes only what parsed: an unknown present name or a signed latency leave
// the fields as they were. A latency of 0 comes out as 1, so the written latency is at least one.
TEST(ApplyToDescriptor, PresentAndLatencyOverwriteOnlyWhenGiven) {
    struct Case {
        std::vector<std::string> args;
        uint8_t present_mode;
        uint32_t latency;
    };
    // present_mode starts at 9 so that every write shows; latency at the descriptor's 2.
    const Case cases[] = {
        {{}, 9, 2},
        {{"--present", "MAILBOX"}, 2, 2},
        {{"--present", "fifo"}, 0, 2},
        {{"--present", "triple"}, 9, 2},
        {{"--latency", "0"}, 9, 1},
        {{"--latency", "3", "--present", "Immediate"}, 1, 3},
        {{"--latency", "-2"}, 9, 2},
    };
    for (const auto& c : cases) {
        // 9 is none of the three present modes, so an untouched value stays 9 and any write
        // changes it.
        uint8_t present_mode = 9;
        uint32_t latency = 2;
        apply_to_descriptor(parse(c.args), present_mode, latency);
        EXPECT_EQ(present_mode, c.present_mode) << testing::PrintToString(c.args);
        EXPECT_EQ(latency, c.latency) << testing::PrintToString(c.args);
    }
}

}  // namespace
}  // namespace orvane
