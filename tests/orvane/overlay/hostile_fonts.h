// Layout tables built by hand to cost a careless reader unbounded work: a GPOS whose feature list
// names one `kern` feature of 65 535 lookups thousands of times (or overlapping copies of it), and
// a GDEF variation store of many regions × axes behind one kerning pair, and kerning lookups of
// thousands of subtables. Used by the font tests and to make the font fuzzer's seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "orvane/overlay/font_files.h"

namespace orvane::test_fonts {

// A GPOS (or GSUB) of `records` feature records tagged `feature` (at most 8 000 when overlapping).
// Each names the same feature table of `lookups` lookups (0, 1, ...), or, when `overlapping`, one
// starting two bytes after the last, every list made of lookup 65 534 so that each record reads
// 65 534 indices anew. One lookup exists: pair positioning without subtables.
inline std::vector<std::byte> feature_flood(size_t records, bool overlapping, const char* feature = "kern",
                                            uint32_t lookups = 65535) {
    TableWriter gpos;
    gpos.u32(0x00010000);
    gpos.u16(10);  // script list: empty
    gpos.u16(22);  // feature list
    gpos.u16(12);  // lookup list
    gpos.u16(0);
    gpos.u16(1);  // lookup list at 12: one lookup at 16
    gpos.u16(4);
    gpos.u16(2);
    gpos.u16(0);
    gpos.u16(0);
    const size_t feature_table = 2 + records * 6;  // from the feature list
    gpos.u16(static_cast<uint32_t>(records));
    for (size_t i = 0; i < records; ++i) {
        for (size_t c = 0; c < 4; ++c) gpos.bytes.push_back(std::byte(feature[c]));
        gpos.u16(static_cast<uint32_t>(feature_table + (overlapping ? i * 2 : 0)));
    }
    gpos.u16(overlapping ? 65534 : 0);  // feature parameters (the first shifted list's count)
    gpos.u16(overlapping ? 65534 : lookups);
    const size_t count = overlapping ? 65534 + records : lookups;
    for (uint32_t i = 0; i < count; ++i) gpos.u16(overlapping ? 65534 : i);
    return gpos.bytes;
}

// A GPOS with one `kern` lookup of one pair, `left` before `right`, whose XAdvance of -50 moves
// with the variation store's item (0, 0).
inline std::vector<std::byte> varied_pair_gpos(uint16_t left, uint16_t right) {
    TableWriter gpos;
    gpos.u32(0x00010000);
    gpos.u16(10);  // script list
    gpos.u16(12);  // feature list
    gpos.u16(26);  // lookup list
    gpos.u16(0);
    // Feature list: one `kern` feature of lookup 0.
    gpos.u16(1);
    gpos.tag("kern");
    gpos.u16(8);
    gpos.u16(0);
    gpos.u16(1);
    gpos.u16(0);
    // Lookup list at 26: one pair-positioning lookup at 30 with one subtable at 38.
    gpos.u16(1);
    gpos.u16(4);
    gpos.u16(2);
    gpos.u16(0);
    gpos.u16(1);
    gpos.u16(8);
    // Pair positioning, format 1: coverage at +12, value format XAdvance | XAdvDevice, one pair set
    // at +18.
    gpos.u16(1);
    gpos.u16(12);
    gpos.u16(0x0044);
    gpos.u16(0);
    gpos.u16(1);
    gpos.u16(18);
    gpos.u16(1);  // coverage: the left glyph
    gpos.u16(1);
    gpos.u16(left);
    gpos.u16(1);  // pair set: one record
    gpos.u16(right);
    gpos.u16(static_cast<uint16_t>(-50));
    gpos.u16(8);  // device table, from the pair set
    gpos.u16(0);  // variation index (0, 0)
    gpos.u16(0);
    gpos.u16(0x8000);
    return gpos.bytes;
}

// A GDEF 1.3 whose variation store has `axes` axes and `regions` regions, the first peaking at
// +1 on the first axis (the others ignore every axis), and one item that adds `delta` for each of
// its `region_indices` region references (all to the first region).
inline std::vector<std::byte> variation_gdef(size_t axes, size_t regions, size_t region_indices, int delta) {
    TableWriter gdef;
    gdef.u16(1);
    gdef.u16(3);
    for (int i = 0; i < 5; ++i) gdef.u16(0);  // class, attach, caret and mark offsets
    const size_t store = 18;
    const size_t region_list = 12;
    const size_t data = region_list + 4 + regions * axes * 6;
    gdef.u32(static_cast<uint32_t>(store));
    gdef.u16(1);
    gdef.u32(static_cast<uint32_t>(region_list));
    gdef.u16(1);
    gdef.u32(static_cast<uint32_t>(data));
    gdef.u16(static_cast<uint32_t>(axes));
    gdef.u16(static_cast<uint32_t>(regions));
    for (size_t r = 0; r < regions; ++r) {
        for (size_t a = 0; a < axes; ++a) {
            const bool peak = r == 0 && a == 0;
            gdef.u16(0);
            gdef.u16(peak ? 0x4000 : 0);
            gdef.u16(peak ? 0x4000 : 0);
        }
    }
    gdef.u16(1);  // one item
    gdef.u16(0);  // byte deltas only
    gdef.u16(static_cast<uint32_t>(region_indices));
    for (size_t i = 0; i < region_indices; ++i) gdef.u16(0);
    for (size_t i = 0; i < region_indices; ++i) gdef.s8(delta);
    return gdef.bytes;
}

// A GPOS with one `kern` feature of one lookup per entry of `lookups`, each a pair-positioning
// lookup of that many subtables: all of them one that covers another glyph, except the subtable at
// `hit` (none when past the end), which moves `left` before `right` by -50.
struct FloodedLookup {
    size_t subtables;
    size_t hit;
};
inline std::vector<std::byte> subtable_flood(uint16_t left, uint16_t right, const std::vector<FloodedLookup>& lookups) {
    TableWriter gpos;
    const size_t count = lookups.size();
    const size_t lookup_list = 20 + 4 + 2 * count;
    gpos.u32(0x00010000);
    gpos.u16(10);  // script list: empty
    gpos.u16(12);  // feature list
    gpos.u16(static_cast<uint32_t>(lookup_list));
    gpos.u16(0);
    gpos.u16(1);  // feature list at 12: one `kern` feature at 20 naming every lookup
    gpos.tag("kern");
    gpos.u16(8);
    gpos.u16(0);
    gpos.u16(static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) gpos.u16(static_cast<uint32_t>(i));
    // The lookup list, then the lookups one after another, each followed by its two subtables.
    gpos.u16(static_cast<uint32_t>(count));
    size_t at = 2 + 2 * count;
    for (const FloodedLookup& lookup : lookups) {
        gpos.u16(static_cast<uint32_t>(at));
        at += 6 + 2 * lookup.subtables + 2 * 24;
    }
    for (const FloodedLookup& lookup : lookups) {
        const size_t miss = 6 + 2 * lookup.subtables;
        gpos.u16(2);
        gpos.u16(0);
        gpos.u16(static_cast<uint32_t>(lookup.subtables));
        for (size_t i = 0; i < lookup.subtables; ++i) gpos.u16(static_cast<uint32_t>(i == lookup.hit ? miss + 24 : miss));
        for (const uint16_t covered : {static_cast<uint16_t>(left + 1), left}) {
            // Pair positioning, format 1: coverage at +12, XAdvance, one pair set at +18.
            gpos.u16(1);
            gpos.u16(12);
            gpos.u16(0x0004);
            gpos.u16(0);
            gpos.u16(1);
            gpos.u16(18);
            gpos.u16(1);
            gpos.u16(1);
            gpos.u16(covered);
            gpos.u16(1);
            gpos.u16(right);
            gpos.u16(static_cast<uint16_t>(-50));
        }
    }
    return gpos.bytes;
}

}  // namespace orvane::test_fonts
