/*
 * Parses the command line into Options and holds the usage and version texts that the entry code
 * prints. parse_options walks the words once and splits a --name=value word at its first '='. It
 * checks each value with the small parsers here. At the end it refuses render-only options without
 * --render, and live-only options with it. Any failure stops at once with a one-line message in
 * error.
 */
#include "options.h"

#include <cstdlib>
#include <cstring>

// Printed after each parse error and for --help; the mode numbers listed are the ones parse_mode
// accepts.
const char usage_text[] =
    "usage: tamblin [-C DIR] [--mode N] [--no-music] [--display N] [--trace FILE] [--help] [--version]\n"
    "       tamblin [-C DIR] --render FILE [--until POSITION] [--snapshot POSITION:PNG]...\n"
    "               [--scale N] [--fps N] [--trace FILE]\n"
    "  -C DIR        change into DIR first (\"stupid.it\" and \"kwelm\" are read from there)\n"
    "  --mode N      display mode, skipping the setup dialog:\n"
    "                  1 400x300x32 fullscreen\n"
    "                  2 400x300x16 fullscreen\n"
    "                  3 400x300 windowed\n"
    "                  4 400x300 window in 640x480x32 fullscreen\n"
    "                  5 400x300 window in 640x480x16 fullscreen\n"
    "  --no-music    play without sound (skips the setup dialog)\n"
    "  --display N   the monitor for full screen, counted from 0 (xrandr --listmonitors\n"
    "                lists them); by default the one with the pointer\n"
    "  --trace FILE  write a tab-separated line per frame and per music sync to FILE\n"
    "  --render FILE draw the show off-line, without window or sound device, into FILE:\n"
    "                  .mp4 .mkv .webm  video with sound, encoded by ffmpeg\n"
    "                  .y4m             YUV4MPEG2 video, the sound in a .wav beside it\n"
    "                  null             compute everything, write nothing\n"
    "  --until POSITION  end the rendering at song position POSITION (order * 64 + row)\n"
    "                    instead of 1856\n"
    "  --snapshot POSITION:PNG  also write the first frame at or past POSITION as a PNG;\n"
    "                    may be given several times\n"
    "  --scale N     draw every pixel of the video and the snapshots as an N by N square\n"
    "                (1 to 8), with no smoothing\n"
    "  --fps N       video frames a second (1 to 120, for instance 60) instead of the show's\n"
    "                own 500/17; each frame shows the show's frame current at its time\n"
    "  --help        show this text\n"
    "  --version     show the version\n";

const char version_text[] = "tamblin 1.0\n";

namespace {

bool parse_mode(const char* text, int& mode)
{
    // Exactly one character from 1 to 5, so 0, 6 and 12 are all refused.
    if (std::strlen(text) != 1 || text[0] < '1' || text[0] > '5')
        return false;
    mode = text[0] - '0';
    return true;
}

// A song position: decimal, no sign, below 65536 * 64 + 65536.
bool parse_position(const std::string& text, uint32_t& position)
{
    // At most eight digits, so the value stays below 100,000,000 and the running total cannot
    // overflow 32 bits.
    if (text.empty() || text.size() > 8)
        return false;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint32_t(c - '0');
    }
    position = value;
    return true;
}

// A whole number from low to high, decimal, no sign.
bool parse_whole(const std::string& text, int low, int high, int& value)
{
    uint32_t v = 0;
    // Reuses the digit check, then the range: with 1 to 8, "08" gives 8 and "9" is refused.
    if (!parse_position(text, v) || v < uint32_t(low) || v > uint32_t(high))
        return false;
    value = int(v);
    return true;
}

bool ends_with(const std::string& text, const char* tail)
{
    size_t n = std::strlen(tail);
    // The name must be longer than the tail, so ".mp4" alone is refused while "a.mp4" is accepted.
    return text.size() > n && text.compare(text.size() - n, n, tail) == 0;
}

bool render_target_known(const std::string& path)
{
    return path == "null" || ends_with(path, ".mp4") || ends_with(path, ".mkv") || ends_with(path, ".webm") ||
           ends_with(path, ".y4m");
}

}  // namespace

