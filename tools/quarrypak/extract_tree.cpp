// Stored names are untrusted: each path is opened one folder at a time,
// relative to the descriptor of the target folder and never through a
// symbolic link, so neither a hostile name nor a link planted in the tree
// can put a byte outside it. A file is written under a temporary name beside
// its place and renamed there once it is whole; the library hands over only
// bytes whose CRC-32 is right, so a failure never leaves a partial file.
#include "extract_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>

#include "commands.h"
#include "quarrypak.h"

namespace {

struct FolderTime {
    std::vector<std::string> parts;
    uint32_t dos_time;
};

struct Tree {
    int root;
    bool force;
    const std::vector<const char*>* wanted;
    std::vector<bool> matched;
    std::set<std::string> written;   // paths this run has put a file at
    std::vector<FolderTime> folders;  // their times are set after their contents
    int status;
};

void member_failed(Tree* t, const char* name, const std::string& why)
{
    fprintf(stderr, "quarrypak: %s: %s\n", shown(name).c_str(), why.c_str());
    t->status = exit_failed;
}

// The stored name as path components ('\' and '/' both separate, empty
// components dropped); false with *why for a name that must not be used.
bool split_name(const char* name, std::vector<std::string>* parts, const char** why)
{
    if (name[0] == '/' || name[0] == '\\') {
        *why = "refused: absolute path";
        return false;
    }
    if (((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z') && name[1] == ':') {
        *why = "refused: drive letter";
        return false;
    }
    std::string part;
    for (const char* p = name;; p++) {
        if (*p && *p != '/' && *p != '\\') {
            part += *p;
            continue;
        }
        if (part == "." || part == "..") {
            *why = "refused: '.' or '..' in the path";
            return false;
        }
        if (!part.empty())
            parts->push_back(part);
        part.clear();
        if (!*p)
            break;
    }
    if (parts->empty()) {
        *why = "refused: empty name";
        return false;
    }
    return true;
}

std::string joined(const std::vector<std::string>& parts)
{
    std::string s;
    for (const std::string& p : parts)
        s += (s.empty() ? "" : "/") + p;
    return s;
}

// Opens the folders parts[0..count) below root, making the missing ones;
// -1 with errno set when one cannot be made or is not a plain folder.
int open_folders(int root, const std::vector<std::string>& parts, size_t count)
{
    int fd = fcntl(root, F_DUPFD_CLOEXEC, 0);
    for (size_t i = 0; i < count && fd >= 0; i++) {
        if (mkdirat(fd, parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
            int e = errno;
            close(fd);
            errno = e;
            return -1;
        }
        int next = openat(fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int e = errno;
        close(fd);
        errno = e;
        fd = next;
    }
    return fd;
}

// Stored times are local DOS times, which the packer writes from UTC.
bool dos_time_to_timespec(uint32_t dos, timespec* ts)
{
    tm t = {};
    t.tm_sec = int(dos & 31) * 2;
    t.tm_min = int(dos >> 5 & 63);
    t.tm_hour = int(dos >> 11 & 31);
    t.tm_mday = int(dos >> 16 & 31);
    t.tm_mon = int(dos >> 21 & 15) - 1;
    t.tm_year = int(dos >> 25) + 80;
    if (t.tm_mday < 1 || t.tm_mon < 0 || t.tm_mon > 11 || t.tm_hour > 23 || t.tm_min > 59 || t.tm_sec > 59)
        return false;
    ts->tv_sec = timegm(&t);
    ts->tv_nsec = 0;
    return true;
}

bool write_all(int fd, const uint8_t* data, uint32_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= uint32_t(n);
    }
    return true;
}

// Moves the finished file into place; without force an existing name,
// even one that appeared meanwhile, is left alone.
bool put_in_place(int dir, const char* temp, const char* leaf, bool force)
{
    if (force)
        return renameat(dir, temp, dir, leaf) == 0;
    if (renameat2(dir, temp, dir, leaf, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (linkat(dir, temp, dir, leaf, 0) != 0)  // file systems without RENAME_NOREPLACE
        return false;
    unlinkat(dir, temp, 0);
    return true;
}

void write_file(Tree* t, const MemberEntry* e, const std::vector<std::string>& parts, const uint8_t* data,
                uint32_t size)
{
    std::string path = joined(parts);
    int dir = open_folders(t->root, parts, parts.size() - 1);
    if (dir < 0)
        return member_failed(t, e->name, std::string("cannot make its folder: ") + strerror(errno));
    const char* leaf = parts.back().c_str();
    struct stat st;
    if (fstatat(dir, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) {
            close(dir);
            return member_failed(t, e->name, "a folder of that name exists");
        }
        if (!t->force) {
            close(dir);
            return member_failed(t, e->name, t->written.count(path)
                                                 ? "an earlier member has the same path (with -f the later one wins)"
                                                 : "exists (-f overwrites it)");
        }
    }
    static unsigned serial = 0;
    char temp[64];
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; tries++) {
        snprintf(temp, sizeof temp, ".quarrypak-%ld-%u.part", long(getpid()), serial++);
        fd = openat(dir, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        std::string why = std::string("cannot create: ") + strerror(errno);
        close(dir);
        return member_failed(t, e->name, why);
    }
    bool ok = write_all(fd, data, size);
    int write_errno = errno;
    timespec times[2];
    if (ok && dos_time_to_timespec(e->file_time, &times[0])) {
        times[1] = times[0];
        futimens(fd, times);
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        write_errno = errno;
    }
    if (ok && !put_in_place(dir, temp, leaf, t->force)) {
        ok = false;
        write_errno = errno;
    }
    if (!ok) {
        unlinkat(dir, temp, 0);
        member_failed(t, e->name,
                      write_errno == EEXIST ? "exists (-f overwrites it)" : std::string("cannot write: ") + strerror(write_errno));
    } else {
        t->written.insert(path);
    }
    close(dir);
}

void make_folder(Tree* t, const MemberEntry* e, const std::vector<std::string>& parts)
{
    int fd = open_folders(t->root, parts, parts.size());
    if (fd < 0)
        return member_failed(t, e->name, std::string("cannot make the folder: ") + strerror(errno));
    close(fd);
    t->folders.push_back({parts, e->file_time});
}

bool selected(Tree* t, const char* name)
{
    if (t->wanted->empty())
        return true;
    bool any = false;
    for (size_t i = 0; i < t->wanted->size(); i++) {
        if (compare_member_names((*t->wanted)[i], name) == 0) {
            t->matched[i] = true;
            any = true;
        }
    }
    return any;
}

void visit(const MemberEntry* e, const uint8_t* data, uint32_t size, const char* failure, void* context)
{
    Tree* t = static_cast<Tree*>(context);
    if (!selected(t, e->name))
        return;
    std::vector<std::string> parts;
    const char* why = nullptr;
    if (!split_name(e->name, &parts, &why))
        return member_failed(t, e->name, why);
    if (failure)
        return member_failed(t, e->name, failure);
    if (member_is_directory(e))
        make_folder(t, e, parts);
    else
        write_file(t, e, parts, data, size);
}

// Folders get their stored times once nothing more is written into them.
void set_folder_times(Tree* t)
{
    for (const FolderTime& f : t->folders) {
        timespec times[2];
        if (!dos_time_to_timespec(f.dos_time, &times[0]))
            continue;
        times[1] = times[0];
        int dir = open_folders(t->root, f.parts, f.parts.size() - 1);
        if (dir < 0)
            continue;
        utimensat(dir, f.parts.back().c_str(), times, AT_SYMLINK_NOFOLLOW);
        close(dir);
    }
}

void count_member(const MemberEntry*, void* context)
{
    ++*static_cast<int*>(context);
}

}  // namespace

int extract_tree(const char* archive, const char* password, const char* dir, bool force,
                 const std::vector<const char*>& wanted)
{
    // The archive's own faults come first, before anything about files.
    int headers = 0;
    bool archive_reported = false;
    if (!list_members(archive, count_member, &headers)) {
        fprintf(stderr, "quarrypak: %s: %s\n", archive, extract_failure_reason());
        if (headers == 0)
            return exit_failed;
        archive_reported = true;
    }
    std::string storage;
    if (!obtain_password(archive, password, &storage, &password))
        return exit_failed;

    if (mkdir(dir, 0777) != 0 && errno != EEXIST) {
        fprintf(stderr, "quarrypak: %s: %s\n", dir, strerror(errno));
        return exit_failed;
    }
    Tree t{};
    t.root = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (t.root < 0) {
        fprintf(stderr, "quarrypak: %s: %s\n", dir, strerror(errno));
        return exit_failed;
    }
    t.force = force;
    t.wanted = &wanted;
    t.matched.assign(wanted.size(), false);
    t.status = exit_ok;
    if (!walk_members(archive, password, visit, &t)) {
        if (!archive_reported)
            fprintf(stderr, "quarrypak: %s: %s\n", archive, extract_failure_reason());
        t.status = exit_failed;
    }
    set_folder_times(&t);
    close(t.root);
    for (size_t i = 0; i < wanted.size(); i++)
        if (!t.matched[i])
            member_failed(&t, wanted[i], "member not found");
    return archive_reported ? exit_failed : t.status;
}
