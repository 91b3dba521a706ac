// The desktop's animation setting read through gsettings: a stand-in first on PATH answers as the
// real one does, so what it prints to its error stream must stay off ours while its answer counts.
#include "orvane/frame/reduced_motion.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace orvane {
namespace {

namespace fs = std::filesystem;

TEST(ReducedMotion, TheDesktopsAnswerCountsAndItsComplaintsStayOffOurErrorStream) {
    struct Case {
        const char* answer;  // what the stand-in prints on its standard output
        int status;
        std::optional<bool> reduced;
    };
    const Case cases[] = {
        {"false", 0, true},
        {"true", 0, false},
        {"", 1, std::nullopt},  // no such schema: a complaint and a failure
    };
    std::string pattern = (fs::temp_directory_path() / "orvane-gsettings-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    setenv("PATH", (dir.string() + ":" + saved).c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        {
            std::ofstream out(dir / "gsettings");
            out << "#!/bin/sh\n"
                << "echo '(process:1): dconf-WARNING **: unable to open the settings' >&2\n"
                << "echo '" << c.answer << "'\n"
                << "exit " << c.status << "\n";
        }
        fs::permissions(dir / "gsettings", fs::perms::owner_all);
        ::testing::internal::CaptureStderr();
        const std::optional<bool> reduced = query_desktop_reduced_motion();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(reduced, c.reduced);
    }
    setenv("PATH", saved.c_str(), 1);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace orvane
