// A film's partial file claimed by the run writing it: created beside the final name and held under
// an advisory lock for as long as that run lives, so a later run of the same film tells a partial
// left by a killed run (no lock) from one being written (locked), and removes only the former.
#pragma once

#include <filesystem>

#include "orvane/core/result.h"

namespace orvane {

// A file name no other run in the same folder picks: ".{name}.{pid}.partial".
std::filesystem::path partial_path(const std::filesystem::path& final_path);

// Claims and removes a partial file beside `final_path`: whether the folder takes new files (and
// no other run is writing the same film). Removes what killed runs left there.
Status check_writable(const std::filesystem::path& final_path);

// The lock on one partial file; released (the file left in place) when it goes.
struct PartialClaim {
    PartialClaim() = default;
    PartialClaim(PartialClaim&& other) noexcept : path(std::move(other.path)), fd(other.fd) { other.fd = -1; }
    PartialClaim& operator=(PartialClaim&& other) noexcept;
    PartialClaim(const PartialClaim&) = delete;
    PartialClaim& operator=(const PartialClaim&) = delete;
    ~PartialClaim();

    std::filesystem::path path;  // partial_path(final_path), empty when nothing is claimed
    int fd = -1;
};

// Removes the partial files of `final_path` no living run holds (of any process id), then creates,
// empties and locks this process's own. An error when the folder takes no file, or when another
// run (one with the same process id in another container) is writing the same partial file. On a
// file system without locks nothing is removed and the claim holds no lock.
Result<PartialClaim> claim_partial(const std::filesystem::path& final_path);

}  // namespace orvane
