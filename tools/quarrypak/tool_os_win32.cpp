// tool_os.h on Windows. A folder of the tree is a slot with its path and an
// open handle to each component below the root, taken without
// FILE_SHARE_DELETE: checked once not to be a reparse point (a junction or a
// symbolic link), a component can then be neither renamed nor removed nor
// swapped for a link while the tool writes below it.
#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

#include "commands.h"
#include "os_file.h"
#include "tool_os.h"
#include "windows_names.h"

// No slot index ever takes this value, because slots count up from 0, so path_in passes names
// through unchanged for it.
const Folder current_folder = -100;

namespace {

// One slot of the folder table, and a Folder is its index. `held` owns the handles; folder_close
// closes them and frees the slot for new_slot to reuse.
struct OpenFolder {
    bool used = false;
    std::string path;            // UTF-8, '\' between components
    std::vector<HANDLE> held;
};
// The table grows but never shrinks. Freed slots are reused, so a Folder number is valid only
// until it is closed.
std::vector<OpenFolder> folders;

void set_errno_from_last_error()
{
    errno = os_errno_from_windows(GetLastError());
}

std::string path_in(Folder dir, const char* name)
{
    // A dir that is current_folder or lies outside the table gives the name alone, read relative
    // to the working folder or as a whole path.
    if (dir == current_folder || dir < 0 || size_t(dir) >= folders.size())
        return name;
    return folders[size_t(dir)].path + "\\" + name;
}

}  // namespace

std::wstring wide_in(Folder dir, const char* name)
{
    return os_wide_path(path_in(dir, name).c_str());
}

