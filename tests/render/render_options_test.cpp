// The rendering options on the command line: what they take, what they
// refuse, and that they go only with --render.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"

TEST(RenderOptions, ParsesAndRefuses)
{
    // The expected fields are read only when ok is true; scale 1 and fps 0 are what Options must
    // hold when neither option is given.
    struct Case {
        std::vector<const char*> args;
        bool ok;
        std::string render;
        uint32_t until;
        std::vector<Snapshot> snapshots;
        int scale = 1, fps = 0;
    };
    // Both "--opt value" and "--opt=value" are accepted. A snapshot splits at its first colon, so
    // "600:dir/b:c.png" gives position 600 and path "dir/b:c.png". For --until, 99999999 passes
    // while 999999999, 0, -5 and 12a fail. For --scale, 4 and 8 pass while 0, 9 and 2.5 fail. For
    // --fps, 1 and 60 pass while 0, 121 and 59.94 fail. Render-only options without --render are
    // refused, as are --mode, --no-music and --display alongside --render.
    const Case cases[] = {
        {{"--render", "null"}, true, "null", 0, {}},
        {{"--render=show.mp4", "--until", "320"}, true, "show.mp4", 320, {}},
        {{"-C", "d", "--render", "a.mkv", "--until=1", "--trace", "t"}, true, "a.mkv", 1, {}},
        {{"--render", "x.webm", "--snapshot", "0:a.png", "--snapshot=600:dir/b:c.png"},
         true,
         "x.webm",
         0,
         {{0, "a.png"}, {600, "dir/b:c.png"}}},
        {{"--render", "v.y4m", "--until", "99999999"}, true, "v.y4m", 99999999, {}},
        {{"--render", "a.mp4", "--scale", "4", "--fps=60"}, true, "a.mp4", 0, {}, 4, 60},
        {{"--render", "a.y4m", "--scale=8", "--fps", "1"}, true, "a.y4m", 0, {}, 8, 1},
        {{"--render"}, false, "", 0, {}},
        {{"--render", "null", "--scale", "0"}, false, "", 0, {}},
        {{"--render", "null", "--scale", "9"}, false, "", 0, {}},
        {{"--render", "null", "--scale", "2.5"}, false, "", 0, {}},
        {{"--render", "null", "--scale"}, false, "", 0, {}},
        {{"--render", "null", "--fps", "0"}, false, "", 0, {}},
        {{"--render", "null", "--fps", "121"}, false, "", 0, {}},
        {{"--render", "null", "--fps", "59.94"}, false, "", 0, {}},
        {{"--scale", "2"}, false, "", 0, {}},
        {{"--fps", "60"}, false, "", 0, {}},
        {{"--render", "show.avi"}, false, "", 0, {}},
        {{"--render", ".mp4x"}, false, "", 0, {}},
        {{"--render", ".mp4"}, false, "", 0, {}},
        {{"--render", "nul"}, false, "", 0, {}},
        {{"--render", "null", "--until"}, false, "", 0, {}},
        {{"--render", "null", "--until", "0"}, false, "", 0, {}},
        {{"--render", "null", "--until", "-5"}, false, "", 0, {}},
        {{"--render", "null", "--until", "12a"}, false, "", 0, {}},
        {{"--render", "null", "--until", "999999999"}, false, "", 0, {}},
        {{"--render", "null", "--snapshot", "600"}, false, "", 0, {}},
        {{"--render", "null", "--snapshot", "600:"}, false, "", 0, {}},
        {{"--render", "null", "--snapshot", ":a.png"}, false, "", 0, {}},
        {{"--render", "null", "--snapshot", "x:a.png"}, false, "", 0, {}},
        {{"--until", "320"}, false, "", 0, {}},
        {{"--snapshot", "1:a.png"}, false, "", 0, {}},
        {{"--render", "null", "--mode", "3"}, false, "", 0, {}},
        {{"--render", "null", "--no-music"}, false, "", 0, {}},
        {{"--render", "null", "--display", "1"}, false, "", 0, {}},
    };
    for (const Case& c : cases) {
        // parse_options takes a main-style argv, so the program name goes in slot 0.
        std::vector<const char*> argv{"tamblin"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string line;
        for (const char* a : c.args)
            line += std::string(a) + " ";
        // Names the arguments of the current case in any failure message.
        SCOPED_TRACE(line);
        Options o;
        std::string error;
        bool ok = parse_options(int(argv.size()), argv.data(), o, error);
        // Stops the whole test at the first case whose acceptance differs, since the field checks
        // below only mean something for a parse that matched.
        ASSERT_EQ(ok, c.ok);
        if (!ok) {
            // Every refusal must come with a message; the Options fields are not checked for it.
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(o.render_path, c.render);
        EXPECT_EQ(o.until, c.until);
        EXPECT_EQ(o.scale, c.scale);
        EXPECT_EQ(o.fps, c.fps);
        // Asserting equal sizes keeps the index loop below inside both vectors.
        ASSERT_EQ(o.snapshots.size(), c.snapshots.size());
        for (size_t i = 0; i < c.snapshots.size(); i++) {
            EXPECT_EQ(o.snapshots[i].position, c.snapshots[i].position);
            EXPECT_EQ(o.snapshots[i].path, c.snapshots[i].path);
        }
    }
}
