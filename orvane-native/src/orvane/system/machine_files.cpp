// Reading /proc/meminfo and the cgroup files. Every file is small text; a file that is absent or
// does not parse counts as no limit, never as an error.
#include "orvane/system/machine_files.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace orvane {

namespace {

// Strips spaces, tabs and line ends from both ends. Text made only of blanks becomes empty.
std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// A whole number that fills the text (surrounding blanks aside).
template <typename Number>
std::optional<Number> number(std::string_view text) {
    text = trim(text);
    Number value{};
    // from_chars stops at the first character that isn't a digit, so the end check rejects text
    // such as "12k". An unsigned Number also rejects a minus sign, so "-1" and "max" both give
    // none.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Integer division drops the fraction, and the clamp keeps at least one CPU and fits the result in
// 32 bits. For example, 150000 over 100000 gives 1, and 50000 over 100000 gives 0, which is raised
// to 1.
std::optional<uint32_t> whole_cpus(uint64_t quota, uint64_t period) {
    if (period == 0) return std::nullopt;
    return static_cast<uint32_t>(std::clamp<uint64_t>(quota / period, 1, UINT32_MAX));
}

// The file's text; none when it can't be read.
std::optional<std::string> read_text(const std::string& path) {
    // A file that is absent or can't be read gives none, which the readers below take as no limit.
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The cgroup v2 folders to look in: the process's own group (from /proc/self/cgroup's "0::/path"),
// then the root.
std::vector<std::string> v2_folders(const std::string& root) {
    std::string relative;
    // When several lines start with "0::", the last one wins. A missing file leaves the process's
    // own group unknown, so only the root is searched.
    if (std::ifstream self(root + "/proc/self/cgroup"); self) {
        for (std::string line; std::getline(self, line);) {
            if (line.rfind("0::", 0) == 0) relative = line.substr(3);
        }
    }
    const std::string base = root + "/sys/fs/cgroup";
    if (relative.empty() || relative == "/") return {base};
    // For "0::/user.slice" under root "", this gives /sys/fs/cgroup/user.slice and then
    // /sys/fs/cgroup.
    return {base + relative, base};
}

}  // namespace

std::optional<uint64_t> parse_meminfo_total(std::string_view meminfo) {
    while (!meminfo.empty()) {
        // When no newline is left, find gives npos and the min makes the rest of the text the last
        // line. The remove_prefix below skips the newline without running past the end.
        const size_t end = std::min(meminfo.find('\n'), meminfo.size());
        std::string_view line = meminfo.substr(0, end);
        meminfo.remove_prefix(std::min(end + 1, meminfo.size()));
        if (line.rfind("MemTotal:", 0) != 0) continue;
        // Nine characters is the length of "MemTotal:". Only the first MemTotal line counts:
        // "MemTotal:   16318360 kB" becomes 16318360 KiB, or 16710000640 bytes. A count that would
        // overflow when multiplied by 1024 gives none.
        line.remove_prefix(9);
        line = trim(line);
        if (line.size() >= 3 && line.substr(line.size() - 3) == " kB") line.remove_suffix(3);
        const std::optional<uint64_t> kib = number<uint64_t>(line);
        if (!kib || *kib > UINT64_MAX / 1024) return std::nullopt;
        return *kib * 1024;
    }
    return std::nullopt;
}

std::optional<uint32_t> parse_cpu_max(std::string_view cpu_max) {
    cpu_max = trim(cpu_max);
    // The quota and the period are split at the first space, and number() trims any extra blanks.
    // "max 100000" gives none, because "max" is not a number.
    const size_t space = cpu_max.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::optional<uint64_t> quota = number<uint64_t>(cpu_max.substr(0, space));
    const std::optional<uint64_t> period = number<uint64_t>(cpu_max.substr(space + 1));
    if (!quota || !period) return std::nullopt;
    return whole_cpus(*quota, *period);
}

std::optional<uint32_t> parse_cfs_quota(std::string_view quota, std::string_view period) {
    const std::optional<int64_t> q = number<int64_t>(quota);
    const std::optional<int64_t> p = number<int64_t>(period);
    // v1 writes -1 for no quota, and a zero period can't divide, so zero and negative values give
    // none.
    if (!q || !p || *q <= 0 || *p <= 0) return std::nullopt;
    return whole_cpus(uint64_t(*q), uint64_t(*p));
}

std::optional<uint64_t> parse_memory_limit(std::string_view limit) {
    // "max" fails to parse and gives none. Zero, and anything from 2^62 bytes up, count as no
    // limit as well.
    const std::optional<uint64_t> bytes = number<uint64_t>(limit);
    // v1 writes "unlimited" as the largest page-aligned signed 64-bit number.
    if (!bytes || *bytes == 0 || *bytes >= (uint64_t(1) << 62)) return std::nullopt;
    return bytes;
}

// A child group's cpu.max of "max" gives none without the root being read. v1 is read only when no
// v2 folder has a cpu.max.
std::optional<uint32_t> cgroup_cpu_limit(const std::string& root) {
    for (const std::string& folder : v2_folders(root)) {
        // The first cpu.max found decides, "max" included.
        if (std::optional<std::string> text = read_text(folder + "/cpu.max")) return parse_cpu_max(*text);
    }
    const std::optional<std::string> quota = read_text(root + "/sys/fs/cgroup/cpu/cpu.cfs_quota_us");
    const std::optional<std::string> period = read_text(root + "/sys/fs/cgroup/cpu/cpu.cfs_period_us");
    // v1 needs both files; if either one is absent, there is no limit.
    if (quota && period) return parse_cfs_quota(*quota, *period);
    return std::nullopt;
}

std::optional<uint64_t> cgroup_memory_limit(const std::string& root) {
    // As with cpu.max, the first memory.max found decides, and v1's file is read only when no v2
    // folder has one.
    for (const std::string& folder : v2_folders(root)) {
        if (std::optional<std::string> text = read_text(folder + "/memory.max")) return parse_memory_limit(*text);
    }
    if (std::optional<std::string> text = read_text(root + "/sys/fs/cgroup/memory/memory.limit_in_bytes")) {
        return parse_memory_limit(*text);
    }
    return std::nullopt;
}

std::optional<uint64_t> installed_memory(const std::string& root) {
    const std::optional<std::string> text = read_text(root + "/proc/meminfo");
    return text ? parse_meminfo_total(*text) : std::nullopt;
}

// When both are known, the lower wins: 16 GiB installed with a 4 GiB limit gives 4 GiB. With only
// one known, that one is used; with neither, none.
std::optional<uint64_t> usable_memory(const std::string& root) {
    const std::optional<uint64_t> installed = installed_memory(root);
    const std::optional<uint64_t> limit = cgroup_memory_limit(root);
    if (installed && limit) return std::min(*installed, *limit);
    return installed ? installed : limit;
}

uint32_t usable_threads() {
    uint32_t threads = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    // A failed affinity call leaves zero, and hardware_concurrency may also report zero, so the
    // fallback is raised to at least one.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) threads = static_cast<uint32_t>(CPU_COUNT(&set));
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    // Eight allowed CPUs under cpu.max "200000 100000" give min(8, 2) = 2. The last max keeps the
    // answer at one or more.
    if (std::optional<uint32_t> limit = cgroup_cpu_limit(); limit) threads = std::min(threads, *limit);
    return std::max(1u, threads);
}

}  // namespace orvane
