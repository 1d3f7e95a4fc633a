// CRC-32 (reflected, polynomial 0xEDB88320: the CRC of zip and PNG).
// crc32_update neither presets nor inverts: the standard CRC of a text is
// ~crc32_update(0xFFFFFFFF, text, len). The tables are constants, made at
// compile time, so any number of threads may use them at once; the cipher's
// key set-up draws on crc_table too.
#pragma once
#include <cstdint>

extern const uint32_t (&crc_table)[256];

// Kept for callers that prepare the table before use: it is always ready.
void build_crc_table();
uint32_t crc32_update(uint32_t crc, const void* bytes, uint32_t length);
