// The 2.0 decoder on hand-made bit streams: each case writes symbols with
// a known code and states the bytes they must give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "extract_helper.h"
#include "unpack.h"
#include "unpack_tables.h"
#include "walk.h"

namespace {

// The member as plain LZ77: literals and copies from `distance` back.
// Bytes before the start of the member are the window's zeros.
struct Expected {
    Bytes out;
    void lit(const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
    void lit_bytes(const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }
    void copy(uint32_t distance, uint32_t length)
    {
        for (uint32_t i = 0; i < length; i++)
            out.push_back(distance >= 1 && distance <= out.size() ? out[out.size() - distance] : 0);
    }
};

Bytes history(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = uint8_t(i * 7 + i / 256);
    return b;
}

void put_history(TestBitWriter& bw, size_t n)
{
    for (uint8_t c : history(n))
        put_lz_symbol(bw, c);
}

// A distance slot and its extra bits under the simple code.
void put_distance(TestBitWriter& bw, uint32_t distance)
{
    uint32_t d = distance - 1;
    for (uint32_t u = 0; u < 48; u++) {
        if (d >= dist_base[u] && d - dist_base[u] < (1u << dist_bits[u])) {
            bw.put(u, 6);
            bw.put(d - dist_base[u], dist_bits[u]);
            return;
        }
    }
}

// Builds a lot of output from a short stream: 300 bytes of history, then
// matches of 258 at distance 300.
void put_long_history(TestBitWriter& bw, Expected& x, uint32_t at_least)
{
    put_history(bw, 300);
    x.lit_bytes(history(300));
    while (x.out.size() < at_least) {
        put_match(bw, 258, 300);
        x.copy(300, 258);
    }
}

// n bytes of noise from a running seed.
Bytes garbage_bytes(size_t n, uint32_t& seed)
{
    Bytes b(n);
    for (uint8_t& c : b) {
        seed = seed * 1103515245u + 12345u;
        c = uint8_t(seed >> 16);
    }
    return b;
}

Extraction extract_stream(const Bytes& packed, const Bytes& expected)
{
    return extract_bytes(make_archive({compressed_member("m", packed, expected)}), "m");
}

struct StreamCase {
    const char* what;
    std::function<void(TestBitWriter&, Expected&)> build;
};

}  // namespace

TEST(Decoder, MatchesAndRememberedDistances)
{
    const StreamCase cases[] = {
        {"short match at distance 1 repeats the last byte",
         [](TestBitWriter& bw, Expected& x) {
             put_literals(bw, "ab");
             put_lz_symbol(bw, 261);
             bw.put(0, 2);
             x.lit("ab");
             x.copy(1, 2);
         }},
        {"overlapping match repeats its bytes",
         [](TestBitWriter& bw, Expected& x) {
             put_literals(bw, "xyz");
             put_match(bw, 10, 1);
             put_match(bw, 17, 3);
             x.lit("xyz");
             x.copy(1, 10);
             x.copy(3, 17);
         }},
        {"every short distance with lengths around its copy pieces",
         [](TestBitWriter& bw, Expected& x) {
             put_history(bw, 40);
             x.lit_bytes(history(40));
             for (uint32_t distance = 1; distance <= 20; distance++) {
                 for (uint32_t length : {3u, 4u, 7u, 8u, 9u, 15u, 16u, 17u, 23u, 24u, 25u, 31u, 40u, 100u, 258u}) {
                     put_match(bw, length, distance);
                     x.copy(distance, length);
                     put_literals(bw, std::string(1, char('A' + distance)));
                     x.lit(std::string(1, char('A' + distance)));
                 }
             }
         }},
        {"long matches gain one at 8192 and two at 262144",
         [](TestBitWriter& bw, Expected& x) {
             put_long_history(bw, x, 262144 + 300);
             for (uint32_t distance : {257u, 8191u, 8192u, 262143u, 262144u}) {
                 put_lz_symbol(bw, 270);  // length slot 0: 3 before the additions
                 put_distance(bw, distance);
                 x.copy(distance, 3 + (distance >= 8192) + (distance >= 262144));
             }
         }},
        {"remembered distance adds one at 257, two at 8192, three at 262144",
         [](TestBitWriter& bw, Expected& x) {
             put_long_history(bw, x, 262144 + 300);
             for (uint32_t distance : {256u, 257u, 300u, 8191u, 8192u, 262143u, 262144u}) {
                 put_lz_symbol(bw, 270 + 2);
                 put_distance(bw, distance);
                 x.copy(distance, 5 + (distance >= 8192) + (distance >= 262144));
                 put_rep_match(bw, 1, 2);  // length slot 2: base 2, then 2 more
                 x.copy(distance, 4 + (distance >= 257) + (distance >= 8192) + (distance >= 262144));
             }
         }},
        {"the ring holds the last four distances, newest first",
         [](TestBitWriter& bw, Expected& x) {
             put_history(bw, 64);
             x.lit_bytes(history(64));
             for (uint32_t d : {10u, 20u, 30u, 40u}) {
                 put_match(bw, 3, d);
                 x.copy(d, 3);
             }
             put_rep_match(bw, 4, 0);  // 10, pushed again
             x.copy(10, 2);
             put_rep_match(bw, 2, 1);  // now 40
             x.copy(40, 3);
             put_rep_match(bw, 4, 0);  // 30
             x.copy(30, 2);
         }},
        {"symbol 256 repeats the final length and distance and pushes it again",
         [](TestBitWriter& bw, Expected& x) {
             put_history(bw, 400);
             x.lit_bytes(history(400));
             put_lz_symbol(bw, 270 + 2);
             put_distance(bw, 300);
             x.copy(300, 5);
             put_rep_match(bw, 1, 0);  // sets the last match to 300, 2 + 1
             x.copy(300, 3);
             put_lz_symbol(bw, 256);
             x.copy(300, 3);
             put_rep_match(bw, 1, 1);
             x.copy(300, 4);
         }},
        {"symbol 256 first copies nothing and pushes distance 0",
         [](TestBitWriter& bw, Expected& x) {
             put_lz_symbol(bw, 256);
             put_rep_match(bw, 1, 0);  // distance 0: the window's zeros
             put_literals(bw, "z");
             x.out = {0, 0, 'z'};
         }},
        {"new tables in the middle keep the window and the distances",
         [](TestBitWriter& bw, Expected& x) {
             put_literals(bw, "hello ");
             x.lit("hello ");
             put_lz_symbol(bw, 269);
             put_simple_lz_tables(bw);
             put_match(bw, 5, 6);
             x.copy(6, 5);
             put_rep_match(bw, 1, 0);
             x.copy(6, 2);
         }},
    };
    for (const StreamCase& c : cases) {
        TestBitWriter bw;
        Expected x;
        put_simple_lz_tables(bw);
        c.build(bw, x);
        Extraction e = extract_stream(bw.bytes(), x.out);
        EXPECT_EQ(e.result, 1) << c.what << ": " << e.reason;
        EXPECT_EQ(e.data.size(), x.out.size()) << c.what;
        EXPECT_TRUE(e.data == x.out) << c.what;
    }
}

TEST(Decoder, TableReading)
{
    std::vector<uint8_t> simple = simple_lz_lengths();
    // Sixteen literals 'a'..'p' with 4-bit codes, nothing else.
    std::vector<uint8_t> small(lz_table_size, 0);
    for (int c = 'a'; c <= 'p'; c++)
        small[c] = 4;
    const StreamCase cases[] = {
        {"bit 14 set: lengths are changes to the previous ones",
         [&](TestBitWriter& bw, Expected& x) {
             put_simple_lz_tables(bw);
             put_literals(bw, "ab");
             put_lz_symbol(bw, 269);
             put_table_header(bw, false, true);
             put_flat_bitlen_code(bw);
             put_lengths(bw, small, simple);
             for (int c : {'p', 'a', 'k'})
                 bw.put(uint32_t(c - 'a'), 4);
             x.lit("abpak");
         }},
        {"code-length symbols 16 (at 0 too), 17 and 18",
         [&](TestBitWriter& bw, Expected& x) {
             put_table_header(bw, false, false);
             put_flat_bitlen_code(bw);
             bw.put(16, 5);  // three times the length before: none yet, so 0
             bw.put(0, 2);
             bw.put(18, 5);  // 11 + 83 zeros: symbols 3..96
             bw.put(83, 7);
             bw.put(4, 5);   // 'a'..'d' get 4 bits
             bw.put(16, 5);
             bw.put(0, 2);
             bw.put(17, 5);  // 3 + 7 zeros: 'e'..'n'
             bw.put(7, 3);
             bw.put(4, 5);   // 'o' 4 bits
             bw.put(17, 5);  // 3 + 7 zeros: 'p'..'y'
             bw.put(7, 3);
             bw.put(15, 5);  // 'z' 15 bits
             bw.put(18, 5);  // 138 + 113 zeros end the table at 374
             bw.put(127, 7);
             bw.put(18, 5);
             bw.put(102, 7);
             // Codes by length, then symbol: a=0000 b=0001 c=0010 d=0011
             // o=0100, z=010100000000000. Any length given to symbols 0..2
             // by the first 16 would move z's code, if not the others.
             for (uint32_t code : {0u, 4u, 2u, 3u})
                 bw.put(code, 4);
             bw.put(0x2800, 15);
             x.lit("aocdz");
         }},
    };
    for (const StreamCase& c : cases) {
        TestBitWriter bw;
        Expected x;
        c.build(bw, x);
        Extraction e = extract_stream(bw.bytes(), x.out);
        EXPECT_EQ(e.result, 1) << c.what << ": " << e.reason;
        EXPECT_TRUE(e.data == x.out) << c.what;
    }
}

TEST(Decoder, AudioBlocksAndTheirChannels)
{
    // With all weights still 0 a channel's byte is its previous byte minus
    // the delta, so delta 0 repeats the last byte of the channel in use.
    const StreamCase cases[] = {
        {"fresh channels start from 0",
         [](TestBitWriter& bw, Expected& x) {
             put_simple_audio_tables(bw, 1);
             for (uint32_t d : {0u, 1u, 1u, 255u})
                 bw.put(d, 9);
             x.out = {0, 255, 254, 255};
         }},
        {"two channels alternate and each follows its own bytes",
         [](TestBitWriter& bw, Expected& x) {
             put_simple_audio_tables(bw, 2);
             for (uint32_t d : {246u, 236u, 1u, 2u, 0u, 0u})
                 bw.put(d, 9);
             x.out = {10, 20, 9, 18, 9, 18};
         }},
        {"fewer channels than the current one restart at channel 0",
         [](TestBitWriter& bw, Expected& x) {
             put_simple_audio_tables(bw, 4);
             for (uint32_t d : {246u, 236u, 226u, 216u, 246u, 236u, 226u})
                 bw.put(d, 9);  // channels 10, 20, 30, 40, then 3 more: next is channel 3
             bw.put(256, 9);
             put_simple_audio_tables(bw, 2);
             bw.put(0, 9);
             x.out = {10, 20, 30, 40, 20, 40, 60, 20};
         }},
        {"more channels carry on at the current one",
         [](TestBitWriter& bw, Expected& x) {
             put_simple_audio_tables(bw, 3);
             for (uint32_t d : {246u, 236u, 226u, 246u, 236u})
                 bw.put(d, 9);  // next is channel 2
             bw.put(256, 9);
             put_simple_audio_tables(bw, 4);
             bw.put(0, 9);
             x.out = {10, 20, 30, 20, 40, 30};
         }},
        {"audio and LZ blocks share the window",
         [](TestBitWriter& bw, Expected& x) {
             put_simple_lz_tables(bw);
             put_literals(bw, "ab");
             put_lz_symbol(bw, 269);
             put_simple_audio_tables(bw, 1);
             bw.put(256 - 'c', 9);
             bw.put(256, 9);
             put_simple_lz_tables(bw);
             put_match(bw, 3, 3);
             x.lit("abc");
             x.copy(3, 3);
         }},
    };
    for (const StreamCase& c : cases) {
        TestBitWriter bw;
        Expected x;
        c.build(bw, x);
        Extraction e = extract_stream(bw.bytes(), x.out);
        EXPECT_EQ(e.result, 1) << c.what << ": " << e.reason;
        EXPECT_TRUE(e.data == x.out) << c.what;
    }
}

TEST(Decoder, LongRandomStreamAcrossRefillsAndWindowWraps)
{
    // Several MiB of output: the window wraps and is emptied many times, and
    // symbols straddle every refill position and bit offset.
    TestBitWriter bw;
    Expected x;
    put_simple_lz_tables(bw);
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    while (x.out.size() < 3 * window_size + 12345) {
        uint32_t kind = next(10);
        if (kind < 4 || x.out.size() < 10) {
            uint8_t c = uint8_t(next(256));
            put_lz_symbol(bw, c);
            x.out.push_back(c);
        } else if (kind < 6) {
            uint32_t distance = 1 + next(std::min<uint32_t>(uint32_t(x.out.size()), 256));
            put_short_match(bw, distance);
            x.copy(distance, 2);
        } else {
            uint32_t distance = 1 + next(std::min<uint32_t>(uint32_t(x.out.size()), window_size));
            uint32_t adjust = (distance >= 0x2000) + (distance >= 0x40000);
            uint32_t length = 3 + adjust + next(256);
            put_match(bw, length, distance);
            x.copy(distance, length);
        }
    }
    Extraction e = extract_stream(bw.bytes(), x.out);
    EXPECT_EQ(e.result, 1) << e.reason;
    EXPECT_EQ(e.data.size(), x.out.size());
    EXPECT_TRUE(e.data == x.out);
}

TEST(Decoder, EncryptedStreamReadInPiecesAcrossRefills)
{
    TestBitWriter bw;
    Expected x;
    put_simple_lz_tables(bw);
    for (int i = 0; i < 30000; i++) {
        uint8_t c = uint8_t(i * 31 + i / 700);
        put_lz_symbol(bw, c);
        x.out.push_back(c);
        if (i % 97 == 0) {
            put_match(bw, 40, 1 + uint32_t(i % 300));
            x.copy(1 + uint32_t(i % 300), 40);
        }
    }
    TestMember m = compressed_member("e", bw.bytes(), x.out);
    encrypt_member(m, "glimtglimt");
    ASSERT_GT(m.packed.size(), 3 * 8192u);
    Extraction e = extract_bytes(make_archive({m}), "e", "glimtglimt");
    EXPECT_EQ(e.result, 1) << e.reason;
    EXPECT_TRUE(e.data == x.out);
}

TEST(Decoder, EmptyCompressedMember)
{
    TestBitWriter bw;
    put_simple_lz_tables(bw);
    Extraction e = extract_stream(bw.bytes(), {});
    EXPECT_EQ(e.result, 1) << e.reason;
    EXPECT_EQ(e.size, 0u);
    EXPECT_FALSE(e.buffer_null);
}

TEST(Decoder, StreamsThatEndEarlyOrAreGarbageFailCleanly)
{
    TestBitWriter bw;
    Expected x;
    put_simple_lz_tables(bw);
    put_long_history(bw, x, 100000);
    Bytes full = bw.bytes();
    // (Cutting the last 12 bytes happens to turn the last match into a
    // repeat of the one before, which gives the same bytes.)
    for (size_t keep : {size_t(0), size_t(10), full.size() / 2, full.size() - 11}) {
        Bytes cut(full.begin(), full.begin() + long(keep));
        Extraction e = extract_stream(cut, x.out);
        EXPECT_EQ(e.result, 0) << keep;
        EXPECT_FALSE(e.reason.empty()) << keep;
    }
    // A last match that runs past the member's size is cut at the buffer.
    Expected shorter;
    shorter.out.assign(x.out.begin(), x.out.end() - 100);
    Extraction e = extract_stream(full, shorter.out);
    EXPECT_EQ(e.result, 1) << e.reason;
    EXPECT_TRUE(e.data == shorter.out);

    uint32_t seed = 99;
    for (int round = 0; round < 300; round++) {
        Bytes garbage = garbage_bytes(1 + round * 7 % 3000, seed);
        TestMember m = compressed_member("g", garbage, Bytes(1 + round * 997 % 50000));
        Extraction g = extract_bytes(make_archive({m}), "g");
        EXPECT_EQ(g.result, 0) << round;
        EXPECT_LE(g.size, m.unp_size) << round;
    }
}

TEST(Decoder, BitReaderAndCanonicalCodes)
{
    static Unpacker decoder;
    Unpacker* u = &decoder;
    u->in_addr = 0;
    u->in_bit = 0;
    u->in_buf[0] = 0xA5;  // 10100101
    u->in_buf[1] = 0x0F;  // 00001111
    u->in_buf[2] = 0x00;
    EXPECT_EQ(peek_bits(u), 0xA50Fu);
    skip_bits(u, 3);
    EXPECT_EQ(peek_bits(u), 0x2878u);  // 0010100001111000

    const uint8_t lengths[4] = {1, 2, 3, 3};
    DecodeTable table;
    make_decode_table(lengths, &table, 4);
    EXPECT_EQ(table.limit[1], 0x8000u);
    EXPECT_EQ(table.limit[2], 0xC000u);
    EXPECT_EQ(table.limit[3], 0xFFFFu);
    for (int len = 4; len < 16; len++)
        EXPECT_EQ(table.limit[len], 0xFFFFu) << len;
    EXPECT_EQ(table.first[1], 0u);
    EXPECT_EQ(table.first[2], 1u);
    EXPECT_EQ(table.first[3], 2u);
    // Codes 0, 10, 110, 111, each followed by a few other bits.
    struct Code {
        uint8_t byte;
        uint32_t symbol;
        uint32_t bits_used;
    } codes[] = {{0x7F, 0, 1}, {0xBF, 1, 2}, {0xDF, 2, 3}, {0xFF, 3, 3}};
    for (const Code& c : codes) {
        u->in_addr = 0;
        u->in_bit = 0;
        u->in_buf[0] = c.byte;
        u->in_buf[1] = 0xFF;
        EXPECT_EQ(decode_symbol(u, &table), c.symbol) << int(c.byte);
        EXPECT_EQ(u->in_bit, c.bits_used) << int(c.byte);
    }
}

TEST(Decoder, MatchesFromJustAheadInTheWindowReadItsOldBytes)
{
    // Past the first MiB, a distance a few bytes short of the window size
    // takes its source just ahead of the destination: byte by byte every
    // read finds the window's old byte, before the copy overwrites it. A
    // copy in pieces must not re-read what its own earlier pieces wrote.
    TestBitWriter bw;
    Expected x;
    put_simple_lz_tables(bw);
    put_long_history(bw, x, window_size + 1000);
    uint32_t n = 0;
    for (uint32_t back = 0; back <= 9; back++) {
        for (uint32_t length = 5; length <= 260; length++) {
            uint32_t distance = window_size - back;
            put_match(bw, length, distance);
            x.copy(distance, length);
            // Vary the old bytes the next copy reads.
            uint8_t c = uint8_t(n++ * 37 + length);
            put_lz_symbol(bw, c);
            x.out.push_back(c);
        }
    }
    // The cases first seen failing.
    for (auto [back, length] : {std::pair{3u, 17u}, {5u, 25u}, {1u, 33u}, {2u, 100u}}) {
        put_match(bw, length, window_size - back);
        x.copy(window_size - back, length);
    }
    Extraction e = extract_stream(bw.bytes(), x.out);
    EXPECT_EQ(e.result, 1) << e.reason;
    ASSERT_EQ(e.data.size(), x.out.size());
    size_t first_wrong = 0;
    while (first_wrong < x.out.size() && e.data[first_wrong] == x.out[first_wrong])
        first_wrong++;
    EXPECT_EQ(first_wrong, x.out.size()) << "first wrong byte";
}

namespace {

// Runs the decoder on one member held in memory, as the walk would: through
// the window (a member that a solid one may follow) or straight into the
// output (the last member a walk decodes). Returns the bytes delivered.
Bytes decode_directly(const Bytes& packed, uint32_t unp_size, bool final)
{
    static uint8_t window_buffer[window_size];
    Bytes out(size_t(unp_size) + 64, 0xA5);
    uint32_t delivered = 0;
    ArchiveWalk* w = walk_record_new();
    w->archive_bytes = packed.data();
    w->archive_length = int64_t(packed.size());
    w->reader.packed_left = uint32_t(packed.size());
    w->unpacked_left = unp_size;
    w->member_wanted = 1;
    w->out_buffer = out.data();
    w->out_capacity = unp_size;
    w->out_size = &delivered;
    w->unpack.output_is_final = final;
    w->unpack.window_dirty = window_size;  // whatever an earlier member left there
    std::memset(window_buffer, 0x5A, sizeof window_buffer);
    unpack_member(w, window_buffer);
    w->out_buffer = nullptr;
    w->window = nullptr;  // the test's own
    walk_record_free(w);
    EXPECT_TRUE(std::all_of(out.begin() + unp_size, out.end(), [](uint8_t b) { return b == 0xA5; }))
        << "bytes written past the member";
    out.resize(delivered);
    return out;
}

}  // namespace

// Decoding straight into the output must deliver what the window delivers
// on any input: garbage (random tables, distances of 0 and reaching before
// the start, matches running past the end, data ending early), a valid
// stream cut short or asked for fewer bytes than it holds, and members
// larger than the window.
TEST(Decoder, OutputModeDeliversTheWindowsBytesOnAnyInput)
{
    TestBitWriter bw;
    Expected x;
    put_simple_lz_tables(bw);
    put_long_history(bw, x, 1300000);
    const Bytes valid = bw.bytes();
    struct Case {
        Bytes packed;
        uint32_t unp_size;
    };
    std::vector<Case> cases = {
        {valid, uint32_t(x.out.size())},
        {valid, uint32_t(x.out.size()) - 100},
        {valid, 777},
        {Bytes(valid.begin(), valid.begin() + long(valid.size() / 3)), uint32_t(x.out.size())},
    };
    uint32_t seed = 2026;
    for (int round = 0; round < 120; round++)
        cases.push_back({garbage_bytes(1 + round * 37 % 20000, seed), 1 + uint32_t(round) * 10007u % 300000u});
    for (int flip = 0; flip < 20; flip++) {
        Bytes damaged = valid;
        damaged[size_t(flip) * 997 % damaged.size()] ^= uint8_t(1u << (flip % 8));
        cases.push_back({damaged, uint32_t(x.out.size())});
    }
    for (int portable = 0; portable < 2; portable++) {
        unpack_force_portable_loop(portable);
        for (size_t i = 0; i < cases.size(); i++) {
            Bytes through_window = decode_directly(cases[i].packed, cases[i].unp_size, false);
            Bytes straight = decode_directly(cases[i].packed, cases[i].unp_size, true);
            EXPECT_EQ(straight.size(), through_window.size()) << "case " << i << " portable " << portable;
            EXPECT_TRUE(straight == through_window) << "case " << i << " portable " << portable;
        }
    }
    unpack_force_portable_loop(0);
    Bytes want(x.out.begin(), x.out.end() - 100);
    EXPECT_TRUE(decode_directly(valid, uint32_t(want.size()), true) == want);
}
