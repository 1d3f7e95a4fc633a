// Writes small Impulse Tracker modules for tests: sample mode, a short looped
// square wave per sample, and pattern cells given one by one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ItCell {
    int row, channel;
    int note;        // 0..119 (C-0..B-9), 253 fade, 254 cut, 255 off; -1 none
    int instrument;  // a sample number in sample mode; 0 none
    int command;     // 1 = A, 2 = B, ... 19 = S; 0 none
    int param;
};

struct ItPattern {
    int rows;
    std::vector<ItCell> cells;
};

struct ItSong {
    int speed, tempo, samples;
    std::vector<uint8_t> orders;  // 254 skips an entry, 255 ends the list
    std::vector<ItPattern> patterns;
};

// The file's bytes.
std::string it_module_bytes(const ItSong& song);

// Writes the module to a new temporary file and returns its path.
std::string it_module_file(const ItSong& song);

// A new file holding bytes in the system's folder for temporary files; its name.
std::string temp_file_holding(const std::string& bytes);
