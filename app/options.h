// The command line:
//   tamblin [-C DIR] [--mode N] [--no-music] [--display N] [--trace FILE] [--help] [--version]
//   tamblin [-C DIR] --render FILE [--until POSITION] [--snapshot POSITION:PNG]... [--scale N] [--fps N]
//           [--trace FILE]
// --mode and --no-music set the mode settings and skip the setup dialog;
// --render draws the show off-line into FILE instead of playing it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// --snapshot: the first frame whose position is at or past `position` goes to `path`.
struct Snapshot {
    uint32_t position;
    std::string path;
};

struct Options {
    std::string directory;   // -C: change into it before anything is read
    int mode = 0;            // 1..5, 0 when not given
    bool no_music = false;
    int display = -1;        // --display: the monitor for full screen, -1 when not given
    std::string trace_path;  // empty: no trace
    std::string render_path;  // empty: play live; "null" or a .mp4 .mkv .webm .y4m file
    uint32_t until = 0;       // --until, 0 when not given
    std::vector<Snapshot> snapshots;
    int scale = 1;            // --scale: each pixel becomes scale by scale pixels
    int fps = 0;              // --fps: output frames a second, 0 for the show's own 500/17
    bool help = false;
    bool version = false;
};

extern const char usage_text[];
extern const char version_text[];

// Fills options from argv; on a usage error returns false with the reason in error.
bool parse_options(int argc, const char* const* argv, Options& options, std::string& error);
