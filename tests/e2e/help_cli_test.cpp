// --help and --version as a user meets them: answered before anything starts, with no display and no
// GPU driver, the help listing every row of the option tables in its group, the version naming the
// pinned WebGPU package.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "orvane/app/app.h"
#include "src/squelm/squelm.h"
#include "src/squelm/usage.h"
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

// The option lines of one group of the help: "  --name ARG   effect", continuation lines aside.
std::vector<std::string> listed_options(const std::string& help, const std::string& heading) {
    std::vector<std::string> lines;
    size_t at = help.find("\n" + heading + "\n");
    if (at == std::string::npos) return lines;
    at += heading.size() + 2;
    const size_t end = help.find("\n\n", at);
    std::istringstream group(help.substr(at, end - at));
    for (std::string line; std::getline(group, line);) {
        if (line.rfind("  --", 0) == 0) lines.push_back(line.substr(2));
    }
    return lines;
}

TEST_F(HelpCli, HelpListsEveryRowOfTheOptionTablesInItsGroup) {
    const std::vector<orvane::Option> rows = orvane::program_options(squelm::descriptor());
    Outcome run = squelm("--help", kBareMachine);
    ASSERT_EQ(run.status, 0) << run.err;
    size_t listed = 0;
    for (const squelm::HelpGroup& group : squelm::help_groups()) {
        SCOPED_TRACE(group.heading);
        const std::vector<std::string> lines = listed_options(run.out, std::string(group.heading));
        // The group's rows in table order, the framework's first: usage, then the first line of the help.
        std::vector<std::string> expected;
        for (const orvane::Option& option : rows) {
            if (option.group == group.group) expected.push_back(orvane::option_usage(option));
        }
        ASSERT_EQ(lines.size(), expected.size()) << run.out;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind(expected[i] + "  ", 0), 0u) << lines[i];
        }
        listed += lines.size();
    }
    EXPECT_EQ(listed, rows.size()) << "a row of the tables is in no group of the help";
    for (const orvane::Option& option : rows) {
        const std::string first_line(option.help.substr(0, option.help.find('\n')));
        EXPECT_NE(run.out.find(first_line), std::string::npos) << option.name << ": " << first_line;
        if (!option.fallback.empty()) {
            EXPECT_NE(run.out.find("(default " + std::string(option.fallback) + ")"), std::string::npos) << option.name;
        }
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
