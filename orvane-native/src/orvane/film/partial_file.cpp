// Claiming a partial file: flock on a descriptor of its own (FFmpeg and libpng open the file again
// to write it), and the sweep of partial files whose writer has died, whose locks the kernel let go.
#include "orvane/film/partial_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace orvane {

namespace fs = std::filesystem;

namespace {

// ".{name}.{digits}.partial", as partial_path names them for any process.
bool is_partial_of(const std::string& candidate, const std::string& name) {
    const std::string before = "." + name + ".";
    const std::string after = ".partial";
    if (candidate.size() <= before.size() + after.size() || candidate.rfind(before, 0) != 0 ||
        candidate.compare(candidate.size() - after.size(), after.size(), after) != 0) {
        return false;
    }
    for (size_t i = before.size(); i < candidate.size() - after.size(); ++i) {
        if (candidate[i] < '0' || candidate[i] > '9') return false;
    }
    return true;
}

// A partial file nobody holds is what a killed run left: nothing will finish it.
void remove_abandoned_partials(const fs::path& final_path) {
    const fs::path folder = final_path.parent_path().empty() ? fs::path(".") : final_path.parent_path();
    const std::string name = final_path.filename().string();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path candidate = it->path();
        if (!is_partial_of(candidate.filename().string(), name)) continue;
        const int fd = ::open(candidate.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        // Removed while locked, so its writer can't be between creating and locking it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(candidate.c_str());
        ::close(fd);
    }
}

bool same_file(int fd, const fs::path& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

}  // namespace

fs::path partial_path(const fs::path& final_path) {
    return final_path.parent_path() /
           ("." + final_path.filename().string() + "." + std::to_string(::getpid()) + ".partial");
}

Status check_writable(const fs::path& final_path) {
    Result<PartialClaim> probe = claim_partial(final_path);
    if (!probe) return fail(probe.error());
    std::error_code ignored;
    fs::remove(probe->path, ignored);
    return Ok{};
}

PartialClaim& PartialClaim::operator=(PartialClaim&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        path = std::move(other.path);
        fd = other.fd;
        other.fd = -1;
    }
    return *this;
}

PartialClaim::~PartialClaim() {
    if (fd >= 0) ::close(fd);
}

Result<PartialClaim> claim_partial(const fs::path& final_path) {
    remove_abandoned_partials(final_path);
    PartialClaim claim;
    claim.path = partial_path(final_path);
    // Another run's sweep may remove the file between its creation and the lock: create it again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        claim.fd = ::open(claim.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (claim.fd < 0) {
            return fail(std::string(std::strerror(errno)) + " (" + claim.path.parent_path().string() + ")");
        }
        if (::flock(claim.fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                return fail("another run is writing " + final_path.string() + " (" + claim.path.string() + ")");
            }
            // No locks here: the file is ours as it always was, and nothing is swept.
        }
        if (same_file(claim.fd, claim.path)) {
            if (::ftruncate(claim.fd, 0) != 0) {
                return fail(std::string(std::strerror(errno)) + " (" + claim.path.string() + ")");
            }
            return claim;
        }
        ::close(claim.fd);
        claim.fd = -1;
    }
    return fail("the partial file " + claim.path.string() + " keeps being removed");
}

}  // namespace orvane
