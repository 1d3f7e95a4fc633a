// Archives written by the packer, read back by extract_to_memory: every
// member must come back byte for byte (the reader also checks size and
// CRC-32 against the header, so a result of 1 already means both agree).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "pack.h"
#include "pack_inputs.h"
#include "quarrypak.h"
#include "temp_folder.h"
#include "test_log.h"

namespace {

std::vector<uint8_t> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Got {
    int result;
    std::vector<uint8_t> data;
};

Got extract_member(const std::string& archive, const std::string& name, const std::string& password)
{
    uint8_t* buf = nullptr;
    uint32_t size = 0;
    int r = extract_to_memory(&buf, &size, name.c_str(), archive.c_str(),
                              password.empty() ? nullptr : password.c_str());
    Got g{r, {}};
    if (buf)
        g.data.assign(buf, buf + size);
    std::free(buf);
    return g;
}

// Packs, then extracts every member and compares. Returns the archive size.
size_t round_trip(const std::vector<PackMember>& members, const PackOptions& options)
{
    TempFolder dir;
    const std::string path = dir.path + "/a.rar";
    std::string error;
    EXPECT_TRUE(pack_archive(path, members, options, false, &error)) << error;
    const size_t size = file_bytes(path).size();
    for (const PackMember& m : members) {
        Got g = extract_member(path, pack_stored_name(m.name), options.password);
        EXPECT_EQ(g.result, 1) << m.name << ": " << extract_failure_reason();
        EXPECT_EQ(g.data.size(), m.data.size()) << m.name;
        EXPECT_TRUE(g.data == m.data) << m.name;
    }
    return size;
}

PackMember member(const std::string& name, std::vector<uint8_t> data)
{
    PackMember m;
    m.name = name;
    m.data = std::move(data);
    return m;
}

std::vector<PackMember> mixed_members(uint32_t seed)
{
    std::vector<PackMember> ms;
    ms.push_back(member("empty", {}));
    ms.push_back(member("one", {0x5A}));
    ms.push_back(member("dir/random.bin", random_bytes(10000, seed)));
    ms.push_back(member("dir/text.txt", text_bytes(150000, seed + 1)));
    ms.push_back(member("binary.dat", binary_bytes(60000, seed + 2)));
    ms.push_back(member("zeros", std::vector<uint8_t>(300000, 0)));
    ms.push_back(member("repetitive", repetitive_bytes(80000, seed + 3)));
    return ms;
}

}  // namespace

// Every method, plain and encrypted, plain and solid, over the kinds of data.
class PackLevels : public ::testing::TestWithParam<std::tuple<int, bool, bool>> {};

TEST_P(PackLevels, MembersComeBackExactly)
{
    PackOptions o;
    o.method = std::get<0>(GetParam());
    if (std::get<1>(GetParam()))
        o.password = "glimtglimt";
    o.solid = std::get<2>(GetParam());
    round_trip(mixed_members(uint32_t(o.method * 7 + 1)), o);
}

INSTANTIATE_TEST_SUITE_P(All, PackLevels,
                         ::testing::Combine(::testing::Range(0, 6), ::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return "m" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_encrypted" : "_plain") +
                                    (std::get<2>(info.param) ? "_solid" : "");
                         });

// Larger than the window: matches reach back up to 1 MiB, and distances of
// 8192 and 262144 or more take the decoder's length additions.
TEST(PackRoundTrip, MembersLargerThanTheWindow)
{
    std::vector<uint8_t> big = text_bytes(700000, 3);
    std::vector<uint8_t> noise = random_bytes(400000, 4);
    big.insert(big.end(), noise.begin(), noise.end());
    std::vector<uint8_t> again(big.begin() + 100000, big.begin() + 400000);  // ~1 MiB back
    big.insert(big.end(), again.begin(), again.end());
    for (int level : {1, 3, 5}) {
        SCOPED_TRACE(level);
        PackOptions o;
        o.method = level;
        size_t size = round_trip({member("big", big)}, o);
        EXPECT_LT(size, big.size() - 250000);  // the far repeat was found
    }
}

