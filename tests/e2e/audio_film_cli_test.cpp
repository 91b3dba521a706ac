// Films and captures made to a sound file: a 12 s track of clicks over a quiet hum, then silence.
// The film holds the sound as long as its picture and repeats exactly; parts rendered apart and
// joined out of order give the whole film's picture and its sound's length; the blob answers the
// clicks and looks as it would without sound once the track has ended; a file that isn't sound
// ends the run with one line.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orvane/headless/compare.h"
#include "orvane/images/image_decode.h"
#include "support/cli_fixture.h"
#include "support/wav.h"

namespace fs = std::filesystem;

namespace {

using test_support::Outcome;
using test_support::output_of;
using test_support::slurp;

// Clicks every half second from 0.5 s to 5.5 s over a hum, silence from 6 s to 12 s.
std::vector<float> twelve_seconds() { return test_support::click_track(12.0, 6.0, 0.5, 0.5, 0.01); }

const std::string kFilm = "--size 320x180 --scale 1 --fps 30";
const std::string kCapture = "--size 160x90 --scale 1 --fps 30";

int run_shell(const std::string& command) {
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The sound as FFmpeg decodes it: 16-bit stereo at 48 kHz.
std::vector<int16_t> sound_of(const fs::path& film) {
    const fs::path raw = film.string() + ".pcm";
    EXPECT_EQ(run_shell("ffmpeg -v error -y -i " + quoted(film) + " -map 0:a -f s16le -ac 2 -ar 48000 " + quoted(raw)), 0);
    const std::string bytes = slurp(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& start) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(start, 0) == 0) found.push_back(line);
    }
    return found;
}

// The mean of a "[compare] mean M / 255, ..." line.
double compare_mean(const std::string& err) {
    const size_t at = err.find("[compare] mean ");
    return at == std::string::npos ? -1.0 : std::strtod(err.c_str() + at + 15, nullptr);
}

class AudioFilmCli : public test_support::CliTest {
protected:
    // The whole film twice, and its three parts, each a process of its own, once for the suite.
    static int render_films() {
        if (films_status >= 0) return films_status;
        farm = fs::temp_directory_path() / ("squelm-sound-" + std::to_string(::getpid()));
        fs::remove_all(farm);
        fs::create_directories(farm);
        test_support::write_wav(farm / "track.wav", twelve_seconds());
        std::string command = "cd " + quoted(farm) + " || exit 1; ";
        const std::vector<std::string> jobs = {"--record whole.webm --stats", "--record again.webm",
                                               "--record p0.webm --part 0/3", "--record p1.webm --part 1/3",
                                               "--record p2.webm --part 2/3"};
        for (size_t j = 0; j < jobs.size(); ++j) {
            const std::string n = std::to_string(j);
            command += "( nice '" SQUELM_BINARY "' " + jobs[j] + " " + kFilm +
                       " --audio-file track.wav --reduced-motion </dev/null >out" + n + ".txt 2>err" + n +
                       ".txt; echo $? >status" + n + ".txt ) & ";
        }
        command += "wait";
        run_shell(command);
        films_status = 0;
        for (size_t j = 0; j < jobs.size() && films_status == 0; ++j) {
            const std::string status = slurp(farm / ("status" + std::to_string(j) + ".txt"));
            films_status = status.empty() ? 255 : std::atoi(status.c_str());
        }
        return films_status;
    }
    static void TearDownTestSuite() {
        if (!farm.empty() && !::testing::UnitTest::GetInstance()->Failed()) fs::remove_all(farm);
    }

    static inline fs::path farm;
    static inline int films_status = -1;
};

