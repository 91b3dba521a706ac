// What a render farm does to film parts besides rendering them: a part cut short or damaged on its
// way to the join, a part rendered by another build, and a part's process killed half-way (by the
// signals a scheduler sends). The join refuses the first two with one line and writes nothing; a
// killed part leaves only its partial file, which the next run of that part replaces.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_fixture.h"

namespace fs = std::filesystem;

namespace {

using test_support::Outcome;
using test_support::output_of;
using test_support::slurp;

// A 2 s film of 20 frames in two parts of 10.
const std::string kRun = "--size 64x36 --scale 1 --at 2 --fps 10 --orbit";

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool wait_for(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

class FilmFarmCli : public test_support::CliTest {
protected:
    // Both parts of the 2 s film, rendered once for the suite; the status of the first that failed.
    static int render_parts() {
        if (parts_status >= 0) return parts_status;
        farm = fs::temp_directory_path() / ("squelm-farm-" + std::to_string(::getpid()));
        fs::remove_all(farm);
        fs::create_directories(farm);
        parts_status = 0;
        for (const char* part : {"0", "1"}) {
            const std::string command = "cd " + quoted(farm) + " && '" SQUELM_BINARY "' --record p" + part +
                                        ".webm --part " + part + "/2 " + kRun +
                                        " --reduced-motion </dev/null >/dev/null 2>err" + part + ".txt";
            const int raw = std::system(command.c_str());
            if (parts_status == 0) parts_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 255;
        }
        return parts_status;
    }
    static void TearDownTestSuite() {
        if (!farm.empty()) fs::remove_all(farm);
    }

    // The join of `parts` into film.webm: refused with status 1 and one line that names `named`,
    // nothing written (not even a partial file).
    void expect_refused(const std::string& parts, const std::string& named) {
        Outcome join = squelm("--join film.webm " + parts);
        EXPECT_EQ(join.status, 1) << parts;
        EXPECT_EQ(join.out, "") << parts;
        EXPECT_EQ(join.err.rfind("[orvane-native] ", 0), 0u) << join.err;
        EXPECT_EQ(std::count(join.err.begin(), join.err.end(), '\n'), 1) << join.err;
        EXPECT_NE(join.err.find(named), std::string::npos) << join.err;
        for (const std::string& name : names_in(dir)) EXPECT_EQ(name.find("film"), std::string::npos) << name;
    }

    static inline fs::path farm;
    static inline int parts_status = -1;
};

TEST_F(FilmFarmCli, APartCutShortOrDamagedIsRefusedByNameAndNothingIsWritten) {
    ASSERT_EQ(render_parts(), 0) << slurp(farm / "err1.txt");
    const std::string whole = read_bytes(farm / "p1.webm");
    ASSERT_GT(whole.size(), 1000u);
    // The parts as rendered join: what follows fails for the damage alone.
    Outcome intact = squelm("--join intact.webm " + quoted(farm / "p0.webm") + " " + quoted(farm / "p1.webm"));
    ASSERT_EQ(intact.status, 0) << intact.err;
    EXPECT_EQ(intact.out, "[join] intact.webm, 20 frames from 2 parts\n");
    fs::remove(dir / "intact.webm");

    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    const Case cases[] = {
        {"cut to half its size", [](std::string& bytes) { bytes.resize(bytes.size() / 2); }},
        {"cut by its last byte", [](std::string& bytes) { bytes.pop_back(); }},
        {"a byte appended", [](std::string& bytes) { bytes.push_back('\0'); }},
        {"cut to its header", [](std::string& bytes) { bytes.resize(300); }},
        {"emptied", [](std::string& bytes) { bytes.clear(); }},
        // A disk block lost in the middle, as after a crash of the machine that held it.
        {"a block zeroed", [](std::string& bytes) { std::fill_n(bytes.begin() + bytes.size() / 2, 512, '\0'); }},
        {"bytes scrambled",
         [](std::string& bytes) {
             for (size_t i = bytes.size() * 3 / 5; i < bytes.size() * 3 / 5 + 48; ++i) bytes[i] ^= '\x5a';
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = whole;
        c.damage(bytes);
        write_bytes(dir / "p1.webm", bytes);
        expect_refused(quoted(farm / "p0.webm") + " p1.webm", "p1.webm");
    }

    // The whole message for the cut the farm meets most: a disk that filled half-way.
    std::string cut = whole;
    cut.resize(cut.size() / 2);
    write_bytes(dir / "p1.webm", cut);
    Outcome join = squelm("--join film.webm " + quoted(farm / "p0.webm") + " p1.webm");
    EXPECT_EQ(join.status, 1);
    EXPECT_EQ(join.err.rfind("[orvane-native] p1.webm is damaged: ", 0), 0u) << join.err;
}

TEST_F(FilmFarmCli, APartOfAnotherBuildIsRefusedAsSuchAndRenderedAgain) {
    ASSERT_EQ(render_parts(), 0) << slurp(farm / "err1.txt");
    const std::string build =
        output_of("ffprobe -v error -show_entries format_tags=ORVANE_BUILD -of csv=p=0 " + quoted(farm / "p0.webm"));
    ASSERT_GT(build.size(), 1u);
    // The same packets and tags but the build's, as a node with an older program (one that wrote
    // no digest) would have made it.
    ASSERT_EQ(output_of("cd " + quoted(dir) + " && ffmpeg -v error -i " + quoted(farm / "p1.webm") +
                        " -map 0 -c copy -metadata ORVANE_BUILD=0.0.1 -metadata ORVANE_PACKETS= p1.webm && echo made"),
              "made\n");
    ASSERT_EQ(
        output_of("ffprobe -v error -show_entries format_tags=ORVANE_FRAMES -of csv=p=0 " + quoted(dir / "p1.webm")),
        "10:20\n");

    Outcome join = squelm("--join film.webm " + quoted(farm / "p0.webm") + " p1.webm");
    EXPECT_EQ(join.status, 1);
    EXPECT_EQ(join.out, "");
    EXPECT_EQ(join.err, "[orvane-native] p1.webm was rendered by build 0.0.1, not " +
                            build.substr(0, build.size() - 1) + " as " + (farm / "p0.webm").string() + " was\n");
    EXPECT_FALSE(fs::exists(dir / "film.webm"));

    // Its part is not "already there" for this build: the next run renders it, and the join goes.
    Outcome again = squelm("--record p1.webm --part 1/2 " + kRun);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "[record] p1.webm, 10 frames\n");
    Outcome joined = squelm("--join film.webm " + quoted(farm / "p0.webm") + " p1.webm");
    EXPECT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(joined.out, "[join] film.webm, 20 frames from 2 parts\n");
}

TEST_F(FilmFarmCli, APartKilledHalfWayLeavesOnlyItsPartialFileWhichTheNextRunReplaces) {
    const std::string run = "--size 64x36 --scale 1 --at 40 --fps 10 --orbit";
    std::vector<std::string> argv = {SQUELM_BINARY, "--record", (dir / "p1.webm").string(), "--part", "1/2"};
    for (size_t at = 0, next = 0; at < run.size(); at = next + 1) {
        next = std::min(run.find(' ', at), run.size());
        argv.push_back(run.substr(at, next - at));
    }
    argv.push_back("--reduced-motion");

    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        const pid_t pid = test_support::spawn(argv, (dir / "stdout.txt").string(), (dir / "stderr.txt").string());
        ASSERT_GT(pid, 0);
        const fs::path partial = dir / (".p1.webm." + std::to_string(pid) + ".partial");
        // Mid-run: the video is open, its partial file held twice, by the run's claim and by FFmpeg
        // (a small film's clusters are written only at its end, so the file's size says nothing).
        auto holds_partial = [&] {
            std::error_code error;
            int held = 0;
            for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
                std::error_code unreadable;
                held += fs::read_symlink(fd.path(), unreadable) == partial;
            }
            return held >= 2;
        };
        ASSERT_TRUE(wait_for(holds_partial)) << "the video was never opened";
        ::kill(pid, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        // Only its partial file is left, never a film under the part's name; and the partial file the
        // run killed before it left is gone.
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{partial.filename().string(), "stderr.txt", "stdout.txt"}));
    }

    Outcome again = squelm("--record p1.webm --part 1/2 " + run);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "[record] p1.webm, 200 frames\n");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"p1.webm", "stderr.txt", "stdout.txt"}));
    ASSERT_EQ(squelm("--record p0.webm --part 0/2 " + run).status, 0);
    Outcome join = squelm("--join film.webm p0.webm p1.webm");
    EXPECT_EQ(join.status, 0) << join.err;
    EXPECT_EQ(join.out, "[join] film.webm, 400 frames from 2 parts\n");
    EXPECT_EQ(output_of("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 " +
                        quoted(dir / "film.webm")),
              "400\n");
}

}  // namespace
