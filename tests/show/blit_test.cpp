/*
 * Checks the pixel row kernels and the clipped blits against a per-lane reference. Each rule
 * combines a destination and a source one 8-bit lane at a time: copy replaces, half halves both
 * lanes and adds them, add and add_thrice saturate at 255, and sub clamps at 0. Every PixelRows
 * set from all_pixel_rows runs through the same parameterised tests, so every compiled path must
 * give exactly what reference_pixel gives. The row tests also check that pixels past the count
 * stay as they were. The blit tests place pictures at every clipping edge and check the guard
 * words around the frame, and the last test goes through the public blit calls.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "blit.h"
#include "test_support.h"

namespace {

// The five rules, one for each PixelRows kernel; kernel() maps each rule to its entry.
enum class Rule { copy, half, add, add_thrice, sub };

// The rules as the show defines them, one 8-bit lane at a time.
uint32_t reference_pixel(Rule rule, uint32_t d, uint32_t s)
{
    // Copy takes the source pixel whole, top byte included, so it skips the lane loop.
    if (rule == Rule::copy)
        return s;
    uint32_t out = 0;
    for (int i = 0; i < 4; i++) {
        // Lanes are widened to signed 32-bit so that sums up to 255 + 3 * 255 and negative
        // differences exist before clamping.
        int32_t a = static_cast<int32_t>(lane(d, i)), b = static_cast<int32_t>(lane(s, i)), r = 0;
        switch (rule) {
        // Each lane is halved before the add, so low bits are dropped: lanes 3 and 5 give 1 + 2 =
        // 3, not 4, and the result never passes 254.
        case Rule::half: r = (b >> 1) + (a >> 1); break;
        case Rule::add: r = std::min(a + b, 255); break;
        // Saturation comes after the multiply: lanes 100 and 60 give min(100 + 180, 255) = 255.
        case Rule::add_thrice: r = std::min(a + 3 * b, 255); break;
        // A destination lane of 40 and a source lane of 90 give 0, not a wrapped value.
        case Rule::sub: r = std::max(a - b, 0); break;
        case Rule::copy: break;
        }
        // Each clamped lane lies in 0..255, so shifting it into place cannot spill into the
        // neighbouring lane.
        out |= static_cast<uint32_t>(r) << (8 * i);
    }
    return out;
}

// Picks the set's kernel for a rule; the nullptr return is reached only for a value outside the
// enum.
RowKernel* kernel(const PixelRows& rows, Rule rule)
{
    switch (rule) {
    case Rule::copy: return rows.copy;
    case Rule::half: return rows.half;
    case Rule::add: return rows.add;
    case Rule::add_thrice: return rows.add_thrice;
    case Rule::sub: return rows.sub;
    }
    return nullptr;
}

// The rules in order; the tests loop over all of them, and int(rule) in failure messages is the
// rule's position here.
const Rule all_rules[] = {Rule::copy, Rule::half, Rule::add, Rule::add_thrice, Rule::sub};

// Parameterised by kernel set, so each compiled path runs every row test.
class PixelRowsTest : public ::testing::TestWithParam<const PixelRows*> {};

// Every pair of lane values, in every lane, over row lengths that exercise
// the wide steps and each tail length.
TEST_P(PixelRowsTest, EveryLanePairMatchesTheLaneRules)
{
    const PixelRows& rows = *GetParam();
    // A fixed seed keeps the noise, and so any failure, repeatable.
    std::mt19937 gen(7);
    for (Rule rule : all_rules) {
        std::vector<uint32_t> dst(256), src(256), want(256);
        for (int32_t d = 0; d < 256; d++) {
            for (int32_t i = 0; i < 256; i++) {
                // The tested lane rotates with d + i, so every (d, i) pair is seen in every lane
                // across the rows: for d = 1, pixel 2 carries its values in lane 3.
                const int shift = 8 * ((d + i) % 4);
                const uint32_t noise_d = gen(), noise_s = gen();
                // The other three lanes get random noise, so a kernel that mixes lanes or carries
                // between them fails.
                dst[i] = (noise_d & ~(0xFFu << shift)) | static_cast<uint32_t>(d) << shift;
                src[i] = (noise_s & ~(0xFFu << shift)) | static_cast<uint32_t>(i) << shift;
                want[i] = reference_pixel(rule, dst[i], src[i]);
            }
            const int32_t count = 237 + d % 20;  // 237..256: every tail length
            // Kept so that the entries from count up to 256 can be checked as untouched.
            std::vector<uint32_t> before = dst;
            kernel(rows, rule)(dst.data(), src.data(), count);
            for (int32_t i = 0; i < 256; i++)
                ASSERT_EQ(dst[i], i < count ? want[i] : before[i])
                    << rows.name << " rule " << int(rule) << " d=" << d << " i=" << i;
        }
    }
}

// add_colour adds one colour to each pixel of the row. Counts 0 through 21 in a 24-pixel buffer
// cover the zero count, short rows and at least three pixels past the end.
TEST_P(PixelRowsTest, AddColourMatchesTheLaneRule)
{
    const PixelRows& rows = *GetParam();
    std::mt19937 gen(11);
    for (int32_t count = 0; count <= 21; count++) {
        for (int trial = 0; trial < 50; trial++) {
            const uint32_t colour = gen();
            std::vector<uint32_t> dst(24);
            for (uint32_t& p : dst)
                p = gen();
            std::vector<uint32_t> before = dst;
            rows.add_colour(dst.data(), colour, count);
            for (int32_t i = 0; i < 24; i++)
                ASSERT_EQ(dst[i], i < count ? reference_pixel(Rule::add, before[i], colour) : before[i])
                    << rows.name << " count " << count;
        }
    }
}

// Coverage rows: random counts per pixel (saturating and not, long runs of
// one count and jumps between far-apart ones), every tail length, colours
// with and without a top byte. The pixels take the colour added n times, the
// counts come back zero, and nothing past the row is touched.
TEST_P(PixelRowsTest, CountKernelsAddTheColourOncePerCover)
{
    const PixelRows& rows = *GetParam();
    std::mt19937 gen(13);
    constexpr int32_t most = 800;
    for (int trial = 0; trial < 400; trial++) {
        // Every fifth trial lets the colour's top byte be random; the other trials leave it zero.
        const uint32_t colour = trial % 5 == 4 ? static_cast<uint32_t>(gen()) : gen() & 0xFFFFFFu;
        // colour_for_count[n] is the colour added n times, each lane saturating: a lane of 100
        // gives 200 at n = 2 and 255 from n = 3 on. This table is the last argument the count
        // kernels take.
        std::vector<uint32_t> colour_for_count(most + 1);
        for (int32_t n = 0; n <= most; n++)
            for (int i = 0; i < 4; i++)
                colour_for_count[n] |= static_cast<uint32_t>(std::min<int64_t>(int64_t{lane(colour, i)} * n, 255))
                                       << (8 * i);
        // A third of the trials use rows under 24 pixels and the rest use 380..400, so both short
        // rows and long rows with every tail are tried.
        const int32_t count = trial % 3 == 0 ? static_cast<int32_t>(gen() % 24) : 380 + static_cast<int32_t>(gen() % 21);
        // Odd trials reach covers up to 800, where lanes saturate readily; even trials stay at
        // 0..4.
        const int32_t top = trial % 2 ? most : 4;
        std::vector<int32_t> covered(count);
        for (int32_t i = 0; i < count; i++)
            covered[i] = gen() % 4 == 0 && i > 0 ? covered[i - 1] : static_cast<int32_t>(gen() % (top + 1));
        // The row holds differences from the previous cover, so covers 3, 3, 7 become 3, 0, 4.
        // Eight extra entries of 77 show whether the kernel clears anything past count.
        std::vector<int16_t> counts(count + 8, 77);
        for (int32_t i = 0; i < count; i++)
            counts[i] = static_cast<int16_t>(covered[i] - (i ? covered[i - 1] : 0));
        for (bool add : {false, true}) {
            // Each kernel gets its own copy because the kernels zero the counts they consume.
            std::vector<int16_t> work = counts;
            std::vector<uint32_t> dst(count + 8);
            for (uint32_t& p : dst)
                p = gen();
            const std::vector<uint32_t> before = dst;
            (add ? rows.add_counts : rows.put_counts)(dst.data(), work.data(), count, colour_for_count.data());
            for (int32_t i = 0; i < count + 8; i++) {
                // put writes the accumulated colour, and add saturates it onto the old pixel; the
                // eight pixels past count must keep their values.
                const uint32_t want = i >= count ? before[i]
                                      : add      ? reference_pixel(Rule::add, before[i], colour_for_count[covered[i]])
                                                 : colour_for_count[covered[i]];
                ASSERT_EQ(dst[i], want) << rows.name << (add ? " add" : " put") << " trial " << trial << " i=" << i;
                ASSERT_EQ(work[i], i < count ? 0 : 77) << rows.name << " trial " << trial << " i=" << i;
            }
        }
    }
}

// Runs the row tests once per kernel set, with each test named by the set's name field.
INSTANTIATE_TEST_SUITE_P(AllPaths, PixelRowsTest, ::testing::ValuesIn(all_pixel_rows()),
                         [](const auto& info) { return std::string(info.param->name); });

// Picture size and the frame position of the picture's top-left corner.
struct Placement {
    int32_t w, h, x, y;
};

// Every clipping edge: each side just inside, on the edge and just outside,
// pictures larger than the frame, and positions at the ends of int32.
const Placement placements[] = {
    {400, 300, 0, 0},         {400, 300, -100, 0},     {400, 300, 100, 0},
    {400, 300, 0, -50},       {400, 300, 0, 50},       {520, 350, -60, -20},
    {37, 23, 399, 10},        {37, 23, 400, 10},       {37, 23, -37, 10},
    {37, 23, -36, 10},        {37, 23, 10, 299},       {37, 23, 10, 300},
    {37, 23, 10, -23},        {37, 23, 10, -22},       {37, 23, -36, -22},
    {37, 23, 399, 299},       {1, 1, 0, 0},            {1, 1, 399, 299},
    {3, 5, 181, 97},          {401, 301, -1, -1},      {0, 0, 10, 10},
    {0, 12, 10, 10},          {12, 0, 10, 10},         {37, 23, INT_MIN, INT_MIN},
    {37, 23, INT_MAX, 5},     {37, 23, 5, INT_MAX},    {100, 1500, 0, -1199},
};

// A separate suite, so blit_rows runs over every placement with each kernel set.
class BlitTest : public ::testing::TestWithParam<const PixelRows*> {};

TEST_P(BlitTest, EveryPlacementMatchesAPerPixelReference)
{
    const PixelRows& rows = *GetParam();
    // One counter seeds both the picture and the frame, so each case gets distinct pixels yet
    // stays repeatable.
    uint32_t seed = 1;
    for (Rule rule : all_rules) {
        for (const Placement& p : placements) {
            OwnedImage picture(p.w, p.h, seed++);
            GuardedFrame frame;
            frame.randomise(seed++);
            std::vector<uint32_t> before = frame.copy();
            // blit_rows clips the picture and hands the visible rows to the kernel; the guard
            // check catches any row written outside the frame.
            blit_rows(kernel(rows, rule), frame.pixels(), p.x, p.y, picture.image);
            ASSERT_TRUE(frame.guards_intact());
            for (int32_t fy = 0; fy < frame_height; fy++) {
                for (int32_t fx = 0; fx < frame_width; fx++) {
                    // Picture coordinates are taken in 64 bits because fx - p.x overflows int32
                    // when p.x is INT_MIN. With INT_MIN each ix lands far past the picture, so no
                    // pixel is covered.
                    const int64_t ix = int64_t(fx) - p.x, iy = int64_t(fy) - p.y;
                    const uint32_t d = before[fy * frame_width + fx];
                    const bool covered = ix >= 0 && ix < p.w && iy >= 0 && iy < p.h;
                    const uint32_t want =
                        covered ? reference_pixel(rule, d, picture.pixels[iy * p.w + ix]) : d;
                    ASSERT_EQ(frame.at(fx, fy), want)
                        << rows.name << " rule " << int(rule) << " image " << p.w << "x" << p.h
                        << " at (" << p.x << ", " << p.y << ") pixel (" << fx << ", " << fy << ")";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllPaths, BlitTest, ::testing::ValuesIn(all_pixel_rows()),
                         [](const auto& info) { return std::string(info.param->name); });

// The public blits use the compiled-in path, opaque pictures and the never
// loaded slot.
TEST(Blit, PublicCallsAndTopByte)
{
    // The picture is opaque, so the check below shows that copy keeps a top byte of 0xFF.
    OwnedImage picture(50, 40, 3, true);
    GuardedFrame frame;
    blit_copy(frame.pixels(), 10, 10, picture.image);
    EXPECT_EQ(frame.at(10, 10), picture.pixels[0]);
    EXPECT_EQ(frame.at(10, 10) >> 24, 0xFFu);
    // Subtracting the picture from its own copy clears every lane, which is checked at (59, 49),
    // the last pixel of the 50 by 40 picture placed at (10, 10).
    blit_sub(frame.pixels(), 10, 10, picture.image);
    EXPECT_EQ(frame.at(59, 49), 0u);
    // Pixel (5, 5) lies outside the copied area, so it is still zero, and three adds leave each
    // lane at min(3 * lane, 255).
    blit_add(frame.pixels(), 0, 0, picture.image);
    blit_add(frame.pixels(), 0, 0, picture.image);
    blit_add(frame.pixels(), 0, 0, picture.image);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(lane(frame.at(5, 5), i), std::min(3 * lane(picture.pixels[5 * 50 + 5], i), 255u));
    // The half blit is only run, not checked; the frame it leaves becomes the baseline below.
    blit_half(frame.pixels(), 0, 0, picture.image);
    // A default Image must leave the frame unchanged under each public blit.
    Image empty;
    std::vector<uint32_t> before = frame.copy();
    for (auto blit : {blit_copy, blit_half, blit_add, blit_sub})
        blit(frame.pixels(), 0, 0, empty);
    EXPECT_EQ(frame.copy(), before);
    EXPECT_TRUE(frame.guards_intact());
}

}  // namespace
