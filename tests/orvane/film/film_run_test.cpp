// The pieces of a film part that decide whether parts join: the frames each part holds, the options
// that count as the run's, and the tags they travel in.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "orvane/film/film_run.h"

namespace {

using orvane::FilmPart;
using orvane::FramePart;

TEST(FilmRun, PartsCoverTheRunOnceWhateverTheirNumber) {
    auto part = [](uint32_t index, uint32_t count, uint64_t frames) {
        return orvane::part_frames({.index = index, .count = count}, frames);
    };
    for (const auto& [frames, count] : std::vector<std::pair<uint64_t, uint32_t>>{{90, 3}, {91, 4}, {3, 8}, {1, 1}, {0, 2}}) {
        uint64_t next = 0;
        for (uint32_t k = 0; k < count; ++k) {
            EXPECT_EQ(part(k, count, frames).first, next) << frames << " frames, part " << k << "/" << count;
            next = part(k, count, frames).end;
        }
        EXPECT_EQ(next, frames) << frames << " frames in " << count;
    }
    EXPECT_EQ(part(1, 3, 90).first, 30u);
    EXPECT_EQ(part(1, 3, 90).end, 60u);
    // Three frames in eight parts: most are empty.
    EXPECT_EQ(part(0, 8, 3).end, 0u);
    EXPECT_EQ(part(5, 8, 3).first, 1u);
    // The largest run and the most parts don't overflow.
    constexpr uint64_t kFrames = std::numeric_limits<uint64_t>::max();
    constexpr uint32_t kParts = std::numeric_limits<uint32_t>::max();
    EXPECT_EQ(part(kParts - 1, kParts, kFrames).end, kFrames);
    EXPECT_EQ(part(kParts - 2, kParts, kFrames).end, part(kParts - 1, kParts, kFrames).first);
    EXPECT_EQ(part(6, 7, kFrames).end, kFrames);
}

TEST(FilmRun, OnlyOptionsThatChangeAFrameBelongToTheRun) {
    const std::vector<std::string> raw = {"squelm",  "--record", "p.webm", "--part",   "0/3",     "--size",
                                          "9x9",     "--move",   "1,2,3,4", "--bench", "5",       "--scene",
                                          "2",       "--stats",  "--json", "r.json",   "--orbit", "--bench",
                                          "--ambient", "--reduced-motion"};
    EXPECT_EQ(orvane::frame_options(raw), "--move 1,2,3,4 --scene 2 --orbit --ambient --reduced-motion");
}

TEST(FilmRun, TagsCarryThePartThereAndBack) {
    const FilmPart part{.run = {.size = "160x100", .scale = "1", .fps = "29.97", .frames = 90,
                                .options = "--move 1,2,3,4", .build = "0.1.0 (git abc)"},
                        .first = 30,
                        .end = 60};
    orvane::FilmTags tags = orvane::film_tags(part);
    EXPECT_EQ(orvane::part_from_tags(tags).value(), part);
    // Containers may change the names' case.
    for (auto& [key, value] : tags) {
        for (char& c : key) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    EXPECT_EQ(orvane::part_from_tags(tags).value(), part);
    for (size_t dropped = 0; dropped < tags.size(); ++dropped) {
        orvane::FilmTags fewer = tags;
        fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(dropped));
        EXPECT_FALSE(orvane::part_from_tags(fewer).ok()) << tags[dropped].first;
    }
    // A range past the run's end is no range.
    tags.back().second = "60:91";
    EXPECT_FALSE(orvane::part_from_tags(tags).ok());
    EXPECT_EQ(orvane::run_difference(part.run, part.run), "");
    orvane::FilmRun other = part.run;
    other.fps = "30";
    EXPECT_EQ(orvane::run_difference(other, part.run), "frame rate 30, not 29.97");
}

TEST(FilmRun, TheTrackBelongsToTheRunByItsIdentityNotItsPath) {
    // Farm machines may keep the file elsewhere: the path is no part of the run, the track's
    // identity is, and parts of different tracks (or one without) are told apart.
    const std::vector<std::string> raw = {"squelm", "--record", "p.webm", "--audio-file", "/a/song.flac", "--orbit"};
    EXPECT_EQ(orvane::frame_options(raw), "--orbit");
    const FilmPart part{.run = {.size = "160x90", .scale = "1", .fps = "30", .frames = 360, .options = "",
                                .build = "b", .sound = "song.flac 1234 crc32:0badf00d"},
                        .first = 0,
                        .end = 120};
    EXPECT_EQ(orvane::part_from_tags(orvane::film_tags(part)).value(), part);
    orvane::FilmRun other = part.run;
    other.sound = "song.flac 1234 crc32:0badf00e";
    EXPECT_EQ(orvane::run_difference(other, part.run),
              "sound \"song.flac 1234 crc32:0badf00e\", not sound \"song.flac 1234 crc32:0badf00d\"");
    other.sound.clear();
    EXPECT_EQ(orvane::run_difference(other, part.run), "no sound, not sound \"song.flac 1234 crc32:0badf00d\"");
}

}  // namespace
