/*
 * Lists the pictures to make and supplies a small integer hash that the painters use for
 * repeatable noise. make_pictures walks picture_plan() in order. For each entry it makes a canvas
 * of that width and height, calls the painter with the entry's step, and encodes the result.
 * pack_pictures then stores the files in that same order.
 */
#include "pictures.h"

// The result depends only on a and b, so every run paints the same noise, stars and sprinkles.
float hash01(int a, int b)
{
    // The arithmetic is unsigned and wraps modulo 2^32, so negative or large inputs wrap instead
    // of overflowing. The multiply and xor-shift rounds below spread each input bit across the
    // whole word.
    uint32_t h = uint32_t(a) * 0x9E3779B1u ^ (uint32_t(b) + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    // The top 24 bits fit a float's mantissa exactly, so the largest result, 16777215 / 16777216,
    // stays below 1.
    return float(h >> 8) / 16777216.0f;
}

const std::vector<PicturePlan>& picture_plan()
{
    // The list is built once, on the first call, and returned by reference. The doubled backslash
    // in each name is a single backslash in the member name.
    static const std::vector<PicturePlan> plan = {
        {"nnn\\loaddah.jpg", 400, 300, paint_loaddah, 0},
        {"nnn\\plim1.jpg", 400, 250, paint_plim, 0},
        {"nnn\\plim2.jpg", 400, 250, paint_plim, 1},
        {"nnn\\plim3.jpg", 400, 250, paint_plim, 2},
        {"nnn\\plim4.jpg", 400, 250, paint_plim, 3},
        {"nnn\\plim5.jpg", 400, 250, paint_plim, 4},
        {"nnn\\plim6.jpg", 400, 250, paint_plim, 5},
        {"nnn\\img1.jpg", 300, 250, paint_img, 0},
        {"nnn\\img2.jpg", 300, 250, paint_img, 1},
        {"nnn\\img3.jpg", 300, 250, paint_img, 2},
        {"nnn\\img4.jpg", 300, 250, paint_img, 3},
        {"nnn\\img5.jpg", 300, 250, paint_img, 4},
        {"nnn\\img6.jpg", 300, 250, paint_img, 5},
        {"nnn\\img7.jpg", 300, 250, paint_img, 6},
        {"nnn\\img8.jpg", 300, 250, paint_img, 7},
        {"nnn\\zh.jpg", 200, 300, paint_zh, 0},
        {"nnn\\stupid.jpg", 400, 250, paint_stupid, 0},
        {"nnn\\scrubs.jpg", 400, 300, paint_scrubs, 0},
        {"nnn\\sub1.jpg", 400, 300, paint_sub1, 0},
        {"nnn\\frame1.jpg", 400, 300, paint_frame, 0},
        {"nnn\\frame2.jpg", 400, 300, paint_frame, 1},
        {"nnn\\frame3.jpg", 400, 300, paint_frame, 2},
        {"nnn\\frame4.jpg", 400, 300, paint_frame, 3},
        {"nnn\\vid1.jpg", 400, 300, paint_vid, 0},
        {"nnn\\vid2.jpg", 400, 300, paint_vid, 1},
        {"nnn\\vid3.jpg", 400, 300, paint_vid, 2},
        {"nnn\\neo1.jpg", 400, 300, paint_neo, 0},
        {"nnn\\neo2.jpg", 400, 300, paint_neo, 1},
        {"nnn\\neo3.jpg", 400, 300, paint_neo, 2},
        {"nnn\\neo4.jpg", 400, 300, paint_neo, 3},
        {"nnn\\neo5.jpg", 400, 300, paint_neo, 4},
        {"nnn\\neo6.jpg", 400, 300, paint_neo, 5},
        {"nnn\\neo7.jpg", 400, 300, paint_neo, 6},
        {"nnn\\neo8.jpg", 400, 300, paint_neo, 7},
        {"nnn\\logo.jpg", 400, 300, paint_logo, 0},
        {"nnn\\greetz2.jpg", 400, 1500, paint_greetz, 0},
        {"nnn\\tasty.jpg", 300, 300, paint_tasty, 0},
        {"nnn\\doggy.jpg", 500, 300, paint_doggy, 0},
        {"nnn\\group.jpg", 450, 350, paint_group, 0},
        {"nnn\\group2.jpg", 400, 300, paint_group2, 0},
    };
    return plan;
}
