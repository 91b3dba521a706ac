// Films split into parts as a render farm would make them: each part rendered by a process of its
// own, then joined, checked against the whole run with FFmpeg's own tools; the joins a farm must not
// make (a part missing, twice, or of another run); the parts' strict options; and headless runs
// that read nothing from the desktop.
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

#include "orvane/headless/compare.h"
#include "orvane/images/image_decode.h"
#include "support/cli_fixture.h"

namespace fs = std::filesystem;

namespace {

using test_support::Outcome;
using test_support::output_of;
using test_support::slurp;

// 90 frames at 160x100 with the pointer crossing the view, so that neighbouring frames differ.
const std::string kRun = "--size 160x100 --scale 1 --at 3 --fps 30 --move 10,10,150,90";

int run_shell(const std::string& command) {
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The frames of a video as PNGs, decoded by FFmpeg.
std::vector<orvane::RgbaImage> frames_of(const fs::path& video, const fs::path& folder) {
    fs::create_directories(folder);
    EXPECT_EQ(run_shell("ffmpeg -v error -y -i " + quoted(video) + " " + quoted(folder / "%03d.png")), 0) << video;
    std::vector<orvane::RgbaImage> frames;
    for (int i = 1; fs::exists(folder / (std::string(i < 10 ? "00" : "0") + std::to_string(i) + ".png")); ++i) {
        auto image = orvane::decode_image_file(folder / (std::string(i < 10 ? "00" : "0") + std::to_string(i) + ".png"));
        EXPECT_TRUE(image.ok());
        if (image.ok()) frames.push_back(std::move(image).value());
    }
    return frames;
}

double mean_difference(const orvane::RgbaImage& a, const orvane::RgbaImage& b) {
    return orvane::compare_pixels(a.pixels, b.pixels, 0.0, nullptr).mean;
}

// Stream facts and every frame's time, as ffprobe reads them.
std::string probe(const fs::path& video) {
    return output_of("ffprobe -v error -count_frames -show_entries stream=codec_name,width,height,r_frame_rate,"
                     "nb_read_frames -of csv=p=0 " +
                     quoted(video));
}
std::vector<double> frame_times(const fs::path& video) {
    std::vector<double> times;
    std::istringstream lines(output_of("ffprobe -v error -select_streams v -show_entries frame=pts_time -of default=nw=1:nk=1 " +
                                         quoted(video)));
    for (std::string line; std::getline(lines, line);) times.push_back(std::strtod(line.c_str(), nullptr));
    return times;
}

class FilmPartsCli : public test_support::CliTest {
protected:
    // The whole WebM and its three parts, each a process of its own, rendered side by side once for
    // the suite; the status of the first that failed, 0 when all recorded.
    static int render_parts() {
        if (parts_status >= 0) return parts_status;
        farm = fs::temp_directory_path() / ("squelm-parts-" + std::to_string(::getpid()));
        fs::remove_all(farm);
        fs::create_directories(farm);
        std::string command = "cd " + quoted(farm) + " || exit 1; ";
        const std::vector<std::string> jobs = {"--record whole.webm", "--record p0.webm --part 0/3",
                                               "--record p1.webm --part 1/3", "--record p2.webm --part 2/3"};
        for (size_t j = 0; j < jobs.size(); ++j) {
            const std::string n = std::to_string(j);
            command += "( '" SQUELM_BINARY "' " + jobs[j] + " " + kRun + " --reduced-motion </dev/null >out" + n +
                       ".txt 2>err" + n + ".txt; echo $? >status" + n + ".txt ) & ";
        }
        command += "wait";
        run_shell(command);
        parts_status = 0;
        for (size_t j = 0; j < jobs.size() && parts_status == 0; ++j) {
            const std::string status = slurp(farm / ("status" + std::to_string(j) + ".txt"));
            parts_status = status.empty() ? 255 : std::atoi(status.c_str());
        }
        return parts_status;
    }
    static void TearDownTestSuite() {
        if (!farm.empty()) fs::remove_all(farm);
    }
    std::string farm_file(const std::string& name) const { return quoted(farm / name); }

    static inline fs::path farm;
    static inline int parts_status = -1;
};

TEST_F(FilmPartsCli, PartsJoinedOutOfOrderAreTheWholeRunsFilm) {
    ASSERT_EQ(render_parts(), 0) << slurp(farm / "err1.txt");
    EXPECT_EQ(slurp(farm / "out2.txt"), "[record] p1.webm, 30 frames\n");
    Outcome join = squelm("--join film.webm " + farm_file("p2.webm") + " " + farm_file("p0.webm") + " " +
                          farm_file("p1.webm"));
    ASSERT_EQ(join.status, 0) << join.err;
    EXPECT_EQ(join.out, "[join] film.webm, 90 frames from 3 parts\n");
    EXPECT_EQ(join.err, "");
    EXPECT_EQ(probe(dir / "film.webm"), "vp9,160,100,30/1,90\n");
    EXPECT_EQ(output_of("ffprobe -v error -show_entries format_tags=ORVANE_FRAMES -of csv=p=0 " +
                        quoted(dir / "film.webm")),
              "0:90\n");

    // Even timestamps: frame i at i/30 s, as in the whole run (WebM keeps milliseconds).
    const std::vector<double> times = frame_times(dir / "film.webm");
    ASSERT_EQ(times.size(), 90u);
    for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], static_cast<double>(i) / 30.0, 0.0006) << i;
    EXPECT_EQ(times, frame_times(farm / "whole.webm"));

