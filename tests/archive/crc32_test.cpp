/*
 * Checks crc32_update against the standard CRC-32 check value, chaining across split input, and a
 * one-table-lookup-per-byte loop over many starts and lengths.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "crc32.h"

TEST(Crc32, CheckValueAndPieces)
{
    build_crc_table();
    const char* text = "123456789";
    // crc32_update neither presets nor inverts, so the caller passes all ones and inverts the
    // result.
    EXPECT_EQ(~crc32_update(0xFFFFFFFFu, text, 9), 0xCBF43926u);
    EXPECT_EQ(crc32_update(0x12345678u, text, 0), 0x12345678u);
    uint32_t split = crc32_update(crc32_update(0xFFFFFFFFu, text, 4), text + 4, 5);
    EXPECT_EQ(split, crc32_update(0xFFFFFFFFu, text, 9));
}

TEST(Crc32, EveryLengthAndStartMatchesTheByteAtATimeDefinition)
{
    build_crc_table();
    uint8_t data[100];
    for (int i = 0; i < 100; i++)
        data[i] = uint8_t(i * 151 + 7);
    // Starts 0 to 8 shift the data across every offset within an 8-byte span.
    for (uint32_t start = 0; start < 9; start++) {
        for (uint32_t length = 0; start + length <= 100; length++) {
            uint32_t expected = 0x89ABCDEFu;
            for (uint32_t i = 0; i < length; i++)
                expected = crc_table[(expected ^ data[start + i]) & 0xFF] ^ (expected >> 8);
            EXPECT_EQ(crc32_update(0x89ABCDEFu, data + start, length), expected) << start << " " << length;
        }
    }
}
