#include <gtest/gtest.h>

#include <cstring>

#include "crc32.h"

TEST(Crc32, CheckValueAndPieces)
{
    build_crc_table();
    const char* text = "123456789";
    EXPECT_EQ(~crc32_update(0xFFFFFFFFu, text, 9), 0xCBF43926u);
    EXPECT_EQ(crc32_update(0x12345678u, text, 0), 0x12345678u);
    uint32_t split = crc32_update(crc32_update(0xFFFFFFFFu, text, 4), text + 4, 5);
    EXPECT_EQ(split, crc32_update(0xFFFFFFFFu, text, 9));
}
