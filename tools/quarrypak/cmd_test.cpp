// quarrypak t: walks the archive once, extracting every member that holds
// data in memory, and reports each one.
#include <cstdio>
#include <string>

#include "commands.h"
#include "quarrypak.h"

namespace {

const char usage[] =
    "usage: quarrypak t ARCHIVE [-p PASSWORD | -p -]\n"
    "Extracts every member that holds data, in memory, in one walk, and prints\n"
    "one line for each: its name (bytes below 0x20 and 0x7F as \\xNN), then\n"
    "OK or the reason it failed.\n"
    "  -p -        read the password from standard input; without -p it is\n"
    "              asked for when the archive is encrypted and standard input\n"
    "              is a terminal\n"
    "Exit status: 0 all OK, 1 a member failed or the archive could not be read\n"
    "to its end (that reason goes to standard error), 2 usage error.\n";

void report(const MemberEntry* e, const uint8_t*, uint32_t, const char* failure, void* context)
{
    if (member_is_directory(e))
        return;
    printf("%s: %s\n", shown(e->name).c_str(), failure ? failure : "OK");
    if (failure)
        *static_cast<int*>(context) = exit_failed;
}

}  // namespace

int cmd_test(int argc, char** argv)
{
    CommandLine line;
    if (!parse_command_line(argc, argv, "p:", &line))
        return usage_error(nullptr, usage);
    if (line.help) {
        fputs(usage, stdout);
        return exit_ok;
    }
    if (line.positional.size() != 1)
        return usage_error("t needs an archive", usage);
    const char* archive = line.positional[0];

    std::string storage;
    const char* password;
    if (!obtain_password(archive, line.password, &storage, &password))
        return exit_failed;
    int status = exit_ok;
    if (!walk_members(archive, password, report, &status)) {
        fflush(stdout);
        fprintf(stderr, "quarrypak: %s: %s\n", archive, extract_failure_reason());
        status = exit_failed;
    }
    return status;
}
