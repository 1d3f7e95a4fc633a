// The show's pictures: 39 slots filled once at start-up from the archive, in
// the fixed order of asset_table, and only read afterwards. Slot arrays count
// from 0, so plim[0] holds "nnn\plim1.jpg". A slot whose load failed stays
// empty (0 by 0), which every blit draws as nothing.
#pragma once
#include <cstdint>

#include "image.h"

extern Image plim[6];
extern Image img[8];
extern Image frame[4];  // pictures named frame1..4, not the frame being drawn
extern Image vid[3];
extern Image neo[8];
extern Image zh, stupid, scrubs, sub1, logo, greetz2, tasty, doggy, group, group2;

struct AssetEntry {
    const char* member_name;  // archive member, "nnn\" and the file name
    Image* slot;
};

constexpr int32_t asset_count = 39;
extern const AssetEntry asset_table[asset_count];

// Loads every entry of asset_table in order; a failed load leaves its slot
// empty and does not stop the loads after it.
void load_all_images();
