// walk_members: one walk hands every member, with its bytes or its failure,
// to the visitor in archive order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "extract_helper.h"
#include "pack.h"
#include "quarrypak.h"
#include "test_log.h"

namespace {

// One visitor call: the entry's name and directory flag, plus either the delivered bytes or the
// failure text.
struct Visited {
    std::string name;
    bool directory;
    std::string data;     // the bytes, when delivered
    std::string failure;  // empty when delivered
};

// The visitor given to walk_members. It copies what it is handed into a Visited and appends it to
// the vector passed as context.
void record(const MemberEntry* e, const uint8_t* data, uint32_t size, const char* failure, void* context)
{
    Visited v{e->name, member_is_directory(e) != 0, "", failure ? failure : ""};
    if (data)
        v.data.assign(reinterpret_cast<const char*>(data), size);
    // A failure comes exactly when no bytes are delivered. Directories are the exception: they get
    // neither bytes nor a failure.
    EXPECT_EQ(failure == nullptr, data != nullptr || member_is_directory(e)) << e->name;
    static_cast<std::vector<Visited>*>(context)->push_back(v);
}

struct Walk {
    int result;
    std::string reason;
    std::vector<Visited> members;
};

Walk walk_file(const std::string& path, const char* password = nullptr)
{
    Walk w;
    // The reason is read right after the walk, before any other call.
    w.result = walk_members(path.c_str(), password, record, &w.members);
    w.reason = extract_failure_reason();
    return w;
}

Walk walk_bytes(const Bytes& archive, const char* password = nullptr)
{
    std::string path = write_temp_file(archive, "walk.rar");
    Walk w = walk_file(path, password);
    // The temporary archive is deleted once walked, whatever the result.
    unlink(path.c_str());
    return w;
}

// Deterministic text from a linear congruential step: each character is chosen from eight letters
// and a space by the new seed's bits from 16 up, modulo 9. Seed 1 becomes 1103527590; its bits
// from 16 up give 16838, and 16838 modulo 9 is 8, so the text starts with a space.
std::string text_of(size_t n, uint32_t seed)
{
    std::string s;
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        s += "abcdefgh "[(seed >> 16) % 9];
    }
    return s;
}

}  // namespace

// Equal and case-equal names are separate members; a solid stream carries
// on from member to member, encrypted or not.
TEST(WalkMembers, EveryMemberOnceInArchiveOrder)
{
    std::vector<std::string> texts = {text_of(5000, 1), text_of(70000, 2), text_of(300, 3), ""};
    std::vector<PackMember> members;
    // The first and third names are equal, and the second equals them apart from case.
    const char* names[] = {"dir/a.txt", "DIR/A.TXT", "dir/a.txt", "empty"};
    for (size_t i = 0; i < texts.size(); i++)
        members.push_back(PackMember{names[i], Bytes(texts[i].begin(), texts[i].end())});
    // All four combinations of solid and password, so a solid stream must carry on across members
    // whether or not they are encrypted.
    for (bool solid : {false, true}) {
        for (const char* password : {(const char*)nullptr, "pw"}) {
            PackOptions options;
            options.solid = solid;
            if (password)
                options.password = password;
            std::string path = test_log_path() + ".members.rar";
            std::string error;
            ASSERT_TRUE(pack_archive(path, members, options, true, &error)) << error;
            Walk w = walk_file(path, password);
            unlink(path.c_str());
            EXPECT_EQ(w.result, 1) << w.reason;
            EXPECT_EQ(w.reason, "");
            ASSERT_EQ(w.members.size(), texts.size());
            for (size_t i = 0; i < texts.size(); i++) {
                // Names are compared with what pack_stored_name gives for the input name, the form
                // the packer writes.
                EXPECT_EQ(w.members[i].name, pack_stored_name(names[i]));
                EXPECT_EQ(w.members[i].failure, "") << i << (solid ? " solid" : "");
                EXPECT_EQ(w.members[i].data, texts[i]) << i << (solid ? " solid" : "");
            }
        }
    }
}

// A member that fails is reported with its reason and the walk goes on.
TEST(WalkMembers, FailedMembersDoNotEndTheWalk)
{
    // One member for each failure kind, a directory among them, and two that must still be
    // delivered, one of them encrypted with the walk's password.
    TestMember flipped = stored_member("flipped", text_bytes("original bytes"));
    flipped.packed[2] ^= 1;
    TestMember newer = stored_member("newer", text_bytes("abc"));
    newer.unp_ver = 29;
    TestMember old_cipher = stored_member("old", text_bytes("older cipher"));
    encrypt_member(old_cipher, "pw");
    old_cipher.unp_ver = 15;
    TestMember dir = stored_member("a directory", {});
    dir.flags |= 0xE0;
    TestMember secret = stored_member("secret", text_bytes("secret"));
    encrypt_member(secret, "pw");

    Walk w = walk_bytes(make_archive({flipped, dir, newer, old_cipher, secret,
                                      stored_member("last", text_bytes("fine"))}),
                        "pw");
    // Result 1: member failures alone do not make the walk fail.
    EXPECT_EQ(w.result, 1) << w.reason;
    ASSERT_EQ(w.members.size(), 6u);
    struct Expect {
        const char* name;
        const char* failure;
        const char* data;
    } expected[] = {
        {"flipped", "checksum error: data corrupt or wrong password", ""},
        {"a directory", "", ""},
        {"newer", "unknown compression method", ""},
        {"old", "Old Crypt() not supported!", ""},
        {"secret", "", "secret"},
        {"last", "", "fine"},
    };
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(w.members[i].name, expected[i].name);
        EXPECT_EQ(w.members[i].failure, expected[i].failure) << expected[i].name;
        EXPECT_EQ(w.members[i].data, expected[i].data) << expected[i].name;
    }
    EXPECT_TRUE(w.members[1].directory);
}

// An archive that cannot be walked to its end says why; what came before
// the break was still visited.
TEST(WalkMembers, ABrokenArchiveEndsTheWalkWithAReason)
{
    Bytes whole = make_archive({stored_member("first", text_bytes("1")), stored_member("second", text_bytes("2"))});
    Bytes cut(whole.begin(), whole.end() - 20);  // into the second header
    TestMember lying = stored_member("lying", text_bytes("abc"));
    // The header claims 1000 packed bytes where only 3 follow.
    lying.pack_size_override = 1000;

    Walk truncated = walk_bytes(cut);
    // The walk fails with the truncation reason, but the first member was already visited with its
    // byte.
    EXPECT_EQ(truncated.result, 0);
    EXPECT_EQ(truncated.reason, "file header truncated");
    ASSERT_EQ(truncated.members.size(), 1u);
    EXPECT_EQ(truncated.members[0].data, "1");

    Walk past_end = walk_bytes(make_archive({stored_member("ok", text_bytes("1")), lying}));
    EXPECT_EQ(past_end.result, 0);
    EXPECT_EQ(past_end.reason, "member sizes out of range");
    ASSERT_EQ(past_end.members.size(), 2u);
    // The lying member is itself visited, with the same reason that ends the walk.
    EXPECT_EQ(past_end.members[1].failure, "member sizes out of range");

    Walk not_rar = walk_bytes(text_bytes("no archive here"));
    EXPECT_EQ(not_rar.result, 0);
    EXPECT_EQ(not_rar.reason, "Not a RAR file");
    // Input that is not an archive never reaches the visitor.
    EXPECT_TRUE(not_rar.members.empty());
}