bool parse_options(int argc, const char* const* argv, Options& options, std::string& error)
{
    // Starts from the defaults, so nothing from an earlier call remains. A repeated option keeps
    // its last value, except --snapshot, which adds one each time.
    options = Options{};
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // Options with a value take it from the next word or after '='.
        std::string value;
        bool has_inline = false;
        auto eq = arg.find('=');
        // Only words that begin with -- are split, so "-C=dir" stays whole and ends as an unknown
        // argument, while "--mode=3" gives arg --mode and value 3.
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            has_inline = true;
        }
        auto take_value = [&](std::string& out) {
            if (has_inline) {
                out = value;
                return true;
            }
            if (i + 1 >= argc)
                return false;
            // Consumes the next word, so the loop does not read it again as an argument.
            out = argv[++i];
            return true;
        };
        // An empty directory, as from -C "", is refused.
        if (arg == "-C") {
            if (!take_value(options.directory) || options.directory.empty()) {
                error = "-C needs a directory";
                return false;
            }
        } else if (arg == "--mode") {
            std::string text;
            if (!take_value(text) || !parse_mode(text.c_str(), options.mode)) {
                error = "--mode needs a number from 1 to 5";
                return false;
            }
        } else if (arg == "--trace") {
            if (!take_value(options.trace_path) || options.trace_path.empty()) {
                error = "--trace needs a file name";
                return false;
            }
        } else if (arg == "--render") {
            // The target is checked by its name alone; nothing is opened here.
            if (!take_value(options.render_path) || !render_target_known(options.render_path)) {
                error = "--render needs null or a file ending in .mp4, .mkv, .webm or .y4m";
                return false;
            }
        } else if (arg == "--until") {
            std::string text;
            // 0 is refused. A position is order * 64 + row, so order 29, row 0 is 1856.
            if (!take_value(text) || !parse_position(text, options.until) || options.until == 0) {
                error = "--until needs a song position above 0 (order * 64 + row)";
                return false;
            }
        } else if (arg == "--display") {
            std::string text;
            if (!take_value(text) || !parse_whole(text, 0, 63, options.display)) {
                error = "--display needs a monitor number from 0 to 63";
                return false;
            }
        } else if (arg == "--scale") {
            std::string text;
            if (!take_value(text) || !parse_whole(text, 1, 8, options.scale)) {
                error = "--scale needs a whole number from 1 to 8";
                return false;
            }
        } else if (arg == "--fps") {
            std::string text;
            if (!take_value(text) || !parse_whole(text, 1, 120, options.fps)) {
                error = "--fps needs a whole number of frames a second from 1 to 120";
                return false;
            }
        } else if (arg == "--snapshot") {
            std::string text;
            size_t colon = std::string::npos;
            Snapshot snapshot{};
            if (take_value(text))
                colon = text.find(':');
            // The first colon splits the text, so the path may hold colons. "600:" has no path and
            // ":a.png" has no position, and both are refused.
            if (colon == std::string::npos || !parse_position(text.substr(0, colon), snapshot.position) ||
                colon + 1 == text.size()) {
                error = "--snapshot needs POSITION:PNG, for instance 600:logo.png";
                return false;
            }
            snapshot.path = text.substr(colon + 1);
            options.snapshots.push_back(snapshot);
        } else if (has_inline) {
            error = "option " + arg + " takes no value";
            return false;
        } else if (arg == "--no-music") {
            options.no_music = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else {
            error = "unknown argument: " + arg;
            return false;
        }
    }
    // Unset here means until 0, no snapshots, scale 1 and fps 0, the values compared against.
    if (options.render_path.empty() &&
        (options.until != 0 || !options.snapshots.empty() || options.scale != 1 || options.fps != 0)) {
        error = "--until, --snapshot, --scale and --fps go with --render";
        return false;
    }
    // Rendering uses no window or sound device, so the mode, sound and monitor choices are refused
    // with it; display's unset value is -1.
    if (!options.render_path.empty() && (options.mode != 0 || options.no_music || options.display != -1)) {
        error = "--mode, --no-music and --display do not go with --render";
        return false;
    }
    return true;
}
