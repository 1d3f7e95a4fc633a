// quarrypak t: extracts every member that holds data, in memory, and
// reports each one.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "quarrypak.h"

namespace {

const char usage[] =
    "usage: quarrypak t ARCHIVE [-p PASSWORD]\n"
    "Extracts every member that holds data and prints one line for each:\n"
    "its name, then OK or the reason it failed. Exit status 0 only when all\n"
    "are OK.\n";

void collect(const MemberEntry* e, void* context)
{
    if (!member_is_directory(*e))
        static_cast<std::vector<std::string>*>(context)->push_back(e->name);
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

    std::vector<std::string> names;
    int status = exit_ok;
    if (!list_members(archive, collect, &names)) {
        fprintf(stderr, "quarrypak: %s: %s\n", archive, extract_failure_reason());
        status = exit_failed;
    }
    for (const std::string& name : names) {
        uint8_t* data = nullptr;
        uint32_t size = 0;
        int ok = extract_to_memory(&data, &size, name.c_str(), archive, line.password);
        free(data);
        printf("%s: %s\n", name.c_str(), ok ? "OK" : extract_failure_reason());
        if (!ok)
            status = exit_failed;
    }
    return status;
}
