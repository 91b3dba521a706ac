// Machine facts: the threads this process may use, the installed memory and what of it the
// process's cgroup lets it use.
#include <sched.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>

#include "orvane/app/app.h"

namespace orvane {

namespace {

// CPUs allowed by the cgroup CPU quota (v2 cpu.max, else v1 cfs files); 0 when unlimited or unknown.
uint32_t cgroup_cpu_limit() {
    auto quota_of = [](uint64_t quota, uint64_t period) -> uint32_t {
        if (period == 0) return 0;
        return static_cast<uint32_t>(std::max<uint64_t>(1, quota / period));
    };
    // The process's own cgroup path (v2: one line "0::/path").
    std::string relative;
    if (std::ifstream self("/proc/self/cgroup"); self) {
        for (std::string line; std::getline(self, line);) {
            if (line.rfind("0::", 0) == 0) relative = line.substr(3);
        }
    }
    for (std::string dir : {std::string("/sys/fs/cgroup") + relative, std::string("/sys/fs/cgroup")}) {
        std::ifstream max(dir + "/cpu.max");
        std::string quota;
        uint64_t period = 0;
        if (max >> quota >> period) {
            if (quota == "max") return 0;
            try {
                return quota_of(std::stoull(quota), period);
            } catch (...) {
                return 0;
            }
        }
    }
    std::ifstream quota_file("/sys/fs/cgroup/cpu/cpu.cfs_quota_us");
    std::ifstream period_file("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
    long long quota = -1, period = 0;
    if (quota_file >> quota && period_file >> period && quota > 0 && period > 0) {
        return quota_of(static_cast<uint64_t>(quota), static_cast<uint64_t>(period));
    }
    return 0;
}

uint32_t available_parallelism() {
    uint32_t threads = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) threads = static_cast<uint32_t>(CPU_COUNT(&set));
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    if (uint32_t limit = cgroup_cpu_limit(); limit > 0) threads = std::min(threads, limit);
    return std::max(1u, threads);
}

double installed_memory_gib() {
    std::ifstream meminfo("/proc/meminfo");
    for (std::string line; std::getline(meminfo, line);) {
        if (line.rfind("MemTotal:", 0) == 0) {
            std::istringstream fields(line.substr(9));
            double kib = 0;
            if (fields >> kib) return kib * std::ldexp(1.0, -20);
            return 0;
        }
    }
    return 0;
}

// The lowest memory limit on the process's cgroup and its ancestors (v2 memory.max, else v1
// memory.limit_in_bytes), in GiB; 0 when none is set or none can be read.
double cgroup_memory_limit_gib() {
    std::string v2_path, v1_path;
    if (std::ifstream self("/proc/self/cgroup"); self) {
        for (std::string line; std::getline(self, line);) {
            if (line.rfind("0::", 0) == 0) v2_path = line.substr(3);
            const size_t memory = line.find(":memory:");
            if (memory != std::string::npos) v1_path = line.substr(memory + 8);
        }
    }
    double lowest = 0;
    auto consider = [&](const std::string& file) {
        std::ifstream in(file);
        std::string value;
        if (!(in >> value) || value == "max") return;
        try {
            // v1 writes "no limit" as a number near 2^63.
            const double bytes = std::stod(value);
            if (bytes <= 0 || bytes >= 0x1p62) return;
            const double gib = bytes * std::ldexp(1.0, -30);
            if (lowest == 0 || gib < lowest) lowest = gib;
        } catch (...) {
        }
    };
    // From the process's own group up to the mount's root (a container sees its group as the root).
    auto walk = [&](const std::string& root, std::string path, const char* name) {
        while (true) {
            consider(root + path + "/" + name);
            if (path.empty() || path == "/") break;
            path = path.substr(0, path.find_last_of('/'));
        }
    };
    walk("/sys/fs/cgroup", v2_path, "memory.max");
    walk("/sys/fs/cgroup/memory", v1_path, "memory.limit_in_bytes");
    return lowest;
}

}  // namespace

Machine query_machine() {
    const double installed = installed_memory_gib();
    const double limit = cgroup_memory_limit_gib();
    const double usable = limit > 0 && (installed == 0 || limit < installed) ? limit : installed;
    return Machine{.threads = available_parallelism(), .memory_gib = installed, .usable_memory_gib = usable};
}

}  // namespace orvane
