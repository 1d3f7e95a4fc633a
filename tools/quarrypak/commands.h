// The commands of the quarrypak tool. Each takes the arguments after the
// command's name and returns the exit status: 0 done, 1 failed (with a
// one-line reason on standard error), 2 usage error.
#pragma once
#include <string>
#include <vector>

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

int cmd_list(int argc, char** argv);
int cmd_extract(int argc, char** argv);
int cmd_test(int argc, char** argv);
int cmd_add(int argc, char** argv);

// Parsed command line of one command: positional arguments, the values of
// the options it allows and its flags.
struct CommandLine {
    std::vector<const char*> positional;
    const char* password = nullptr;  // -p
    const char* output = nullptr;    // -o
    const char* dir = nullptr;       // -d
    bool force = false;              // -f
    bool help = false;
};

// Fills `line` from argv; `options` lists the option letters allowed, a
// letter followed by ':' taking a value ("p:o:d:f"). "--" ends the options.
// Prints the reason and returns false on a usage error.
bool parse_command_line(int argc, char** argv, const char* options, CommandLine* line);
// A password given on the command line: kept in a copy, which is returned,
// while the argument itself is overwritten in place.
const char* keep_password(char* argument);
// Prints "quarrypak: message" and the usage text to standard error; returns exit_usage.
int usage_error(const char* message, const char* usage);

// The name as it may be printed: control bytes (below 0x20, 0x7F, C1
// controls raw or as UTF-8) and bytes outside valid UTF-8 as \xNN, so that a
// member's name cannot move the cursor or forge a line of output.
std::string shown(const char* name, size_t size);
std::string shown(const char* name);
// Whether the bytes are valid UTF-8 as a whole.
bool is_utf8(const std::string& text);

// The password for an archive: `given` as it is, "-" for one line of
// standard input, and with none given, asked for on the terminal (without
// echo) when standard input is one and the archive holds encrypted members.
// *password is null when there is none. Returns false (reason printed) when
// the password could not be read.
bool obtain_password(const char* archive, const char* given, std::string* storage, const char** password);
