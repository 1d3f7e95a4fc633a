/*
 * Chooses a scratch directory once per process: a writable /dev/shm first, then a non-empty
 * TMPDIR, else /tmp. It builds per-process file paths in that directory. fuzz_setup must run
 * before fuzz_scratch_path for the choice to apply, and writing a file aborts through fuzz_fail on
 * a failed open, write or close.
 */
#include "fuzz_common.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {
std::string scratch_dir = "/tmp";
}

void fuzz_setup()
{
    // Logging costs a file write per line; the fuzzer wants speed.
    setenv("QUARRYPAK_LOG", "/nonexistent-tamblin-fuzz/log.txt", 0);
    struct stat st;
    const char* tmp = getenv("TMPDIR");
    if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0)
        scratch_dir = "/dev/shm";
    else if (tmp && *tmp)
        scratch_dir = tmp;
}

std::string fuzz_scratch_path(int slot)
{
    return scratch_dir + "/tamblin_fuzz_" + std::to_string(getpid()) + "_" + std::to_string(slot);
}

void fuzz_write_file(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        fuzz_fail("cannot create the scratch file");
    // Empty data skips fwrite but still leaves an empty file.
    if (size && fwrite(data, 1, size, f) != size)
        fuzz_fail("cannot write the scratch file");
    if (fclose(f) != 0)
        fuzz_fail("cannot close the scratch file");
}

void fuzz_fail(const char* what)
{
    fprintf(stderr, "fuzz check failed: %s\n", what);
    abort();
}
