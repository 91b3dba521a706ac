// Sanitized builds only: the programs a test starts (the real squelm) write their sanitizer
// reports to files named after this process, and the test that started them fails with the
// reports' text, whatever exit status it expected. The test process itself reports on standard
// error and stops, with the options scripts/test.sh --sanitize sets.
#if defined(__SANITIZE_ADDRESS__)

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "support/process.h"

namespace {

namespace fs = std::filesystem;

// Each report is a file "<prefix>.<pid of the reporting process>" in the temporary folder.
const fs::path& report_prefix() {
    static const fs::path prefix =
        fs::temp_directory_path() / ("squelm-sanitizer-" + std::to_string(::getpid()) + ".report");
    return prefix;
}

// The text of every report written so far; the files are removed.
std::string take_reports() {
    const std::string name = report_prefix().filename().string() + ".";
    std::error_code error;
    std::set<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(report_prefix().parent_path(), error))
        if (entry.path().filename().string().starts_with(name)) files.insert(entry.path());
    std::string text;
    for (const fs::path& file : files) {
        text += "---- " + file.string() + "\n" + test_support::slurp(file);
        fs::remove(file, error);
    }
    return text;
}

void fail_on_reports(const char* when) {
    if (std::string reports = take_reports(); !reports.empty())
        ADD_FAILURE() << "a program started " << when << " reported a sanitizer error:\n" << reports;
}

class ChildReports : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { fail_on_reports("by this test"); }
};

class ChildReportsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (installed_) return;  // a repeated run keeps the first set-up
        installed_ = true;
        // Children read these when they start; this process parsed its own long before. Every
        // sanitizer gets the path, since each one's options can set the shared log path.
        const std::string log = "log_path=" + report_prefix().string();
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
            const char* options = std::getenv(name);
            const std::string value = options != nullptr && *options != '\0' ? std::string(options) + ":" + log : log;
            ::setenv(name, value.c_str(), 1);
        }
        // Appended after the result printer, so its end-of-test check runs first (end events go
        // to listeners in reverse) and a failed test is never printed as passed.
        ::testing::UnitTest::GetInstance()->listeners().Append(new ChildReports);
    }

    void TearDown() override { fail_on_reports("by a test and still running at its end"); }

private:
    bool installed_ = false;
};

[[maybe_unused]] ::testing::Environment* const kChildReports =
    ::testing::AddGlobalTestEnvironment(new ChildReportsEnvironment);

}  // namespace

#endif
