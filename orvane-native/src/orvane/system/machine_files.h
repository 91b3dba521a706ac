// The machine's limits as the kernel reports them in /proc and the cgroup files: installed memory,
// the cgroup's CPU quota and memory limit (v2, else v1), and the CPUs this process may run on.
// The parsers take a file's text; the readers take the root the files lie under ("" for "/").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// ---- parsers: a file's text to its value, none when absent, unlimited or garbage --------------

// MemTotal of /proc/meminfo, in bytes.
std::optional<uint64_t> parse_meminfo_total(std::string_view meminfo);
// Whole CPUs (at least 1) a cgroup v2 cpu.max ("QUOTA PERIOD" or "max PERIOD") allows.
std::optional<uint32_t> parse_cpu_max(std::string_view cpu_max);
// Whole CPUs (at least 1) the cgroup v1 cpu.cfs_quota_us and cpu.cfs_period_us allow; -1 is none.
std::optional<uint32_t> parse_cfs_quota(std::string_view quota, std::string_view period);
// A cgroup memory limit in bytes: v2 memory.max ("max" is none) or v1 memory.limit_in_bytes (its
// "unlimited" is a number near 2^63, taken as none).
std::optional<uint64_t> parse_memory_limit(std::string_view limit);

// ---- readers --------------------------------------------------------------------------------------

// The cgroup's CPU quota in whole CPUs: the process's own v2 group, else the v2 root, else v1.
std::optional<uint32_t> cgroup_cpu_limit(const std::string& root = "");
// The cgroup's memory limit in bytes, looked up like the CPU quota.
std::optional<uint64_t> cgroup_memory_limit(const std::string& root = "");
// The installed memory in bytes.
std::optional<uint64_t> installed_memory(const std::string& root = "");
// The memory this process may use: the installed memory, or the cgroup's limit where it is lower.
std::optional<uint64_t> usable_memory(const std::string& root = "");
// The threads this process may run at once: its CPU affinity, cut to the cgroup's CPU quota.
uint32_t usable_threads();

}  // namespace orvane
