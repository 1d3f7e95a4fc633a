#include "crc32.h"

#include <cstring>

uint32_t crc_table[256];

namespace {

// crc_slices[k][b] is the CRC state change of byte b followed by k zero
// bytes. With them eight bytes are folded in at once (eight independent
// look-ups instead of a chain of eight), giving the same value as the
// byte-at-a-time loop.
uint32_t crc_slices[8][256];

}  // namespace

void build_crc_table()
{
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t v = i;
        for (int k = 0; k < 8; k++)
            v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
        crc_table[i] = v;
    }
    std::memcpy(crc_slices[0], crc_table, sizeof crc_table);
    for (int k = 1; k < 8; k++)
        for (uint32_t i = 0; i < 256; i++)
            crc_slices[k][i] = crc_table[crc_slices[k - 1][i] & 0xFF] ^ (crc_slices[k - 1][i] >> 8);
}

uint32_t crc32_update(uint32_t crc, const void* bytes, uint32_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    while (length >= 8) {
        uint32_t lo = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        uint32_t hi = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        crc = crc_slices[7][lo & 0xFF] ^ crc_slices[6][(lo >> 8) & 0xFF] ^ crc_slices[5][(lo >> 16) & 0xFF] ^
              crc_slices[4][lo >> 24] ^ crc_slices[3][hi & 0xFF] ^ crc_slices[2][(hi >> 8) & 0xFF] ^
              crc_slices[1][(hi >> 16) & 0xFF] ^ crc_slices[0][hi >> 24];
        p += 8;
        length -= 8;
    }
    for (uint32_t i = 0; i < length; i++)
        crc = crc_table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}
