// quarrypak x: members into a folder, or one member to a file or to
// standard output. Nothing is written unless the member came out whole with
// the right checksum, so a failed extraction never replaces a good file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands.h"
#include "extract_tree.h"
#include "quarrypak.h"

namespace {

const char usage[] =
    "usage: quarrypak x ARCHIVE [-p PASSWORD | -p -] [-d DIR] [-f] [--] [MEMBER...]\n"
    "       quarrypak x ARCHIVE [-p PASSWORD | -p -] [-o FILE] [--] MEMBER\n"
    "Extracts every member, or each MEMBER (its name as stored, backslashes and\n"
    "all; letters a-z match either case), into the folder DIR, rebuilding the\n"
    "stored folders ('\\' and '/' both separate). Without -d and without MEMBER,\n"
    "into the current folder. With one MEMBER and no -d, writes that member to\n"
    "FILE (replacing it) or to standard output.\n"
    "  -d DIR      extract into DIR (made when missing)\n"
    "  -f          overwrite existing files; of members with the same path the\n"
    "              later one wins\n"
    "  -o FILE     write the one MEMBER to FILE\n"
    "  -p -        read the password from standard input; without -p it is\n"
    "              asked for when the archive is encrypted and standard input\n"
    "              is a terminal\n"
    "  --          ends the options (for members whose names start with '-')\n"
    "Files get mode 0666 and folders 0777, less the umask, and their stored\n"
    "times (read as UTC). Names that are absolute, carry a drive letter, are\n"
    "empty or hold '.' or '..' are refused; nothing is written through a\n"
    "symbolic link. Names in messages show bytes below 0x20 and 0x7F as \\xNN.\n"
    "Exit status: 0 extracted, 1 any member refused or failed, or the archive\n"
    "unreadable (each reason goes to standard error), 2 usage error.\n";

bool write_all(FILE* f, const uint8_t* data, uint32_t size)
{
    return fwrite(data, 1, size, f) == size;
}

bool fail_with(const char* path)
{
    fprintf(stderr, "quarrypak: %s: %s\n", path, strerror(errno));
    return false;
}

// A missing or regular FILE is replaced whole through a temporary file beside
// it, keeping an existing file's mode; anything else (a device, a pipe, a
// link) is written as it is, the way the user pointed at it.
bool write_output(const char* path, const uint8_t* data, uint32_t size)
{
    struct stat st;
    bool exists = lstat(path, &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        FILE* f = fopen(path, "wb");
        if (!f || !write_all(f, data, size) || fclose(f) != 0)
            return fail_with(path);
        return true;
    }
    std::string temp = path;
    size_t slash = temp.rfind('/');
    temp = (slash == std::string::npos ? std::string() : temp.substr(0, slash + 1)) + ".quarrypak-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return fail_with(path);
    mode_t mask = umask(0);
    umask(mask);
    FILE* f = fdopen(fd, "wb");
    bool ok = f && fchmod(fd, exists ? st.st_mode & 07777 : 0666 & ~mask) == 0 && write_all(f, data, size);
    if (!f)
        close(fd);
    else if (fclose(f) != 0)
        ok = false;
    if (ok && rename(temp.c_str(), path) == 0)
        return true;
    int e = errno;
    unlink(temp.c_str());
    errno = e;
    return fail_with(path);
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

    std::string storage;
    const char* password;
    if (!obtain_password(archive, line.password, &storage, &password))
        return exit_failed;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!extract_to_memory(&data, &size, members[0], archive, password)) {
        fprintf(stderr, "quarrypak: %s: %s\n", shown(members[0]).c_str(), extract_failure_reason());
        free(data);
        return exit_failed;
    }
    int status = exit_ok;
    if (line.output) {
        if (!write_output(line.output, data, size))
            status = exit_failed;
    } else if (!write_all(stdout, data, size) || fflush(stdout) != 0) {
        perror("standard output");
        status = exit_failed;
    }
    free(data);
    return status;
}
