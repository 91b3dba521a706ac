// --help and --version as a user meets them: answered before anything starts, with no display and no
// GPU driver, the help grouped as the README groups the options, the version naming the pinned
// WebGPU package.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/cli_fixture.h"

namespace fs = std::filesystem;

namespace {

using test_support::Outcome;
using test_support::slurp;

// No display and no Vulkan driver: anything past the answer would fail loudly (status 1, "no GPU").
constexpr const char* kBareMachine =
    "env -u DISPLAY -u WAYLAND_DISPLAY VK_DRIVER_FILES=/nonexistent VK_ICD_FILENAMES=/nonexistent";

const fs::path kRepository = fs::path(TESTS_SOURCE_DIR).parent_path();

class HelpCli : public test_support::CliTest {};

TEST_F(HelpCli, AnswersBeforeAnyWindowOrGpuWhereverTheFlagStands) {
    struct Case {
        const char* arguments;
        const char* starts_with;
    };
    const Case cases[] = {
        {"--help", "Usage: squelm "},
        {"--version", "squelm "},
        {"--capture out/a.png --size 32x20 --help", "Usage: squelm "},
        {"--bench 5 --version", "squelm "},
        {"--fullscreen --no-such-option --help", "Usage: squelm "},
        {"--version --help", "Usage: squelm "},  // help wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        Outcome run = squelm(c.arguments, kBareMachine);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.rfind(c.starts_with, 0), 0u) << run.out;
    }
    EXPECT_FALSE(fs::exists(dir / "out")) << "the capture ran after --help";
}

// The option names of one README table: rows that start with "| `--name".
std::vector<std::string> readme_options(const std::string& table) {
    std::vector<std::string> names;
    const std::regex row(R"(\n\| `(--[a-z-]+))");
    for (std::sregex_iterator it(table.begin(), table.end(), row), end; it != end; ++it) names.push_back((*it)[1]);
    return names;
}

TEST_F(HelpCli, HelpListsTheReadmeOptionsInTheReadmeGroups) {
    const std::string readme = slurp(kRepository / "README.md");
    const size_t options_at = readme.find("\n## Options\n");
    const size_t headless_at = readme.find("\nHeadless (no window):\n", options_at);
    const size_t section_end = readme.find("\n## ", options_at + 1);
    ASSERT_TRUE(options_at != std::string::npos && headless_at < section_end) << "the README's option tables moved";
    const auto window = readme_options(readme.substr(options_at, headless_at - options_at));
    const auto headless = readme_options(readme.substr(headless_at, section_end - headless_at));
    ASSERT_GE(window.size(), 5u);
    ASSERT_GE(headless.size(), 10u);

    Outcome run = squelm("--help", kBareMachine);
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t window_group = run.out.find("\nOptions:\n");
    const size_t headless_group = run.out.find("\nHeadless (no window):\n");
    ASSERT_TRUE(window_group != std::string::npos && headless_group != std::string::npos &&
                window_group < headless_group)
        << run.out;
    auto listed_in = [&](const std::string& option, size_t from, size_t to) {
        const size_t at = run.out.find("\n  " + option + " ", from);
        const size_t bare = run.out.find("\n  " + option + "\n", from);
        return std::min(at, bare) < to;
    };
    for (const auto& option : window) {
        EXPECT_TRUE(listed_in(option, window_group, headless_group)) << option << " is not in the first group";
    }
    const size_t help_end = run.out.find("\n\n", headless_group + 1);
    for (const auto& option : headless) {
        EXPECT_TRUE(listed_in(option, headless_group, help_end)) << option << " is not in the headless group";
    }
}

TEST_F(HelpCli, VersionNamesTheBuildAndThePinnedWebGpuPackage) {
    // The lock file pins one package; its entry is the first "node_modules/..." key.
    const std::string lock = slurp(kRepository / "package-lock.json");
    std::smatch pinned;
    ASSERT_TRUE(std::regex_search(lock, pinned, std::regex(R"re("node_modules/([^"]+)": \{\s*"version": "([^"]+)")re")));

        Outcome run = squelm("--version", kBareMachine);
        ASSERT_EQ(run.status, 0) << run.err;
        std::smatch lines;
        ASSERT_TRUE(std::regex_match(
            run.out, lines, std::regex(R"(squelm [0-9]+\.[0-9]+\.[0-9]+( \(git [^)\n]+\))?\nWebGPU: ([^\n]+)\n)")))
            << run.out;
        EXPECT_EQ(lines[1].matched, fs::exists(kRepository / ".git"))
            << "the git description of a checkout: " << run.out;
        EXPECT_EQ(lines[2].str().rfind(pinned[1].str() + " " + pinned[2].str(), 0), 0u) << run.out;
}

}  // namespace
