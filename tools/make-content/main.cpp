// make-content DIR: writes the show's module DIR/stupid.it and its picture
// archive DIR/kwelm, the same bytes on every run. With --pictures it also
// leaves the pictures as DIR/nnn/*.jpg, a starting point for your own.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "content.h"

// Writes all bytes or reports the path with the failure.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose still runs after a short write, and its own failure counts, since buffered data may
    // only fail when it is flushed.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) *error = path + ": write failed";
    return ok;
}

static bool make_dir(const std::string& path, std::string* error)
{
    // An existing directory is accepted, so runs can repeat into the same DIR.
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
    *error = path + ": " + std::strerror(errno);
    return false;
}

static int usage()
{
    std::fprintf(stderr, "usage: make-content [--pictures] DIR\n"
                         "writes DIR/stupid.it and DIR/kwelm; --pictures also writes DIR/nnn/*.jpg\n");
    return 2;
}

int main(int argc, char** argv)
{
    bool loose = false;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--pictures")
            loose = true;
        else if (arg.empty() || arg[0] == '-' || !dir.empty())
            return usage();
        else
            dir = arg;
    }
    if (dir.empty()) return usage();

    std::string error;
    std::vector<PictureFile> pictures;
    // The && chain stops at the first failing step, leaving that step's reason in error. The
    // archive is written last.
    bool ok = make_dir(dir, &error) && make_pictures(&pictures, &error) &&
              write_file(dir + "/stupid.it", make_module(), &error) &&
              pack_pictures(pictures, dir + "/kwelm", &error);
    if (ok && loose) {
        ok = make_dir(dir + "/nnn", &error);
        for (size_t i = 0; ok && i < pictures.size(); ++i)
            ok = write_file(dir + "/nnn/" + pictures[i].name.substr(4), pictures[i].jpeg, &error);
    }
    if (!ok) {
        std::fprintf(stderr, "make-content: %s\n", error.c_str());
        // A failed step exits with 1, so it can be told apart from a usage error, which exits with
        // 2.
        return 1;
    }
    return 0;
}
