// The program run headless in bench mode as a user would: the "[bench]" lines, the JSON file read
// by an independent parser, the measured-frame count, and a JSON path that cannot be written.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli_fixture.h"

namespace fs = std::filesystem;

namespace {

using test_support::Outcome;
using test_support::slurp;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class BenchCli : public test_support::CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        fs::create_directories(dir / "out");
    }

    // The JSON file's top-level keys in file order and its pass labels, as Python's parser reads them.
    // Python would take NaN and Infinity, which JSON does not have: they fail the read here.
    std::string json_outline(const std::string& path) {
        return json_read(path, "print(\" \".join(d)); print(\" \".join(d[\"passes\"])); "
                               "print(d[\"frames\"], list(d[\"cpu\"]))");
    }

    // What the Python statements `script` print about the file read strictly as JSON into `d`.
    std::string json_read(const std::string& path, const std::string& script) {
        std::string command = "cd '" + dir.string() +
                              "' && python3 -c 'import json, sys\n"
                              "def bad(c): sys.exit(\"not JSON: \" + c)\n"
                              "d = json.load(open(sys.argv[1]), parse_constant=bad)\n" +
                              script + "' '" + path + "' >outline.txt 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << slurp(dir / "outline.txt");
        return slurp(dir / "outline.txt");
    }
};

constexpr const char* kKeys =
    "frames width height scale cpu gpu span allocations update_allocations render_allocations throughput passes "
    "scene";
constexpr const char* kSummaryKeys = "['average', 'maximum', 'p50', 'p95', 'p99']";

TEST_F(BenchCli, ReportLinesAndJson) {
    Outcome run = squelm("--bench 5 --warmup 2 --size 160x100 --scale 1 --json out/b.json");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(starts_with(run.err, "[orvane-native] bench 160x100 at 1x (160x100), 7 frames at 60 fps on "))
        << run.err;

    std::vector<std::string> lines = lines_of(run.out);
    ASSERT_GE(lines.size(), 6u) << run.out;
    EXPECT_EQ(lines[0], "[bench] 5 frames measured after 2 warm-up frames");
    EXPECT_TRUE(starts_with(lines[1], "[bench] cpu (update + encode + submit): avg ")) << lines[1];
    EXPECT_TRUE(starts_with(lines[2], "[bench] gpu busy (union of timed passes): avg ")) << lines[2];
    EXPECT_TRUE(starts_with(lines[3], "[bench] gpu span (first pass start to last pass end): avg ")) << lines[3];
    // Per-pass lines in label order: every pass the scene times (no wipe runs, so no composite).
    std::vector<std::string> labels;
    size_t i = 4;
    for (; i < lines.size() && starts_with(lines[i], "[bench]   "); ++i) {
        labels.push_back(lines[i].substr(10, lines[i].find(':') - 10));
    }
    EXPECT_TRUE(std::is_sorted(labels.begin(), labels.end()));
    const std::vector<std::string> expected = {
        "cloud", "final", "post/bloom-downsample", "post/bloom-prefilter", "post/bloom-upsample", "post/temporal"};
    EXPECT_EQ(labels, expected) << run.out;
    ASSERT_EQ(i + 2, lines.size()) << run.out;
    EXPECT_TRUE(starts_with(lines[i], "[bench] throughput: ")) << lines[i];
    EXPECT_NE(lines[i].find(" ms a frame ("), std::string::npos);
    EXPECT_TRUE(lines[i].ends_with(" frames a second, 2 frames in flight)")) << lines[i];
    // The scene targets at the default base of 0.7; headless runs never adapt the scale.
    EXPECT_EQ(lines[i + 1], "[bench] scene: 112x70 (render scale 1.000)");

    std::string passes;
    for (const std::string& label : labels) passes += (passes.empty() ? "" : " ") + label;
    EXPECT_EQ(json_outline("out/b.json"), std::string(kKeys) + "\n" + passes + "\n5 " + kSummaryKeys + "\n");
    EXPECT_EQ(json_read("out/b.json", "print(d[\"scene\"])"), "{'width': 112, 'height': 70, 'render_scale': 1}\n");
}

