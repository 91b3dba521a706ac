// The blob scene rendered headless and compared with reference captures kept in tests/references.
// Tolerance: a mean difference of at most 0.5 / 255 and at most 1 % of pixels off by more than 8 —
// room for driver rounding, none for a changed scene.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/process.h"

namespace fs = std::filesystem;

namespace {

struct Compared {
    int status = -1;
    double mean = -1;
    int largest = -1;
    double percent = -1;
    std::string out, err;
};

using test_support::slurp;

Compared capture_and_compare(const fs::path& dir, const std::string& options, const fs::path& reference) {
    const std::string command = "cd '" + dir.string() + "' && '" SQUELM_BINARY "' --capture shot.png --size 160x100 "
                                "--scale 1 --at 1.5 --fps 20 --reduced-motion " + options + " --compare '" +
                                reference.string() + "' --tolerance 8 </dev/null >out.txt 2>err.txt";
    Compared result;
    int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = slurp(dir / "out.txt");
    result.err = slurp(dir / "err.txt");
    auto at = result.out.find("[compare] mean ");
    if (at != std::string::npos) {
        std::sscanf(result.out.c_str() + at, "[compare] mean %lf / 255, max %d, %lf%%", &result.mean,
                    &result.largest, &result.percent);
    }
    return result;
}

class SceneCli : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("squelm-scene-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }
    fs::path dir;
    const fs::path references = fs::path(TESTS_SOURCE_DIR) / "references";
};

TEST_F(SceneCli, ScenesMatchTheirReferences) {
    struct Case {
        const char* options;
        const char* reference;
    } cases[] = {
        {"", "violet.png"},
        {"--scene 3", "cobalt.png"},
        {"--scroll 2.5", "amber-cobalt-wipe.png"},
        {"--scroll -1", "gold.png"},
    };
    for (const Case& c : cases) {
        Compared result = capture_and_compare(dir, c.options, references / c.reference);
        ASSERT_EQ(result.status, 0) << c.reference << "\n" << result.err;
        EXPECT_LE(result.mean, 0.5) << c.reference << "\n" << result.out;
        EXPECT_GE(result.mean, 0.0) << c.reference << "\n" << result.out;
        EXPECT_LE(result.percent, 1.0) << c.reference << "\n" << result.out;
    }
}

TEST_F(SceneCli, ADifferentSceneIsFarFromTheReference) {
    // Keeps the comparison above honest: Cobalt against the Violet reference is nowhere near.
    Compared result = capture_and_compare(dir, "--scene 3", references / "violet.png");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_GT(result.mean, 2.0) << result.out;
    EXPECT_GT(result.percent, 5.0) << result.out;
}

}  // namespace
