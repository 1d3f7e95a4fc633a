// quarrypak: list, extract and test members of RAR 2.x archives.
#include <cstdio>
#include <cstring>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <cwchar>

#include "os_file.h"
#endif

#include "commands.h"
#include "debug_log.h"
#include "signals.h"

namespace {

struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* summary;
};

const Command commands[] = {
    {"l", cmd_list, "list the file headers of an archive"},
    {"x", cmd_extract, "extract members to a folder, a file or standard output"},
    {"t", cmd_test, "extract every member that holds data and check it"},
    {"a", cmd_add, "pack files into a new archive"},
};

void print_usage(FILE* out)
{
    fputs("usage: quarrypak COMMAND ARGUMENTS...\n\ncommands:\n", out);
    for (const Command& c : commands)
        fprintf(out, "  %-3s %s\n", c.name, c.summary);
    fputs("\n'--' ends a command's options. Names from archives are printed whole, with\n"
          "control bytes and bytes that are not UTF-8 as \\xNN.\n"
          "A password given as '-p PASSWORD' can be read by other users in the process\n"
          "list until the tool has read it; '-p -' (standard input) or the prompt keep\n"
          "it out of there.\n"
          "Exit status: 0 done, 1 failed (the reasons go to standard error), 2 usage error.\n"
          "'quarrypak COMMAND --help' describes a command.\n",
          out);
}

}  // namespace

const char* keep_password(char* argument)
{
    // The process list shows the arguments as they stand in memory: the copy
    // is used and the argument overwritten, so that it shows there only for
    // the moment between the start and this.
    static std::string kept;
    kept = argument;
    std::memset(argument, 'x', kept.size());
    return kept.c_str();
}

bool parse_command_line(int argc, char** argv, const char* options, CommandLine* line)
{
    *line = CommandLine{};
    bool options_done = false;
    for (int i = 0; i < argc; i++) {
        const char* a = argv[i];
        if (options_done || a[0] != '-' || !a[1]) {
            line->positional.push_back(a);
            continue;
        }
        if (std::strcmp(a, "--") == 0) {
            options_done = true;
            continue;
        }
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            line->help = true;
            return true;
        }
        const char* known = a[2] ? nullptr : std::strchr(options, a[1]);
        if (!known || a[1] == ':') {
            fprintf(stderr, "quarrypak: unknown option %s\n", shown(a).c_str());
            return false;
        }
        if (known[1] != ':') {
            line->force = true;  // -f is the only flag
            continue;
        }
        if (i + 1 >= argc) {
            fprintf(stderr, "quarrypak: option %s needs a value\n", a);
            return false;
        }
        char* value = argv[++i];
        if (a[1] == 'p')
            line->password = std::strcmp(value, "-") == 0 ? value : keep_password(value);
        else
            (a[1] == 'o' ? line->output : line->dir) = value;
    }
    return true;
}

int usage_error(const char* message, const char* usage)
{
    if (message)
        fprintf(stderr, "quarrypak: %s\n", message);
    fputs(usage, stderr);
    return exit_usage;
}

namespace {

int run(int argc, char** argv)
{
    if (argc < 2) {
        print_usage(stderr);
        return exit_usage;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        print_usage(stdout);
        return exit_ok;
    }
    for (const Command& c : commands)
        if (std::strcmp(argv[1], c.name) == 0) {
            log_to_default_place();
            set_up_signals();
            return c.run(argc - 2, argv + 2);
        }
    fprintf(stderr, "quarrypak: unknown command '%s'\n", argv[1]);
    print_usage(stderr);
    return exit_usage;
}

}  // namespace

#ifdef _WIN32
namespace {

// Other processes read the command line Windows keeps for this one (the
// text behind GetCommandLineW), not the copies the C library made: a
// password given with -p is overwritten there as well, as keep_password
// does with the copy.
void hide_passwords(int argc, wchar_t** wide_argv)
{
    wchar_t* line = GetCommandLineW();
    wchar_t* from = line;
    for (int i = 1; i + 1 < argc; i++) {
        if (std::wcscmp(wide_argv[i], L"-p") != 0 || std::wcscmp(wide_argv[i + 1], L"-") == 0)
            continue;
        const size_t n = std::wcslen(wide_argv[i + 1]);
        wchar_t* option = from ? std::wcsstr(from, L"-p") : nullptr;
        wchar_t* found = option && n ? std::wcsstr(option + 2, wide_argv[i + 1]) : nullptr;
        if (found) {
            std::wmemset(found, L'x', n);
            from = found + n;
        }
        std::wmemset(wide_argv[i + 1], L'x', n);
    }
}

}  // namespace

// Windows hands the arguments over as UTF-16; as UTF-8 they are what the
// commands take on every system. Text for a console goes out as UTF-8 too
// (names from archives among it); redirected, the bytes go as they are.
int wmain(int argc, wchar_t** wide_argv)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; i++)
        arguments.push_back(os_utf8(wide_argv[i], std::wcslen(wide_argv[i])));
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    hide_passwords(argc, wide_argv);
    const UINT console_code_page = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    int status = run(argc, argv.data());
    fflush(stdout);
    fflush(stderr);
    if (console_code_page)
        SetConsoleOutputCP(console_code_page);
    return status;
}
#else
int main(int argc, char** argv)
{
    return run(argc, argv);
}
#endif
