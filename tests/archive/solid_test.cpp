// Solid archives: members share one decoder state, so every member before
// the wanted one is decoded; each call still starts from a clean state.
#include <gtest/gtest.h>

#include "extract_helper.h"

namespace {

constexpr uint16_t solid_archive = 0x08;
constexpr uint16_t solid_member = 0x10;

// First member "AAAA...": 40 literals, then a table change sent after its
// last byte, to 4-bit codes for 'a'..'p'.
TestMember first_member()
{
    TestBitWriter bw;
    put_simple_lz_tables(bw);
    std::string text = "the first member of a solid archive, 40";
    put_literals(bw, text);
    return compressed_member("first", bw.bytes(), text_bytes(text));
}

// A solid member that uses the window of the one before: a match 40 back.
TestMember window_user(const char* name)
{
    TestBitWriter bw;
    put_match(bw, 9, 39);
    TestMember m = compressed_member(name, bw.bytes(), text_bytes("the first"));
    m.flags |= solid_member;
    return m;
}

}  // namespace

TEST(Solid, LaterMembersContinueTheWindow)
{
    TestMember dir = stored_member("a directory", {});
    dir.flags |= 0xE0;
    dir.method = 0x33;  // decoding it as a member would reset the window

    Extraction e = extract_bytes(make_archive({first_member(), dir, window_user("second")}, solid_archive), "second");
    EXPECT_EQ(e.result, 1) << e.reason;
    EXPECT_EQ(e.data, text_bytes("the first"));

    // Asked for on its own (the first member it decodes), the same member
    // starts from a clean window and so cannot be right.
    Extraction alone = extract_bytes(make_archive({window_user("second")}, solid_archive), "second");
    EXPECT_EQ(alone.result, 0);
}

TEST(Solid, TableChangeAfterTheLastByteCarriesIntoTheNextMember)
{
    std::vector<uint8_t> small(374, 0);
    for (int c = 'a'; c <= 'p'; c++)
        small[c] = 4;
    TestBitWriter a;
    put_simple_lz_tables(a);
    put_literals(a, "xy");
    put_lz_symbol(a, 269);
    put_table_header(a, false, false);
    put_flat_bitlen_code(a);
    put_lengths(a, small);
    TestMember first = compressed_member("first", a.bytes(), text_bytes("xy"));

    TestBitWriter b;  // no tables of its own
    for (int c : {'b', 'o', 'p'})
        b.put(uint32_t(c - 'a'), 4);
    TestMember second = compressed_member("second", b.bytes(), text_bytes("bop"));
    second.flags |= solid_member;

    Extraction e = extract_bytes(make_archive({first, second}, solid_archive), "second");
    EXPECT_EQ(e.result, 1) << e.reason;
    EXPECT_EQ(e.data, text_bytes("bop"));
}

TEST(Solid, AudioPredictorCarriesIntoTheNextMember)
{
    TestBitWriter a;
    put_simple_audio_tables(a, 1);
    a.put(256 - 50, 9);  // channel 0 ends on byte 50
    TestMember first = compressed_member("first", a.bytes(), Bytes{50});
    TestBitWriter b;
    b.put(0, 9);
    b.put(1, 9);
    TestMember second = compressed_member("second", b.bytes(), Bytes{50, 49});
    second.flags |= solid_member;
    Extraction e = extract_bytes(make_archive({first, second}, solid_archive), "second");
    EXPECT_EQ(e.result, 1) << e.reason;
    EXPECT_EQ(e.data, (Bytes{50, 49}));
}

TEST(Solid, EveryCallStartsFromACleanState)
{
    // After a call that left solid state behind, a member flagged solid that
    // is the first one decoded reads its own tables and sees a clean window.
    Extraction before = extract_bytes(make_archive({first_member(), window_user("second")}, solid_archive), "second");
    ASSERT_EQ(before.result, 1) << before.reason;

    TestBitWriter bw;
    put_simple_lz_tables(bw);
    put_literals(bw, "own");
    put_match(bw, 3, 30);  // reaches before the member: zeros
    Bytes expected = {'o', 'w', 'n', 0, 0, 0};
    TestMember self_contained = compressed_member("m", bw.bytes(), expected);
    self_contained.flags |= solid_member;
    Extraction e = extract_bytes(make_archive({self_contained}, solid_archive), "m");
    EXPECT_EQ(e.result, 1) << e.reason;
    EXPECT_EQ(e.data, expected);
}
