#include "options.h"

#include <cstdlib>
#include <cstring>

const char usage_text[] =
    "usage: tamblin [-C DIR] [--mode N] [--no-music] [--trace FILE] [--help] [--version]\n"
    "  -C DIR        change into DIR first (\"stupid.it\" and \"kwelm\" are read from there)\n"
    "  --mode N      display mode, skipping the setup dialog:\n"
    "                  1 400x300x32 fullscreen\n"
    "                  2 400x300x16 fullscreen\n"
    "                  3 400x300 windowed\n"
    "                  4 400x300 window in 640x480x32 fullscreen\n"
    "                  5 400x300 window in 640x480x16 fullscreen\n"
    "  --no-music    play without sound (skips the setup dialog)\n"
    "  --trace FILE  write a tab-separated line per frame and per music sync to FILE\n"
    "  --help        show this text\n"
    "  --version     show the version\n";

const char version_text[] = "tamblin 1.0\n";

namespace {

bool parse_mode(const char* text, int& mode)
{
    if (std::strlen(text) != 1 || text[0] < '1' || text[0] > '5')
        return false;
    mode = text[0] - '0';
    return true;
}

}  // namespace

bool parse_options(int argc, const char* const* argv, Options& options, std::string& error)
{
    options = Options{};
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // Options with a value take it from the next word or after '='.
        std::string value;
        bool has_inline = false;
        auto eq = arg.find('=');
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
            out = argv[++i];
            return true;
        };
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
    return true;
}
