// The archive walk: finding members, passing over other blocks, refusing
// what is not a usable archive, and the checks that keep a bad archive from
// being reported as a good extraction.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "crc32.h"
#include "extract_helper.h"
#include "quarrypak.h"
#include "test_log.h"
#include "walk.h"

namespace {

// The first n bytes of b; n must not exceed b.size().
Bytes prefix(const Bytes& b, size_t n)
{
    return Bytes(b.begin(), b.begin() + long(n));
}

// Deterministic bytes: each is bits 16 to 23 of the next linear congruential seed. Seed 1 gives
// 16838 there, so the first byte is 198.
Bytes pattern(size_t n, uint32_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        b[i] = uint8_t(seed >> 16);
    }
    return b;
}

}  // namespace

TEST(Walk, NamesMatchIgnoringCaseOfLettersOnly)
{
    // Two members with the same name, and one whose name starts with a byte above 0x7F.
    Bytes archive = make_archive({
        stored_member("nnn\\pic.jpg", text_bytes("first")),
        stored_member("nnn\\pic.jpg", text_bytes("second")),
        stored_member("\xe4ra.txt", text_bytes("umlaut")),
    });
    struct Case {
        const char* wanted;
        int result;
        const char* data;
    } cases[] = {
        {"NNN\\PIC.JPG", 1, "first"},  // and the first of two equal names
        {"nnn\\pic.jpg", 1, "first"},
        {"nnn/pic.jpg", 0, nullptr},
        {"nnn\\pic", 0, nullptr},
        {"nnn\\pic.jpg2", 0, nullptr},
        {"\xe4RA.TXT", 1, "umlaut"},
        {"\xc4RA.TXT", 0, nullptr},  // bytes from 0x80 up are not folded
    };
    // Only ASCII letters are folded. A slash does not match a backslash, a name must match over
    // its whole length, and of two equal names the first wins. Every miss reports member not
    // found.
    for (const Case& c : cases) {
        Extraction e = extract_bytes(archive, c.wanted);
        EXPECT_EQ(e.result, c.result) << c.wanted;
        if (c.data) {
            EXPECT_EQ(e.data, text_bytes(c.data)) << c.wanted;
        } else {
            EXPECT_EQ(e.reason, "member not found") << c.wanted;
        }
    }
}

TEST(Walk, MissingMemberLeavesTheCallersCountAndLogsIt)
{
    // On a miss the buffer stays null and the output size keeps the caller's untouched_size.
    Extraction e = extract_bytes(make_archive({stored_member("a.txt", text_bytes("aaa"))}), "b.txt");
    EXPECT_EQ(e.result, 0);
    EXPECT_TRUE(e.buffer_null);
    EXPECT_EQ(e.size, untouched_size);
    // The log's last line reports that untouched value as the extracted byte count.
    std::string last = "- Extracted " + std::to_string(untouched_size) + " Bytes.\n";
    ASSERT_GE(e.log.size(), last.size());
    EXPECT_EQ(e.log.substr(e.log.size() - last.size()), last);
}

TEST(Walk, EmptyMemberGivesAnEmptyBufferNotNull)
{
    // A zero-length member still succeeds with a non-null buffer, which tells it apart from the
    // null buffer of a failure.
    Extraction e = extract_bytes(make_archive({stored_member("empty", {})}), "empty");
    EXPECT_EQ(e.result, 1);
    EXPECT_FALSE(e.buffer_null);
    EXPECT_EQ(e.size, 0u);
}

TEST(Walk, OtherBlocksArePassedOverButASubBlockEndsTheSearch)
{
    TestMember wanted = stored_member("w", text_bytes("wanted"));
    Bytes comment = other_block(0x75, 0, text_bytes("a comment"));
    Bytes recovery = other_block(0x78, 0, text_bytes("RR"), pattern(300, 1));
    Bytes sub = other_block(0x77, 0, {}, pattern(20, 2));
    Bytes unknown = other_block(0x7A, 0, text_bytes("new kind"), pattern(40, 3));

    // The comment, recovery and unknown blocks, some carrying data after their header bytes, are
    // stepped over to reach the file header.
    Extraction passed = extract_bytes(concat({archive_start(), comment, recovery, unknown, file_block(wanted)}), "w");
    EXPECT_EQ(passed.result, 1);
    EXPECT_EQ(passed.data, text_bytes("wanted"));

    // The block built as sub in front of the member ends the search, so the member after it is not
    // found.
    Extraction stopped = extract_bytes(concat({archive_start(), sub, file_block(wanted)}), "w");
    EXPECT_EQ(stopped.result, 0);
    EXPECT_TRUE(stopped.buffer_null);
}

