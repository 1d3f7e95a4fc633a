// quarrypak l: one line per file header.
#include <cstdio>

#include "commands.h"
#include "member_name.h"
#include "quarrypak.h"

namespace {

const char usage[] =
    "usage: quarrypak l ARCHIVE\n"
    "Lists every file header, one line each, fields separated by tabs: name,\n"
    "unpacked size, packed size, stored or compressed, unpack version,\n"
    "encrypted or plain, solid or -, directory or -, CRC-32 in hex, damaged\n"
    "(the header fails its checksum) or -.\n"
    "Names are shown whole; control bytes and bytes that are not UTF-8 are\n"
    "shown as \\xNN.\n"
    "Exit status: 0 listed, 1 a header is damaged or the archive could not be\n"
    "read to its end (the reason goes to standard error), 2 usage error.\n";

// Carries one flag across the callbacks: print_entry sets it on any damaged header, and cmd_list
// turns it into exit status 1 only after every header has been printed.
struct Listing {
    bool damaged = false;
};

void print_entry(const MemberEntry* e, void* context)
{
    // unp_ver is printed as unp_ver / 10 and unp_ver % 10, so a stored 29 shows as "2.9"; the
    // CRC-32 is padded to eight hex digits.
    printf("%s\t%u\t%u\t%s\t%u.%u\t%s\t%s\t%s\t%08x\t%s\n", shown_name(e).c_str(), e->unp_size, e->pack_size,
           member_is_stored(e) ? "stored" : "compressed", e->unp_ver / 10, e->unp_ver % 10,
           member_is_encrypted(e) ? "encrypted" : "plain", member_is_solid(e) ? "solid" : "-",
           member_is_directory(e) ? "directory" : "-", e->file_crc, e->header_damaged ? "damaged" : "-");
    if (e->header_damaged)
        static_cast<Listing*>(context)->damaged = true;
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
    Listing listing;
    if (!list_members(line.positional[0], print_entry, &listing)) {
        // Standard output is flushed first, so the reason follows the lines already listed when
        // both streams reach the same terminal.
        fflush(stdout);
        fprintf(stderr, "quarrypak: %s: %s\n", line.positional[0], extract_failure_reason());
        return exit_failed;
    }
    // A damaged header does not stop the listing; it is printed with "damaged" and fails the
    // command only at the end.
    if (listing.damaged) {
        fflush(stdout);
        fprintf(stderr, "quarrypak: %s: header checksum error\n", line.positional[0]);
        return exit_failed;
    }
    return exit_ok;
}
