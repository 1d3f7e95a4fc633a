// Headers whose fields lie about the archive: sizes reaching past its end or
// wrapping around, header sizes that point into the header itself, names
// longer than their header, absurd unpacked sizes. Each ends with result 0
// and a reason, without allocating for the lie and without looping.
#include <gtest/gtest.h>

#include <chrono>

#include "extract_helper.h"
#include "rar_writer.h"

namespace {

void patch16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// A file block with its 16-bit name size (offset 26) replaced.
Bytes with_name_size(const TestMember& m, uint32_t name_size)
{
    Bytes b = file_block(m);
    patch16(b, 26, name_size);
    return b;
}

TestMember stored(const std::string& name, const std::string& content)
{
    return stored_member(name, text_bytes(content));
}

TestMember with_pack_size(TestMember m, int64_t pack_size)
{
    m.pack_size_override = pack_size;
    return m;
}

TestMember with_head_adjust(TestMember m, int adjust)
{
    m.head_size_adjust = adjust;
    return m;
}

TestMember with_unp_size(TestMember m, uint32_t unp_size)
{
    m.unp_size = unp_size;
    return m;
}

}  // namespace

TEST(LyingHeaders, EndCleanlyWithResultZero)
{
    const TestMember wanted = stored("w", "wanted bytes");
    const Bytes start = archive_start();
    const Bytes solid_start = archive_start(0x08);
    // A block whose 32-bit end (start + head_size + pack_size) would wrap
    // round to its own start: read as 32 bits, the walk would never move on.
    const uint32_t head_size = 32 + 1;
    const TestMember wraps_to_itself = with_pack_size(stored("a", "x"), int64_t(0x100000000) - head_size);
    const TestMember wraps_backwards = with_pack_size(stored("a", "x"), int64_t(0x100000000) - head_size - 20);
    // A name 65503 bytes long fills a 65535-byte header, of which the file
    // holds only the start.
    TestMember long_name = stored("n", "x");
    long_name.head_size_adjust = 65535 - 33;

    struct Case {
        const char* what;
        Bytes archive;
        const char* reason;  // null: any reason
    } cases[] = {
        {"pack_size past the end of the archive",
         concat({start, file_block(with_pack_size(wanted, 100000)), end_block()}), "member sizes out of range"},
        {"pack_size of a member before past the end",
         concat({start, file_block(with_pack_size(stored("a", "x"), 0xFFFFFFF0)), file_block(wanted), end_block()}),
         "member not found"},
        {"32-bit end of a block wrapping to its own start",
         concat({start, file_block(wraps_to_itself), file_block(wanted), end_block()}), "member not found"},
        {"32-bit end of a block wrapping to before it",
         concat({start, file_block(wraps_backwards), file_block(wanted), end_block()}), "member not found"},
        {"head_size 0", concat({start, file_block(with_head_adjust(wanted, -33)), end_block()}), "block header broken"},
        {"head_size 6", concat({start, file_block(with_head_adjust(wanted, -27)), end_block()}), "block header broken"},
        {"head_size inside the fixed fields",
         concat({start, file_block(with_head_adjust(wanted, -20)), end_block()}),
         "file header broken: the name runs past the header"},
        {"head_size ending inside the name",
         concat({start, file_block(with_head_adjust(stored("longer-name", "x"), -5)), end_block()}),
         "file header broken: the name runs past the header"},
        {"name_size 65535", concat({start, with_name_size(wanted, 65535), end_block()}),
         "file header broken: the name runs past the header"},
        {"name and header of 65535 bytes, file much shorter",
         concat({start, with_name_size(long_name, 65503)}), "file header truncated"},
        {"stored unp_size 0xFFFFFFFF", concat({start, file_block(with_unp_size(wanted, 0xFFFFFFFF)), end_block()}),
         "member sizes out of range"},
        {"compressed unp_size 0xFFFFFFFF",
         concat({start, file_block(with_unp_size(compressed_member("w", Bytes(64, 0x55), {}), 0xFFFFFFFF)),
                 end_block()}),
         "member sizes out of range"},
        {"absurd unp_size of an earlier member of a solid archive",
         concat({solid_start, file_block(with_unp_size(compressed_member("a", Bytes(64, 0), {}), 0x80000000)),
                 file_block(wanted), end_block()}),
         "member sizes out of range"},
        {"unknown block claiming 4 GB of data",
         concat({start, other_block(0x7A, 0, {}, Bytes(1, 0)), file_block(wanted)}), nullptr},
    };
    // The unknown block's data size, patched to the largest value.
    Bytes& unknown = cases[std::size(cases) - 1].archive;
    for (int i = 0; i < 4; i++)
        unknown[20 + 7 + i] = 0xFF;

    for (const Case& c : cases) {
        auto begin = std::chrono::steady_clock::now();
        Extraction e = extract_bytes(c.archive, "w");
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1)) << c.what;
        EXPECT_EQ(e.result, 0) << c.what;
        EXPECT_TRUE(e.buffer_null) << c.what << ": nothing is allocated for a lie";
        EXPECT_EQ(e.size, untouched_size) << c.what;
        if (c.reason) {
            EXPECT_EQ(e.reason, c.reason) << c.what << "\n" << e.log;
        } else {
            EXPECT_FALSE(e.reason.empty()) << c.what;
        }
    }
}
