#include "crc32.h"

namespace {

struct CrcTables {
    // slices[k][b] is the CRC state change of byte b followed by k zero
    // bytes. With them eight bytes are folded in at once (eight independent
    // look-ups instead of a chain of eight), giving the same value as the
    // byte-at-a-time loop. slices[0] is the byte table itself.
    uint32_t slices[8][256];
};

constexpr CrcTables make_crc_tables()
{
    CrcTables t{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t v = i;
        for (int k = 0; k < 8; k++)
            v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
        t.slices[0][i] = v;
    }
    for (int k = 1; k < 8; k++)
        for (uint32_t i = 0; i < 256; i++)
            t.slices[k][i] = t.slices[0][t.slices[k - 1][i] & 0xFF] ^ (t.slices[k - 1][i] >> 8);
    return t;
}

constexpr CrcTables crc_tables = make_crc_tables();
static_assert(crc_tables.slices[0][1] == 0x77073096u, "the reflected CRC-32 table");

const auto& crc_slices = crc_tables.slices;

}  // namespace

const uint32_t (&crc_table)[256] = crc_tables.slices[0];

void build_crc_table() {}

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
        crc = crc_slices[0][(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}
