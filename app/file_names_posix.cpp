/*
 * Each call passes the UTF-8 name straight to the POSIX call and turns a failure into an errno
 * message naming the path.
 */
#include "file_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

FILE* open_file(const std::string& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}

bool make_temp_beside(const std::string& path, std::string& temp, std::string& error)
{
    std::vector<char> name(path.begin(), path.end());
    for (char c : std::string(".XXXXXX"))
        name.push_back(c);
    name.push_back('\0');
    // mkstemp replaces the six X in place and creates the file with owner-only access, so the
    // buffer must be writable and end in a NUL.
    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = with_errno(path);
        return false;
    }
    // The umask can only be read by setting it, so it is set to 0 and put back at once; with umask
    // 022 the file ends up 0644.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    temp = name.data();
    return true;
}

bool make_temp_folder(std::string& folder, std::string& error)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tamblin-render-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        error = with_errno("cannot make a temporary folder");
        return false;
    }
    folder = name.data();
    return true;
}

bool replace_file(const std::string& from, const std::string& to, std::string& error)
{
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        error = with_errno(to);
        return false;
    }
    return true;
}

void remove_file(const std::string& path)
{
    unlink(path.c_str());
}

void remove_folder(const std::string& path)
{
    rmdir(path.c_str());
}
