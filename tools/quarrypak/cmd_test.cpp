// quarrypak t: walks the archive once, decoding every member that holds
// data in pieces that are checked and dropped, and reports each one.
#include <cstdio>
#include <string>

#include "commands.h"
#include "member_name.h"
#include "quarrypak.h"

namespace {

const char usage[] =
    "usage: quarrypak t ARCHIVE [-p PASSWORD | -p -]\n"
    "Decodes every member that holds data, in one walk, checking it as it goes\n"
    "(memory does not grow with the member), and prints one line for each: its\n"
    "whole name (control bytes and bytes that are not UTF-8 as \\xNN), then OK\n"
    "or the reason it failed. A member whose header fails its checksum fails\n"
    "with \"header checksum error\" and is not decoded.\n"
    "  -p PASSWORD the password; other users can read it in the process list\n"
    "              while the tool starts, so prefer -p - or the prompt\n"
    "  -p -        read the password from standard input; without -p it is\n"
    "              asked for when the archive is encrypted and standard input\n"
    "              is a terminal\n"
    "Exit status: 0 all OK, 1 a member failed or the archive could not be read\n"
    "to its end (that reason goes to standard error), 2 usage error.\n";

// Returning 0 skips decoding. A damaged header is reported here and marks the run failed, while a
// directory holds no data and is passed over without a line.
int begin(const MemberEntry* e, void* context)
{
    if (e->header_damaged) {
        printf("%s: header checksum error\n", shown_name(e).c_str());
        *static_cast<int*>(context) = exit_failed;
        return 0;
    }
    return !member_is_directory(e);
}

// The library checks the pieces against the CRC-32; nothing is kept.
int piece(const MemberEntry*, const uint8_t*, uint32_t, void*)
{
    // Returning 1 keeps the walk going. Each piece is dropped at once, so memory stays flat
    // however large the member is.
    return 1;
}

void end(const MemberEntry* e, const char* failure, void* context)
{
    // A null failure means the member decoded whole and passed its check; otherwise the library's
    // reason is printed after the name.
    printf("%s: %s\n", shown_name(e).c_str(), failure ? failure : "OK");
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

    // Stays alive for the whole walk as the place where obtain_password may keep a password it
    // reads from standard input or the prompt.
    std::string storage;
    const char* password;
    if (!obtain_password(archive, line.password, &storage, &password))
        return exit_failed;
    // Shared with begin and end as their context. Either may set it to exit_failed, and nothing
    // sets it back, so one failed member fails the run.
    int status = exit_ok;
    const MemberPieceVisitor visitor = {begin, piece, end};
    if (!walk_member_pieces(archive, password, &visitor, &status)) {
        // Flushed before the error goes to standard error, so the per-member lines already printed
        // come first.
        fflush(stdout);
        fprintf(stderr, "quarrypak: %s: %s\n", archive, extract_failure_reason());
        status = exit_failed;
    }
    return status;
}
