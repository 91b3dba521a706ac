// The program recording films headless as a user would: videos checked with FFmpeg's own tools,
// PNG sequences and slices against captures and the whole run, failures, the progress line on a
// terminal, and Ctrl-C.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "orvane/headless/compare.h"
#include "orvane/images/image_decode.h"
#include "support/cli_fixture.h"

namespace fs = std::filesystem;

namespace {

using test_support::Outcome;
using test_support::output_of;
using test_support::slurp;

orvane::CompareStats difference(const fs::path& a, const fs::path& b) {
    auto first = orvane::decode_image_file(a);
    auto second = orvane::decode_image_file(b);
    EXPECT_TRUE(first.ok()) << a;
    EXPECT_TRUE(second.ok()) << b;
    if (!first.ok() || !second.ok()) return {.mean = 255, .largest = 255};
    EXPECT_EQ(first->width, second->width);
    EXPECT_EQ(first->height, second->height);
    return orvane::compare_pixels(first->pixels, second->pixels, 0.0, nullptr);
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class RecordCli : public test_support::CliTest {
protected:
    // The whole 60-frame run at 160x100 the sequence and slice tests compare with, made by the
    // first of them that runs; its status, 0 when it recorded.
    static int record_whole_run() {
        if (whole_status >= 0) return whole_status;
        whole = fs::temp_directory_path() / ("squelm-record-whole-" + std::to_string(::getpid()));
        fs::remove_all(whole);
        fs::create_directories(whole);
        const std::string command = "cd '" + whole.string() +
                                    "' && '" SQUELM_BINARY
                                    "' --record run/ --size 160x100 --scale 1 --at 2 --fps 30 --reduced-motion "
                                    "</dev/null >stdout.txt 2>stderr.txt";
        const int raw = std::system(command.c_str());
        whole_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 255;
        return whole_status;
    }
    static void TearDownTestSuite() {
        if (!whole.empty()) fs::remove_all(whole);
    }

    static fs::path frame_of_whole(int index) {
        return whole / "run" / ("frame-000" + std::string(index < 10 ? "0" : "") + std::to_string(index) + ".png");
    }

    static inline fs::path whole;
    static inline int whole_status = -1;
};

TEST_F(RecordCli, WebmHoldsEveryFrameAtItsRateAndMatchesTheCapture) {
    Outcome run = squelm("--record out/a.webm --size 320x200 --scale 1 --at 2 --fps 30");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "[record] out/a.webm, 60 frames\n");
    EXPECT_EQ(run.err.rfind("[orvane-native] record 320x200 at 1x (320x200), 60 frames at 30 fps on ", 0), 0u)
        << run.err;
    EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{"a.webm"});
    EXPECT_EQ(output_of("ffprobe -v error -count_frames -show_entries "
                        "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of csv=p=0 '" +
                        (dir / "out/a.webm").string() + "'"),
              "vp9,320,200,30/1,60\n");

    // The 45th frame (t = 44/30 s) is the last one of a 1.5 s capture.
    ASSERT_EQ(squelm("--capture c.png --size 320x200 --scale 1 --at 1.5 --fps 30").status, 0);
    ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + (dir / "out/a.webm").string() +
                           "' -vf 'select=eq(n\\,44)' -frames:v 1 '" + (dir / "f44.png").string() + "'")
                              .c_str()),
              0);
    EXPECT_LE(difference(dir / "f44.png", dir / "c.png").mean, 2.0);
}

TEST_F(RecordCli, SequenceFramesAreTheCapturesOfTheirIndex) {
    ASSERT_EQ(record_whole_run(), 0) << slurp(whole / "stderr.txt");
    EXPECT_EQ(slurp(whole / "stdout.txt"), "[record] run/, 60 frames\n");
    const std::vector<std::string> names = names_in(whole / "run");
    ASSERT_EQ(names.size(), 60u);
    EXPECT_EQ(names.front(), "frame-00000.png");
    EXPECT_EQ(names.back(), "frame-00059.png");
    // Frame i is the last frame of an (i + 1)-frame capture.
    for (int index : {0, 29, 59}) {
        const std::string at = std::to_string((index + 1) / 30.0);
        ASSERT_EQ(squelm("--capture c.png --size 160x100 --scale 1 --fps 30 --at " + at).status, 0);
        const orvane::CompareStats stats = difference(frame_of_whole(index), dir / "c.png");
        EXPECT_EQ(stats.largest, 0) << "frame " << index;
    }
}

TEST_F(RecordCli, ASliceMatchesTheSameFramesOfTheWholeRun) {
    ASSERT_EQ(record_whole_run(), 0) << slurp(whole / "stderr.txt");
    Outcome run = squelm("--record 's/f%03d.png' --slice 40:50 --size 160x100 --scale 1 --at 2 --fps 30");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "[record] s/f%03d.png, 10 frames\n");
    std::vector<std::string> expected;
    for (int i = 40; i < 50; ++i) expected.push_back("f0" + std::to_string(i) + ".png");
    ASSERT_EQ(names_in(dir / "s"), expected);
    for (int i = 40; i < 50; ++i) {
        EXPECT_LE(difference(dir / "s" / ("f0" + std::to_string(i) + ".png"), frame_of_whole(i)).mean, 0.5)
            << "frame " << i;
    }
    // A slice reaching past the run ends with it.
    Outcome tail = squelm("--record t/ --slice 58:99 --size 160x100 --scale 1 --at 2 --fps 30");
    ASSERT_EQ(tail.status, 0) << tail.err;
    EXPECT_EQ(names_in(dir / "t"), (std::vector<std::string>{"frame-00058.png", "frame-00059.png"}));
    EXPECT_LE(difference(dir / "t/frame-00059.png", frame_of_whole(59)).mean, 0.5);
}

