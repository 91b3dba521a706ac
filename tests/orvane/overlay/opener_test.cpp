// The opener process: a stand-in `xdg-open` first on PATH records the arguments it was started
// with, so any URL must arrive as exactly one argument that no shell has read; what it prints stays
// off our streams; without an opener the failure is one diagnostic line and the program goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "orvane/overlay/opener.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

fs::path scratch_dir() {
    std::string pattern = (fs::temp_directory_path() / "orvane-opener-XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    return pattern;
}

// Puts `dir` first on PATH for the life of the guard.
struct PathFirst {
    std::string saved;
    explicit PathFirst(const fs::path& dir, bool keep_rest = true) {
        const char* path = std::getenv("PATH");
        saved = path ? path : "";
        const std::string value = keep_rest ? dir.string() + ":" + saved : dir.string();
        setenv("PATH", value.c_str(), 1);
    }
    ~PathFirst() { setenv("PATH", saved.c_str(), 1); }
};

void write_stand_in(const fs::path& dir) {
    const fs::path script = dir / "xdg-open";
    std::ofstream out(script);
    // Arguments one per line, then the pid; the argument file appears whole, last.
    out << "#!/bin/sh\n"
        << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir / "argv.tmp").string() << "'\n"
        << "echo $$ > '" << (dir / "pid").string() << "'\n"
        << "mv '" << (dir / "argv.tmp").string() << "' '" << (dir / "argv").string() << "'\n";
    out.close();
    fs::permissions(script, fs::perms::owner_all);
}

// Waits (bounded, not timed) for a condition the child process brings about.
template <typename Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::vector<std::string> read_lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Opener, TheUrlArrivesAsExactlyOneUntouchedArgument) {
    const fs::path dir = scratch_dir();
    write_stand_in(dir);
    PathFirst path(dir);
    const std::string marker = (dir / "ran").string();
    const std::string urls[] = {
        "https://example.org/a b  c",
        "https://example.org/?q=\"double\"&r='single'",
        "https://example.org/;touch " + marker,
        "https://example.org/$(touch " + marker + ")",
        "https://example.org/`touch " + marker + "`",
        "https://example.org/| touch " + marker + " &",
        "-h",
        "--version",
        "",
        "https://example.org/caf\xc3\xa9?*",
    };
    for (const std::string& url : urls) {
        fs::remove(dir / "argv");
        fs::remove(dir / "pid");
        ASSERT_TRUE(open_url(url)) << url;
        ASSERT_TRUE(eventually([&] { return fs::exists(dir / "argv"); })) << "the stand-in never ran for " << url;
        EXPECT_EQ(read_lines(dir / "argv"), std::vector<std::string>{url});
        // The waiting thread reaps the child: its process entry goes away instead of staying a zombie.
        const std::vector<std::string> pid = read_lines(dir / "pid");
        ASSERT_EQ(pid.size(), 1u);
        EXPECT_TRUE(eventually([&] { return !fs::exists("/proc/" + pid[0]); })) << "child " << pid[0] << " lingers";
    }
    EXPECT_FALSE(fs::exists(marker)) << "a shell interpreted a URL";
    fs::remove_all(dir);
}

TEST(Opener, WhatTheOpenerPrintsNeverReachesTheTerminal) {
    // Openers and the browsers they start complain freely (a missing handler, a sandbox warning).
    const fs::path dir = scratch_dir();
    {
        std::ofstream out(dir / "xdg-open");
        out << "#!/bin/sh\n"
            << "echo 'xdg-open: no method available for opening' >&2\n"
            << "echo 'opened in a new window'\n"
            << "echo $$ > '" << (dir / "pid").string() << "'\n";
    }
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    PathFirst path(dir);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    const bool started = open_url("https://example.org/");
    // The stand-in has written everything once its pid file is whole and its process has gone.
    const bool ran = eventually([&] { return read_lines(dir / "pid").size() == 1; });
    const std::vector<std::string> pid = read_lines(dir / "pid");
    const bool ended = ran && eventually([&] { return !fs::exists("/proc/" + pid[0]); });
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(started);
    EXPECT_TRUE(ran && ended) << "the stand-in never ran to its end";
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, "");
    fs::remove_all(dir);
}

TEST(Opener, AnOpenerThatCannotStartPrintsOneLineAndTheProgramGoesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path empty = scratch_dir();
    const fs::path unusable = scratch_dir();
    std::ofstream(unusable / "xdg-open") << "#!/bin/sh\n";
    fs::permissions(unusable / "xdg-open", fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        fs::path path;
        const char* error;
    };
    const Case cases[] = {{empty, "No such file or directory"}, {unusable, "Permission denied"}};
    const std::string url = "https://example.org/a b;c";
    for (const Case& c : cases) {
        // The child reports whether open_url said it started; status 3 means "not started".
        EXPECT_EXIT(
            {
                PathFirst path(c.path, false);
                const bool started = open_url(url);
                std::fflush(stderr);
                // The child made its own scratch folders on its way here.
                fs::remove_all(empty);
                fs::remove_all(unusable);
                std::_Exit(started ? 0 : 3);
            },
            ::testing::ExitedWithCode(3), ::testing::Eq("[orvane-native] couldn't open " + url + ": " + c.error + "\n"))
            << c.path;
    }
    fs::remove_all(empty);
    fs::remove_all(unusable);
}

}  // namespace
}  // namespace orvane
