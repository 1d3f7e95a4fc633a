// quarrypak x: one member to a file or to standard output. Nothing is
// written unless the member came out whole with the right checksum, so a
// failed extraction never replaces a good file.
#include <cstdio>
#include <cstdlib>

#include "commands.h"
#include "quarrypak.h"

namespace {

const char usage[] =
    "usage: quarrypak x ARCHIVE MEMBER [-p PASSWORD] [-o FILE]\n"
    "Extracts MEMBER (its name as stored, backslashes and all; letters a-z\n"
    "match either case) and writes it to FILE, or to standard output.\n"
    "Exit status: 0 extracted, 1 failed (the reason goes to standard error),\n"
    "2 usage error.\n";

bool write_all(FILE* f, const uint8_t* data, uint32_t size)
{
    return fwrite(data, 1, size, f) == size;
}

}  // namespace

int cmd_extract(int argc, char** argv)
{
    CommandLine line;
    if (!parse_command_line(argc, argv, "po", 2, &line))
        return usage_error(nullptr, usage);
    if (line.help) {
        fputs(usage, stdout);
        return exit_ok;
    }
    if (line.positional_count != 2)
        return usage_error("x needs an archive and a member name", usage);
    const char* archive = line.positional[0];
    const char* member = line.positional[1];

    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!extract_to_memory(&data, &size, member, archive, line.password)) {
        fprintf(stderr, "quarrypak: %s: %s\n", member, extract_failure_reason());
        free(data);
        return exit_failed;
    }
    int status = exit_ok;
    if (line.output) {
        FILE* f = fopen(line.output, "wb");
        if (!f || !write_all(f, data, size) || fclose(f) != 0) {
            perror(line.output);
            status = exit_failed;
        }
    } else if (!write_all(stdout, data, size) || fflush(stdout) != 0) {
        perror("standard output");
        status = exit_failed;
    }
    free(data);
    return status;
}
