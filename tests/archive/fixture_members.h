// The members of the real archives under the fixtures folder, with the size
// and CRC-32 that their headers record.
#pragma once
#include <cstdint>

struct FixtureMember {
    const char* archive;
    const char* member;
    const char* password;
    uint32_t size;
    uint32_t crc;
};

inline const FixtureMember fixture_members[] = {
    {"enc-stored.rar", "SECRET.TXT", "password", 87, 0x967e05a2},
    {"enc-compressed.rar", "SECRET.TXT", "password", 87, 0x967e05a2},
    {"tiny-compressed.rar", "file.txt", nullptr, 4, 0x7e3265a8},
    {"wave-lz.rar", "BoatModernEnglish.wav", nullptr, 56464, 0x82d2ed89},
    {"wave-lz.rar", "LICENSE.txt", nullptr, 107, 0x8eaf20c4},
    {"comment-stored.rar", "FILE1.TXT", nullptr, 7, 0x7a197dba},
    {"comment-stored.rar", "FILE2.TXT", nullptr, 7, 0x785fc3e3},
};
