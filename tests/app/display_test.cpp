/*
 * Tests the console and surface layer on SDL's off-screen driver. The Display fixture opens a
 * console in 32- or 16-bit format, windowed or not, and a 400 by 300 32-bit surface that frames
 * are drawn into. present fills that surface, copies it whole or into the middle of a 640 by 480
 * console, updates the console and returns console_snapshot. The tests check that pixels' top
 * bytes never reach the screen, 16-bit banding, the centred copy with its black border, that key
 * events stay pending, and that misuse throws ptc::DynamicError.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <set>

#include "console_sdl.h"
#include "display.h"

namespace {

// The display runs on SDL's off-screen video driver here: real windows and
// renderers, no screen needed.
struct Display : ::testing::Test {
    Console* console = nullptr;
    Format* format32 = nullptr;
    Surface* surface = nullptr;

    void SetUp() override
    {
        // Set before any console is opened, so SDL starts with the off-screen driver.
        SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
        use_sdl_console(platform);
    }
    void TearDown() override
    {
        surface_destroy(surface);
        format_destroy(format32);
        console_destroy(console);
    }
    void open(int width, int height, bool sixteen, bool windowed)
    {
        console = console_create();
        if (windowed) {
            EXPECT_EQ(console_option(console, "windowed output"), 1);
        }
        // Red, green and blue fill the low three bytes and there is no alpha mask, so the top byte
        // carries no colour.
        format32 = format_create_direct(32, 0xff0000, 0xff00, 0xff, 0);
        Format* console_format = format_create();
        // The 565 layout: 5 bits of red at the top, 6 of green, 5 of blue.
        Format* temp = sixteen ? format_create_direct(16, 0xf800, 0x7e0, 0x1f, 0)
                               : format_create_direct(32, 0xff0000, 0xff00, 0xff, 0);
        // The console gets its own format filled by format_assign, so the temporary can be
        // destroyed at once.
        format_assign(console_format, temp);
        format_destroy(temp);
        try {
            console_open(console, "[quorvex] - tamblin", width, height, console_format, 0);
        } catch (const ptc::DynamicError& e) {
            format_destroy(console_format);
            GTEST_SKIP() << "no off-screen video driver: " << e.what();
        }
        format_destroy(console_format);
        // Created only after a successful open, so a skipped test leaves surface null.
        surface = surface_create(400, 300, format32);
    }
    // Draws a frame with the given top byte and presents it; returns what the console shows.
    std::vector<uint32_t> present(uint32_t top, bool in_640)
    {
        uint32_t* frame = surface_lock(surface);
        for (int i = 0; i < 400 * 300; i++)
            frame[i] = top << 24 | uint32_t(i * 2654435761u) >> 8;
        surface_unlock(surface);
        if (in_640) {
            Area* source = area_create(0, 0, 0, 0);
            area_assign(source, surface_area(surface));
            // 120,90 to 520,390 centres 400 by 300 on 640 by 480: (640-400)/2 = 120 and
            // (480-300)/2 = 90.
            Area* destination = area_create(120, 90, 520, 390);
            surface_copy_area(surface, console, source, destination);
            area_destroy(destination);
            area_destroy(source);
        } else {
            surface_copy(surface, console);
        }
        console_update(console);
        return console_snapshot(console);
    }
};

}  // namespace

TEST_F(Display, TopBytesAreIgnoredInEveryMode)
{
    open(400, 300, false, true);
    // open may have skipped, and going on would use a null console.
    if (IsSkipped())
        return;
    // A cleared frame has 0x00 in the top byte, a half-blended one 0x7F, pictures 0xFF.
    auto cleared = present(0x00, false);
    // The same colours with other top bytes must show exactly the same.
    EXPECT_EQ(present(0x7F, false), cleared);
    EXPECT_EQ(present(0xFF, false), cleared);
    for (uint32_t p : cleared)
        ASSERT_EQ(p >> 24, 0u);
}

TEST_F(Display, SixteenBitConsoleShowsTheBanding)
{
    open(400, 300, true, false);
    if (IsSkipped())
        return;
    uint32_t* frame = surface_lock(surface);
    for (int x = 0; x < 400; x++)
        frame[x] = 0xFF000000u | uint32_t(x & 255) << 16 | uint32_t(x & 255) << 8 | uint32_t(x & 255);
    // Through 565 the top byte goes, and each channel keeps its high bits and is widened again by
    // repeating them. Blue 0x56 keeps 01010 and shows as 0x52, red 0x12 becomes 0x10, and green
    // 0x34 stays 0x34.
    frame[400] = 0x7F123456;
    surface_unlock(surface);
    surface_copy(surface, console);
    auto shown = console_snapshot(console);
    EXPECT_EQ(shown[400], 0x103452u);
    std::set<uint32_t> reds, greens;
    // The grey ramp over 256 columns must collapse to 32 red levels and 64 green ones.
    for (int x = 0; x < 256; x++) {
        reds.insert(shown[x] >> 16);
        greens.insert(shown[x] >> 8 & 255);
    }
    EXPECT_EQ(reds.size(), 32u);
    EXPECT_EQ(greens.size(), 64u);
}

TEST_F(Display, The640ConsoleGetsThePictureInTheMiddleAndABlackBorder)
{
    for (bool sixteen : {false, true}) {
        // Each pass starts over. The members are then cleared so that the fixture's own TearDown
        // does not destroy them a second time.
        TearDown();
        surface = nullptr;
        format32 = nullptr;
        open(640, 480, sixteen, false);
        if (IsSkipped())
            return;
        auto shown = present(0xFF, true);
        ASSERT_EQ(shown.size(), 640u * 480u);
        const uint32_t* frame = surface_lock(surface);
        for (int y = 0; y < 480; y++) {
            for (int x = 0; x < 640; x++) {
                bool inside = x >= 120 && x < 520 && y >= 90 && y < 390;
                uint32_t expected = 0;
                if (inside) {
                    uint32_t p = frame[(y - 90) * 400 + (x - 120)] & 0xFFFFFF;
                    // In 16-bit the exact shown value depends on the conversion, so it comes from
                    // the screen and only its 565 form is compared with the source. Everything
                    // outside the box must be 0, black.
                    expected = sixteen ? shown[y * 640 + x] : p;
                    if (sixteen) {
                        ASSERT_EQ(pixel_to_565(expected), pixel_to_565(p)) << x << "," << y;
                    }
                }
                ASSERT_EQ(shown[y * 640 + x], expected) << x << "," << y << " sixteen " << sixteen;
            }
        }
        surface_unlock(surface);
    }
}

TEST_F(Display, KeyPressAndCloseStayPending)
{
    // A key press and a quit request both count as a key.
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_QUIT)}) {
        TearDown();
        surface = nullptr;
        format32 = nullptr;
        open(400, 300, false, true);
        if (IsSkipped())
            return;
        EXPECT_EQ(console_key(console), 0);
        SDL_Event event{};
        event.type = type;
        SDL_PushEvent(&event);
        EXPECT_EQ(console_key(console), 1);
        // Two calls in a row both see the event, so it stays in the queue.
        EXPECT_EQ(console_key(console), 1) << "the key must not be consumed";
    }
}

TEST_F(Display, MisuseRaisesTheDisplayError)
{
    open(400, 300, false, true);
    if (IsSkipped())
        return;
    // A 555 layout, which console_open and surface_create must both refuse.
    Format* odd = format_create_direct(16, 0x7c00, 0x3e0, 0x1f, 0);
    Console* unopened = console_create();
    Area* small = area_create(0, 0, 10, 10);
    Area* outside = area_create(600, 0, 1000, 300);
    // Each case is a lambda, so EXPECT_THROW runs it once, and its name labels any failure.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"second open", [&] { console_open(console, "t", 400, 300, format32, 0); }},
        {"555 console", [&] { console_open(unopened, "t", 400, 300, odd, 0); }},
        {"update unopened", [&] { console_update(unopened); }},
        {"16-bit surface", [&] { surface_create(400, 300, odd); }},
        {"zero surface", [&] { surface_create(0, 300, format32); }},
        {"unlock unlocked", [&] { surface_unlock(surface); }},
        {"area sizes differ", [&] { surface_copy_area(surface, console, surface_area(surface), small); }},
        {"area outside", [&] { surface_copy_area(surface, console, outside, outside); }},
        {"copy to unopened", [&] { surface_copy(surface, unopened); }},
    };
    for (const auto& [name, call] : cases)
        EXPECT_THROW(call(), ptc::DynamicError) << name;
    // A second lock, and a copy while locked, must throw; the last unlock leaves the surface
    // unlocked for TearDown.
    surface_lock(surface);
    EXPECT_THROW(surface_lock(surface), ptc::DynamicError);
    EXPECT_THROW(surface_copy(surface, console), ptc::DynamicError) << "copy while locked";
    surface_unlock(surface);
    area_destroy(outside);
    area_destroy(small);
    console_destroy(unopened);
    format_destroy(odd);
}
