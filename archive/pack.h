// The packer: writes RAR 2.x archives that extract_to_memory reads back.
// Members are stored or compressed with the 2.0 method (LZ blocks over a
// 1 MiB window, audio blocks for sampled sound), optionally under the 2.0
// cipher, optionally as one solid stream. The same inputs give the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PackMember {
    std::string name;            // path inside the archive; '/' becomes '\'
    std::vector<uint8_t> data;
    uint32_t dos_time = 0;       // DOS date-time, see dos_time_from_unix
    uint32_t attr = 0x20;        // DOS attributes (archive bit)
    bool store = false;          // keep as it is (already compressed data)
};

struct PackOptions {
    int method = 3;              // 0 stores, 1 (fastest) .. 5 (smallest)
    std::string password;        // empty: members are not encrypted
    bool solid = false;          // one decoder stream across compressed members
    int audio = 0;               // 0 off, -1 where it pays, 1..4 forced channels
};

// Writes the archive through a temporary file renamed into place, so a
// failure leaves nothing behind; refuses an existing path unless overwrite.
// Returns false with a one-line reason in *error (when error is not null).
bool pack_archive(const std::string& path, const std::vector<PackMember>& members,
                  const PackOptions& options, bool overwrite, std::string* error);

// The name a member is stored (and extracted) under: its name with every
// '/' as '\\'.
std::string pack_stored_name(const std::string& name);

// Seconds since 1970 (UTC) as a DOS date-time, clamped to 1980..2107.
uint32_t dos_time_from_unix(int64_t seconds);