TEST(Walk, AnArchiveCommentInTheMainHeaderIsSkipped)
{
    // The main header carries comment bytes after its fixed part, and the file header after it is
    // still found.
    Bytes archive = concat({archive_start(0x02, text_bytes("some archive comment bytes")),
                            file_block(stored_member("x", text_bytes("xyz")))});
    Extraction e = extract_bytes(archive, "x");
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(e.data, text_bytes("xyz"));
}

TEST(Walk, WhatIsNotAUsableArchiveIsRefusedWithItsReason)
{
    TestMember good = stored_member("m", text_bytes("data"));
    TestMember short_head = good;
    short_head.head_size_adjust = -3;  // the name would run past the header
    TestMember no_name = stored_member("", text_bytes("data"));
    no_name.head_size_adjust = -4;  // shorter than the fixed part
    TestMember large = good;
    // This flag gives the case labelled 64-bit sizes below.
    large.flags |= 0x100;
    Bytes tiny_block = {0x00, 0x00, 0x74, 0x00, 0x00, 0x05, 0x00};  // head_size 5
    Bytes qentix = make_archive({good});
    // Overwrites the archive's first 7 bytes; the alternative marker case below expects this form
    // to be accepted.
    std::memcpy(qentix.data(), "Qentix!", 7);

    struct Case {
        const char* what;
        Bytes archive;
        int result;
        std::vector<std::string> log;
        const char* reason;
    } cases[] = {
        {"empty file", {}, 0, {"Not a RAR file"}, "Not a RAR file"},
        {"short marker", text_bytes("Rar!\x1a"), 0, {"Not a RAR file"}, "Not a RAR file"},
        {"old format", concat({text_bytes("RE~^"), pattern(40, 4)}), 0,
         {"Attention: format as OLD detected! Can't handel archive!", "Not a RAR file"}, "Not a RAR file"},
        {"unknown marker", concat({text_bytes("PK\x03\x04"), pattern(40, 5)}), 0,
         {"unknown archive type (only plain RAR supported, SFX and Volumes are NOT supported!)", "Not a RAR file"},
         "Not a RAR file"},
        {"main header cut short", prefix(archive_start(), 15), 0,
         {"Not a RAR file"}, "Not a RAR file"},
        {"alternative marker", qentix, 1, {}, ""},
        {"header size below 7", concat({archive_start(), tiny_block, file_block(good)}), 0, {},
         "block header broken"},
        {"name past the header", concat({archive_start(), file_block(short_head)}), 0, {},
         "file header broken: the name runs past the header"},
        {"header shorter than its fixed part", concat({archive_start(), file_block(no_name)}), 0, {},
         "file header broken: the name runs past the header"},
        {"64-bit sizes", make_archive({large}), 0, {"member sizes out of range"}, "member sizes out of range"},
        {"file header cut short", concat({archive_start(), prefix(file_block(good), 20)}),
         0, {"file header truncated"}, "file header truncated"},
    };
    // Each case asks for member m. The result, the returned reason and the log lines in order must
    // all match; an empty log list requires nothing. The two broken-name cases share one reason.
    for (const Case& c : cases) {
        Extraction e = extract_bytes(c.archive, "m");
        EXPECT_EQ(e.result, c.result) << c.what;
        EXPECT_EQ(e.reason, c.reason) << c.what;
        EXPECT_TRUE(log_has_in_order(e.log, c.log)) << c.what << "\n" << e.log;
        // A refused archive never hands over a buffer.
        if (c.result == 0) {
            EXPECT_TRUE(e.buffer_null) << c.what;
        }
    }
    // A path that cannot be opened fails with its own log line.
    Extraction missing = extract("/nonexistent/dir/archive.rar", "m");
    EXPECT_EQ(missing.result, 0);
    EXPECT_TRUE(log_has_in_order(missing.log, {"Error opening file."}));
}

