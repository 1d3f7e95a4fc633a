/*
 * Builds a small tracker module in memory from an ItSong and writes it to a temporary file.
 * it_module_bytes lays out a zero-filled 0xC0-byte header, the order bytes and an offset table. It
 * then appends each sample and each pattern and fills the matching table slot with that block's
 * start. packed_pattern encodes a pattern's cells row by row, and temp_file_holding puts the bytes
 * on disk under a new name.
 */
#include "it_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

// Overwrites existing bytes little-endian, so the string must already reach at + 1.
void put16(std::string& s, size_t at, uint32_t v)
{
    s[at] = char(v & 0xFF);
    s[at + 1] = char(v >> 8);
}

void put32(std::string& s, size_t at, uint32_t v)
{
    put16(s, at, v & 0xFFFF);
    put16(s, at + 2, v >> 16);
}

// Cells are emitted row by row in their order within p.cells, and every row, even an empty one,
// ends with a zero byte.
std::string packed_pattern(const ItPattern& p)
{
    std::string data;
    for (int row = 0; row < p.rows; row++) {
        for (const ItCell& c : p.cells) {
            if (c.row != row)
                continue;
            // The mask bits are 1 for note, 2 for instrument and 8 for command. Notes 253 to 255
            // still count, since only -1 means none.
            uint8_t mask = (c.note >= 0 ? 1 : 0) | (c.instrument ? 2 : 0) | (c.command ? 8 : 0);
            // This is the channel plus one with the top bit set, telling the reader a mask byte
            // follows. For example, channel 2 with note 60, instrument 1 and no command gives
            // 0x83, 0x03, 60, 1.
            data += char((c.channel + 1) | 0x80);
            data += char(mask);
            if (c.note >= 0)
                data += char(c.note);
            if (c.instrument)
                data += char(c.instrument);
            if (c.command) {
                data += char(c.command);
                data += char(c.param);
            }
        }
        data += char(0);
    }
    return data;
}

}  // namespace

std::string it_module_bytes(const ItSong& song)
{
    const size_t wave = 32;
    // Zero-filled, so every header field not set below stays 0.
    std::string s(0xC0, '\0');
    std::memcpy(&s[0], "IMPM", 4);
    std::memcpy(&s[4], "test song", 9);
    put16(s, 0x20, uint32_t(song.orders.size()));
    put16(s, 0x22, 0);
    put16(s, 0x24, uint32_t(song.samples));
    put16(s, 0x26, uint32_t(song.patterns.size()));
    put16(s, 0x28, 0x0214);
    put16(s, 0x2A, 0x0214);
    put16(s, 0x2C, 1 | 8);  // stereo, linear slides, sample mode
    s[0x30] = char(128);    // global volume
    s[0x31] = char(48);     // mixing volume
    s[0x32] = char(song.speed);
    s[0x33] = char(song.tempo);
    s[0x34] = char(128);
    for (int c = 0; c < 64; c++) {
        s[0x40 + c] = char(c < 8 ? 32 : 32 + 128);  // centre; channels past 8 off
        s[0x80 + c] = char(64);
    }
    s.append(song.orders.begin(), song.orders.end());
    size_t offsets = s.size();
    // One 4-byte slot per sample, then one per pattern; each is filled as its block is appended.
    s.append(4 * (song.samples + song.patterns.size()), '\0');

    for (int i = 0; i < song.samples; i++) {
        size_t at = s.size();
        // Sample i's slot is at offsets + 4*i and receives the start of its 0x50-byte header.
        put32(s, offsets + 4 * i, uint32_t(at));
        s.append(0x50, '\0');
        std::memcpy(&s[at], "IMPS", 4);
        s[at + 0x11] = char(64);
        s[at + 0x12] = char(1 | 0x10);  // data present, looped
        s[at + 0x13] = char(64);
        s[at + 0x2E] = char(1);  // signed
        put32(s, at + 0x30, wave);
        put32(s, at + 0x34, 0);
        put32(s, at + 0x38, wave);
        // Grows with the sample number: 8363 for sample 0 and 25089 for sample 2.
        put32(s, at + 0x3C, 8363 * (i + 1));
        // Points at the wave bytes appended right after this header.
        put32(s, at + 0x48, uint32_t(at + 0x50));
        // A 32-byte square wave: 16 values of 40, then 16 of -40.
        for (size_t k = 0; k < wave; k++)
            s += char(k < wave / 2 ? 40 : -40);
    }
    for (size_t i = 0; i < song.patterns.size(); i++) {
        std::string data = packed_pattern(song.patterns[i]);
        size_t at = s.size();
        // Pattern slots come after all the sample slots.
        put32(s, offsets + 4 * (song.samples + i), uint32_t(at));
        s.append(8, '\0');
        // The 8-byte pattern header holds the packed length and the row count; the rest stays
        // zero.
        put16(s, at, uint32_t(data.size()));
        put16(s, at + 2, uint32_t(song.patterns[i].rows));
        s += data;
    }
    return s;
}

std::string temp_file_holding(const std::string& bytes)
{
    std::random_device seed;
    std::filesystem::path folder = std::filesystem::temp_directory_path();
    // Tries up to 100 random names, skips any that exist, and returns an empty string if none was
    // free.
    for (int attempt = 0; attempt < 100; attempt++) {
        std::filesystem::path name = folder / ("tamblin-music-" + std::to_string(seed()));
        std::error_code ec;
        if (std::filesystem::exists(name, ec))
            continue;
        std::ofstream(name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return name.string();
    }
    return "";
}

std::string it_module_file(const ItSong& song)
{
    std::string name = temp_file_holding(it_module_bytes(song));
    // An empty name records a non-fatal test failure but is still returned to the caller.
    EXPECT_NE(name, "");
    return name;
}