// Streams longer than the encoder's pieces (2 MiB), and long enough for it
// to drop history it no longer needs: a block of noise comes again just
// after the piece's edge where history was dropped, and must still be found
// there (not merely as a match going on from the piece before).
TEST(PackRoundTrip, StreamsLongerThanTheEncodersPieces)
{
    auto lz_bytes = [](uint32_t second_noise) {
        const std::vector<uint8_t> noise = random_bytes(200000, 21);
        std::vector<uint8_t> b = text_bytes(3970000, 22);
        b.insert(b.end(), noise.begin(), noise.end());
        const std::vector<uint8_t> gap = text_bytes(30000, 23);
        b.insert(b.end(), gap.begin(), gap.end());
        const std::vector<uint8_t> again = random_bytes(200000, second_noise);
        b.insert(b.end(), again.begin(), again.end());
        const std::vector<uint8_t> tail = binary_bytes(2500000, 24);
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    const std::vector<uint8_t> lz = lz_bytes(21);
    const std::vector<uint8_t> fresh = lz_bytes(99);  // the noise does not come again

    std::vector<uint8_t> sound = pcm_bytes(600000, 2, 25);  // 2.4 MB
    const std::vector<uint8_t> words = text_bytes(1500000, 26);
    sound.insert(sound.end(), words.begin(), words.end());
    const std::vector<uint8_t> more = pcm_bytes(400000, 2, 27);
    sound.insert(sound.end(), more.begin(), more.end());

    // One member, or the same bytes cut into members of a solid stream.
    auto members = [](const std::vector<uint8_t>& all, bool cut) {
        std::vector<PackMember> ms;
        const size_t cuts[] = {1300000, 4400000, 4400017, 6000000, all.size()};
        size_t from = 0;
        for (size_t to : cuts) {
            to = cut ? std::min(to, all.size()) : all.size();
            ms.push_back(member("m" + std::to_string(ms.size()), {all.begin() + ptrdiff_t(from), all.begin() + ptrdiff_t(to)}));
            from = to;
            if (to == all.size())
                break;
        }
        return ms;
    };
    struct Case {
        int level;
        bool solid;
        const char* password;
        int audio;
        bool sound;
        bool repeat_found;  // checked against the stream without the repeat
    };
    const Case cases[] = {
        {1, false, "", 0, false, true}, {2, false, "", 0, false, false}, {3, false, "", 0, false, false},
        {4, false, "", 0, false, true},  {5, false, "", 0, false, false}, {3, true, "", 0, false, false},
        {2, true, "pw", 0, false, false}, {4, true, "pw", 0, false, true}, {1, false, "", -1, true, false},
        {4, true, "", -1, true, false},  {2, false, "pw", 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + (c.solid ? " solid" : "") + (*c.password ? " encrypted" : "") +
                     " audio " + std::to_string(c.audio));
        PackOptions o;
        o.method = c.level;
        o.solid = c.solid;
        o.password = c.password;
        o.audio = c.audio;
        const std::vector<uint8_t>& all = c.sound ? sound : lz;
        const size_t size = round_trip(members(all, c.solid), o);
        if (c.repeat_found) {
            EXPECT_LT(size + 150000, round_trip(members(fresh, c.solid), o));
        }
    }
}

// Members of a solid archive continue the decoder's state; stored ones
// (empty or marked) stay out of it. With the cipher's padding after every
// member, the end look-ahead sees all kinds of bytes.
TEST(PackRoundTrip, SolidArchivesOfManyMembers)
{
    std::mt19937 rng(11);
    std::vector<PackMember> ms;
    for (int i = 0; i < 40; i++) {
        size_t n = rng() % 3 == 0 ? rng() % 40 : rng() % 20000;
        PackMember m = member("m" + std::to_string(i), some_bytes(int(rng() % 5), n, rng()));
        m.store = rng() % 5 == 0;
        ms.push_back(m);
    }
    for (int level : {1, 3, 5})
        for (const char* password : {"", "pw"}) {
            SCOPED_TRACE(std::to_string(level) + password);
            PackOptions o;
            o.method = level;
            o.solid = true;
            o.password = password;
            round_trip(ms, o);
        }
}

TEST(PackRoundTrip, AudioBlocksWithOneToFourChannels)
{
    for (int channels = 1; channels <= 4; channels++) {
        SCOPED_TRACE(channels);
        std::vector<PackMember> ms = {member("a.pcm", pcm_bytes(20000, channels, channels)),
                                      member("b.txt", text_bytes(5000, 1)),
                                      member("c.pcm", pcm_bytes(3001, 2, 9))};
        for (bool solid : {false, true}) {
            PackOptions o;
            o.method = 3;
            o.audio = channels;
            o.solid = solid;
            round_trip(ms, o);
            o.audio = -1;
            round_trip(ms, o);
        }
    }
}

// Text, sound, text in one member: with audio where it pays, the sound is
// coded in audio blocks and the text in LZ blocks, switching within the
// member, which beats coding the whole member either way.
TEST(PackRoundTrip, AudioAndLzAlternateWithinAMember)
{
    std::vector<uint8_t> mixed = text_bytes(150000, 1);
    std::vector<uint8_t> pcm = pcm_bytes(100000, 2, 2);
    mixed.insert(mixed.end(), pcm.begin(), pcm.end());
    std::vector<uint8_t> tail = text_bytes(150000, 3);
    mixed.insert(mixed.end(), tail.begin(), tail.end());
    for (bool solid : {false, true}) {
        SCOPED_TRACE(solid);
        std::vector<PackMember> ms = {member("lead.txt", text_bytes(3000, 4)), member("mixed", mixed)};
        PackOptions o;
        o.solid = solid;
        o.method = 3;
        size_t lz = round_trip(ms, o);
        o.audio = 2;
        size_t audio = round_trip(ms, o);
        o.audio = -1;
        size_t both = round_trip(ms, o);
        EXPECT_LT(both + 20000, std::min(lz, audio));
    }
}

// The real recording of the fixture archive, packed again in every mode.
TEST(PackRoundTrip, RealWave)
{
    std::string fixture = std::string(TAMBLIN_FIXTURES_DIR) + "/rar/wave-lz.rar";
    Got wave = extract_member(fixture, "BoatModernEnglish.wav", "");
    if (wave.result != 1)
        GTEST_SKIP() << "fixture " << fixture << " not available";
    PackOptions o;
    o.method = 5;
    size_t lz = round_trip({member("w.wav", wave.data)}, o);
    o.audio = -1;
    size_t audio = round_trip({member("w.wav", wave.data)}, o);
    EXPECT_LT(audio, lz);  // audio blocks pay on sampled sound
    for (int channels = 1; channels <= 4; channels++) {
        o.audio = channels;
        o.method = 2;
        round_trip({member("w.wav", wave.data)}, o);
    }
}

// Many small inputs of every kind under random settings.
TEST(PackRoundTrip, RandomisedSmallInputs)
{
    std::mt19937 rng(2026);
    for (int round = 0; round < 60; round++) {
        SCOPED_TRACE(round);
        std::vector<PackMember> ms;
        for (int i = 0, n = 1 + int(rng() % 6); i < n; i++)
            ms.push_back(member("f" + std::to_string(i), some_bytes(int(rng() % 5), rng() % 3000, rng())));
        PackOptions o;
        o.method = int(rng() % 6);
        o.solid = rng() % 2;
        o.password = rng() % 3 == 0 ? "secret" : "";
        o.audio = o.method ? int(rng() % 6) - 1 : 0;
        round_trip(ms, o);
    }
}

TEST(PackArchive, SameInputsGiveSameBytes)
{
    TempFolder dir;
    PackOptions o;
    o.password = "x";
    o.solid = true;
    std::string error;
    auto ms = mixed_members(5);
    ASSERT_TRUE(pack_archive(dir.path + "/1", ms, o, false, &error)) << error;
    ASSERT_TRUE(pack_archive(dir.path + "/2", ms, o, false, &error)) << error;
    EXPECT_TRUE(file_bytes(dir.path + "/1") == file_bytes(dir.path + "/2"));
}

// The headers carry what the reader and the listing show.
TEST(PackArchive, HeadersDescribeTheMembers)
{
    TempFolder dir;
    const std::string path = dir.path + "/h.rar";
    std::vector<PackMember> ms = {member("nnn/logo.jpg", random_bytes(3000, 1)),
                                  member("nnn/text.txt", text_bytes(3000, 2)),
                                  member("empty.txt", {}),
                                  member("more.txt", text_bytes(3000, 3))};
    ms[0].store = true;
    ms[1].dos_time = dos_time_from_unix(1700000000);
    ms[1].attr = 0x21;
    PackOptions o;
    o.password = "glimtglimt";
    o.solid = true;
    o.method = 4;
    std::string error;
    ASSERT_TRUE(pack_archive(path, ms, o, false, &error)) << error;
    std::vector<MemberEntry> got;
    ASSERT_EQ(list_members(path.c_str(), [](const MemberEntry* e, void* c) {
                  static_cast<std::vector<MemberEntry>*>(c)->push_back(*e);
              }, &got), 1);
    ASSERT_EQ(got.size(), 4u);
    struct Want {
        const char* name;
        uint8_t method;
        uint16_t flags;  // besides 0x8000 and the 1 MiB window bits
    };
    const Want want[] = {
        {"nnn\\logo.jpg", 0x30, 0x04},
        {"nnn\\text.txt", 0x34, 0x04},        // first compressed member: not solid
        {"empty.txt", 0x30, 0x04},
        {"more.txt", 0x34, 0x04 | 0x10},      // continues the stream
    };
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(want[i].name);
        EXPECT_STREQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].method, want[i].method);
        EXPECT_EQ(got[i].head_flags, 0x8000 | 0x80 | want[i].flags);
        EXPECT_EQ(got[i].unp_ver, 20);
        EXPECT_EQ(got[i].unp_size, ms[i].data.size());
        EXPECT_EQ(got[i].pack_size % 16, 0u);
        EXPECT_EQ(got[i].file_time, ms[i].dos_time);
        EXPECT_EQ(got[i].file_attr, ms[i].attr);
    }
    EXPECT_EQ(got[0].pack_size, 3008u);  // stored, padded to whole cipher blocks
    EXPECT_EQ(got[2].pack_size, 0u);
}

