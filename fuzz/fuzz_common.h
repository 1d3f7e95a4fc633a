// Shared by the fuzz targets: a per-process scratch file in memory-backed
// storage (the library reads archives from paths), a quiet debug log, and
// the check every target makes on a result of 1.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Called once from LLVMFuzzerInitialize: turns the debug log off and picks
// the scratch directory.
void fuzz_setup();
// A path private to this process; `slot` tells several files apart.
std::string fuzz_scratch_path(int slot);
// Writes the bytes to the path, aborting when that fails (a broken set-up
// must not look like a clean run).
void fuzz_write_file(const std::string& path, const uint8_t* data, size_t size);
// Aborts with a message; libFuzzer then keeps the input as a crash.
[[noreturn]] void fuzz_fail(const char* what);
