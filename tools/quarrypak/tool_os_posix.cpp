// tool_os.h on POSIX systems: the tree's folders are descriptors, each
// opened relative to its parent with O_NOFOLLOW.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "tool_os.h"

// AT_FDCWD makes every *at call below resolve a name from the working folder, so current_folder
// works with a plain or whole path.
const Folder current_folder = AT_FDCWD;

Folder folder_open_root(const char* path)
{
    if (mkdir(path, 0777) != 0 && errno != EEXIST)
        return -1;
    return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

Folder folder_open_below(Folder root, const std::vector<std::string>& parts, size_t count)
{
    // Works on a duplicate, so closing each folder on the way down never closes the caller's root.
    // With count 0 the result is just that duplicate, which the caller closes with folder_close.
    int fd = fcntl(root, F_DUPFD_CLOEXEC, 0);
    for (size_t i = 0; i < count && fd >= 0; i++) {
        // EEXIST is accepted here. Whether the existing entry is a real folder is left to openat
        // below, where O_DIRECTORY fails on a file and O_NOFOLLOW fails on a symbolic link.
        if (mkdirat(fd, parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
            int e = errno;
            close(fd);
            errno = e;
            return -1;
        }
        int next = openat(fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // errno is kept across close, so a failed openat (next is -1) still reports its own cause;
        // the loop then stops with fd -1.
        int e = errno;
        close(fd);
        errno = e;
        fd = next;
    }
    return fd;
}

void folder_close(Folder dir)
{
    if (dir >= 0)
        close(dir);
}

EntryKind folder_entry(Folder dir, const char* name)
{
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return S_ISDIR(st.st_mode) ? EntryKind::folder : EntryKind::other;
    // Every failure other than a name that is too long, a missing name included, reads as none.
    return errno == ENAMETOOLONG ? EntryKind::too_long : EntryKind::none;
}

int folder_create_file(Folder dir, const char* name)
{
    // O_CREAT with O_EXCL fails on any existing name, a dangling link included, so the file is
    // always new.
    return openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int folder_remove(Folder dir, const char* name)
{
    return unlinkat(dir, name, 0);
}

bool folder_rename(Folder dir, const char* from, const char* to, bool replace)
{
    if (replace)
        return renameat(dir, from, dir, to) == 0;
    // With RENAME_NOREPLACE the rename fails with EEXIST when `to` exists.
    if (renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A hard link also fails with EEXIST when `to` exists, which keeps the same no-replace rule.
    // The old name is dropped afterwards, and a failure of that unlink is not reported.
    if (linkat(dir, from, dir, to, 0) != 0)  // file systems without RENAME_NOREPLACE
        return false;
    unlinkat(dir, from, 0);
    return true;
}

void folder_set_time(Folder dir, const char* name, const timespec& time)
{
    // Access and modification times both get the stored time.
    timespec times[2] = {time, time};
    utimensat(dir, name, times, AT_SYMLINK_NOFOLLOW);
}

void file_set_time(int fd, const timespec& time)
{
    timespec times[2] = {time, time};
    futimens(fd, times);
}

size_t component_length(const std::string& part)
{
    return part.size();
}

std::string same_path_key(const std::string& path)
{
    return path;
}

std::string name_on_this_system(const std::string& name)
{
    return name;
}

const char* system_name_refusal(const std::vector<std::string>&)
{
    return nullptr;
}

long process_id()
{
    return long(getpid());
}

std::string spool_folder()
{
    const char* tmp = getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return tmp && *tmp ? tmp : "/tmp";
}

void stdout_binary() {}

int stdout_descriptor()
{
    return STDOUT_FILENO;
}

PathKind path_kind(const char* path, unsigned* mode)
{
    struct stat st;
    if (lstat(path, &st) != 0)
        return PathKind::missing;
    *mode = st.st_mode & 07777;
    return S_ISREG(st.st_mode) ? PathKind::regular : PathKind::other;
}

bool file_set_mode(int fd, unsigned mode)
{
    return fchmod(fd, mode_t(mode)) == 0;
}

int open_for_writing(const char* path)
{
    return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int open_for_reading(const char* path)
{
    return open(path, O_RDONLY | O_CLOEXEC);
}

bool file_modified(const char* path, bool* regular, int64_t* seconds)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return false;
    *regular = S_ISREG(st.st_mode);
    *seconds = int64_t(st.st_mtime);
    return true;
}

namespace {

// Filled by terminal_echo_off and written back by terminal_echo_restore, so a restore only makes
// sense after terminal_echo_off returned true.
termios saved_terminal;

}  // namespace

bool stdin_is_terminal()
{
    return isatty(STDIN_FILENO);
}

bool terminal_echo_off()
{
    if (tcgetattr(STDIN_FILENO, &saved_terminal) != 0)
        return false;
    termios silent = saved_terminal;
    silent.c_lflag &= ~tcflag_t(ECHO);
    // ECHONL still shows the newline the user types, so the prompt's line ends while the password
    // stays hidden.
    silent.c_lflag |= ECHONL;
    tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    return true;
}

void terminal_echo_restore()
{
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
}

int64_t utc_seconds(struct tm* fields)
{
    return int64_t(timegm(fields));
}
#endif
