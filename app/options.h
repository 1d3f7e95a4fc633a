// The command line:
//   tamblin [-C DIR] [--mode N] [--no-music] [--trace FILE] [--help] [--version]
// --mode and --no-music set the mode settings and skip the setup dialog.
#pragma once
#include <string>

struct Options {
    std::string directory;   // -C: change into it before anything is read
    int mode = 0;            // 1..5, 0 when not given
    bool no_music = false;
    std::string trace_path;  // empty: no trace
    bool help = false;
    bool version = false;
};

extern const char usage_text[];
extern const char version_text[];

// Fills options from argv; on a usage error returns false with the reason in error.
bool parse_options(int argc, const char* const* argv, Options& options, std::string& error);
