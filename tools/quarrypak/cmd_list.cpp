// quarrypak l: one line per file header.
#include <cstdio>

#include "commands.h"
#include "quarrypak.h"

namespace {

const char usage[] =
    "usage: quarrypak l ARCHIVE\n"
    "Lists every file header, one line each, fields separated by tabs: name,\n"
    "unpacked size, packed size, stored or compressed, unpack version,\n"
    "encrypted or plain, solid or -, directory or -, CRC-32 in hex.\n"
    "Bytes below 0x20 and 0x7F in names are shown as \\xNN.\n"
    "Exit status: 0 listed, 1 the archive could not be read to its end (the\n"
    "reason goes to standard error), 2 usage error.\n";

void print_entry(const MemberEntry* e, void*)
{
    printf("%s\t%u\t%u\t%s\t%u.%u\t%s\t%s\t%s\t%08x\n", shown(e->name).c_str(), e->unp_size, e->pack_size,
           member_is_stored(e) ? "stored" : "compressed", e->unp_ver / 10, e->unp_ver % 10,
           member_is_encrypted(e) ? "encrypted" : "plain", member_is_solid(e) ? "solid" : "-",
           member_is_directory(e) ? "directory" : "-", e->file_crc);
}

}  // namespace

int cmd_list(int argc, char** argv)
{
    CommandLine line;
    if (!parse_command_line(argc, argv, "", &line))
        return usage_error(nullptr, usage);
    if (line.help) {
        fputs(usage, stdout);
        return exit_ok;
    }
    if (line.positional.size() != 1)
        return usage_error("l needs an archive", usage);
    if (!list_members(line.positional[0], print_entry, nullptr)) {
        fflush(stdout);
        fprintf(stderr, "quarrypak: %s: %s\n", line.positional[0], extract_failure_reason());
        return exit_failed;
    }
    return exit_ok;
}
