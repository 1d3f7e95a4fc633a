// Rendering the generated show off-line: the frames follow the module's own
// clock, the notes reach the show between frames where the module plays them,
// every output format is the same bytes twice and holds every frame with its
// sound, and failures say why and leave the user's files alone.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "generated_content.h"
#include "it_writer.h"
#include "render_run.h"

namespace {

namespace fs = std::filesystem;

uint64_t frame_sample(uint64_t k)
{
    return k * 7497 / 5;
}

struct Module {
    openmpt_module* mod = nullptr;
    explicit Module(const std::string& path)
    {
        std::vector<uint8_t> bytes = read_bytes(path);
        mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
    }
    ~Module() { openmpt_module_destroy(mod); }
};

// A render that stops at `until` ends with the first frame whose last sample
// lies in row `until`. libopenmpt's time of the row may differ from its own
// rendering by a rounding, hence the two bounds.
void frames_until(const Module& m, uint32_t until, uint32_t& low, uint32_t& high)
{
    double seconds = openmpt_module_set_position_order_row(m.mod, int32_t(until / 64), int32_t(until % 64));
    double start = seconds * 44100;
    auto first_frame_past = [](double sample) {
        uint32_t n = 1;
        while (double(frame_sample(n)) - 1 < sample)
            n++;
        return n;
    };
    low = first_frame_past(start - 2);
    high = first_frame_past(start + 2);
}

// Note starts per instrument over rows 0 to last, orders taken straight
// (the generated module has no jumps); a note without an instrument number
// plays the channel's last one.
std::map<uint32_t, int> note_starts(const Module& m, uint32_t last)
{
    std::map<uint32_t, int> counts;
    int channels = openmpt_module_get_num_channels(m.mod);
    std::vector<int> instrument(size_t(channels), 0);
    for (uint32_t p = 0; p <= last; p++) {
        int pattern = openmpt_module_get_order_pattern(m.mod, int32_t(p / 64));
        for (int c = 0; c < channels; c++) {
            int row = int(p % 64);
            int note = openmpt_module_get_pattern_row_channel_command(m.mod, pattern, row, c,
                                                                      OPENMPT_MODULE_COMMAND_NOTE);
            int ins = openmpt_module_get_pattern_row_channel_command(m.mod, pattern, row, c,
                                                                     OPENMPT_MODULE_COMMAND_INSTRUMENT);
            if (ins != 0)
                instrument[size_t(c)] = ins;
            if (note >= 1 && note <= 120 && instrument[size_t(c)] != 0)
                counts[uint32_t(instrument[size_t(c)])]++;
        }
    }
    return counts;
}

// The pixels of an RGB PNG, or nothing when it cannot be read as width by height.
std::vector<uint8_t> read_png(const std::string& path, uint32_t width = 400, uint32_t height = 300)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    bool ok = image.width == width && image.height == height &&
              png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    png_image_free(&image);
    return ok ? pixels : std::vector<uint8_t>{};
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> listing(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// Output of a command run through the shell.
std::string capture(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

}  // namespace

TEST(Render, FollowsTheModuleFrameByFrame)
{
    std::string folder = make_show_folder();
    ASSERT_FALSE(folder.empty()) << "make-content failed";
    const uint32_t until = 320;
    RunResult r = run_tamblin(folder, "--render null --until 320 --trace trace.tsv --snapshot 100:early.png "
                                      "--snapshot 320:last.png");
    ASSERT_EQ(r.exit_code, 0) << r.error_output;
    EXPECT_EQ(r.error_output, "") << "off a terminal only errors are printed";

    Trace trace;
    ASSERT_TRUE(read_trace(folder + "/trace.tsv", trace));
    Module m(folder + "/stupid.it");
    ASSERT_NE(m.mod, nullptr);
    uint32_t low, high;
    frames_until(m, until, low, high);
    ASSERT_GE(trace.frames.size(), low);
    ASSERT_LE(trace.frames.size(), high);

    // Frame k is up from 34k ms for one timer step; the song only moves on,
    // and the last frame is the first one to reach the end.
    uint32_t previous = 0;
    for (size_t k = 0; k < trace.frames.size(); k++) {
        const TraceFrame& f = trace.frames[k];
        SCOPED_TRACE("frame " + std::to_string(k));
        EXPECT_EQ(f.index, k);
        EXPECT_EQ(f.ms, 34 * k);
        EXPECT_EQ(f.delta, 1);
        EXPECT_GE(f.position, previous);
        EXPECT_EQ(f.position >= until, k + 1 == trace.frames.size());
        previous = f.position;
    }

    // A note reaches the show after the composition of the frame during which
    // it is heard and before that frame's timeline update (the frame line is
    // written after the update): its time lies inside that frame's 34 ms.
    size_t k = 0;
    for (size_t s = 0; s < trace.syncs.size(); s++) {
        while (trace.frames[k].syncs_before <= s)
            k++;
        SCOPED_TRACE("sync " + std::to_string(s) + " before frame " + std::to_string(k));
        // The trace floors milliseconds of a sample count that is itself floored.
        EXPECT_GE(trace.syncs[s].ms + 1, 34 * k);
        EXPECT_LT(trace.syncs[s].ms, 34 * (k + 1));
    }

    // A kick sets flash to 1 and the update that follows takes 0.1 off: a
    // frame whose stretch holds a kick ends with 0.9, whatever came before.
    size_t kicks = 0;
    for (size_t f = 0, s = 0; f < trace.frames.size(); f++) {
        bool kicked = false;
        for (; s < trace.frames[f].syncs_before; s++)
            kicked = kicked || trace.syncs[s].instrument == 2;
        if (kicked) {
            kicks++;
            EXPECT_FLOAT_EQ(float(trace.frames[f].flash), 0.9f) << "frame " << f;
        }
    }
    EXPECT_GT(kicks, 0u);

    std::map<uint32_t, int> heard;
    for (const TraceSync& s : trace.syncs)
        heard[s.instrument]++;
    std::map<uint32_t, int> expected = note_starts(m, trace.frames.back().position);
    for (uint32_t instrument : {1u, 2u, 7u}) {
        SCOPED_TRACE("instrument " + std::to_string(instrument));
        EXPECT_GT(expected[instrument], 0) << "the stretch should hold notes of every instrument the show hears";
        EXPECT_EQ(heard[instrument], expected[instrument]);
    }
    EXPECT_EQ(heard.size(), 3u);

    for (const char* name : {"early.png", "last.png"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> pixels = read_png(folder + "/" + name);
        ASSERT_EQ(pixels.size(), 400u * 300u * 3u);
        size_t lit = 0;
        for (uint8_t v : pixels)
            lit += v > 16;
        EXPECT_GT(lit, pixels.size() / 10) << "the picture is (nearly) black";
    }
}

struct Format {
    const char* extension;
    uint32_t until;
};

class RenderFormat : public testing::TestWithParam<Format> {};

TEST_P(RenderFormat, SameBytesTwiceWithEveryFrameAndItsSound)
{
    const Format format = GetParam();
    std::string folder = make_show_folder();
    ASSERT_FALSE(folder.empty()) << "make-content failed";
    std::string until = std::to_string(format.until);
    std::string ext = format.extension;
    for (const char* run : {"a", "b"}) {
        RunResult r = run_tamblin(folder, std::string("--render ") + run + "." + ext + " --until " + until +
                                              " --trace " + run + ".tsv");
        ASSERT_EQ(r.exit_code, 0) << r.error_output;
        EXPECT_EQ(r.error_output, "");
    }
    std::set<std::string> files = {"stupid.it", "kwelm", "a.tsv", "b.tsv", "a." + ext, "b." + ext};
    if (ext == "y4m")
        files.insert({"a.wav", "b.wav"});
    EXPECT_EQ(listing(folder), files) << "temporary files left behind";

    std::string video = slurp(folder + "/a." + ext);
    EXPECT_TRUE(video == slurp(folder + "/b." + ext)) << "two renders differ";
    EXPECT_EQ(slurp(folder + "/a.tsv"), slurp(folder + "/b.tsv"));
    Trace trace;
    ASSERT_TRUE(read_trace(folder + "/a.tsv", trace));
    const size_t frames = trace.frames.size();
    ASSERT_GT(frames, 0u);
    EXPECT_GE(trace.frames.back().position, format.until);

    if (ext == "y4m") {
        const std::string header =
            "YUV4MPEG2 W400 H300 F500:17 Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED\n";
        ASSERT_EQ(video.compare(0, header.size(), header), 0);
        const size_t frame_bytes = 6 + 400 * 300 * 3 / 2;
        EXPECT_EQ(video.size(), header.size() + frames * frame_bytes);
        for (size_t k = 0; k < frames; k++)
            ASSERT_EQ(video.compare(header.size() + k * frame_bytes, 6, "FRAME\n"), 0) << "frame " << k;
        std::string sound = slurp(folder + "/a.wav");
        EXPECT_TRUE(sound == slurp(folder + "/b.wav"));
        ASSERT_GE(sound.size(), 44u);
        EXPECT_EQ(sound.compare(0, 4, "RIFF"), 0);
        // Every frame brings exactly its 34 ms of sound at 44100 Hz, stereo, 16 bits.
        EXPECT_EQ(sound.size() - 44, frame_sample(frames) * 4);
        return;
    }
    std::string probe = capture("ffprobe -v error -count_packets -show_entries stream=codec_type,nb_read_packets,"
                                "duration -of csv=p=0 '" + folder + "/a." + ext + "'");
    std::istringstream lines(probe);
    std::string line;
    bool has_video = false, has_sound = false;
    while (std::getline(lines, line)) {
        if (line.rfind("video,", 0) == 0) {
            has_video = true;
            EXPECT_EQ(line.substr(line.rfind(',') + 1), std::to_string(frames)) << probe;
        } else if (line.rfind("audio,", 0) == 0) {
            has_sound = true;
        }
    }
    EXPECT_TRUE(has_video) << probe;
    EXPECT_TRUE(has_sound) << probe;
}

INSTANTIATE_TEST_SUITE_P(Formats, RenderFormat,
                         testing::Values(Format{"mp4", 320}, Format{"mkv", 64}, Format{"webm", 64},
                                         Format{"y4m", 64}),
                         [](const testing::TestParamInfo<Format>& info) { return info.param.extension; });

TEST(Render, FailuresSayWhyAndKeepTheUsersFiles)
{
    struct Case {
        const char* name;
        std::vector<std::string> content;  // generated files in the folder
        const char* fake_ffmpeg;           // script body, "" for no ffmpeg at all, null for the real one
        std::string args;
        int exit_code;
        const char* message;
        std::set<std::string> made;  // files the run leaves besides the content and "out.*" kept
    };
    const Case cases[] = {
        {"no module", {"kwelm"}, nullptr, "--render out.y4m", 1, ".music not found.", {}},
        {"no such folder", {"stupid.it", "kwelm"}, nullptr, "--render no/such/out.y4m", 1, "no/such/out", {}},
        {"no ffmpeg", {"stupid.it", "kwelm"}, "", "--render out.mp4 --until 64", 1, "ffmpeg", {}},
        {"ffmpeg dies at once", {"stupid.it", "kwelm"}, "exit 1", "--render out.mp4 --until 64", 1, "ffmpeg", {}},
        {"ffmpeg fails at the end",
         {"stupid.it", "kwelm"},
         "/bin/cat >/dev/null; exit 3",
         "--render out.mkv --until 64",
         1,
         "status 3",
         {}},
        {"unknown format", {"stupid.it", "kwelm"}, nullptr, "--render out.avi", 2, "usage", {}},
        {"snapshot cannot be written",
         {"stupid.it", "kwelm"},
         nullptr,
         "--render new.y4m --until 64 --snapshot 10:no/such/a.png",
         1,
         "no/such/a.png",
         {"new.y4m", "new.wav"}},
        {"snapshot never reached",
         {"stupid.it", "kwelm"},
         nullptr,
         "--render null --until 64 --snapshot 100:late.png",
         1,
         "late.png",
         {}},
    };
    const std::string old_bytes = "the user's own file\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = make_show_folder(c.content);
        ASSERT_FALSE(folder.empty()) << "make-content failed";
        for (const char* name : {"out.y4m", "out.wav", "out.mp4", "out.mkv"})
            std::ofstream(folder + "/" + name) << old_bytes;
        std::string env;
        if (c.fake_ffmpeg) {
            fs::create_directory(folder + "/bin");
            if (*c.fake_ffmpeg) {
                std::ofstream(folder + "/bin/ffmpeg") << "#!/bin/sh\n" << c.fake_ffmpeg << "\n";
                fs::permissions(folder + "/bin/ffmpeg", fs::perms::owner_all);
            }
            env = "PATH='" + folder + "/bin'";
        }
        RunResult r = run_tamblin(folder, c.args, env);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_NE(r.error_output.find(c.message), std::string::npos) << r.error_output;
        for (const char* name : {"out.y4m", "out.wav", "out.mp4", "out.mkv"})
            EXPECT_EQ(slurp(folder + "/" + name), old_bytes) << name;
        std::set<std::string> expected(c.content.begin(), c.content.end());
        expected.insert({"out.y4m", "out.wav", "out.mp4", "out.mkv"});
        expected.insert(c.made.begin(), c.made.end());
        if (c.fake_ffmpeg)
            expected.insert("bin");
        EXPECT_EQ(listing(folder), expected) << "files left behind";
    }
}

TEST(Render, AModuleThatNeverReachesTheEndStopsWhereItLoops)
{
    // Two orders of 64 rows, then back to the first: position 1856 never comes.
    ItSong song{1, 255, 1, {0, 1, 255}, {}};
    for (int p = 0; p < 2; p++)
        song.patterns.push_back(ItPattern{64, {{0, 0, 48, 1, 0, 0}}});
    std::string folder = make_show_folder({"kwelm"});
    ASSERT_FALSE(folder.empty()) << "make-content failed";
    std::ofstream(folder + "/stupid.it", std::ios::binary) << it_module_bytes(song);

    RunResult r = run_tamblin(folder, "--render null --trace trace.tsv");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.error_output.find("went back"), std::string::npos) << r.error_output;
    Trace trace;
    ASSERT_TRUE(read_trace(folder + "/trace.tsv", trace));
    ASSERT_GE(trace.frames.size(), 2u);
    EXPECT_LT(trace.frames.back().position, 64u) << "the last frame is back in the first order";
    EXPECT_GE(trace.frames[trace.frames.size() - 2].position, 64u) << "and the one before it in the second";
    // Row 0 of each order holds a note, and the last frame's stretch already
    // holds the first row played again.
    EXPECT_EQ(trace.syncs.size(), 3u);
}

TEST(Render, ShowsItsProgressOnATerminal)
{
    std::string folder = make_show_folder();
    ASSERT_FALSE(folder.empty()) << "make-content failed";
    // script(1) gives the program a terminal; off one, the other tests see an
    // empty standard error.
    std::string out = capture("cd '" + folder + "' && script -qec \"'" TAMBLIN_BUILD_DIR
                              "/tamblin' --render null --until 64\" /dev/null 2>&1");
    if (out.find("script:") == 0)
        GTEST_SKIP() << "script(1) cannot make a terminal here: " << out;
    EXPECT_NE(out.find('\r'), std::string::npos) << out;
    // The last state drawn is the end, in order 1, and the line is ended.
    EXPECT_NE(out.find("[####################] order  1 row "), std::string::npos) << out;
    EXPECT_NE(out.find("left \r\n"), std::string::npos) << out;
}

TEST(Render, ContentFromTheDataHomeWhenTheWorkingFolderLacksAFile)
{
    // The working folder holds the pictures alone: both files come from the data home,
    // while the video lands where the user asked, in the working folder.
    std::string data = make_show_folder();
    std::string here = make_show_folder({"kwelm"});
    ASSERT_FALSE(data.empty() || here.empty()) << "make-content failed";
    fs::create_directories(data + "/share");
    fs::create_directory_symlink(data, data + "/share/tamblin");
    RunResult r = run_tamblin(here, "--render out.y4m --until 64", "XDG_DATA_HOME='" + data + "/share'");
    EXPECT_EQ(r.exit_code, 0) << r.error_output;
    EXPECT_TRUE(fs::exists(here + "/out.y4m"));
    EXPECT_FALSE(fs::exists(data + "/out.y4m"));
}

TEST(Render, ScaledAndAtSixtyFramesASecondEachFrameIsTheShowsFrameOfItsTime)
{
    std::string folder = make_show_folder();
    ASSERT_FALSE(folder.empty()) << "make-content failed";
    RunResult r = run_tamblin(folder, "--render a.y4m --until 64 --snapshot 30:a.png --trace a.tsv");
    ASSERT_EQ(r.exit_code, 0) << r.error_output;
    r = run_tamblin(folder, "--render b.y4m --until 64 --snapshot 30:b.png --scale 2 --fps 60");
    ASSERT_EQ(r.exit_code, 0) << r.error_output;
    Trace trace;
    ASSERT_TRUE(read_trace(folder + "/a.tsv", trace));
    const size_t show_frames = trace.frames.size();

    // The snapshot: every pixel a sharp 2 by 2 square of the unscaled one.
    std::vector<uint8_t> small = read_png(folder + "/a.png");
    std::vector<uint8_t> big = read_png(folder + "/b.png", 800, 600);
    ASSERT_FALSE(small.empty());
    ASSERT_FALSE(big.empty());
    size_t wrong = 0;
    for (size_t y = 0; y < 600; y++)
        for (size_t x = 0; x < 800; x++)
            for (size_t c = 0; c < 3; c++)
                wrong += big[(y * 800 + x) * 3 + c] != small[((y / 2) * 400 + x / 2) * 3 + c];
    EXPECT_EQ(wrong, 0u);

    // The video: output frame j starts at j / 60 s and shows show frame
    // floor(j / 60 s / 34 ms); its brightness is the show frame's, pixel for pixel.
    std::string a = slurp(folder + "/a.y4m"), b = slurp(folder + "/b.y4m");
    const std::string a_header = "YUV4MPEG2 W400 H300 F500:17 Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED\n";
    const std::string b_header = "YUV4MPEG2 W800 H600 F60:1 Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED\n";
    ASSERT_EQ(a.compare(0, a_header.size(), a_header), 0);
    ASSERT_EQ(b.compare(0, b_header.size(), b_header), 0);
    const size_t a_frame = 6 + 400 * 300 * 3 / 2, b_frame = 6 + 800 * 600 * 3 / 2;
    const size_t out_frames = (show_frames * 34 * 60 + 999) / 1000;
    ASSERT_EQ(b.size(), b_header.size() + out_frames * b_frame);
    ASSERT_EQ(a.size(), a_header.size() + show_frames * a_frame);
    size_t mismatched_frames = 0;
    for (size_t j = 0; j < out_frames; j++) {
        size_t k = j * 1000 / (60 * 34);
        const char* ya = a.data() + a_header.size() + k * a_frame + 6;
        const char* yb = b.data() + b_header.size() + j * b_frame + 6;
        bool same = true;
        for (size_t y = 0; y < 600 && same; y++)
            for (size_t x = 0; x < 800 && same; x++)
                same = yb[y * 800 + x] == ya[(y / 2) * 400 + x / 2];
        mismatched_frames += !same;
    }
    EXPECT_EQ(mismatched_frames, 0u);
    // The sound does not depend on the pictures' rate.
    EXPECT_TRUE(slurp(folder + "/a.wav") == slurp(folder + "/b.wav"));
}

TEST(Render, ScaledVideoAtSixtyFramesASecondIsTheSameBytesTwice)
{
    std::string folder = make_show_folder();
    ASSERT_FALSE(folder.empty()) << "make-content failed";
    for (const char* name : {"a.mp4", "b.mp4"}) {
        RunResult r = run_tamblin(folder, std::string("--render ") + name + " --until 16 --scale 2 --fps 60");
        ASSERT_EQ(r.exit_code, 0) << r.error_output;
    }
    EXPECT_TRUE(slurp(folder + "/a.mp4") == slurp(folder + "/b.mp4")) << "two renders differ";
    std::string probe = capture("ffprobe -v error -select_streams v -show_entries stream=width,height,r_frame_rate "
                                "-of csv=p=0 '" + folder + "/a.mp4'");
    EXPECT_EQ(probe, "800,600,60/1\n");
}
