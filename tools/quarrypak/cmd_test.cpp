// quarrypak t: walks the archive once, extracting every member that holds
// data in memory, and reports each one.
#include <cstdio>

#include "commands.h"
#include "quarrypak.h"

namespace {

const char usage[] =
    "usage: quarrypak t ARCHIVE [-p PASSWORD]\n"
    "Extracts every member that holds data and prints one line for each:\n"
    "its name, then OK or the reason it failed. Exit status 0 only when all\n"
    "are OK.\n";

void report(const MemberEntry* e, const uint8_t*, uint32_t, const char* failure, void* context)
{
    if (member_is_directory(*e))
        return;
    printf("%s: %s\n", e->name, failure ? failure : "OK");
    if (failure)
        *static_cast<int*>(context) = exit_failed;
}

}  // namespace

int cmd_test(int argc, char** argv)
{
    CommandLine line;
    if (!parse_command_line(argc, argv, "p", 1, &line))
        return usage_error(nullptr, usage);
    if (line.help) {
        fputs(usage, stdout);
        return exit_ok;
    }
    if (line.positional_count != 1)
        return usage_error("t needs an archive", usage);
    const char* archive = line.positional[0];

    int status = exit_ok;
    if (!walk_members(archive, line.password, report, &status)) {
        fflush(stdout);
        fprintf(stderr, "quarrypak: %s: %s\n", archive, extract_failure_reason());
        status = exit_failed;
    }
    return status;
}
