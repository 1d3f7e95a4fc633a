// The packer's building blocks, checked against the decoder's rules where a
// whole round trip would hide which piece went wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "pack.h"
#include "pack_audio.h"
#include "pack_bits.h"
#include "pack_huffman.h"
#include "pack_lz.h"

TEST(PackBits, FieldsGoOutMostSignificantBitFirst)
{
    BitWriter bw;
    bw.put(0b101, 3);
    bw.put(0b00101, 5);
    bw.put(0x0F, 8);
    bw.put(0x1FFFFFF, 25);
    bw.put(1, 1);
    bw.flush();
    std::vector<uint8_t> want = {0xA5, 0x0F, 0xFF, 0xFF, 0xFF, 0xC0};
    EXPECT_EQ(bw.bytes, want);
}

// Kraft sum in units of 2^-15: at most 1 for any prefix code, exactly 1 for
// a complete one.
static uint64_t kraft(const uint8_t* len, uint32_t n)
{
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; i++)
        if (len[i])
            sum += uint64_t(1) << (15 - len[i]);
    return sum;
}

TEST(PackHuffman, LengthsAreCompleteAndLimited)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> freq;
    };
    std::vector<Case> cases;
    cases.push_back({"uniform", std::vector<uint32_t>(298, 7)});
    std::vector<uint32_t> fib(40);
    fib[0] = fib[1] = 1;
    for (size_t i = 2; i < fib.size(); i++)
        fib[i] = fib[i - 1] + fib[i - 2];  // an unlimited code would be 39 deep
    cases.push_back({"fibonacci", fib});
    cases.push_back({"two", {0, 5, 0, 1000000}});
    std::vector<uint32_t> sparse(1028, 0);
    std::mt19937 rng(5);
    for (int i = 0; i < 200; i++)
        sparse[rng() % 1028] += 1 + (rng() % 3 == 0 ? rng() % 100000 : rng() % 4);
    cases.push_back({"sparse", sparse});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> len(c.freq.size());
        build_code_lengths(c.freq.data(), uint32_t(c.freq.size()), 15, len.data());
        for (size_t i = 0; i < len.size(); i++) {
            EXPECT_LE(len[i], 15);
            EXPECT_EQ(len[i] != 0, c.freq[i] != 0) << i;
        }
        EXPECT_EQ(kraft(len.data(), uint32_t(len.size())), 1u << 15);
    }
}

TEST(PackHuffman, LoneSymbolGetsOneBit)
{
    uint32_t freq[19] = {};
    freq[7] = 3;
    uint8_t len[19];
    build_code_lengths(freq, 19, 15, len);
    for (int i = 0; i < 19; i++)
        EXPECT_EQ(len[i], i == 7 ? 1 : 0);
}

TEST(PackHuffman, CanonicalCodesInDecoderOrder)
{
    const uint8_t len[5] = {1, 2, 0, 3, 3};
    uint16_t code[5];
    build_codes(len, 5, code);
    EXPECT_EQ(code[0], 0b0);
    EXPECT_EQ(code[1], 0b10);
    EXPECT_EQ(code[3], 0b110);
    EXPECT_EQ(code[4], 0b111);
}

TEST(PackLz, SlotsCoverTheirValues)
{
    for (uint32_t v = 0; v < 256; v++) {
        uint32_t s = length_slot(v);
        ASSERT_LT(s, 28u);
        EXPECT_GE(v, length_base[s]);
        EXPECT_LT(v - length_base[s], 1u << length_bits[s]) << v;
    }
    for (uint32_t v = 0; v < 256; v++) {
        uint32_t s = short_slot(v);
        ASSERT_LT(s, 8u);
        EXPECT_GE(v, short_dist_base[s]);
        EXPECT_LT(v - short_dist_base[s], 1u << short_dist_bits[s]) << v;
    }
    for (uint32_t v = 0; v < window_size; v += 1 + v / 64) {
        uint32_t s = distance_slot(v);
        ASSERT_LT(s, 48u);
        EXPECT_GE(v, dist_base[s]);
        EXPECT_LT(v - dist_base[s], 1u << dist_bits[s]) << v;
    }
    EXPECT_EQ(distance_slot(window_size - 1), 47u);
}

