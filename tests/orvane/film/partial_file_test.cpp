// Partial files as runs of the same film claim them: what a killed run left is removed, what a
// living run holds is left alone, and two runs never write the same partial file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "orvane/film/partial_file.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PartialFile, AClaimRemovesWhatKilledRunsLeftAndNothingALivingRunHolds) {
    const fs::path folder = fs::temp_directory_path() / ("orvane-partial-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path film = folder / "p1.webm";
    const std::string own = partial_path(film).filename().string();
    for (const char* name : {".p1.webm.4000001.partial", ".p1.webm.4000002.partial", ".p0.webm.4000003.partial",
                             ".p1.webm.x.partial", "p1.webm.4000004.partial"}) {
        std::ofstream(folder / name) << "frames";
    }
    // A run still writing holds its lock (a descriptor of its own, as another process would).
    const int living = ::open((folder / ".p1.webm.4000002.partial").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(living, 0);
    ASSERT_EQ(::flock(living, LOCK_EX | LOCK_NB), 0);

    Result<PartialClaim> claim = claim_partial(film);
    ASSERT_TRUE(claim) << claim.error();
    EXPECT_EQ(claim->path, folder / own);
    // Only the unheld partial of this film went: another film's, a living run's and files that are
    // no partial of it stay.
    std::vector<std::string> expected = {".p0.webm.4000003.partial", ".p1.webm.4000002.partial", ".p1.webm.x.partial",
                                         own, "p1.webm.4000004.partial"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(folder), expected);

    // The same partial file claimed twice (a run with the same process id in another container).
    Result<PartialClaim> second = claim_partial(film);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "another run is writing " + film.string() + " (" + (folder / own).string() + ")");
    EXPECT_TRUE(fs::exists(folder / own));

    // Once the run holding it is gone, the next claim of the film removes it.
    ::close(living);
    *claim = PartialClaim();
    ASSERT_TRUE(fs::exists(folder / own));
    Result<PartialClaim> again = claim_partial(film);
    ASSERT_TRUE(again) << again.error();
    EXPECT_FALSE(fs::exists(folder / ".p1.webm.4000002.partial"));
    EXPECT_TRUE(fs::exists(folder / own));
    EXPECT_TRUE(check_writable(folder / "p2.webm"));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace orvane
