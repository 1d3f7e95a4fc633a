// Where the password comes from: the command line, one line of standard
// input ("-p -", for scripts), or the terminal with echo off, so that it
// need not stand in the shell's history or the process list.
#include <cstdio>

#include "commands.h"
#include "quarrypak.h"
#include "tool_os.h"

namespace {

void note_encrypted(const MemberEntry* e, void* context)
{
    if (member_is_encrypted(e))
        *static_cast<bool*>(context) = true;
}

// One line from the stream, without its line end; false at end of input
// before any byte.
bool read_line(FILE* in, std::string* line)
{
    line->clear();
    int c;
    bool any = false;
    while ((c = getc(in)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        *line += char(c);
    }
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return any;
}

}  // namespace

bool obtain_password(const char* archive, const char* given, std::string* storage, const char** password)
{
    *password = given;
    if (given && std::string(given) == "-") {
        if (!read_line(stdin, storage)) {
            fprintf(stderr, "quarrypak: no password on standard input\n");
            return false;
        }
        *password = storage->c_str();
        return true;
    }
    if (given || !stdin_is_terminal())
        return true;
    bool encrypted = false;
    list_members(archive, note_encrypted, &encrypted);
    if (!encrypted)
        return true;  // the walk itself will report an archive it cannot read

    bool quiet = terminal_echo_off();
    fprintf(stderr, "Password for %s: ", archive);
    fflush(stderr);
#ifdef _WIN32
    // The console gives what was typed as UTF-16; the C library would give
    // it in the console's code page.
    bool got = console_read_line(storage);
    if (quiet)
        fputs("\n", stderr);
#else
    bool got = read_line(stdin, storage);
#endif
    if (quiet)
        terminal_echo_restore();
    if (!got) {
        fprintf(stderr, "\nquarrypak: no password given\n");
        return false;
    }
    *password = storage->c_str();
    return true;
}