TEST_F(BenchCli, FramesOptionAndTheTimerSwitchedOff) {
    // Without the timer the GPU lines give way to the no-timestamps line and the JSON has no passes.
    Outcome run =
        squelm("--bench --frames 100 --warmup 3 --size 8x8 --scale 1 --json out/c.json", "ORVANE_NO_GPU_TIMER=1");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(starts_with(run.err, "[orvane-native] bench 8x8 at 1x (8x8), 103 frames at 60 fps on ")) << run.err;
    std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 5u) << run.out;
    EXPECT_EQ(lines[0], "[bench] 100 frames measured after 3 warm-up frames");
    EXPECT_EQ(lines[2], "[bench] gpu: no timestamps (the adapter lacks TIMESTAMP_QUERY or no pass asked for one)");
    EXPECT_EQ(json_outline("out/c.json"), std::string(kKeys) + "\n\n100 " + kSummaryKeys + "\n");
    EXPECT_NE(slurp(dir / "out/c.json")
                  .find("  \"gpu\": {\"average\": 0.0000, \"maximum\": 0.0000, \"p50\": 0.0000, "
                        "\"p95\": 0.0000, \"p99\": 0.0000},\n"),
              std::string::npos);
}

TEST_F(BenchCli, ReportsStayJsonWhateverTheOptions) {
    // No frame to divide by, and a size that is no number: the report keeps its layout and holds
    // only finite numbers. Nothing measured reads as zeros; warm-up GPU times are not measured ones.
    struct Case {
        const char* options;
        const char* header;   // how the run describes itself
        const char* figures;  // frames, width, height, cpu, gpu, passes, throughput
    };
    const Case cases[] = {
        {"--bench 0 --warmup 2 --size 8x8 --scale 1", "bench 8x8 at 1x (8x8), 2 frames at 60 fps on ",
         "0 8 8 [0.0, 0.0, 0.0, 0.0, 0.0] [0.0, 0.0, 0.0, 0.0, 0.0] {} 0.0"},
        {"--size nanx900 --bench 2 --warmup 1 --scale 0.1", "bench 1440x900 at 0.1x (144x90), 3 frames at 60 fps on ",
         "2 1440 900 positive positive passes positive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        Outcome run = squelm(std::string(c.options) + " --json out/r.json");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(starts_with(run.err, std::string("[orvane-native] ") + c.header)) << run.err;
        for (const char* word : {"inf", "nan"}) {
            std::string lower = run.out;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char ch) { return std::tolower(ch); });
            EXPECT_EQ(lower.find(word), std::string::npos) << run.out;
        }
        EXPECT_TRUE(run.out.find("[bench] throughput: ") != std::string::npos) << run.out;
        EXPECT_EQ(json_outline("out/r.json").substr(0, std::string(kKeys).size()), kKeys);
        const std::string figures = json_read(
            "out/r.json",
            "s = lambda o: [o[k] for k in (\"average\", \"maximum\", \"p50\", \"p95\", \"p99\")]\n"
            "p = lambda v: \"positive\" if min(v) > 0 else v\n"
            "print(d[\"frames\"], d[\"width\"], d[\"height\"], p(s(d[\"cpu\"])), p(s(d[\"gpu\"])), "
            "\"passes\" if d[\"passes\"] else d[\"passes\"], p([d[\"throughput\"]]) if d[\"throughput\"] else 0.0)");
        EXPECT_EQ(figures, std::string(c.figures) + "\n");
    }
}

TEST_F(BenchCli, AnUnwritableJsonPathIsReportedAndTheRunStillSucceeds) {
    std::ofstream(dir / "file") << "x";
    Outcome run = squelm("--bench 2 --warmup 1 --size 8x8 --scale 1 --json file/b.json");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(starts_with(run.out, "[bench] 2 frames measured after 1 warm-up frames\n")) << run.out;
    EXPECT_NE(run.err.find("[orvane-native] the bench report didn't save: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("can't create the folder file"), std::string::npos) << run.err;
}

}  // namespace
