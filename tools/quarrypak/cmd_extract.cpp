// quarrypak x: members into a folder, or one member to a file or to
// standard output. Nothing is written unless the member came out whole with
// the right checksum, so a failed extraction never replaces a good file;
// members are decoded in pieces that go straight to a temporary file, so
// memory does not grow with the member.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "extract_tree.h"
#include "member_name.h"
#include "quarrypak.h"
#include "os_file.h"
#include "temp_file.h"
#include "tool_os.h"

namespace {

const char usage[] =
    "usage: quarrypak x ARCHIVE [-p PASSWORD | -p -] [-d DIR] [-f] [--] [MEMBER...]\n"
    "       quarrypak x ARCHIVE [-p PASSWORD | -p -] [-o FILE] [--] MEMBER\n"
    "Extracts every member, or each MEMBER (its whole name as stored, backslashes\n"
    "and all; letters a-z match either case), into the folder DIR, rebuilding the\n"
    "stored folders ('\\' and '/' both separate). Without -d and without MEMBER,\n"
    "into the current folder. With one MEMBER and no -d, writes that member to\n"
    "FILE (replacing it) or to standard output.\n"
    "  -d DIR      extract into DIR (made when missing)\n"
    "  -f          overwrite existing files; of members with the same path the\n"
    "              later one wins\n"
    "  -o FILE     write the one MEMBER to FILE ('-': standard output)\n"
    "  -p PASSWORD the password; other users can read it in the process list\n"
    "              while the tool starts, so prefer -p - or the prompt\n"
    "  -p -        read the password from standard input; without -p it is\n"
    "              asked for when the archive is encrypted and standard input\n"
    "              is a terminal\n"
    "  --          ends the options (for members whose names start with '-')\n"
    "Files get mode 0666 and folders 0777, less the umask, and their stored\n"
    "times (read as UTC; a time that is no date is not applied, with a notice).\n"
    "A member is written under a temporary name and renamed into place once its\n"
    "checksum is right; to standard output or a device it goes through an\n"
    "unlinked temporary file in $TMPDIR first. Names that are absolute, carry a\n"
    "drive letter, are empty, hold '.' or '..' or a NUL byte, or are too long\n"
    "for the file system are refused, and so are members whose header fails its\n"
    "checksum; nothing is written through a symbolic link. Names in messages are\n"
    "whole, with control bytes and bytes that are not UTF-8 as \\xNN.\n"
#ifdef _WIN32
    "On Windows, names are also refused that Windows would read as something\n"
    "else: device names (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension),\n"
    "a component ending in a dot or a space, ':' (a stream), <>\"|?* and control\n"
    "bytes; nothing is written through a junction either; names that differ only\n"
    "in case are the same file; names not in UTF-8 are read as code page 437;\n"
    "the temporary file for standard output is in %TEMP%.\n"
#endif
    "Exit status: 0 extracted, 1 any member refused or failed, or the archive\n"
    "unreadable (each reason goes to standard error), 2 usage error.\n";

// One member to FILE or standard output.
struct Single {
    std::string wanted;
    const char* output = nullptr;  // null: standard output
    bool found = false;
    bool beside = false;           // a regular FILE, replaced through a temporary file beside it
    TempFile temp;
    int status = exit_ok;
};

void failed(Single* s, const std::string& what, const std::string& why)
{
    fprintf(stderr, "quarrypak: %s: %s\n", what.c_str(), why.c_str());
    s->status = exit_failed;
}

const char* output_name(const Single* s)
{
    return s->output ? s->output : "standard output";
}

// Where a failed write went: the file beside FILE is named for FILE; the
// spool is a place of its own, whatever it was meant for.
std::string write_place(const Single* s)
{
    return s->beside ? shown(s->output) : "temporary file in $TMPDIR";
}

// A missing or regular FILE is replaced whole through a temporary file beside
// it, keeping an existing file's mode; anything else (a device, a pipe, a
// link, standard output) is written as it is, the way the user pointed at
// it, once the member is whole in an unlinked spool.
bool open_output(Single* s)
{
    unsigned mode = 0;
    PathKind kind = s->output ? path_kind(s->output, &mode) : PathKind::other;
    s->beside = kind != PathKind::other;
    if (!s->beside)
        return temp_create_spool(&s->temp);
    std::string folder = s->output;
#ifdef _WIN32
    size_t slash = folder.find_last_of("/\\");
#else
    size_t slash = folder.rfind('/');
#endif
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    if (!temp_create(&s->temp, current_folder, folder))
        return false;
    if (kind == PathKind::regular && !file_set_mode(s->temp.fd, mode)) {
        int e = errno;
        temp_discard(&s->temp);
        errno = e;
        return false;
    }
    return true;
}

int begin(const MemberEntry* e, void* context)
{
    Single* s = static_cast<Single*>(context);
    if (s->found || !names_match(s->wanted, e))
        return 0;
    s->found = true;
    if (e->header_damaged)
        failed(s, shown_name(e), "header checksum error");
    else if (member_is_directory(e))
        failed(s, shown_name(e), "is a directory");
    else if (!open_output(s))
        failed(s, write_place(s), strerror(errno));
    else
        return 1;
    return 0;
}

int piece(const MemberEntry*, const uint8_t* data, uint32_t size, void* context)
{
    return temp_write(&static_cast<Single*>(context)->temp, data, size);
}

// Puts the whole member where it was asked for; false with errno set.
bool deliver(Single* s)
{
    if (s->beside) {
        if (!temp_close(&s->temp)) {
            errno = s->temp.error;
            return false;
        }
        if (!os_rename(s->temp.name.c_str(), s->output, true))
            return false;
        temp_kept(&s->temp);
        return true;
    }
    if (!s->output) {
        stdout_binary();
        return temp_copy_out(&s->temp, stdout_descriptor());
    }
    int out = open_for_writing(s->output);
    if (out < 0)
        return false;
    bool ok = temp_copy_out(&s->temp, out);
    int e = errno;
    if (os_close(out) != 0 && ok)
        return false;
    errno = e;
    return ok;
}

void end(const MemberEntry* e, const char* failure, void* context)
{
    Single* s = static_cast<Single*>(context);
    if (s->temp.error)
        failed(s, write_place(s), strerror(s->temp.error));
    else if (failure)
        failed(s, shown_name(e), failure);
    else if (!deliver(s))
        failed(s, shown(output_name(s)), strerror(errno));
    temp_discard(&s->temp);
}

int extract_one(const char* archive, const char* password, const char* member, const char* output)
{
    std::string storage;
    if (!obtain_password(archive, password, &storage, &password))
        return exit_failed;
    Single s;
    s.wanted = member;
    s.output = output && std::strcmp(output, "-") != 0 ? output : nullptr;
    const MemberPieceVisitor visitor = {begin, piece, end};
    if (!walk_member_pieces(archive, password, &visitor, &s))
        failed(&s, archive, extract_failure_reason());
    else if (!s.found)
        failed(&s, shown(member), "member not found");
    temp_discard(&s.temp);  // a walk cut short may not have ended the member
    return s.status;
}

}  // namespace

int cmd_extract(int argc, char** argv)
{
    CommandLine line;
    if (!parse_command_line(argc, argv, "p:o:d:f", &line))
        return usage_error(nullptr, usage);
    if (line.help) {
        fputs(usage, stdout);
        return exit_ok;
    }
    if (line.positional.empty())
        return usage_error("x needs an archive", usage);
    const char* archive = line.positional[0];
    std::vector<const char*> members(line.positional.begin() + 1, line.positional.end());
    if (line.output && line.dir)
        return usage_error("-o and -d cannot go together", usage);
    if (line.output && members.size() != 1)
        return usage_error("-o takes exactly one MEMBER", usage);
    if (!line.output && !line.dir && members.size() > 1)
        return usage_error("more than one MEMBER needs -d DIR", usage);

    if (line.dir || members.empty())
        return extract_tree(archive, line.password, line.dir ? line.dir : ".", line.force, members);
    return extract_one(archive, line.password, members[0], line.output);
}