    // Every frame within the encoder's tolerance of the whole run's, and nearer to it than to its
    // neighbours there, where they differ (the first frames are the veil's background alone).
    const std::vector<orvane::RgbaImage> joined = frames_of(dir / "film.webm", dir / "joined");
    const std::vector<orvane::RgbaImage> whole = frames_of(farm / "whole.webm", dir / "whole");
    ASSERT_EQ(joined.size(), 90u);
    ASSERT_EQ(whole.size(), 90u);
    int told_apart = 0;
    for (size_t i = 0; i < joined.size(); ++i) {
        const double same = mean_difference(joined[i], whole[i]);
        EXPECT_LE(same, 2.0) << "frame " << i;
        for (size_t n : {i - 1, i + 1}) {
            if (n >= whole.size() || mean_difference(whole[i], whole[n]) == 0.0) continue;
            EXPECT_LT(same, mean_difference(joined[i], whole[n])) << "frame " << i << " against " << n;
            ++told_apart;
        }
    }
    EXPECT_GE(told_apart, 170) << "frames with a neighbour that differs";
}

TEST_F(FilmPartsCli, AJoinThatWouldLoseOrRepeatFramesOrMixRunsWritesNothing) {
    ASSERT_EQ(render_parts(), 0) << slurp(farm / "err1.txt");
    // A part of another run: the pointer rests instead of moving (part 0 renders only its own frames).
    ASSERT_EQ(squelm("--record other.webm --part 0/3 --size 160x100 --scale 1 --at 3 --fps 30 --pointer 80,50").status,
              0);
    // A first part one frame longer than part 0, so it holds frame 30 as part 1 does; and a first
    // part of a run of 60 frames, the same in all but its length.
    ASSERT_EQ(squelm("--record long.webm --slice 0:31 " + kRun).status, 0);
    ASSERT_EQ(squelm("--record short.webm --part 0/3 --size 160x100 --scale 1 --at 2 --fps 30 --move 10,10,150,90").status,
              0);
    struct Case {
        std::string parts;
        std::string message;
    };
    const Case cases[] = {
        {farm_file("p0.webm") + " " + farm_file("p2.webm"),
         "[orvane-native] the parts don't join: frames 30 to 59 are missing\n"},
        {farm_file("p1.webm") + " " + farm_file("p2.webm"),
         "[orvane-native] the parts don't join: frames 0 to 29 are missing\n"},
        {farm_file("p0.webm") + " " + farm_file("p1.webm"),
         "[orvane-native] the parts don't join: frames 60 to 89 are missing\n"},
        {farm_file("p0.webm") + " " + farm_file("p1.webm") + " " + farm_file("p1.webm") + " " + farm_file("p2.webm"),
         "[orvane-native] the parts don't join: " + (farm / "p1.webm").string() + " and " +
             (farm / "p1.webm").string() + " both hold frames 30 to 59\n"},
        {"other.webm " + farm_file("p1.webm") + " " + farm_file("p2.webm"),
         "[orvane-native] " + (farm / "p1.webm").string() +
             " is from another run than other.webm (options \"--move 10,10,150,90 --reduced-motion\", not "
             "\"--pointer 80,50 --reduced-motion\")\n"},
        {"long.webm " + farm_file("p1.webm") + " " + farm_file("p2.webm"),
         "[orvane-native] the parts don't join: long.webm and " + (farm / "p1.webm").string() +
             " both hold frame 30\n"},
        {"short.webm " + farm_file("p1.webm") + " " + farm_file("p2.webm"),
         "[orvane-native] " + (farm / "p1.webm").string() + " is from another run than short.webm (90 frames, not 60)\n"},
        {farm_file("p0.webm") + " " + farm_file("p1.webm") + " " + farm_file("p2.webm") + " short.webm",
         "[orvane-native] short.webm is from another run than " + (farm / "p0.webm").string() +
             " (60 frames, not 90)\n"},
        {"missing.webm " + farm_file("p1.webm"), ""},
        {"stderr.txt " + farm_file("p1.webm"), ""},
    };
    for (const Case& c : cases) {
        Outcome join = squelm("--join film.webm " + c.parts);
        EXPECT_EQ(join.status, 1) << c.parts;
        EXPECT_EQ(join.out, "") << c.parts;
        if (!c.message.empty()) {
            EXPECT_EQ(join.err, c.message);
        } else {
            EXPECT_EQ(join.err.rfind("[orvane-native] ", 0), 0u) << join.err;
            EXPECT_EQ(std::count(join.err.begin(), join.err.end(), '\n'), 1) << join.err;
        }
        for (const auto& entry : fs::directory_iterator(dir)) {
            EXPECT_EQ(entry.path().filename().string().find("film"), std::string::npos) << c.parts;
        }
    }
}

