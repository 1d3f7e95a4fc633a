/*
 * Defines the picture slots declared in assets.h and a table that pairs each archive member name
 * with the slot it fills. load_all_images walks that table in order and hands each name and slot
 * to load_jpeg_image, which reads the member from the archive and decodes it into the slot.
 */
#include "assets.h"

#include "jpeg_loader.h"

Image plim[6];
Image img[8];
Image frame[4];
Image vid[3];
Image neo[8];
// Each slot starts as Image's default of 0 by 0 with null pixels until its load fills it.
Image zh, stupid, scrubs, sub1, logo, greetz2, tasty, doggy, group, group2;

// An entry added beyond asset_count fails to compile, so the count in assets.h must grow with the
// table.
const AssetEntry asset_table[asset_count] = {
    {"nnn\\plim1.jpg", &plim[0]},   {"nnn\\plim2.jpg", &plim[1]},
    {"nnn\\plim3.jpg", &plim[2]},   {"nnn\\plim4.jpg", &plim[3]},
    {"nnn\\plim5.jpg", &plim[4]},   {"nnn\\plim6.jpg", &plim[5]},
    {"nnn\\img1.jpg", &img[0]},     {"nnn\\img2.jpg", &img[1]},
    {"nnn\\img3.jpg", &img[2]},     {"nnn\\img4.jpg", &img[3]},
    {"nnn\\img5.jpg", &img[4]},     {"nnn\\img6.jpg", &img[5]},
    {"nnn\\img7.jpg", &img[6]},     {"nnn\\img8.jpg", &img[7]},
    {"nnn\\zh.jpg", &zh},           {"nnn\\stupid.jpg", &stupid},
    {"nnn\\scrubs.jpg", &scrubs},   {"nnn\\sub1.jpg", &sub1},
    {"nnn\\frame1.jpg", &frame[0]}, {"nnn\\frame2.jpg", &frame[1]},
    {"nnn\\frame3.jpg", &frame[2]}, {"nnn\\frame4.jpg", &frame[3]},
    {"nnn\\vid1.jpg", &vid[0]},     {"nnn\\vid2.jpg", &vid[1]},
    {"nnn\\vid3.jpg", &vid[2]},     {"nnn\\neo1.jpg", &neo[0]},
    {"nnn\\neo2.jpg", &neo[1]},     {"nnn\\neo3.jpg", &neo[2]},
    {"nnn\\neo4.jpg", &neo[3]},     {"nnn\\neo5.jpg", &neo[4]},
    {"nnn\\neo6.jpg", &neo[5]},     {"nnn\\neo7.jpg", &neo[6]},
    {"nnn\\neo8.jpg", &neo[7]},     {"nnn\\logo.jpg", &logo},
    {"nnn\\greetz2.jpg", &greetz2}, {"nnn\\tasty.jpg", &tasty},
    {"nnn\\doggy.jpg", &doggy},     {"nnn\\group.jpg", &group},
    {"nnn\\group2.jpg", &group2},
};

// Every load runs to its end before the next begins, so the slots fill in table order.
void load_all_images()
{
    // Results are not looked at: the loader leaves a failed slot drawable.
    for (const AssetEntry& entry : asset_table)
        load_jpeg_image(entry.member_name, *entry.slot);
}
