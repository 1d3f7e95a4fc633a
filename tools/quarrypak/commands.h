// The commands of the quarrypak tool. Each takes the arguments after the
// command's name and returns the exit status: 0 done, 1 failed (with a
// one-line reason on standard error), 2 usage error.
#pragma once

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

int cmd_list(int argc, char** argv);
int cmd_extract(int argc, char** argv);
int cmd_test(int argc, char** argv);
int cmd_add(int argc, char** argv);

// Parsed command line of one command: positional arguments and the values
// of the options it allows (each option takes one value).
struct CommandLine {
    const char* positional[4];
    int positional_count;
    const char* password;  // -p
    const char* output;    // -o
    bool help;
};

// Fills `line` from argv; `options` lists the option letters allowed
// ("po" for -p and -o). Prints the reason and returns false on a usage error.
bool parse_command_line(int argc, char** argv, const char* options, int max_positional, CommandLine* line);
// Prints "quarrypak: message" and the usage text to standard error; returns exit_usage.
int usage_error(const char* message, const char* usage);
