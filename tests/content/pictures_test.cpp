// The generated pictures: every member the show loads, at the size the show
// draws it, as a three-component JPEG with something on it; and the
// generator's output is the same byte for byte from one run to the next.
#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <filesystem>

#include <jpeglib.h>

#include "generated_content.h"

namespace {

struct Decoded {
    bool ok = false;
    int width = 0, height = 0, components = 0;
    double mean = 0, spread = 0;  // of all channel values
};

// trap_exit receives cinfo->err, which points at mgr. Because mgr is the first member, that
// pointer can be cast back to the whole Trap to reach back.
struct Trap {
    jpeg_error_mgr mgr;
    jmp_buf back;
};

// Replaces libjpeg's default error_exit, which ends the process, with a jump back to decode's
// setjmp.
void trap_exit(j_common_ptr cinfo) { longjmp(reinterpret_cast<Trap*>(cinfo->err)->back, 1); }

Decoded decode(const std::vector<uint8_t>& bytes)
{
    Decoded d;
    // Empty input returns ok false without touching libjpeg.
    if (bytes.empty()) return d;
    jpeg_decompress_struct cinfo;
    Trap trap;
    cinfo.err = jpeg_std_error(&trap.mgr);
    trap.mgr.error_exit = trap_exit;
    // setjmp returns nonzero only when trap_exit jumps here after a libjpeg error. The decoder is
    // then destroyed and a fresh Decoded with ok false is returned, discarding any fields already
    // set.
    if (setjmp(trap.back)) {
        jpeg_destroy_decompress(&cinfo);
        return Decoded{};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), (unsigned long)bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    // Read from the header before decompression starts, so it gives the file's component count.
    d.components = cinfo.num_components;
    jpeg_start_decompress(&cinfo);
    d.width = int(cinfo.output_width);
    d.height = int(cinfo.output_height);
    // One scanline buffer, reused for every row: width times output components bytes, e.g. 400 × 3
    // = 1200.
    std::vector<uint8_t> row(size_t(d.width) * cinfo.output_components);
    double sum = 0, sum2 = 0, n = 0;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
        // Every channel sample counts on its own, so n ends as width × height × components, e.g.
        // 400 × 300 × 3 = 360000.
        for (uint8_t v : row) sum += v, sum2 += double(v) * v, n += 1;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    d.mean = sum / n;
    // Standard deviation from the mean of squares minus the squared mean; max with 0 keeps a tiny
    // negative rounding result out of sqrt.
    d.spread = std::sqrt(std::max(0.0, sum2 / n - d.mean * d.mean));
    d.ok = true;
    return d;
}

// How each picture is combined with the frame; only ADD changes a check below.
enum Blend { HALF, ADD, SUB, COPY };

// Every picture, the size it is drawn at, and how it is blended into the frame.
struct Planned {
    const char* file;
    int width, height;
    Blend blend;
};

// Holds one more file than the asset table. loaddah.jpg is generated but has no asset slot, so the
// folder is expected to hold 40 files.
const Planned planned[] = {
    {"loaddah.jpg", 400, 300, COPY},
    {"plim1.jpg", 400, 250, HALF}, {"plim2.jpg", 400, 250, HALF}, {"plim3.jpg", 400, 250, HALF},
    {"plim4.jpg", 400, 250, HALF}, {"plim5.jpg", 400, 250, HALF}, {"plim6.jpg", 400, 250, HALF},
    {"img1.jpg", 300, 250, ADD}, {"img2.jpg", 300, 250, ADD}, {"img3.jpg", 300, 250, ADD},
    {"img4.jpg", 300, 250, ADD}, {"img5.jpg", 300, 250, ADD}, {"img6.jpg", 300, 250, ADD},
    {"img7.jpg", 300, 250, ADD}, {"img8.jpg", 300, 250, ADD},
    {"zh.jpg", 200, 300, ADD}, {"stupid.jpg", 400, 250, ADD}, {"scrubs.jpg", 400, 300, ADD},
    {"sub1.jpg", 400, 300, SUB},
    {"frame1.jpg", 400, 300, HALF}, {"frame2.jpg", 400, 300, HALF}, {"frame3.jpg", 400, 300, HALF},
    {"frame4.jpg", 400, 300, HALF},
    {"vid1.jpg", 400, 300, HALF}, {"vid2.jpg", 400, 300, HALF}, {"vid3.jpg", 400, 300, HALF},
    {"neo1.jpg", 400, 300, HALF}, {"neo2.jpg", 400, 300, HALF}, {"neo3.jpg", 400, 300, HALF},
    {"neo4.jpg", 400, 300, HALF}, {"neo5.jpg", 400, 300, HALF}, {"neo6.jpg", 400, 300, HALF},
    {"neo7.jpg", 400, 300, HALF}, {"neo8.jpg", 400, 300, HALF},
    {"logo.jpg", 400, 300, ADD}, {"greetz2.jpg", 400, 1500, ADD}, {"tasty.jpg", 300, 300, ADD},
    {"doggy.jpg", 500, 300, ADD}, {"group.jpg", 450, 350, HALF}, {"group2.jpg", 400, 300, COPY},
};

}  // namespace

TEST(GeneratedPictures, EachHasItsPlannedSizeThreeComponentsAndAPicture)
{
    ASSERT_FALSE(generated_content().empty()) << "make-content failed";
    size_t files = 0;
    // Counts every directory entry, of any kind, so a stray extra file in nnn fails the count.
    for (const auto& entry : std::filesystem::directory_iterator(generated_content() + "/nnn")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, std::size(planned));
    for (const Planned& p : planned) {
        SCOPED_TRACE(p.file);
        Decoded d = decode(read_bytes(generated_content() + "/nnn/" + p.file));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, p.width);
        EXPECT_EQ(d.height, p.height);
        EXPECT_EQ(d.components, 3);
        // Spread is the standard deviation over all samples; above 12 rules out a single flat
        // colour.
        EXPECT_GT(d.spread, 12.0) << "a flat picture";
        // Added layers pile up on the frame: mostly dark, or everything turns white.
        if (p.blend == ADD) {
            // The limit is on the average over all three channels together.
            EXPECT_LT(d.mean, 70.0);
        }
    }
}

TEST(GeneratedContent, SameBytesOnEveryRun)
{
    ASSERT_FALSE(generated_content().empty()) << "make-content failed";
    // Runs the generator a second time into its own new folder, so two independent runs are
    // compared rather than a file with itself.
    std::string again = run_generator();
    ASSERT_FALSE(again.empty()) << "make-content failed";
    std::vector<std::string> files = {"stupid.it", "kwelm"};
    for (const Planned& p : planned) files.push_back(std::string("nnn/") + p.file);
    for (const std::string& f : files) {
        std::vector<uint8_t> first = read_bytes(generated_content() + "/" + f);
        EXPECT_FALSE(first.empty()) << f;
        // Compares whole byte vectors; a file missing from the second run reads as empty and fails
        // here.
        EXPECT_TRUE(first == read_bytes(again + "/" + f)) << f;
    }
}
