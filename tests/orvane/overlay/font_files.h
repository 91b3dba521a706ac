// Font files for the font and text tests: the system fonts they read, and edits of a font's table
// directory (finding a table, hiding one under another tag) made on a copy of its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test_fonts {

inline constexpr const char* kLiberationSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
inline constexpr const char* kKarlaVariable = "/usr/share/fonts/truetype/karla-variable/Karla[wght].ttf";

// The file's bytes; empty when it can't be read.
inline std::vector<std::byte> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> bytes(chars.size());
    if (!chars.empty()) std::memcpy(bytes.data(), chars.data(), chars.size());
    return bytes;
}

inline uint32_t read_u32(const std::vector<std::byte>& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | uint32_t(bytes.at(at + i));
    return value;
}

inline void write_u32(std::vector<std::byte>& bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes.at(at + i) = std::byte(value >> (24 - 8 * i));
}

struct TableLocation {
    size_t record = 0;  // where the table's directory record starts
    size_t offset = 0;
    size_t length = 0;
};

// A table of a single-face font (not a collection), by its four-character tag.
inline std::optional<TableLocation> find_table(const std::vector<std::byte>& font, const char (&tag)[5]) {
    const size_t count = size_t(font.at(4)) << 8 | size_t(font.at(5));
    for (size_t i = 0; i < count; ++i) {
        const size_t record = 12 + i * 16;
        if (std::memcmp(font.data() + record, tag, 4) == 0) {
            return TableLocation{record, read_u32(font, record + 8), read_u32(font, record + 12)};
        }
    }
    return std::nullopt;
}

// Puts `table` at the end of the font (four-byte aligned) in place of the one tagged `tag`, which the
// font must have; the old bytes stay where they were, unreferenced.
inline void replace_table(std::vector<std::byte>& font, const char (&tag)[5], const std::vector<std::byte>& table) {
    const auto old = find_table(font, tag);
    if (!old) return;
    const size_t offset = (font.size() + 3) / 4 * 4;
    font.resize(offset);
    font.insert(font.end(), table.begin(), table.end());
    write_u32(font, old->record + 8, static_cast<uint32_t>(offset));
    write_u32(font, old->record + 12, static_cast<uint32_t>(table.size()));
}

// Big-endian bytes written one field after another, for tables built by hand.
struct TableWriter {
    std::vector<std::byte> bytes;
    void u16(uint32_t value) {
        bytes.push_back(std::byte(value >> 8));
        bytes.push_back(std::byte(value));
    }
    void u32(uint32_t value) {
        u16(value >> 16);
        u16(value & 0xFFFF);
    }
    void s8(int value) { bytes.push_back(std::byte(static_cast<uint8_t>(static_cast<int8_t>(value)))); }
    void tag(const char (&name)[5]) {
        for (size_t i = 0; i < 4; ++i) bytes.push_back(std::byte(name[i]));
    }
    size_t size() const { return bytes.size(); }
};

// Gives a table another tag, so that readers no longer find it under its own.
inline void rename_table(std::vector<std::byte>& font, const char (&from)[5], const char (&to)[5]) {
    const auto table = find_table(font, from);
    if (table) std::memcpy(font.data() + table->record, to, 4);
}

}  // namespace orvane::test_fonts
