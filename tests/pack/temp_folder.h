// A fresh folder under $TMPDIR (or /tmp) for a test's archives, removed with
// the files in it when the test is done.
#pragma once
#include <string>
#include <vector>

struct TempFolder {
    std::string path;
    explicit TempFolder(const char* prefix = "pack_test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // The names of the files in it, sorted.
    std::vector<std::string> entries() const;
};