TEST(Walk, TruncatedArchivesNeverPassForGood)
{
    Bytes data = pattern(5000, 6);
    Bytes archive = make_archive({stored_member("first", text_bytes("one")), stored_member("second", data)});
    size_t data_end = archive.size() - end_block().size();
    // Every length below 120 is tried, then every 97th length up to the end.
    for (size_t length = 0; length < archive.size(); length += (length < 120 ? 1 : 97)) {
        Bytes cut = prefix(archive, length);
        Extraction e = extract_bytes(cut, "second");
        // Any cut before the second member's data ends must fail with a reason. From data_end on
        // only the end block is missing, and extraction must succeed with the full data.
        if (length < data_end) {
            EXPECT_EQ(e.result, 0) << length;
            EXPECT_FALSE(e.reason.empty()) << length;
        } else {
            EXPECT_EQ(e.result, 1) << length;
            EXPECT_EQ(e.data, data) << length;
        }
    }
}

TEST(Walk, EncryptedStoredMemberLongerThanOneTransferBuffer)
{
    // 70001 bytes, more than one transfer buffer as the test name says, so deciphering must carry
    // on across reads; the packed form is longer than the data.
    Bytes data = pattern(70001, 7);
    TestMember m = stored_member("big.bin", data);
    encrypt_member(m, "glimtglimt");
    ASSERT_GT(m.packed.size(), data.size());
    Bytes archive = make_archive({m});
    Extraction e = extract_bytes(archive, "big.bin", "glimtglimt");
    EXPECT_EQ(e.result, 1) << e.reason;
    EXPECT_EQ(e.data, data);
    // The key set-up starts from the password each time: a second member
    // under the same password deciphers the same way.
    TestMember m2 = stored_member("two", text_bytes("second member"));
    encrypt_member(m2, "glimtglimt");
    // m comes first, so reaching two means passing over m's encrypted data.
    Extraction e2 = extract_bytes(make_archive({m, m2}), "two", "glimtglimt");
    EXPECT_EQ(e2.result, 1) << e2.reason;
    EXPECT_EQ(e2.data, text_bytes("second member"));
    // The password of one call is not kept for the next.
    Extraction e3 = extract_bytes(make_archive({m, m2}), "two", nullptr);
    EXPECT_EQ(e3.result, 0);
}

TEST(Walk, HeaderChecksumOverNameOrWholeHeader)
{
    // Extra fields between the name and the data: the data starts at
    // head_size, and the checksum may cover the name only (file comment)
    // or the whole header (times, salt). A wrong checksum is logged and the
    // member is still read.
    struct Case {
        const char* what;
        TestMember::CrcSpan span;
        bool broken;
    } cases[] = {
        {"checked to the name", TestMember::crc_to_name, false},
        {"checked over the header", TestMember::crc_whole_header, false},
        {"wrong checksum", TestMember::crc_wrong, true},
    };
    for (const Case& c : cases) {
        TestMember m = stored_member("x.txt", text_bytes("payload"));
        // Eight extra bytes after the name put the data start at head_size, past the name.
        m.extra = pattern(8, 8);
        m.crc_span = c.span;
        Extraction e = extract_bytes(make_archive({m}), "x.txt");
        EXPECT_EQ(e.result, 1) << c.what << ": " << e.reason;
        EXPECT_EQ(e.data, text_bytes("payload")) << c.what;
        // Only the wrong checksum logs file header broken; in every case the data is still
        // returned with result 1.
        EXPECT_EQ(e.log.find("file header broken") != std::string::npos, c.broken) << c.what;
    }
}

