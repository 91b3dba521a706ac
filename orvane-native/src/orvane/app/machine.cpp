// Machine facts: the threads this process may use and the installed memory.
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

}  // namespace

Machine query_machine() { return Machine{available_parallelism(), installed_memory_gib()}; }

}  // namespace orvane
