// The tool's calls into the operating system, one set per system
// (tool_os_posix.cpp, tool_os_win32.cpp): the output tree's folders, opened
// one component at a time and never through a link, the files in them, and
// the few other places the tool touches (the console, its input files).
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// A folder of the output tree: a descriptor on POSIX systems, on Windows a
// slot holding the folder's path and open handles to each of its components.
using Folder = int;
// Paths relative to the current folder, or whole paths.
extern const Folder current_folder;

// Opens the folder at path, made when missing; -1 with errno set.
Folder folder_open_root(const char* path);
// Opens the folders parts[0..count) below root, making the missing ones;
// -1 with errno set when one cannot be made, is not a plain folder, or is a
// link (on Windows any reparse point: a junction too).
Folder folder_open_below(Folder root, const std::vector<std::string>& parts, size_t count);
void folder_close(Folder dir);

enum class EntryKind { none, folder, other, too_long };
// What is at name in dir, not following a link.
EntryKind folder_entry(Folder dir, const char* name);
// A new file, which must not exist (nor a link of that name), for writing;
// a descriptor, -1 with errno set. It can be removed while it is open.
int folder_create_file(Folder dir, const char* name);
int folder_remove(Folder dir, const char* name);
// Moves from to `to` in dir; without replace an existing `to` is left alone
// and errno is EEXIST.
bool folder_rename(Folder dir, const char* from, const char* to, bool replace);
// Sets the modification time of name in dir (not through a link) or of the
// open file fd.
void folder_set_time(Folder dir, const char* name, const timespec& time);
void file_set_time(int fd, const timespec& time);

// The longest component the file system takes, and a component's length as
// it counts it.
size_t component_length(const std::string& part);
constexpr size_t component_max = 255;
// The key under which two paths name the same file: the path itself, or on
// Windows, where names differ only in case name the same file, folded.
std::string same_path_key(const std::string& path);
// A stored name as this system's file names take it: as it is, or on
// Windows, where names are Unicode, read as code page 437 when it is not
// valid UTF-8.
std::string name_on_this_system(const std::string& name);
// Why this system would read the components as something other than a
// file of that name (a device, a stream, a changed name), or null.
const char* system_name_refusal(const std::vector<std::string>& parts);

long process_id();
// The folder for unnamed temporary files ($TMPDIR or /tmp; %TEMP%).
std::string spool_folder();
// Standard output takes bytes as they are (no line-end translation).
void stdout_binary();
int stdout_descriptor();

// What is at a path named by the user, not following a link: missing,
// a regular file (with its permission bits) or something else.
enum class PathKind { missing, regular, other };
PathKind path_kind(const char* path, unsigned* mode);
// Gives fd the permission bits `mode`; false with errno set.
bool file_set_mode(int fd, unsigned mode);
// Opens a path for writing (truncated) or reading; -1 with errno set.
int open_for_writing(const char* path);
int open_for_reading(const char* path);
// A regular file's modification time; false with errno set (EISDIR... for
// anything that is not a regular file: *regular false).
bool file_modified(const char* path, bool* regular, int64_t* seconds);

// Whether standard input is a terminal, and its echo off and on again.
bool stdin_is_terminal();
bool terminal_echo_off();
void terminal_echo_restore();
#ifdef _WIN32
// One line typed at the console (without its line end) as UTF-8; false at
// end of input before any character.
bool console_read_line(std::string* line);
// The path of name in dir for the wide API.
std::wstring wide_in(Folder dir, const char* name);
#endif

// Seconds since 1970 for UTC calendar fields.
int64_t utc_seconds(struct tm* fields);