TEST(Walk, DamagedOrUndecipheredDataIsNotReportedAsSuccess)
{
    TestMember flipped = stored_member("f", text_bytes("original bytes"));
    flipped.packed[3] ^= 1;
    TestMember old_cipher = stored_member("f", text_bytes("older cipher"));
    encrypt_member(old_cipher, "pw");
    old_cipher.unp_ver = 15;
    TestMember unciphered = stored_member("f", text_bytes("encrypted member"));
    encrypt_member(unciphered, "pw");

    const char* corrupt = "checksum error: data corrupt or wrong password";
    struct Case {
        const char* what;
        TestMember member;
        const char* password;
        const char* reason;  // logged, and the call's reason
    } cases[] = {
        {"flipped bit", flipped, nullptr, corrupt},
        {"older cipher", old_cipher, "pw", "Old Crypt() not supported!"},
        {"no password", unciphered, nullptr, corrupt},
        {"empty password", unciphered, "", corrupt},
        {"wrong password", unciphered, "pW", corrupt},
    };
    // Every case fails with result 0, yet the buffer is still handed over. An absent, empty or
    // wrong password all give the same corrupt-data reason, and pW differs from pw only by case.
    for (const Case& c : cases) {
        Extraction e = extract_bytes(make_archive({c.member}), "f", c.password);
        EXPECT_EQ(e.result, 0) << c.what;
        EXPECT_FALSE(e.buffer_null) << c.what << ": the buffer is still handed over";
        EXPECT_TRUE(log_has_in_order(e.log, {c.reason})) << c.what << "\n" << e.log;
        EXPECT_EQ(e.reason, c.reason) << c.what;
    }
}

// A failed read while copying a member is a read error, not bad data.
TEST(Walk, AReadErrorIsReportedAsOne)
{
    std::string path = test_log_path() + ".unreadable";
    ArchiveWalk* w = walk_record_new();
    // The stream is opened for writing only, so the first read from it fails.
    w->archive_file = fopen(path.c_str(), "wb");  // reading a write-only stream fails
    ASSERT_NE(w->archive_file, nullptr);
    // Non-zero counts on both sides make unstore_member try to read.
    w->reader.packed_left = 100;
    w->unpacked_left = 100;
    EXPECT_EQ(unstore_member(w), 0);
    EXPECT_STREQ(w->failure_reason, "Read error!");
    walk_record_free(w);
    unlink(path.c_str());
}

TEST(Walk, SizesThatCannotBeTrueAreRefusedBeforeAllocating)
{
    TestMember past_end = stored_member("s", text_bytes("abc"));
    // The packed size runs past what the file holds.
    past_end.pack_size_override = 1000;
    TestMember stored_grows = stored_member("s", text_bytes("abc"));
    // A stored member claiming 4 unpacked bytes for its 3 packed ones.
    stored_grows.unp_size = 4;
    TestMember huge = compressed_member("s", Bytes(10, 0), {});
    // With 10 packed bytes, 21001 unpacked bytes is refused, while 21000 passes the size check and
    // fails later on its content; the bound lies between the two.
    huge.unp_size = 21001;
    TestMember huge_but_possible = huge;
    huge_but_possible.unp_size = 21000;  // refused later, by its content

    // Each impossible size is refused before any buffer is made, so the buffer stays null.
    for (const TestMember& m : {past_end, stored_grows, huge}) {
        Extraction e = extract_bytes(make_archive({m}), "s");
        EXPECT_EQ(e.result, 0);
        EXPECT_TRUE(e.buffer_null);
        EXPECT_EQ(e.reason, "member sizes out of range");
    }
    Extraction e = extract_bytes(make_archive({huge_but_possible}), "s");
    EXPECT_EQ(e.result, 0);
    // Here a buffer is handed over, because the failure comes from decoding, with another reason.
    EXPECT_FALSE(e.buffer_null);
    EXPECT_NE(e.reason, "member sizes out of range");
}

TEST(Walk, UnpackVersionsOutsideWhatTheDecoderKnows)
{
    struct Case {
        uint8_t unp_ver;
        uint8_t method;
        int result;
    } cases[] = {
        {13, 0x30, 1}, {15, 0x30, 1}, {20, 0x30, 1}, {12, 0x30, 0}, {21, 0x30, 0},
        {29, 0x30, 0}, {15, 0x33, 0}, {19, 0x33, 0}, {29, 0x33, 0},
    };
    // With method 0x30, unpack versions 13, 15 and 20 are accepted and 12, 21 and 29 refused. With
    // method 0x33 the listed versions 15, 19 and 29 are all refused. Every refusal gives unknown
    // compression method.
    for (const Case& c : cases) {
        TestMember m = stored_member("v", text_bytes("versioned"));
        m.unp_ver = c.unp_ver;
        m.method = c.method;
        Extraction e = extract_bytes(make_archive({m}), "v");
        EXPECT_EQ(e.result, c.result) << int(c.unp_ver) << " " << int(c.method);
        if (!c.result) {
            EXPECT_EQ(e.reason, "unknown compression method") << int(c.unp_ver) << " " << int(c.method);
        }
    }
    // In a solid archive every member before the wanted one is processed.
    TestMember newer = stored_member("newer", text_bytes("n"));
    newer.unp_ver = 29;
    // Archive flag 0x08 makes the archive solid, as the comment above relies on. The newer member
    // before v is processed, and its failure ends the extraction of v.
    Extraction solid = extract_bytes(make_archive({newer, stored_member("v", text_bytes("v"))}, 0x08), "v");
    EXPECT_EQ(solid.result, 0);
    EXPECT_EQ(solid.reason, "unknown compression method");
}

