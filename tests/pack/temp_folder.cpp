/*
 * Makes a uniquely named folder under $TMPDIR, or /tmp when that is unset or empty, and leaves
 * path empty if creation fails. The destructor unlinks every name that entries lists, then removes
 * the folder. entries returns the names sorted, without . and ..
 */
#include "temp_folder.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <unistd.h>

TempFolder::TempFolder(const char* prefix)
{
    const char* tmp = getenv("TMPDIR");
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "_XXXXXX";
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
#ifdef _WIN32
    if (_mktemp_s(buf.data(), buf.size()) == 0 && mkdir(buf.data()) == 0)
        path = buf.data();
#else
    if (mkdtemp(buf.data()))
        path = buf.data();
#endif
}

TempFolder::~TempFolder()
{
    // Only files are unlinked; a subfolder would stay, and rmdir would then fail.
    for (const std::string& n : entries())
        unlink((path + "/" + n).c_str());
    rmdir(path.c_str());
}

std::vector<std::string> TempFolder::entries() const
{
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}