TEST(PackArchive, RefusalsLeaveNothingBehind)
{
    TempFolder dir;
    const std::string path = dir.path + "/x.rar";
    std::string error;
    ASSERT_TRUE(pack_archive(path, {member("a", {1, 2, 3})}, PackOptions{}, false, &error)) << error;
    const auto first = file_bytes(path);

    EXPECT_FALSE(pack_archive(path, {member("b", {4})}, PackOptions{}, false, &error));
    EXPECT_NE(error.find("exists"), std::string::npos) << error;
    EXPECT_TRUE(file_bytes(path) == first);

    struct Bad {
        const char* what;
        std::vector<PackMember> members;
        PackOptions options;
    };
    PackOptions m9, a7, longpw;
    m9.method = 9;
    a7.audio = 7;
    longpw.password = std::string(255, 'p');
    const Bad bad[] = {
        {"method", {member("a", {1})}, m9},
        {"audio", {member("a", {1})}, a7},
        {"password", {member("a", {1})}, longpw},
        {"long name", {member(std::string(260, 'n'), {1})}, PackOptions{}},
        {"empty name", {member("", {1})}, PackOptions{}},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        error.clear();
        EXPECT_FALSE(pack_archive(path, b.members, b.options, true, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_TRUE(file_bytes(path) == first);
    }
    EXPECT_FALSE(pack_archive(dir.path + "/missing/y.rar", {member("a", {1})}, PackOptions{}, false, &error));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"x.rar"});

    ASSERT_TRUE(pack_archive(path, {member("b", {4})}, PackOptions{}, true, &error)) << error;
    EXPECT_EQ(extract_member(path, "b", "").data, std::vector<uint8_t>{4});
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"x.rar"});
}