TEST(Walk, SolidArchiveDropsEarlierStoredMembers)
{
    // In the solid archive a's bytes are read and dropped, and only b's two bytes come back.
    Bytes archive = make_archive({stored_member("a", text_bytes("AAAA")), stored_member("b", text_bytes("bb"))}, 0x08);
    Extraction e = extract_bytes(archive, "b");
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(e.data, text_bytes("bb"));
}

TEST(Walk, TextsLongerThanTheirBuffersAreRefused)
{
    std::string archive = write_temp_file(make_archive({stored_member("m", text_bytes("m"))}), "long.rar");
    // As the cases check: a 260-byte member name, a 300-byte path component and a 255-byte
    // password are each refused, with the reason logged; a 254-byte password is accepted.
    std::string long_name(260, 'n');
    std::string long_path = "/tmp/" + std::string(300, 'p');
    std::string long_password(255, 'w');
    std::string longest_password(254, 'w');
    struct Case {
        const char* what;
        std::string archive;
        std::string member;
        const char* password;
        const char* reason;
    } cases[] = {
        {"member name", archive, long_name, nullptr, "member name too long"},
        {"archive path", long_path, "m", nullptr, "archive path too long"},
        {"password", archive, "m", long_password.c_str(), "password too long"},
    };
    for (const Case& c : cases) {
        Extraction e = extract(c.archive, c.member.c_str(), c.password);
        EXPECT_EQ(e.result, 0) << c.what;
        EXPECT_EQ(e.reason, c.reason) << c.what;
        EXPECT_TRUE(log_has_in_order(e.log, {c.reason})) << c.what;
    }
    // The longest password that fits is taken (the member is not encrypted).
    EXPECT_EQ(extract(archive, "m", longest_password.c_str()).result, 1);
    unlink(archive.c_str());
}