TEST_F(FilmPartsCli, APartAlreadyThereOrWithoutFramesRendersNothing) {
    ASSERT_EQ(render_parts(), 0) << slurp(farm / "err1.txt");
    const auto written = fs::last_write_time(farm / "p1.webm");
    Outcome again = squelm("--record " + farm_file("p1.webm") + " --part 1/3 " + kRun);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "[record] " + (farm / "p1.webm").string() + ", 30 frames, already there\n");
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(fs::last_write_time(farm / "p1.webm"), written);

    // Part 0 of 8 of 3 frames: frames 0 to floor(3/8) - 1, none.
    Outcome empty = squelm("--record none.webm --part 0/8 --size 160x100 --scale 1 --at 0.1 --fps 30");
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, "[record] part 0/8 holds none of the run's 3 frames: nothing to write\n");
    EXPECT_FALSE(fs::exists(dir / "none.webm"));
}

TEST_F(FilmPartsCli, Mp4PartsJoinWithEveryFrameEvenlyTimed) {
    const std::string run = "--size 96x60 --scale 1 --at 1 --fps 30 --orbit";
    std::string parts;
    for (int k : {2, 0, 1}) {
        const std::string name = "m" + std::to_string(k) + ".mp4";
        ASSERT_EQ(squelm("--record " + name + " --part " + std::to_string(k) + "/3 " + run).status, 0);
        parts += " " + name;
    }
    Outcome join = squelm("--join out/film.mp4" + parts);
    ASSERT_EQ(join.status, 0) << join.err;
    EXPECT_EQ(join.out, "[join] out/film.mp4, 30 frames from 3 parts\n");
    EXPECT_EQ(probe(dir / "out/film.mp4"), "h264,96,60,30/1,30\n");
    const std::vector<double> times = frame_times(dir / "out/film.mp4");
    ASSERT_EQ(times.size(), 30u);
    for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], static_cast<double>(i) / 30.0, 1e-4) << i;
}

TEST_F(FilmPartsCli, FarmOptionsThatDoNotHoldEndWithStatusTwoBeforeAnyWork) {
    const std::string film = "--record a.webm --size 96x60 --scale 1 --at 1 --fps 30 ";
    const std::vector<std::string> commands = {
        film + "--part 3/3",        film + "--part /3",          film + "--part 1:3",
        film + "--slice 5:5",       film + "--slice",            film + "--part 0/2 --slice 0:5",
        film + "--part 0/2 --press", film + "--slice 0:9 --grab 0.2", "--join a.webm",
        "--join --size 96x60",
    };
    for (const std::string& command : commands) {
        Outcome run = squelm(command);
        EXPECT_EQ(run.status, 2) << command;
        EXPECT_EQ(run.out, "") << command;
        EXPECT_EQ(run.err.rfind("[orvane-native] ", 0), 0u) << command << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << command << ": " << run.err;
        EXPECT_FALSE(fs::exists(dir / "a.webm")) << command;
    }
}

// A desktop with animations off must not change a headless picture: the same command renders the
// same frames on every machine.
TEST_F(FilmPartsCli, AHeadlessCaptureReadsNothingFromTheDesktop) {
    fs::create_directories(dir / "bin");
    {
        std::ofstream script(dir / "bin/gsettings");
        script << "#!/bin/sh\necho false\n";
    }
    fs::permissions(dir / "bin/gsettings", fs::perms::owner_all);
    auto capture = [&](const std::string& name, const std::string& env, const std::string& extra) {
        const std::string command = "cd " + quoted(dir) + " && " + env + " '" SQUELM_BINARY "' --capture " + name +
                                    " --size 96x60 --scale 1 --at 0.5 --fps 20 " + extra + " </dev/null >/dev/null 2>&1";
        return run_shell(command);
    };
    ASSERT_EQ(capture("plain.png", "", ""), 0);
    ASSERT_EQ(capture("desktop.png", "PATH=\"$PWD/bin:$PATH\"", ""), 0);
    ASSERT_EQ(capture("reduced.png", "", "--reduced-motion"), 0);
    // Reduced motion shows in this picture, so a setting read from the desktop would too.
    ASSERT_NE(slurp(dir / "plain.png"), slurp(dir / "reduced.png"));
    EXPECT_EQ(slurp(dir / "desktop.png"), slurp(dir / "plain.png"));
}

}  // namespace
