// Real archives with one byte changed or cut short: whatever breaks, the
// call ends, touches only its own memory, and reports 1 only for the
// member's true bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "extract_helper.h"
#include "test_log.h"

namespace {

struct Target {
    const char* archive;
    const char* member;
    const char* password;
};

const Target targets[] = {
    {"enc-stored.rar", "SECRET.TXT", "password"},
    {"enc-compressed.rar", "SECRET.TXT", "password"},
    {"tiny-compressed.rar", "file.txt", nullptr},
    {"wave-lz.rar", "BoatModernEnglish.wav", nullptr},
    {"wave-lz.rar", "LICENSE.txt", nullptr},
    {"comment-stored.rar", "FILE2.TXT", nullptr},
};

Bytes read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(DamagedFixtures, ChangedBytesAndCutsNeverPassForTheMember)
{
    for (const Target& t : targets) {
        std::string path = fixture_path(t.archive);
        if (path.empty())
            GTEST_SKIP() << "fixture archives not found under " << TAMBLIN_FIXTURES_DIR;
        Bytes original = read_file(path);
        Extraction good = extract(path, t.member, t.password);
        ASSERT_EQ(good.result, 1) << t.archive;

        // Every byte of the headers and the start of the data, then a sample.
        for (size_t at = 0; at < original.size(); at += at < 300 ? 1 : 211) {
            Bytes changed = original;
            changed[at] ^= uint8_t(0x5A + at);
            Extraction e = extract_bytes(changed, t.member, t.password);
            if (e.result == 1) {
                EXPECT_TRUE(e.data == good.data) << t.archive << " byte " << at;
            }
        }
        for (size_t keep = 0; keep < original.size(); keep += 1 + original.size() / 50) {
            Extraction e = extract_bytes(Bytes(original.begin(), original.begin() + long(keep)), t.member, t.password);
            if (e.result == 1) {
                EXPECT_TRUE(e.data == good.data) << t.archive << " cut to " << keep;
            }
        }
    }
}
