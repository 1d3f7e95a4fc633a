// pack_members, the C call: sources from memory and through read calls that
// hand their bytes in uneven pieces, members that do not shrink and go in
// stored, and failures that must leave no file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "pack.h"
#include "pack_inputs.h"
#include "quarrypak.h"
#include "temp_folder.h"

namespace {

// A source read through its call: at most `step` bytes a call; a read
// error once `fail_after` bytes are given; optionally the partial archives
// removed (as a signal handler would) in the middle.
struct Feed {
    const std::vector<uint8_t>* bytes;
    size_t step;
    size_t fail_after = SIZE_MAX;
    bool remove_partial = false;
    size_t at = 0;
};

int64_t feed_read(void* context, uint8_t* buffer, uint32_t count)
{
    Feed& f = *static_cast<Feed*>(context);
    if (f.at >= f.fail_after)
        return -1;
    if (f.remove_partial && f.at > f.bytes->size() / 2)
        pack_remove_partial_archives();
    const size_t n = std::min({size_t(count), f.step, f.bytes->size() - f.at});
    std::memcpy(buffer, f.bytes->data() + f.at, n);
    f.at += n;
    return int64_t(n);
}

PackSource from_feed(const char* name, Feed* f)
{
    PackSource s{};
    s.name = name;
    s.read = feed_read;
    s.read_context = f;
    s.attr = 0x20;
    return s;
}

std::vector<uint8_t> extracted(const std::string& archive, const char* name, const char* password)
{
    uint8_t* buf = nullptr;
    uint32_t size = 0;
    std::vector<uint8_t> out;
    if (extract_to_memory(&buf, &size, name, archive.c_str(), password) == 1)
        out.assign(buf, buf + size);
    std::free(buf);
    return out;
}

}  // namespace

// Text and noise (which is stored, not shrinking), from memory and through
// read calls of uneven pieces, larger than the packer's pieces; plain,
// encrypted and solid.
TEST(PackMembers, SourcesInPiecesComeBackExactly)
{
    const std::vector<uint8_t> text = text_bytes(2500000, 31);
    const std::vector<uint8_t> noise = random_bytes(2300000, 32);
    const std::vector<uint8_t> small = text_bytes(5000, 33);
    struct Case {
        int method;
        const char* password;
        int solid;
    };
    for (const Case& c : {Case{1, nullptr, 0}, Case{3, "pw", 0}, Case{2, "pw", 1}, Case{0, nullptr, 0}}) {
        SCOPED_TRACE(std::to_string(c.method) + (c.password ? " encrypted" : "") + (c.solid ? " solid" : ""));
        TempFolder dir("pack_members");
        const std::string path = dir.path + "/a.rar";
        Feed t{&text, 70001}, n{&noise, 1 << 20};
        PackSource sources[4] = {from_feed("text", &t), from_feed("noise", &n), {}, {}};
        sources[2].name = "noise.mem";
        sources[2].data = noise.data();
        sources[2].size = noise.size();
        sources[3].name = "small.mem";
        sources[3].data = small.data();
        sources[3].size = small.size();
        PackSettings settings{c.method, c.password, c.solid, 0, 0};
        ASSERT_EQ(pack_members(path.c_str(), sources, 4, &settings), 1) << extract_failure_reason();
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.rar"});
        EXPECT_TRUE(extracted(path, "text", c.password) == text);
        EXPECT_TRUE(extracted(path, "noise", c.password) == noise);
        EXPECT_TRUE(extracted(path, "noise.mem", c.password) == noise);
        EXPECT_TRUE(extracted(path, "small.mem", c.password) == small);

        uint32_t stored = 0;
        list_members(path.c_str(), [](const MemberEntry* e, void* ctx) {
            if (e->method == 0x30)
                ++*static_cast<uint32_t*>(ctx);
        }, &stored);
        // Outside a solid stream the noise goes in stored, from either source.
        EXPECT_EQ(stored, c.method == 0 ? 4u : c.solid ? 0u : 2u);
    }
}

// A read error, a source that gives more than asked, or the partial archive
// removed while it is written: the call fails and leaves no file.
TEST(PackMembers, FailuresLeaveNothingBehind)
{
    const std::vector<uint8_t> text = text_bytes(3000000, 41);
    const std::vector<uint8_t> noise = random_bytes(300000, 42);
    struct Case {
        const char* what;
        Feed feed;
        const char* reason;
    };
    const Case cases[] = {
        {"read error in the first piece", {&text, 4096, 100000}, "cannot read"},
        {"read error after a piece", {&text, 1 << 20, 2500000}, "cannot read"},
        {"read error in a stored member", {&noise, 4096, 200000}, "cannot read"},
        {"removed while written", {&text, 65536, SIZE_MAX, true}, "cannot create"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir("pack_members");
        Feed f = c.feed;
        PackSource s = from_feed("m", &f);
        PackSettings settings{1, "pw", 0, 0, 0};
        EXPECT_EQ(pack_members((dir.path + "/a.rar").c_str(), &s, 1, &settings), 0);
        EXPECT_NE(std::string(extract_failure_reason()).find(c.reason), std::string::npos) << extract_failure_reason();
        EXPECT_EQ(dir.entries(), std::vector<std::string>{});
    }

    TempFolder dir("pack_members");
    PackSource s{};
    s.name = "m";
    s.read = [](void*, uint8_t*, uint32_t count) { return int64_t(count) + 1; };
    EXPECT_EQ(pack_members((dir.path + "/a.rar").c_str(), &s, 1, nullptr), 0);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}
