// Streams that are legal but do not give the bytes the header promises:
// decoding runs to its end as usual (a far match reads the window's zeros,
// incomplete and oversubscribed codes decode), and the checksum turns the
// result into 0 while the decoded bytes are still handed over.
#include <gtest/gtest.h>

#include <functional>

#include "extract_helper.h"
#include "rar_writer.h"
#include "unpack_tables.h"

namespace {

// LZ tables in which only the given literals have codes, of the given
// lengths; every other symbol of the 374 has none.
void put_literal_only_tables(TestBitWriter& bw, const std::vector<std::pair<char, uint8_t>>& codes)
{
    std::vector<uint8_t> lengths(lz_table_size, 0);
    for (auto [c, len] : codes)
        lengths[uint8_t(c)] = len;
    put_table_header(bw, false, false);
    put_flat_bitlen_code(bw);
    put_lengths(bw, lengths);
}

}  // namespace

TEST(WrongStreams, DecodeAsWrittenAndFailTheChecksum)
{
    struct Case {
        const char* what;
        std::function<void(TestBitWriter&)> write;
        std::string decoded;   // what the stream gives
        std::string promised;  // what the header's size and CRC describe
    } cases[] = {
        {"a match reaching back past the member's start reads zeros",
         [](TestBitWriter& bw) {
             put_simple_lz_tables(bw);
             put_literals(bw, "ab");
             put_match(bw, 5, 100);
         },
         std::string("ab\0\0\0\0\0", 7), "abababa"},
        {"a short match before any byte was written",
         [](TestBitWriter& bw) {
             put_simple_lz_tables(bw);
             put_short_match(bw, 1);
             put_literals(bw, "z");
         },
         std::string("\0\0z", 3), "zzz"},
        // 'a' = 00 and 'b' = 01 leave the codes 1x unused. A code falling
        // there takes the longest length, 15 bits, and lands on an entry no
        // length filled, which holds symbol 0 (whatever earlier tables held).
        {"incomplete code",
         [](TestBitWriter& bw) {
             put_literal_only_tables(bw, {{'a', 2}, {'b', 2}});
             bw.put(0b00, 2);
             bw.put(0b01, 2);
             bw.put(0x4000, 15);
             bw.put(0b01, 2);
         },
         std::string("ab\0b", 4), "abcb"},
        // Three one-bit codes: the first two take 0 and 1, the third is
        // never reached.
        {"oversubscribed code",
         [](TestBitWriter& bw) {
             put_literal_only_tables(bw, {{'a', 1}, {'b', 1}, {'c', 1}});
             for (uint32_t bit : {0u, 1u, 1u, 0u})
                 bw.put(bit, 1);
         },
         "abba", "abca"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.decoded.size(), c.promised.size()) << c.what;
        TestBitWriter bw;
        c.write(bw);
        TestMember m = compressed_member("m", bw.bytes(), text_bytes(c.promised));
        Extraction e = extract_bytes(make_archive({m}), "m");
        EXPECT_EQ(e.result, 0) << c.what;
        EXPECT_EQ(e.reason, "checksum error: data corrupt or wrong password") << c.what;
        EXPECT_FALSE(e.buffer_null) << c.what;
        EXPECT_EQ(e.data, text_bytes(c.decoded)) << c.what;
    }
}
