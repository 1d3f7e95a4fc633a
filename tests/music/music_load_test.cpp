// Loading: what cannot be loaded gives handle 0 on every backend, quietly;
// a good module loads without a word on standard error.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <filesystem>

#include "it_writer.h"
#include "music_live.h"
#include "music_player.h"
#include "music_test_support.h"

namespace {

// A backend to test against: its name for failure messages, the getter handed to
// music_use_backend, and the device number BASS_Init receives.
struct Backend {
    const char* name;
    const MusicBackend* (*get)();
    int device;
};
// Both tests loop over this table, so each expectation is checked once per backend.
const Backend backends[] = {
    {"offline", music_offline_backend, -1},
    {"live silent", music_live_backend, BASS_DEVICE_NOSOUND},
};

TEST(MusicLoad, WhatCannotBeLoadedGivesHandleZero)
{
    std::string empty = temp_file_holding("");
    std::string text = temp_file_holding("this is not a module, just some text\n");
    // The first bytes of an Impulse Tracker file and nothing after them.
    std::string cut = temp_file_holding(std::string("IMPM", 4) + std::string(20, 'x'));
    // `mem` goes to BASS_MusicLoad as its first argument. The last case passes a real module's
    // path with mem 1 and length 0, and still expects handle 0.
    struct Case {
        const char* what;
        int mem;
        std::string file;
    } cases[] = {
        {"missing file", 0, "/nonexistent/stupid.it"},
        {"empty file", 0, empty},
        {"text", 0, text},
        {"header cut short", 0, cut},
        {"a folder", 0, std::filesystem::temp_directory_path().string()},
        {"from memory", 1, cuyo_module},
    };
    // Each backend is initialised once for all cases and freed before the next backend is
    // selected.
    for (const Backend& b : backends) {
        music_use_backend(b.get());
        ASSERT_NE(BASS_Init(b.device, 44100, 0, nullptr), 0) << b.name;
        for (const Case& c : cases) {
            // Only the load is captured, so a refused load must print nothing at all.
            testing::internal::CaptureStderr();
            HMUSIC h = BASS_MusicLoad(c.mem, c.file.c_str(), 0, 0, BASS_MUSIC_LOOP);
            std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(h, 0u) << b.name << ": " << c.what;
            EXPECT_EQ(said, "") << b.name << ": " << c.what;
            // Handle 0 must also be refused by play and report position 0xFFFFFFFF, the same as
            // any other invalid handle.
            EXPECT_EQ(BASS_MusicPlay(h), 0) << b.name << ": " << c.what;
            EXPECT_EQ(BASS_ChannelGetPosition(h), 0xFFFFFFFFu) << b.name << ": " << c.what;
        }
        BASS_Free();
    }
    // Only the three temporary files are removed. The other paths belong to the system.
    for (const std::string& f : {empty, text, cut})
        std::remove(f.c_str());
}

TEST(MusicLoad, GoodModuleLoadsQuietlyAtPositionZero)
{
    // GTEST_SKIP leaves the whole test, so a missing first module skips the second as well.
    for (const char* path : {cuyo_module, biniax_module}) {
        if (!have_module(path))
            GTEST_SKIP() << path << " is missing (make deps installs it)";
        for (const Backend& b : backends) {
            music_use_backend(b.get());
            ASSERT_NE(BASS_Init(b.device, 44100, 0, nullptr), 0) << b.name;
            testing::internal::CaptureStderr();
            HMUSIC h = BASS_MusicLoad(0, path, 0, 0, BASS_MUSIC_LOOP);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << b.name << ": " << path;
            EXPECT_NE(h, 0u) << b.name << ": " << path;
            // Order sits in the low 16 bits and row in the high bits, so 0 is order 0, row 0.
            EXPECT_EQ(BASS_ChannelGetPosition(h), 0u) << b.name << ": " << path;
            BASS_Free();
            // Freeing must invalidate the handle, which then reads like handle 0.
            EXPECT_EQ(BASS_ChannelGetPosition(h), 0xFFFFFFFFu) << b.name << ": freed, yet " << path;
        }
    }
}

}  // namespace
