// The /proc and cgroup readers: a table of file texts for each parser (limits, "unlimited" spellings,
// garbage), and whole machines laid out under a scratch root (cgroup v2 with the process's own
// group, v1, nothing at all) to check which file wins.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "orvane/system/machine_files.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

TEST(MachineFiles, ParsersReadLimitsAndRefuseGarbage) {
    struct Case {
        const char* text;
        std::optional<uint64_t> value;
    };
    // The kB figure is multiplied by 1024 (16384 kB gives 16777216); a missing unit still counts
    // as kB (7 gives 7168). The line need not come first. A negative, non-numeric or beyond-64-bit
    // value, or no MemTotal line, gives nullopt.
    const Case meminfo[] = {
        {"MemTotal:       16384 kB\nMemFree:  100 kB\n", 16384ull * 1024},
        {"MemFree: 5 kB\nMemTotal: 2048 kB", 2048ull * 1024},  // not first, no final newline
        {"MemTotal: 7\n", 7ull * 1024},
        {"MemFree: 5 kB\n", std::nullopt},
        {"MemTotal: lots kB\n", std::nullopt},
        {"MemTotal: -5 kB\n", std::nullopt},
        {"MemTotal: 99999999999999999999 kB\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : meminfo) EXPECT_EQ(parse_meminfo_total(c.text), c.value) << c.text;

    // CPUs are quota divided by period, rounded down but never below one: 200000/100000 gives 2,
    // 150000/100000 gives 1, 50000/100000 gives 1. A "max" quota, zero period, lone number or word
    // gives nullopt.
    const Case cpu_max[] = {
        {"200000 100000\n", 2},         {"150000 100000", 1},       {"50000 100000", 1},  // at least one CPU
        {"max 100000\n", std::nullopt}, {"200000 0", std::nullopt}, {"200000", std::nullopt},
        {"two 100000", std::nullopt},   {"", std::nullopt},
    };
    for (const Case& c : cpu_max) {
        const std::optional<uint32_t> cpus = parse_cpu_max(c.text);
        // The uint32 result is widened so the same Case table type can hold the expected value.
        EXPECT_EQ(cpus ? std::optional<uint64_t>(*cpus) : std::nullopt, c.value) << c.text;
    }

    struct CfsCase {
        const char* quota;
        const char* period;
        std::optional<uint32_t> cpus;
    };
    // The v1 pair divides the same way (400000/100000 gives 4); a quota of -1, a zero period or
    // unparsable text gives nullopt.
    const CfsCase cfs[] = {
        {"400000\n", "100000\n", 4},   {"-1\n", "100000\n", std::nullopt},
        {"300000", "0", std::nullopt}, {"x", "100000", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const CfsCase& c : cfs) EXPECT_EQ(parse_cfs_quota(c.quota, c.period), c.cpus) << c.quota;

    // A plain byte count is taken as is; "max", v1's huge unlimited value, zero and suffixed sizes
    // like "1.5G" are all refused.
    const Case memory[] = {
        {"536870912\n", 536870912ull},
        {"max\n", std::nullopt},
        {"9223372036854771712\n", std::nullopt},  // v1's "unlimited"
        {"0\n", std::nullopt},
        {"1.5G", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : memory) EXPECT_EQ(parse_memory_limit(c.text), c.value) << c.text;
}

// A scratch root with files written under it, removed at the end.
struct ScratchRoot {
    fs::path path;
    ScratchRoot() {
        // mkdtemp replaces the X's in place, so the pattern must be a writable string; a failure
        // is recorded but the test goes on.
        std::string pattern = (fs::temp_directory_path() / "orvane-machine-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        path = pattern;
    }
    ~ScratchRoot() { fs::remove_all(path); }
    void write(const std::string& relative, const std::string& text) const {
        const fs::path file = path / relative;
        // Parent folders are created on each write, so nested cgroup paths can be listed in any
        // order.
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
};

// Every case gets a fresh root with 8 GiB in meminfo, and each reader takes the root as a path
// prefix. In the first row, "0::/box" points to box, whose 300000/100000 gives 3 CPUs and 2 GiB
// over the root's 1 and 1 GiB. Usable memory is the smaller of the limit and installed memory. In
// the v1 row, 150000/50000 gives 3.
TEST(MachineFiles, ReadersFindTheProcessGroupThenTheRootThenVersionOne) {
    const std::string meminfo = "MemTotal: 8388608 kB\n";  // 8 GiB
    const uint64_t gib = uint64_t(1) << 30;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::optional<uint32_t> cpus;
        std::optional<uint64_t> memory_limit;
        std::optional<uint64_t> usable;
    } cases[] = {
        {"v2, the process's own group wins over the root",
         {{"proc/self/cgroup", "0::/box\n"},
          {"sys/fs/cgroup/box/cpu.max", "300000 100000\n"},
          {"sys/fs/cgroup/box/memory.max", "2147483648\n"},
          {"sys/fs/cgroup/cpu.max", "100000 100000\n"},
          {"sys/fs/cgroup/memory.max", "1073741824\n"}},
         3,
         2 * gib,
         2 * gib},
        {"v2, unlimited in the group",
         {{"proc/self/cgroup", "0::/box\n"},
          {"sys/fs/cgroup/box/cpu.max", "max 100000\n"},
          {"sys/fs/cgroup/box/memory.max", "max\n"}},
         std::nullopt,
         std::nullopt,
         8 * gib},
        {"v2 at the root only",
         {{"proc/self/cgroup", "0::/\n"},
          {"sys/fs/cgroup/cpu.max", "200000 100000\n"},
          {"sys/fs/cgroup/memory.max", "17179869184\n"}},
         2,
         16 * gib,
         8 * gib},  // a limit above the installed memory changes nothing
        {"v1",
         {{"proc/self/cgroup", "4:memory:/docker/x\n3:cpu,cpuacct:/docker/x\n"},
          {"sys/fs/cgroup/cpu/cpu.cfs_quota_us", "150000\n"},
          {"sys/fs/cgroup/cpu/cpu.cfs_period_us", "50000\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", "4294967296\n"}},
         3,
         4 * gib,
         4 * gib},
        {"v1 unlimited",
         {{"sys/fs/cgroup/cpu/cpu.cfs_quota_us", "-1\n"},
          {"sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"}},
         std::nullopt,
         std::nullopt,
         8 * gib},
        {"garbage everywhere",
         {{"proc/self/cgroup", "\x01\x02garbage"},
          {"sys/fs/cgroup/cpu.max", "quota period"},
          {"sys/fs/cgroup/memory.max", "a lot"}},
         std::nullopt,
         std::nullopt,
         8 * gib},
        {"no cgroup files", {}, std::nullopt, std::nullopt, 8 * gib},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchRoot root;
        root.write("proc/meminfo", meminfo);
        for (const auto& [file, text] : c.files) root.write(file, text);
        EXPECT_EQ(cgroup_cpu_limit(root.path.string()), c.cpus);
        EXPECT_EQ(cgroup_memory_limit(root.path.string()), c.memory_limit);
        // Installed memory comes from meminfo alone, so cgroup files never change it.
        EXPECT_EQ(installed_memory(root.path.string()), 8 * gib);
        EXPECT_EQ(usable_memory(root.path.string()), c.usable);
    }

    // With no meminfo under the root, neither installed nor usable memory can be found.
    ScratchRoot empty;
    EXPECT_EQ(installed_memory(empty.path.string()), std::nullopt);
    EXPECT_EQ(usable_memory(empty.path.string()), std::nullopt);
}

// The no-argument forms read the real machine: at least 64 MiB installed, usable no more than
// installed, and at least one thread.
TEST(MachineFiles, ThisMachineHasMemoryAndAThread) {
    ASSERT_TRUE(installed_memory().has_value());
    EXPECT_GT(*installed_memory(), uint64_t(64) << 20);
    ASSERT_TRUE(usable_memory().has_value());
    EXPECT_LE(*usable_memory(), *installed_memory());
    EXPECT_GE(usable_threads(), 1u);
}

}  // namespace
}  // namespace orvane
