// The archive library's few calls into the operating system, one set per
// system (os_file_posix.cpp, os_file_win32.cpp): files named by UTF-8 paths,
// 64-bit offsets, temporary files renamed into place, and the debug log's
// folder. Everything above this header is the same on every system.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

// fopen for a UTF-8 path; mode as for fopen, always binary on Windows.
FILE* os_fopen(const char* path, const char* mode);
// Offsets beyond 2 GiB: whence as for fseek; false (ftell: -1) on failure.
bool os_fseek(FILE* f, int64_t offset, int whence);
int64_t os_ftell(FILE* f);

// Creates a new file named path + a unique suffix for reading and writing,
// and puts its name in *path. The descriptor, -1 with errno set.
int os_create_unique(std::string* path);
// Descriptor I/O: what one call moved (-1 with errno set), or the whole
// count (false with errno set; a file that ends early is EIO).
int64_t os_write_some(int fd, const uint8_t* p, size_t n);
int64_t os_read_some(int fd, uint8_t* p, size_t n);
bool os_write_all(int fd, const uint8_t* p, size_t n);
bool os_read_all(int fd, uint8_t* p, size_t n);
// Writes at `at` without moving the descriptor's position.
bool os_write_at(int fd, const uint8_t* p, size_t n, uint64_t at);
// Cuts the file to `size` and puts the position there.
bool os_truncate_at(int fd, uint64_t size);
bool os_seek_fd(int fd, uint64_t at);
int os_close(int fd);
// A new file gets the mode a program's new file would (0666 less the umask).
void os_usual_file_mode(int fd);

// Whether something (a link too, never followed) is at the path.
bool os_exists(const char* path);
int os_remove(const char* path);
// Renames from to `to`. Without replace an existing `to` is left alone,
// atomically where the file system allows it, and errno is EEXIST.
bool os_rename(const char* from, const char* to, bool replace);

// Seconds since 1970 (UTC) as calendar fields.
void os_utc_fields(int64_t seconds, struct tm* fields);

// An environment variable as UTF-8; empty when unset.
std::string os_getenv(const char* name);
// The debug log's default place (made when missing), empty when there is none:
// $XDG_STATE_HOME/tamblin or ~/.local/state/tamblin on Linux,
// %LOCALAPPDATA%\tamblin on Windows; the file name is added here.
std::string os_default_log_path(const char* file_name);
// Opens the debug log for appending or emptied; never writes through a link
// (a symbolic link, or on Windows any reparse point) planted at the path.
FILE* os_open_log(const char* path, bool truncate);

#ifdef _WIN32
#include <string>
// UTF-8 to UTF-16 and back; an invalid sequence gives an empty result.
std::wstring os_wide(const char* utf8);
std::string os_utf8(const wchar_t* wide, size_t size);
// A path for the wide API: '/' as '\', and long ones as \\?\ paths, so that
// no component is cut at 260 characters.
std::wstring os_wide_path(const char* utf8);
// errno for a GetLastError() code.
int os_errno_from_windows(unsigned long error);
// A C runtime descriptor (binary) that owns the HANDLE; the handle is
// closed and -1 returned when none can be had.
int os_descriptor(void* handle, int flags);
#endif
