// The manual page (data/squelm.6) against the option tables: it is written by hand, so this holds it
// to every row of the framework's and the application's tables, each in its group's section of
// OPTIONS, and to no option that does not exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "orvane/app/app.h"
#include "src/squelm/squelm.h"
#include "src/squelm/usage.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

// Options of other programs the manual may quote; none of them is ours. Empty today.
const std::set<std::string> kOtherPrograms = {};

// roff's "\-" is a plain hyphen-minus.
std::string unescape(const std::string& roff) { return std::regex_replace(roff, std::regex(R"(\\-)"), "-"); }

struct Manual {
    std::map<std::string, std::string> documented;  // option -> the .SS section of OPTIONS it is a .TP of
    std::vector<std::string> twice;                 // options with more than one .TP
    std::set<std::string> mentioned;                // every "--name" anywhere in the page
};

// A .TP item's tag names its option first: ".B \-\-root", ".BI \-\-size " w x h", ".BR \-\-bench ...".
Manual read_manual(const std::string& page) {
    Manual manual;
    const std::string text = unescape(page);
    const std::regex option(R"(--[a-z][a-z0-9-]*)");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) {
        manual.mentioned.insert(it->str());
    }
    std::istringstream lines(text);
    std::string section;  // the current .SS of OPTIONS; empty outside it
    bool in_options = false;
    bool tag_next = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".SH ", 0) == 0) {
            in_options = line == ".SH OPTIONS";
            section.clear();
        } else if (in_options && line.rfind(".SS ", 0) == 0) {
            section = line.substr(4);
        } else if (in_options && line == ".TP") {
            tag_next = true;
            continue;
        } else if (tag_next) {
            std::smatch name;
            if (std::regex_search(line, name, option) && name.position(0) <= 4) {
                if (!manual.documented.emplace(name.str(), section).second) manual.twice.push_back(name.str());
            }
        }
        tag_next = false;
    }
    return manual;
}

std::string manual_page() { return test_support::slurp(fs::path(TESTS_SOURCE_DIR).parent_path() / "data/squelm.6"); }

TEST(ManualPage, DocumentsEveryOptionOfTheTablesInItsGroupAndNoOther) {
    const std::vector<orvane::Option> rows = orvane::program_options(squelm::descriptor());
    const Manual manual = read_manual(manual_page());
    ASSERT_FALSE(manual.documented.empty()) << "no .TP items under .SH OPTIONS";
    EXPECT_TRUE(manual.twice.empty()) << manual.twice.front() << " is documented twice";

    std::set<std::string> names;
    for (const orvane::Option& option : rows) {
        names.insert(std::string(option.name));
        std::string_view section;
        for (const squelm::HelpGroup& group : squelm::help_groups()) {
            if (group.group == option.group) section = group.manual_section;
        }
        const auto documented = manual.documented.find(std::string(option.name));
        if (documented == manual.documented.end()) {
            ADD_FAILURE() << option.name << " is in the option tables but not in the manual's OPTIONS";
        } else {
            EXPECT_EQ(documented->second, section) << option.name << " is documented in another group";
        }
    }
    EXPECT_EQ(names.size(), rows.size()) << "two rows of the tables share a name";
    for (const std::string& mentioned : manual.mentioned) {
        EXPECT_TRUE(names.count(mentioned) || kOtherPrograms.count(mentioned))
            << "the manual names " << mentioned << ", which no option table has";
    }
}

// The reader itself, on a page that has each fault once.
TEST(ManualPage, TheReaderFindsItemsSectionsAndStrayNames) {
    const Manual manual = read_manual(".SH SYNOPSIS\n.B \\-\\-capture\n.SH OPTIONS\n.SS Window and scene\n"
                                      ".TP\n.B \\-\\-fullscreen\nStart; see\n.BR \\-\\-gone .\n"
                                      ".SS Headless (no window)\n.TP\n.BI \\-\\-size \" w\" x h\nSize.\n"
                                      ".TP\n.B \\-\\-fullscreen\nAgain.\n.SH FILES\n.TP\n.B \\-\\-json\n");
    EXPECT_EQ(manual.documented, (std::map<std::string, std::string>{{"--fullscreen", "Window and scene"},
                                                                     {"--size", "Headless (no window)"}}));
    EXPECT_EQ(manual.twice, std::vector<std::string>{"--fullscreen"});
    EXPECT_EQ(manual.mentioned, (std::set<std::string>{"--capture", "--fullscreen", "--gone", "--size", "--json"}));
}

}  // namespace
