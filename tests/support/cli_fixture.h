// A test that runs the program headless in a folder of its own, kept when the test fails.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/process.h"

namespace test_support {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir =
            std::filesystem::temp_directory_path() / ("squelm-cli-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        if (!HasFailure()) std::filesystem::remove_all(dir);
    }

    // Runs the program in the test's folder; `env` is prefixed to the command.
    Outcome squelm(const std::string& arguments, const std::string& env = "") {
        std::string command = "cd '" + dir.string() + "' && " + env + " '" SQUELM_BINARY "' " + arguments +
                              " --reduced-motion </dev/null >stdout.txt 2>stderr.txt";
        int raw = std::system(command.c_str());
        Outcome run;
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = slurp(dir / "stdout.txt");
        run.err = slurp(dir / "stderr.txt");
        return run;
    }

    std::filesystem::path dir;
};

}  // namespace test_support