TEST_F(AudioFilmCli, AFilmHoldsTheTrackInStepRepeatsAndJoinsFromParts) {
    ASSERT_EQ(render_films(), 0) << slurp(farm / "err0.txt") << slurp(farm / "err2.txt");
    // --at is the track's length: 12 s at 30 fps.
    EXPECT_EQ(slurp(farm / "out0.txt"), "[record] whole.webm, 360 frames\n");
    EXPECT_EQ(output_of("ffprobe -v error -select_streams a -show_entries stream=codec_name,sample_rate,channels "
                        "-of csv=p=0 " + quoted(farm / "whole.webm")),
              "opus,48000,2\n");
    const std::vector<int16_t> whole = sound_of(farm / "whole.webm");
    // As long as the picture within one frame.
    EXPECT_NEAR(static_cast<double>(whole.size() / 2) / 48000.0, 12.0, 1.0 / 30.0);

    // Each click heard once, at its time in the sound; nothing in the silence.
    const std::vector<std::string> onsets = lines_starting(slurp(farm / "err0.txt"), "[audio] onset at ");
    ASSERT_EQ(onsets.size(), 11u) << slurp(farm / "err0.txt");
    for (size_t i = 0; i < onsets.size(); ++i) {
        const double at = std::strtod(onsets[i].c_str() + 17, nullptr);
        EXPECT_NEAR(at, 0.5 * static_cast<double>(i + 1) + 0.015, 0.016) << onsets[i];
        EXPECT_EQ(onsets[i].substr(onsets[i].size() - 2), " s");
    }

    // The same command makes the same film, picture and sound.
    EXPECT_EQ(output_of("ffmpeg -v error -i " + quoted(farm / "whole.webm") + " -map 0 -f framemd5 -"),
              output_of("ffmpeg -v error -i " + quoted(farm / "again.webm") + " -map 0 -f framemd5 -"));

    Outcome join = squelm("--join film.webm " + quoted(farm / "p2.webm") + " " + quoted(farm / "p0.webm") + " " +
                          quoted(farm / "p1.webm"));
    ASSERT_EQ(join.status, 0) << join.err;
    EXPECT_EQ(join.out, "[join] film.webm, 360 frames from 3 parts\n");
    // The joined sound: every sample of the whole film's, none doubled, and at each join only the
    // codec's own noise where the parts' encoders met (the hum is at -40 dB, the noise far below).
    const std::vector<int16_t> joined = sound_of(dir / "film.webm");
    ASSERT_EQ(joined.size(), whole.size());
    for (size_t join_at : {size_t{120} * 1600, size_t{240} * 1600}) {
        double worst = 0;
        for (size_t i = (join_at - 2400) * 2; i < (join_at + 2400) * 2; ++i) {
            worst = std::max(worst, std::abs(double(joined[i]) - double(whole[i])));
        }
        EXPECT_LT(worst, 100.0) << "at sample " << join_at;
    }
    // The joined picture is the whole film's, within the encoder's tolerance, frame by frame.
    const std::string frames_whole = output_of("ffprobe -v error -count_frames -select_streams v -show_entries "
                                               "stream=nb_read_frames -of csv=p=0 " + quoted(farm / "whole.webm"));
    EXPECT_EQ(frames_whole, "360\n");
    for (int frame : {15, 119, 120, 239, 240, 359}) {
        const std::string pick = " -vf 'select=eq(n\\," + std::to_string(frame) + ")' -frames:v 1 ";
        ASSERT_EQ(run_shell("ffmpeg -v error -y -i " + quoted(farm / "whole.webm") + pick + quoted(dir / "w.png")), 0);
        ASSERT_EQ(run_shell("ffmpeg -v error -y -i " + quoted(dir / "film.webm") + pick + quoted(dir / "j.png")), 0);
        auto a = orvane::decode_image_file(dir / "w.png");
        auto b = orvane::decode_image_file(dir / "j.png");
        ASSERT_TRUE(a.ok() && b.ok());
        EXPECT_LE(orvane::compare_pixels(a->pixels, b->pixels, 0.0, nullptr).mean, 2.0) << "frame " << frame;
    }
}

TEST_F(AudioFilmCli, TheBlobAnswersTheClicksAndSettlesOnceTheTrackHasEnded) {
    test_support::write_wav(dir / "track.wav", twelve_seconds());
    struct Case {
        const char* at;
        bool differs;  // from the silent capture at the same time
    };
    // 1.05 s: just after the second click (with reduced motion the glow alone answers it); 12 s: six
    // seconds into the silence.
    for (const Case& c : {Case{"1.05", true}, Case{"12", false}}) {
        SCOPED_TRACE(c.at);
        const std::string silent = "silent" + std::string(c.at) + ".png";
        ASSERT_EQ(squelm("--capture " + silent + " --at " + c.at + " " + kCapture).status, 0);
        const Outcome heard = squelm("--capture heard.png --at " + std::string(c.at) + " " + kCapture +
                                     " --audio-file track.wav --compare " + silent);
        const double mean = compare_mean(heard.out + heard.err);
        ASSERT_GE(mean, 0.0) << heard.out << heard.err;
        if (c.differs) {
            EXPECT_GT(mean, 0.25) << heard.out;
        } else {
            EXPECT_EQ(heard.status, 0) << heard.out;
            EXPECT_LT(mean, 0.1) << heard.out;
        }
    }
}

TEST_F(AudioFilmCli, PokedAndChurnedInFullMotionTheBlobStillSettles) {
    // Without reduced motion the clicks poke the blob and the mids run its churn ahead: both come
    // back to rest, exactly, once the track has ended.
    test_support::write_wav(dir / "track.wav", twelve_seconds());
    const std::string run = "cd " + quoted(dir) + " && '" SQUELM_BINARY "' " + kCapture + " --at 12 --capture ";
    ASSERT_EQ(run_shell(run + "silent.png >/dev/null 2>&1"), 0);
    ASSERT_EQ(run_shell(run + "heard.png --audio-file track.wav --compare silent.png >compare.txt 2>&1"), 0)
        << slurp(dir / "compare.txt");
    EXPECT_LT(compare_mean(slurp(dir / "compare.txt")), 0.1) << slurp(dir / "compare.txt");
}

TEST_F(AudioFilmCli, AFileThatIsNoSoundEndsWithOneLine) {
    std::ofstream(dir / "notes.txt") << "no sound here\n";
    for (const char* file : {"missing.wav", "notes.txt"}) {
        SCOPED_TRACE(file);
        const Outcome run = squelm("--capture a.png " + kCapture + " --at 0.1 --audio-file " + file);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(lines_starting(run.err, "").size(), 1u) << run.err;
        EXPECT_EQ(run.err.rfind("[orvane-native] the sound file " + std::string(file) + " doesn't ", 0), 0u) << run.err;
        EXPECT_FALSE(fs::exists(dir / "a.png"));
    }
}

}  // namespace
