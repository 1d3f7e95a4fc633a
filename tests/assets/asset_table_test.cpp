/*
 * Tests the asset table in two ways. First, each entry's member name and destination Image pointer
 * must match the reference list at the same index. Second, after load_all_images runs with nothing
 * loadable, every slot's width and height must read zero.
 */
#include <gtest/gtest.h>

#include <string>

#include "assets.h"

namespace {

// One row of the reference list: a member name, compared as text, and the address of the Image the
// loader must fill, compared by identity.
struct Expected {
    const char* name;
    const Image* slot;
};

// The order is the loading order; every slot appears exactly once.
const Expected expected[asset_count] = {
    {"nnn\\plim1.jpg", &plim[0]},   {"nnn\\plim2.jpg", &plim[1]},   {"nnn\\plim3.jpg", &plim[2]},
    {"nnn\\plim4.jpg", &plim[3]},   {"nnn\\plim5.jpg", &plim[4]},   {"nnn\\plim6.jpg", &plim[5]},
    {"nnn\\img1.jpg", &img[0]},     {"nnn\\img2.jpg", &img[1]},     {"nnn\\img3.jpg", &img[2]},
    {"nnn\\img4.jpg", &img[3]},     {"nnn\\img5.jpg", &img[4]},     {"nnn\\img6.jpg", &img[5]},
    {"nnn\\img7.jpg", &img[6]},     {"nnn\\img8.jpg", &img[7]},     {"nnn\\zh.jpg", &zh},
    {"nnn\\stupid.jpg", &stupid},   {"nnn\\scrubs.jpg", &scrubs},   {"nnn\\sub1.jpg", &sub1},
    {"nnn\\frame1.jpg", &frame[0]}, {"nnn\\frame2.jpg", &frame[1]}, {"nnn\\frame3.jpg", &frame[2]},
    {"nnn\\frame4.jpg", &frame[3]}, {"nnn\\vid1.jpg", &vid[0]},     {"nnn\\vid2.jpg", &vid[1]},
    {"nnn\\vid3.jpg", &vid[2]},     {"nnn\\neo1.jpg", &neo[0]},     {"nnn\\neo2.jpg", &neo[1]},
    {"nnn\\neo3.jpg", &neo[2]},     {"nnn\\neo4.jpg", &neo[3]},     {"nnn\\neo5.jpg", &neo[4]},
    {"nnn\\neo6.jpg", &neo[5]},     {"nnn\\neo7.jpg", &neo[6]},     {"nnn\\neo8.jpg", &neo[7]},
    {"nnn\\logo.jpg", &logo},       {"nnn\\greetz2.jpg", &greetz2}, {"nnn\\tasty.jpg", &tasty},
    {"nnn\\doggy.jpg", &doggy},     {"nnn\\group.jpg", &group},     {"nnn\\group2.jpg", &group2},
};

TEST(AssetTable, NamesAndSlotsInLoadingOrder)
{
    // Both tables are read at the same index i, so swapping two entries fails even though the set
    // of names would still match.
    for (int32_t i = 0; i < asset_count; i++) {
        // Wrapping member_name in std::string makes EXPECT_EQ compare text; two raw const char*
        // would compare addresses.
        EXPECT_EQ(std::string(asset_table[i].member_name), expected[i].name) << "entry " << i;
        // Comparing pointers checks which global Image each entry writes into, not what that Image
        // holds.
        EXPECT_EQ(asset_table[i].slot, expected[i].slot) << "entry " << i;
    }
}

// Run where no archive exists, every load fails; each slot must stay the
// empty picture that the blits skip.
TEST(AssetTable, FailedLoadsLeaveEmptySlots)
{
    load_all_images();
    for (const AssetEntry& entry : asset_table) {
        EXPECT_EQ(entry.slot->width, 0) << entry.member_name;
        EXPECT_EQ(entry.slot->height, 0) << entry.member_name;
    }
}

}  // namespace