TEST_F(RecordCli, AFilmThatCannotBeWrittenEndsBeforeRenderingAndLeavesNothing) {
    fs::create_directories(dir / "cases");
    { std::ofstream(dir / "cases/blocker") << "a file, not a folder"; }
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        {"--record a.avi", "the film didn't save: the record path a.avi names no film"},
        {"--record frame.png", "the film didn't save: the record path frame.png names no film"},
        {"--record 'f%s%d.png'", "the film didn't save: the record path's frame number must be one %d or %0Nd"},
        {"--record 'f%d.mp4'", "the film didn't save: a numbered record path must end in .png"},
        {"--record blocker/a.webm", "the film didn't save: Not a directory"},
        {"--record blocker/seq/", "the film didn't save: Not a directory"},
        {"--record a.webm --slice 60:70 --at 1 --fps 60", "the slice 60:70 holds none of the run's 60 frames"},
    };
    for (const Case& c : cases) {
        const std::string command = "cd '" + (dir / "cases").string() + "' && '" SQUELM_BINARY "' " + c.arguments +
                                    " --size 160x100 --scale 1 </dev/null >../out.txt 2>../err.txt";
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << c.arguments;
        const std::string err = slurp(dir / "err.txt");
        EXPECT_EQ(err.rfind(std::string("[orvane-native] ") + c.message, 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(slurp(dir / "out.txt"), "") << c.arguments;
        EXPECT_EQ(names_in(dir / "cases"), std::vector<std::string>{"blocker"}) << c.arguments;
    }
}

TEST_F(RecordCli, ProgressShowsOnlyOnATerminalAndIsErasedAtTheEnd) {
    // Under a pseudo-terminal both outputs arrive on it, in order.
    const std::string typescript =
        output_of("cd '" + dir.string() +
                  "' && script -qefc \"'" SQUELM_BINARY "' --capture a.png --size 160x100 --scale 1 --at 0.1 "
                  "--reduced-motion\" /dev/null");
    const std::string erase = "\r\x1b[2K";
    EXPECT_NE(typescript.find(erase + "capture 0/6 frames, ... frames a second, ... left"), std::string::npos)
        << typescript;
    EXPECT_NE(typescript.find(erase + "capture 6/6 frames, "), std::string::npos) << typescript;
    // The line is erased before the result line, and nothing of it follows.
    const size_t result = typescript.find("[capture] a.png");
    ASSERT_NE(result, std::string::npos) << typescript;
    EXPECT_EQ(typescript.rfind(erase, result), result - erase.size()) << typescript;

    // Without a terminal: the header line alone on stderr, as ever.
    for (const char* mode : {"--capture b.png", "--record r/", "--bench 2 --warmup 1"}) {
        Outcome run = squelm(std::string(mode) + " --size 160x100 --scale 1 --at 0.05");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
        EXPECT_EQ(run.err.back(), '\n');
    }
}

TEST_F(RecordCli, CtrlCKeepsAPlayablePartialVideo) {
    const fs::path film = dir / "int.webm";
    // A program started with Ctrl-C ignored keeps ignoring it (a test runner in the background may
    // be such a parent), so the child starts with the default.
    struct sigaction default_action {
    }, kept{};
    default_action.sa_handler = SIG_DFL;
    ::sigaction(SIGINT, &default_action, &kept);
    const pid_t pid = test_support::spawn({SQUELM_BINARY, "--record", film.string(), "--size", "160x100", "--scale",
                                           "1", "--at", "60", "--fps", "30", "--reduced-motion"},
                                          (dir / "stdout.txt").string(), (dir / "stderr.txt").string());
    ::sigaction(SIGINT, &kept, nullptr);
    ASSERT_GT(pid, 0);
    // Mid-run: once the video has been opened and frames have gone in (the partial file it is
    // written to grows past what it held when it first appeared).
    const fs::path partial = dir / ("." + film.filename().string() + "." + std::to_string(pid) + ".partial");
    auto film_size = [&] {
        std::error_code error;
        const uintmax_t size = fs::file_size(partial, error);
        return error ? uintmax_t(0) : size;
    };
    auto wait_for = [](const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return condition();
    };
    ASSERT_TRUE(wait_for([&] { return film_size() > 0; })) << "the video was never opened";
    const uintmax_t header = film_size();
    ASSERT_TRUE(wait_for([&] { return film_size() > header; })) << "no frames went into the video";
    ::kill(pid, SIGINT);
    EXPECT_EQ(test_support::wait_for_exit(pid), 130);

    EXPECT_EQ(slurp(dir / "stdout.txt"), "");
    const std::string err = slurp(dir / "stderr.txt");
    const std::string tag = "[orvane-native] interrupted after ";
    const size_t at = err.find(tag);
    ASSERT_NE(at, std::string::npos) << err;
    const std::string line = err.substr(at);
    const uint64_t done = std::strtoull(line.c_str() + tag.size(), nullptr, 10);
    EXPECT_GT(done, 0u) << line;
    EXPECT_LT(done, 1800u) << line;
    EXPECT_EQ(line, tag + std::to_string(done) + " of 1800 frames; " + film.string() + " holds the " +
                        std::to_string(done) + " frames written\n");
    EXPECT_EQ(output_of("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 '" +
                        film.string() + "'"),
              std::to_string(done) + "\n");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"int.webm", "stderr.txt", "stdout.txt"}));
}

}  // namespace
