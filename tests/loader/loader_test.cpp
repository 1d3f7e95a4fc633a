/*
 * Exercises load_jpeg_image against archives built on the fly. Each test writes "kwelm" with
 * make_stored_archive, asks for a member by its backslash path, then checks the returned code, the
 * Image's width, height and pixels, and that the redirected temporary folder is empty afterwards.
 * The fixture takes over the working directory and TMPDIR for the test's span, so SetUp must run
 * before any archive is written, and TearDown puts both back before deleting the tree. The test
 * frees any pixels it receives with delete[].
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "jpeg_loader.h"
#include "test_archive.h"

namespace {

// Each test runs in a directory of its own holding "kwelm", with the
// temporary directory pointed at an empty folder so that every file the
// loader leaves behind shows.
struct Loader : ::testing::Test {
    // dir is the per-test working directory and temp its "tmp" subfolder that TMPDIR points at;
    // old_cwd and old_tmpdir keep what TearDown restores.
    std::string dir, temp, old_cwd, old_tmpdir;
    // Tells TearDown whether to restore TMPDIR or remove it, since the variable may not have
    // existed before the test.
    bool had_tmpdir = false;

    void SetUp() override
    {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd = cwd;
        if (const char* t = std::getenv("TMPDIR")) {
            had_tmpdir = true;
            old_tmpdir = t;
        }
        // The fresh directory is made before TMPDIR changes, so it lands under the original
        // temporary directory rather than inside itself.
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        temp = dir + "/tmp";
        ASSERT_TRUE(std::filesystem::create_directory(temp));
        // After this, relative names such as "kwelm" in the cases below refer to this test's own
        // file.
        ASSERT_EQ(chdir(dir.c_str()), 0);
        set_env("TMPDIR", temp);
        // The archive library's log is not what these tests look at.
        set_env("QUARRYPAK_LOG", "/dev/null");
    }
    void TearDown() override
    {
        if (had_tmpdir)
            set_env("TMPDIR", old_tmpdir);
        else
            unset_env("TMPDIR");
        // The old directory is entered again before remove_tree deletes dir.
        EXPECT_EQ(chdir(old_cwd.c_str()), 0);
        remove_tree(dir);
    }
    // With the default password every member is enciphered; a null or empty password gives plain
    // stored data.
    void write_archive(const std::vector<TestMember>& members, const char* password = "glimtglimt")
    {
        ASSERT_TRUE(write_file(dir + "/kwelm", make_stored_archive(members, password)));
    }
    // gtest evaluates the streamed message only when the expectation fails, so front() runs only
    // on a non-empty list and names the first leftover file.
    void expect_no_temp_files() { EXPECT_TRUE(list_dir(temp).empty()) << list_dir(temp).front(); }
};

// Red comes from both coordinates, green from x and blue from y. For example, (1, 2) gives red 13
// (0x0D), green 13 (0x0D) and blue 50 (0x32), which is 0x0D0D32.
uint32_t pattern(int x, int y)
{
    return uint32_t(x * 7 + y * 3) << 16 | uint32_t(x * 13) << 8 | uint32_t(y * 5 + 40);
}

}  // namespace

TEST_F(Loader, DecodesPicturesOfAnySizeAsLibjpegDoes)
{
    // Sizes include a single pixel, edges off multiples of 8 and 16, and a wide short picture, so
    // partial blocks at every edge are decoded.
    const int sizes[][2] = {{1, 1}, {16, 8}, {17, 3}, {3, 61}, {400, 300}, {643, 37}};
    std::vector<TestMember> members;
    std::vector<std::vector<uint8_t>> jpegs;
    for (const auto& s : sizes) {
        jpegs.push_back(make_jpeg(s[0], s[1], 3, pattern));
        members.push_back({"nnn\\p" + std::to_string(s[0]) + "x" + std::to_string(s[1]) + ".jpg", jpegs.back()});
    }
    write_archive(members);
    for (size_t i = 0; i < members.size(); i++) {
        SCOPED_TRACE(members[i].name);
        int w = 0, h = 0;
        // The reference is libjpeg's own RGB output with alpha 0xFF, so the comparison below is
        // exact rather than within a tolerance.
        std::vector<uint32_t> expected = decode_jpeg(jpegs[i], &w, &h);
        Image image;
        ASSERT_EQ(load_jpeg_image(members[i].name.c_str(), image), 0);
        ASSERT_EQ(image.width, sizes[i][0]);
        ASSERT_EQ(image.height, sizes[i][1]);
        ASSERT_NE(image.pixels, nullptr);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.pixels));
        delete[] image.pixels;
        expect_no_temp_files();
    }
}

TEST_F(Loader, FirstPixelComesOutAsOpaqueRgb)
{
    // Stored as RGB, so the flat colour survives without YCbCr rounding.
    auto jpeg = make_jpeg(8, 8, 3, [](int, int) { return 0x123456u; }, 100, true);
    write_archive({{"nnn\\flat.jpg", jpeg}});
    Image image;
    ASSERT_EQ(load_jpeg_image("nnn\\flat.jpg", image), 0);
    // The loader puts a full 0xFF alpha byte above the stored 0x123456.
    EXPECT_EQ(image.pixels[0], 0xFF123456u);
    delete[] image.pixels;
}

TEST_F(Loader, GreyscaleFailsWithABlackPictureOfItsSize)
{
    write_archive({{"nnn\\grey.jpg", make_jpeg(9, 5, 1, pattern)}});
    Image image;
    // Greyscale is refused with E_FAIL, yet the Image is still sized 9 by 5 and filled with 45
    // opaque black pixels, which the test must free.
    EXPECT_EQ(load_jpeg_image("nnn\\grey.jpg", image), E_FAIL);
    ASSERT_EQ(image.width, 9);
    ASSERT_EQ(image.height, 5);
    ASSERT_NE(image.pixels, nullptr);
    for (int i = 0; i < 45; i++)
        ASSERT_EQ(image.pixels[i], 0xFF000000u) << i;
    delete[] image.pixels;
    expect_no_temp_files();
}

TEST_F(Loader, UndeliverableMembersFailAndLeaveTheImageEmpty)
{
    const auto jpeg = make_jpeg(4, 4, 3, pattern);
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* member;
    };
    // The cases run in order in one directory. The first writes the archive, "no archive" unlinks
    // it, and the last two write a JPEG or nothing under its name.
    const Case cases[] = {
        {"missing member", [&] { write_archive({{"nnn\\a.jpg", jpeg}}); }, "nnn\\b.jpg"},
        {"no archive", [&] { unlink("kwelm"); }, "nnn\\a.jpg"},
        {"not an archive", [&] { write_file("kwelm", jpeg); }, "nnn\\a.jpg"},
        {"empty archive file", [&] { write_file("kwelm", {}); }, "nnn\\a.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        Image image;
        EXPECT_EQ(load_jpeg_image(c.member, image), E_FAIL);
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
        EXPECT_EQ(image.pixels, nullptr);
        expect_no_temp_files();
    }
}

TEST_F(Loader, UnwritableTemporaryDirectoryFailsCleanly)
{
    write_archive({{"nnn\\a.jpg", make_jpeg(4, 4, 3, pattern)}});
    // TMPDIR is pointed at a missing folder only after the archive exists; TearDown restores it.
    set_env("TMPDIR", dir + "/no such folder");
    Image image;
    EXPECT_EQ(load_jpeg_image("nnn\\a.jpg", image), E_FAIL);
    EXPECT_EQ(image.pixels, nullptr);
}

TEST_F(Loader, ATruncatedPictureDecodesWithAWarning)
{
    auto jpeg = make_jpeg(64, 48, 3, pattern);
    // Halving the bytes cuts off scan data and the end marker. libjpeg warns on standard error,
    // yet the call returns 0 with the full size.
    jpeg.resize(jpeg.size() / 2);
    write_archive({{"nnn\\cut.jpg", jpeg}});
    Image image;
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_jpeg_image("nnn\\cut.jpg", image), 0);
    std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("Premature end of JPEG file"), std::string::npos) << warnings;
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 48);
    // Only the alpha byte is checked, because rows past the cut hold whatever the decoder filled
    // in.
    for (int i = 0; i < 64 * 48; i++)
        ASSERT_EQ(image.pixels[i] >> 24, 0xFFu) << i;
    delete[] image.pixels;
    expect_no_temp_files();
}

TEST_F(Loader, AMemberThatIsNotAJpegEndsTheProcessAndLeavesNoFile)
{
    write_archive({{"nnn\\bad.jpg", std::vector<uint8_t>(100, 0x41)}});
    // The statement runs in a child process, which must exit with code 1 and write "Not a JPEG
    // file" on its standard error.
    EXPECT_EXIT(
        {
            Image image;
            load_jpeg_image("nnn\\bad.jpg", image);
        },
        ::testing::ExitedWithCode(1), "Not a JPEG file");
    // This runs in the parent after the child has ended, so it shows the child left no temporary
    // file.
    expect_no_temp_files();
}
