// pack_archive over PackWriter, and the names and times members are stored with.
#include "pack.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "os_file.h"

// Only '/' is replaced; every other character passes through, so "docs/a/b.txt" is stored as
// "docs\a\b.txt".
std::string pack_stored_name(const std::string& name)
{
    std::string s = name;
    for (char& ch : s)
        if (ch == '/')
            ch = '\\';
    return s;
}

uint32_t dos_time_from_unix(int64_t seconds)
{
    constexpr int64_t first = 315532800;   // 1980-01-01 00:00:00
    constexpr int64_t last = 4354819198;   // 2107-12-31 23:59:58
    // DOS time keeps the year as an offset from 1980 in 7 bits (2107 is 127) and the seconds in
    // 2-second units, so odd seconds round down. For example, 1980-01-01 00:00:00 gives
    // 0x00210000.
    seconds = std::clamp(seconds, first, last);
    struct tm tm;
    os_utc_fields(seconds, &tm);
    return uint32_t(tm.tm_year - 80) << 25 | uint32_t(tm.tm_mon + 1) << 21 | uint32_t(tm.tm_mday) << 16 |
           uint32_t(tm.tm_hour) << 11 | uint32_t(tm.tm_min) << 5 | uint32_t(tm.tm_sec / 2);
}

int64_t PackMemoryReader::read(uint8_t* buffer, size_t count)
{
    // Copies what is left, up to count. At the end it returns 0, never -1. The n check keeps an
    // empty buffer, whose pointer may be null, away from memcpy.
    const size_t n = std::min(count, size_ - at_);
    if (n)
        std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    return int64_t(n);
}

bool pack_archive(const std::string& path, const std::vector<PackMember>& members,
                  const PackOptions& options, bool overwrite, std::string* error)
{
    PackWriter writer;
    if (!writer.open(path, options, overwrite, error))
        return false;
    // Members go in the order given. A failed add returns at once, and the writer's destructor
    // then drops the temporary file.
    for (const PackMember& m : members) {
        PackMemoryReader reader(m.data.data(), m.data.size());
        if (!writer.add({m.name, m.dos_time, m.attr, m.store}, &reader, error))
            return false;
    }
    return writer.finish(error);
}
