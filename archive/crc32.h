// CRC-32 (reflected, polynomial 0xEDB88320: the CRC of zip and PNG).
// crc32_update neither presets nor inverts: the standard CRC of a text is
// ~crc32_update(0xFFFFFFFF, text, len). The table must be built first; the
// cipher's key set-up draws on it too.
#pragma once
#include <cstdint>

extern uint32_t crc_table[256];

void build_crc_table();
uint32_t crc32_update(uint32_t crc, const void* bytes, uint32_t length);