namespace {

// Takes the first free slot or appends a new one. A reused slot gets the new path and an empty
// held list.
Folder new_slot(const std::string& path)
{
    size_t i = 0;
    while (i < folders.size() && folders[i].used)
        i++;
    if (i == folders.size())
        folders.emplace_back();
    folders[i].used = true;
    folders[i].path = path;
    folders[i].held.clear();
    return Folder(i);
}

// Opens the folder at `wide` itself (a link is opened, not followed, unless
// follow), keeping others from deleting or renaming it; INVALID_HANDLE_VALUE
// with errno set when it is not a plain folder.
HANDLE hold_folder(const std::wstring& wide, bool follow)
{
    // The share modes leave out FILE_SHARE_DELETE, so while h is open nobody can delete or rename
    // the folder. FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder at all.
    HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        set_errno_from_last_error();
        return h;
    }
    BY_HANDLE_FILE_INFORMATION info;
    int error = 0;
    // The check runs on the opened object itself. Without follow, a junction or link is opened as
    // itself and carries the reparse attribute, which gives ELOOP.
    if (!GetFileInformationByHandle(h, &info))
        error = EIO;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        error = ELOOP;
    else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        error = ENOTDIR;
    if (error) {
        CloseHandle(h);
        errno = error;
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

bool make_folder(const std::wstring& wide)
{
    // An existing name counts as success here; hold_folder then decides whether it is a usable
    // folder.
    if (CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
        return true;
    set_errno_from_last_error();
    return false;
}

FILETIME file_time(const timespec& time)
{
    // FILETIME counts 100 ns steps from 1601.
    const uint64_t ticks = (uint64_t(time.tv_sec) + 11644473600u) * 10000000u;
    FILETIME ft;
    ft.dwLowDateTime = DWORD(ticks);
    ft.dwHighDateTime = DWORD(ticks >> 32);
    return ft;
}

HANDLE console_input()
{
    return GetStdHandle(STD_INPUT_HANDLE);
}

// Filled by terminal_echo_off for terminal_echo_restore.
DWORD saved_console_mode;

}  // namespace

Folder folder_open_root(const char* path)
{
    std::wstring wide = os_wide_path(path);
    // An empty result means the path could not be converted, and that is reported as ENOENT.
    if (wide.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (!make_folder(wide))
        return -1;
    // The folder the user named may itself be a link: that is their choice.
    HANDLE h = hold_folder(wide, true);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    std::string root = path;
    // Trailing separators are dropped so that path_in adds exactly one backslash before each name:
    // "out\" becomes "out". A lone separator is kept.
    while (root.size() > 1 && (root.back() == '\\' || root.back() == '/'))
        root.pop_back();
    Folder dir = new_slot(root);
    folders[size_t(dir)].held.push_back(h);
    return dir;
}

Folder folder_open_below(Folder root, const std::vector<std::string>& parts, size_t count)
{
    if (root < 0 || size_t(root) >= folders.size()) {
        errno = EBADF;
        return -1;
    }
    // Copied before new_slot runs, because new_slot may grow the table and move the root slot's
    // string.
    const std::string base = folders[size_t(root)].path;
    Folder dir = new_slot(base);
    // The loop below adds no slots, so f keeps pointing at the new slot.
    OpenFolder* f = &folders[size_t(dir)];
    for (size_t i = 0; i < count; i++) {
        f->path += "\\" + parts[i];
        std::wstring wide = os_wide_path(f->path.c_str());
        // Each component is made if it is missing and then held without following a link, so a
        // junction or symbolic link below the root fails with ELOOP.
        HANDLE h = wide.empty() ? INVALID_HANDLE_VALUE : (make_folder(wide) ? hold_folder(wide, false)
                                                                           : INVALID_HANDLE_VALUE);
        // When the path cannot be converted, none of the calls above ran to set errno, so EINVAL
        // is set here.
        if (wide.empty())
            errno = EINVAL;
        if (h == INVALID_HANDLE_VALUE) {
            int e = errno;
            // Closing the slot releases the handles already taken for earlier components and frees
            // the slot; errno is saved around it.
            folder_close(dir);
            errno = e;
            return -1;
        }
        f->held.push_back(h);
    }
    return dir;
}

void folder_close(Folder dir)
{
    if (dir < 0 || size_t(dir) >= folders.size())
        return;
    OpenFolder& f = folders[size_t(dir)];
    for (HANDLE h : f.held)
        CloseHandle(h);
    f.held.clear();
    f.used = false;
}

EntryKind folder_entry(Folder dir, const char* name)
{
    std::wstring wide = wide_in(dir, name);
    DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
    // A name too long for the API is reported as too_long, and every other failure reads as
    // nothing being there.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILENAME_EXCED_RANGE ? EntryKind::too_long : EntryKind::none;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? EntryKind::folder : EntryKind::other;
}

int folder_create_file(Folder dir, const char* name)
{
    std::wstring wide = wide_in(dir, name);
    if (wide.empty()) {
        errno = EINVAL;
        return -1;
    }
    // CREATE_NEW fails on anything at the name, a link included.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        set_errno_from_last_error();
        return -1;
    }
    // _O_RDWR matches the GENERIC_READ | GENERIC_WRITE access asked for above.
    return os_descriptor(h, _O_RDWR);
}

int folder_remove(Folder dir, const char* name)
{
    return os_remove(path_in(dir, name).c_str());
}

bool folder_rename(Folder dir, const char* from, const char* to, bool replace)
{
    return os_rename(path_in(dir, from).c_str(), path_in(dir, to).c_str(), replace);
}

void folder_set_time(Folder dir, const char* name, const timespec& time)
{
    std::wstring wide = wide_in(dir, name);
    // FILE_FLAG_OPEN_REPARSE_POINT sets the time on a link itself and not on its target, as
    // AT_SYMLINK_NOFOLLOW does on POSIX. A name that cannot be opened is left unchanged.
    HANDLE h = CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    FILETIME ft = file_time(time);
    // The creation time is passed as null and left alone; the access and write times both get the
    // stored time.
    SetFileTime(h, nullptr, &ft, &ft);
    CloseHandle(h);
}

void file_set_time(int fd, const timespec& time)
{
    FILETIME ft = file_time(time);
    SetFileTime(HANDLE(_get_osfhandle(fd)), nullptr, &ft, &ft);
}

size_t component_length(const std::string& part)
{
    std::wstring wide = os_wide(part.c_str());
    // Counted in UTF-16 units, the units Windows limits a component by, so "é" counts 1 rather
    // than 2. A name that does not convert falls back to its byte count.
    return wide.empty() ? part.size() : wide.size();
}

std::string same_path_key(const std::string& path)
{
    std::wstring wide = os_wide(path.c_str());
    if (wide.empty())
        return path;
    // The name is upper-cased in place with the invariant locale and its separators are then
    // unified, so "A\b" and "a/B" both give "A/B".
    LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.data(), int(wide.size()), wide.data(),
                 int(wide.size()));
    for (wchar_t& c : wide)
        if (c == L'\\')
            c = L'/';
    return os_utf8(wide.data(), wide.size());
}

std::string name_on_this_system(const std::string& name)
{
    return is_utf8(name) ? name : cp437_to_utf8(name);
}

const char* system_name_refusal(const std::vector<std::string>& parts)
{
    return windows_name_refusal(parts);
}

long process_id()
{
    return long(GetCurrentProcessId());
}

std::string spool_folder()
{
    for (const char* name : {"TEMP", "TMP"}) {
        std::string folder = os_getenv(name);
        if (!folder.empty())
            return folder;
    }
    // With neither variable set, the working folder is used.
    return ".";
}

void stdout_binary()
{
    // Flushed first, so bytes already buffered are written in the old mode before the switch.
    fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

int stdout_descriptor()
{
    return _fileno(stdout);
}

PathKind path_kind(const char* path, unsigned* mode)
{
    *mode = 0;
    // Takes the leaf after the last '/', '\' or ':'. When there is none, npos + 1 wraps to 0 and
    // the whole path is used.
    const std::string leaf = std::string(path).substr(std::string(path).find_last_of("/\\:") + 1);
    if (windows_device_name(leaf))
        return PathKind::other;  // CON, NUL...: written to as they are
    std::wstring wide = os_wide_path(path);
    DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::missing;
    // Anything carrying the reparse or device attribute counts as other, like a folder.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        return PathKind::other;
    return PathKind::regular;
}

bool file_set_mode(int, unsigned)
{
    // Windows files take no POSIX permission bits, so this reports success and callers need no
    // special case.
    return true;
}

int open_for_writing(const char* path)
{
    return _wopen(os_wide_path(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}

int open_for_reading(const char* path)
{
    return _wopen(os_wide_path(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

bool file_modified(const char* path, bool* regular, int64_t* seconds)
{
    struct _stat64 st;
    if (_wstat64(os_wide_path(path).c_str(), &st) != 0)
        return false;
    *regular = (st.st_mode & _S_IFMT) == _S_IFREG;
    *seconds = int64_t(st.st_mtime);
    return true;
}

bool stdin_is_terminal()
{
    DWORD mode;
    // GetConsoleMode succeeds only on a console handle, so a pipe or file on standard input reads
    // as not a terminal.
    return GetConsoleMode(console_input(), &mode);
}

bool terminal_echo_off()
{
    if (!GetConsoleMode(console_input(), &saved_console_mode))
        return false;
    // Only echo is cleared, while the other mode bits are kept as saved.
    return SetConsoleMode(console_input(), saved_console_mode & ~DWORD(ENABLE_ECHO_INPUT));
}

void terminal_echo_restore()
{
    SetConsoleMode(console_input(), saved_console_mode);
}

bool console_read_line(std::string* line)
{
    std::wstring wide;
    bool any = false;
    for (;;) {
        wchar_t c;
        DWORD got = 0;
        // Reads one UTF-16 unit at a time up to the newline; a failed or empty read ends the line
        // as end of input does.
        if (!ReadConsoleW(console_input(), &c, 1, &got, nullptr) || got == 0)
            break;
        any = true;
        if (c == L'\n')
            break;
        // Drops the carriage return of the CR LF that Enter produces.
        if (c != L'\r')
            wide += c;
    }
    *line = os_utf8(wide.data(), wide.size());
    return any;
}

int64_t utc_seconds(struct tm* fields)
{
    // _mkgmtime64 reads the fields as UTC, as timegm does on POSIX.
    return int64_t(_mkgmtime64(fields));
}
#endif