TEST(Walk, ListingShowsEveryFileHeader)
{
    TestMember dir = stored_member("nnn", {});
    dir.flags |= 0xE0;
    TestMember enc = stored_member("nnn\\s.txt", text_bytes("secret"));
    encrypt_member(enc, "pw");
    // The listing passes over the 0x77 block that stops a member search, so it reports both file
    // headers around it.
    Bytes archive = concat({archive_start(), file_block(dir), other_block(0x77, 0, {}, pattern(9, 9)), file_block(enc),
                            end_block()});
    std::string path = write_temp_file(archive, "list.rar");
    std::vector<MemberEntry> seen;
    int complete = list_members(
        path.c_str(), [](const MemberEntry* e, void* ctx) { static_cast<std::vector<MemberEntry>*>(ctx)->push_back(*e); },
        &seen);
    EXPECT_EQ(complete, 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_STREQ(seen[0].name, "nnn");
    EXPECT_TRUE(member_is_directory(&seen[0]));
    EXPECT_STREQ(seen[1].name, "nnn\\s.txt");
    EXPECT_TRUE(member_is_encrypted(&seen[1]));
    EXPECT_EQ(seen[1].unp_size, 6u);
    // The encrypted member shows 16 packed bytes for its 6 unpacked ones, and file_crc is the CRC
    // of the plain text.
    EXPECT_EQ(seen[1].pack_size, 16u);
    EXPECT_EQ(seen[1].file_crc, crc32_of(text_bytes("secret")));

    // 30 bytes end inside the first file header, so the listing fails with the truncation reason.
    Bytes cut = prefix(archive, 30);
    std::string cut_path = write_temp_file(cut, "cut.rar");
    seen.clear();
    EXPECT_EQ(list_members(cut_path.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(std::string(extract_failure_reason()), "file header truncated");
    unlink(path.c_str());
    unlink(cut_path.c_str());
}

namespace {

// Appends name=mark and a space for each entry, with header_damaged written as a number; sound
// entries show 0.
void note_damage(const MemberEntry* e, void* context)
{
    *static_cast<std::string*>(context) += std::string(e->name) + "=" + std::to_string(e->header_damaged) + " ";
}

}  // namespace

// A header that fails its checksum, or a file header that claims data
// without the long-block flag, marks the entries it covers; sound archives,
// the fixtures with their longer main headers among them, mark nothing.
TEST(Walk, DamagedHeadersMarkTheirEntries)
{
    TestMember a = stored_member("a", text_bytes("first"));
    TestMember b = stored_member("b", text_bytes("second"));
    TestMember bad_crc = b;
    bad_crc.crc_span = TestMember::crc_wrong;
    TestMember no_long_block = b;
    // No flags at all, so the header claims data without the long-block flag.
    no_long_block.flags = 0;
    Bytes bad_main = make_archive({a, b});
    bad_main[7] ^= 0x01;  // the main header's checksum
    // A main header with comment bytes and a single member, whose header, data and end block are
    // laid out by hand.
    Bytes comment_main = concat({archive_start(0, text_bytes("an archive comment")), file_block(a), a.packed, end_block()});
    struct Case {
        const char* what;
        Bytes archive;
        std::string entries;
    } cases[] = {
        {"sound", make_archive({a, b}), "a=0 b=0 "},
        {"longer main header, sound", comment_main, "a=0 "},
        {"file header checksum", make_archive({a, bad_crc}), "a=0 b=1 "},
        {"main header checksum", bad_main, "a=2 b=2 "},
    };
    // A bad file header checksum marks only that entry 1; a bad main header checksum marks every
    // entry 2.
    for (const Case& c : cases) {
        std::string path = write_temp_file(c.archive, "damage.rar");
        std::string seen;
        list_members(path.c_str(), note_damage, &seen);
        EXPECT_EQ(seen, c.entries) << c.what;
        unlink(path.c_str());
    }
    std::string path = write_temp_file(make_archive({a, no_long_block}), "damage.rar");
    std::string seen;
    list_members(path.c_str(), note_damage, &seen);
    // Only the start is compared: a must be sound and b marked 1.
    EXPECT_EQ(seen.rfind("a=0 b=1 ", 0), 0u) << seen;
    unlink(path.c_str());

    for (const char* name : {"enc-stored.rar", "enc-compressed.rar", "tiny-compressed.rar", "wave-lz.rar",
                             "comment-stored.rar"}) {
        std::string fixture = fixture_path(name);
        // A missing fixture skips the rest of the test; the checks above have already run.
        if (fixture.empty()) {
            GTEST_SKIP() << "fixtures absent";
        }
        std::string marks;
        EXPECT_EQ(list_members(fixture.c_str(), note_damage, &marks), 1) << name;
        // The fixtures, whose main headers are longer, must come through with no entry marked 1 or
        // 2.
        EXPECT_EQ(marks.find("=1"), std::string::npos) << name << ": " << marks;
        EXPECT_EQ(marks.find("=2"), std::string::npos) << name << ": " << marks;
    }
}

// The older cipher is said at every read of its member, the last one that
// finds nothing more included: 40,000 bytes take two reads of data and one
// that ends the member.
TEST(Walk, TheOlderCipherIsSaidAtEveryRead)
{
    TestMember old_cipher = stored_member("f", Bytes(40000, 'o'));
    encrypt_member(old_cipher, "pw");
    old_cipher.unp_ver = 15;
    Extraction e = extract_bytes(make_archive({old_cipher}), "f", "pw");
    size_t said = 0;
    // Each find starts one byte after the last hit, so every occurrence is counted once.
    for (size_t at = e.log.find("Old Crypt() not supported!"); at != std::string::npos;
         at = e.log.find("Old Crypt() not supported!", at + 1))
        said++;
    EXPECT_EQ(said, 3u) << e.log;
    EXPECT_EQ(e.reason, "Old Crypt() not supported!");
}