// The decoder's view of one audio byte, for the cases below: prediction from
// the channel state, then the byte the delta leads to.
TEST(PackAudio, DeltaLeadsTheDecoderToTheByte)
{
    struct Case {
        const char* what;
        int32_t k1;
        uint8_t last_byte;
        int32_t last_delta;
        uint8_t byte;
        uint8_t want_delta;
        int32_t want_new_delta;
    };
    const Case cases[] = {
        {"fresh state, zero", 0, 0, 0, 0, 0, 0},
        {"fresh state, 255", 0, 0, 0, 255, 1, -1},
        {"k1 16 predicts 108", 16, 100, 4, 105, 3, 5},
        {"negative sum rounds down", -9, 0, 1, 250, 4, -6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackAudioChannel v{};
        v.k1 = c.k1;
        v.last_byte = c.last_byte;
        v.last_delta = c.last_delta;
        int32_t channel_delta = 0;
        EXPECT_EQ(audio_encode_byte(&v, &channel_delta, c.byte), c.want_delta);
        EXPECT_EQ(v.last_byte, c.byte);
        EXPECT_EQ(v.last_delta, c.want_new_delta);
        EXPECT_EQ(channel_delta, c.want_new_delta);
    }
}

TEST(PackAudio, WeightsAdaptEvery32Bytes)
{
    // A ramp rising by 3 is predicted exactly once k1 reaches 8 (the last
    // delta times 8/8); k1 climbs one step per 32 bytes, then the deltas
    // are all 0 and no weight moves any more.
    PackAudioChannel v{};
    int32_t cd = 0;
    for (int i = 0; i < 31; i++)
        audio_encode_byte(&v, &cd, uint8_t(i * 3));
    EXPECT_EQ(v.k1, 0);
    audio_encode_byte(&v, &cd, uint8_t(31 * 3));
    EXPECT_EQ(v.k1, 1);
    for (int i = 32; i < 32 * 20; i++)
        audio_encode_byte(&v, &cd, uint8_t(i * 3));
    EXPECT_EQ(v.k1, 8);
    EXPECT_EQ(v.k2 | v.k3 | v.k4 | v.k5, 0);
    for (int i = 32 * 20; i < 32 * 30; i++)
        EXPECT_EQ(audio_encode_byte(&v, &cd, uint8_t(i * 3)), 0);
    EXPECT_EQ(v.k1, 8);
}

TEST(PackArchive, DosTimeFromUnix)
{
    struct Case {
        int64_t seconds;
        uint32_t want;
    };
    const Case cases[] = {
        {315532800, 0x00210000},                      // 1980-01-01 00:00:00
        {0, 0x00210000},                              // before 1980: clamped
        {1700000000, (43u << 25) | (11u << 21) | (14u << 16) | (22u << 11) | (13u << 5) | 10u},
        {int64_t(1) << 40, (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dos_time_from_unix(c.seconds), c.want) << c.seconds;
}

// Reads the block header and the code-length code back from the bits (the
// first fields of every table), to see what the writer chose.
struct TableStart {
    bool delta;
    uint8_t bl[19];
    uint32_t first_symbol;  // the first code-length symbol sent
};

static TableStart table_start(const std::vector<uint8_t>& bytes)
{
    auto bit = [&](size_t i) { return (bytes[i / 8] >> (7 - i % 8)) & 1; };
    TableStart t{};
    t.delta = bit(1);
    size_t at = 2;
    for (int i = 0; i < 19; i++, at += 4)
        t.bl[i] = uint8_t(bit(at) << 3 | bit(at + 1) << 2 | bit(at + 2) << 1 | bit(at + 3));
    uint16_t codes[19];
    build_codes(t.bl, 19, codes);
    for (uint32_t s = 0; s < 19; s++) {
        if (!t.bl[s])
            continue;
        uint32_t code = 0;
        for (uint32_t k = 0; k < t.bl[s]; k++)
            code = code << 1 | bit(at + k);
        if (code == codes[s])
            t.first_symbol = s;
    }
    return t;
}

TEST(PackHuffman, TablesUseTheDeltaOnlyAgainstALargeEnoughTable)
{
    uint8_t lengths[374];
    for (int i = 0; i < 374; i++)
        lengths[i] = uint8_t(1 + i % 15);
    struct Case {
        const char* what;
        uint32_t old_size;
        bool want_delta;
    };
    const Case cases[] = {
        {"same lengths, previous table as large", 374, true},
        {"previous table larger", 1028, true},
        {"previous table smaller", 257, false},
        {"no previous table", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableMemory memory{};
        std::memcpy(memory.old_lengths, lengths, 374);
        memory.old_size = c.old_size;
        BitWriter bw;
        uint64_t bits = write_block_tables(&bw, &memory, 0, lengths, 374);
        bw.flush();
        EXPECT_EQ(table_start(bw.bytes).delta, c.want_delta);
        EXPECT_EQ(bw.bit_count(), (bits + 7) / 8 * 8);
        EXPECT_EQ(memory.old_size, 374u);
        EXPECT_EQ(std::memcmp(memory.old_lengths, lengths, 374), 0);
        for (int i = 374; i < 1028; i++)
            ASSERT_EQ(memory.old_lengths[i], 0) << i;
    }
}

TEST(PackHuffman, RepeatRunNeverOpensATable)
{
    // A table of one repeated length invites a repeat at once; the first
    // entry must still be sent as a length of its own.
    for (uint8_t len : {1, 5, 15}) {
        uint8_t lengths[374];
        std::memset(lengths, len, sizeof lengths);
        TableMemory memory{};
        BitWriter bw;
        write_block_tables(&bw, &memory, 0, lengths, 374);
        bw.flush();
        TableStart t = table_start(bw.bytes);
        EXPECT_FALSE(t.delta);
        EXPECT_EQ(t.first_symbol, len);
    }
}
