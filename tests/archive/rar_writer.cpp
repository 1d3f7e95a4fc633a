/*
 * Builds the bytes of RAR 2.x test archives and the compressed streams inside them. Little-endian
 * field writers feed archive_start, file_block and other_block. Each of these lays out a header
 * behind a 2-byte CRC slot, takes the CRC-32 of the header bytes from the type byte on, and stores
 * its low 16 bits in front. make_archive joins the start, the file blocks in the given order and
 * the end block. TestBitWriter and PrefixCode write hand-made streams bit by bit, and the put_*
 * helpers lay out table headers, code lengths and LZ symbols under flat codes in which each
 * symbol's value is its own code.
 */
#include "rar_writer.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "cipher.h"
#include "crc32.h"
#include "unpack_tables.h"

namespace {

// Writes the low byte first. Bits above 16 are dropped by the uint8_t casts, so callers pass
// 16-bit values only.
void put16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put32(Bytes& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Standard CRC-32: the register starts at all ones and the result is inverted. The table is built
// before each use.
uint32_t raw_crc(const uint8_t* p, size_t n)
{
    build_crc_table();
    return ~crc32_update(0xFFFFFFFFu, p, uint32_t(n));
}

}  // namespace

uint32_t crc32_of(const Bytes& data)
{
    return raw_crc(data.data(), data.size());
}

Bytes text_bytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The size and CRC describe the data as given. Method, flags and the other fields keep the
// TestMember defaults, so the data area holds the bytes unchanged.
TestMember stored_member(const std::string& name, const Bytes& data)
{
    TestMember m;
    m.name = name;
    m.packed = data;
    m.unp_size = uint32_t(data.size());
    m.file_crc = crc32_of(data);
    return m;
}

TestMember compressed_member(const std::string& name, const Bytes& packed, const Bytes& unpacked)
{
    // Size and CRC are taken from the unpacked bytes first, then the data area is replaced by the
    // stream, so both fields describe the decoded output.
    TestMember m = stored_member(name, unpacked);
    m.packed = packed;
    m.method = 0x33;
    return m;
}

void encrypt_member(TestMember& m, const char* password)
{
    CipherState cipher;
    init_cipher_key(&cipher, password);
    // Zero padding up to whole 16-byte blocks, for example 20 bytes to 32. unp_size and file_crc
    // still describe the plain bytes, while the packed size written later counts the padding.
    m.packed.resize((m.packed.size() + 15) / 16 * 16, 0);
    for (size_t i = 0; i < m.packed.size(); i += 16)
        encrypt_block(&cipher, m.packed.data() + i);
    m.flags |= 0x04;
}

Bytes archive_start(uint16_t main_flags, const Bytes& main_extra)
{
    Bytes b = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    Bytes h;
    h.push_back(0x73);
    put16(h, main_flags);
    // 13 is the fixed header length: CRC 2, type 1, flags 2, size 2, then the 2- and 4-byte zero
    // fields. Any extra bytes are added to it.
    put16(h, uint32_t(13 + main_extra.size()));
    put16(h, 0);
    put32(h, 0);
    h.insert(h.end(), main_extra.begin(), main_extra.end());
    // The CRC covers the header from the type byte through main_extra and is stored ahead of it.
    put16(b, raw_crc(h.data(), h.size()) & 0xFFFF);
    b.insert(b.end(), h.begin(), h.end());
    return b;
}

Bytes file_block(const TestMember& m)
{
    Bytes h;  // from offset 2 on
    h.push_back(0x74);
    put16(h, m.flags);
    // 32 is the fixed part: 7 common bytes plus 25 bytes of sizes, OS, CRC, time, version, method,
    // name length and attributes. head_size_adjust can make the stated size disagree with the
    // bytes written.
    put16(h, uint32_t(int(32 + m.name.size() + m.extra.size()) + m.head_size_adjust));
    put32(h, m.pack_size_override >= 0 ? uint32_t(m.pack_size_override) : uint32_t(m.packed.size()));
    put32(h, m.unp_size);
    h.push_back(m.host_os);
    put32(h, m.file_crc);
    put32(h, m.file_time);
    h.push_back(m.unp_ver);
    h.push_back(m.method);
    put16(h, uint32_t(m.name.size()));
    put32(h, m.file_attr);
    h.insert(h.end(), m.name.begin(), m.name.end());
    size_t to_name = h.size();
    h.insert(h.end(), m.extra.begin(), m.extra.end());
    // crc_to_name stops before the extra bytes. Both crc_whole_header and crc_wrong cover the
    // whole header, and crc_wrong then flips bits of that value so the check fails.
    uint32_t crc = m.crc_span == TestMember::crc_to_name ? raw_crc(h.data(), to_name) : raw_crc(h.data(), h.size());
    if (m.crc_span == TestMember::crc_wrong)
        crc ^= 0x5A5A;
    Bytes b;
    put16(b, crc & 0xFFFF);
    b.insert(b.end(), h.begin(), h.end());
    // The data area follows the header but is outside the CRC.
    b.insert(b.end(), m.packed.begin(), m.packed.end());
    return b;
}

Bytes other_block(uint8_t type, uint16_t flags, const Bytes& body, const Bytes& data)
{
    Bytes h;
    h.push_back(type);
    // A block with data gets the long-block flag and a 4-byte data size, so its header grows from
    // 7 to 11 bytes plus the body.
    if (!data.empty())
        flags |= 0x8000;
    put16(h, flags);
    uint32_t size = uint32_t(7 + (data.empty() ? 0 : 4) + body.size());
    put16(h, size);
    if (!data.empty())
        put32(h, uint32_t(data.size()));
    h.insert(h.end(), body.begin(), body.end());
    Bytes b;
    put16(b, raw_crc(h.data(), h.size()) & 0xFFFF);
    b.insert(b.end(), h.begin(), h.end());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes end_block()
{
    // An end block has no body and no data, so its header is 7 bytes long.
    return other_block(0x7B, 0x4000, {});
}

Bytes make_archive(const std::vector<TestMember>& members, uint16_t main_flags)
{
    Bytes b = archive_start(main_flags);
    for (const TestMember& m : members) {
        Bytes f = file_block(m);
        b.insert(b.end(), f.begin(), f.end());
    }
    Bytes e = end_block();
    b.insert(b.end(), e.begin(), e.end());
    return b;
}

// Paths differ by process id and by a per-process counter, so repeated calls in one test run do
// not overwrite each other. TMPDIR is used when set and not empty. A failed open or write throws.
std::string write_temp_file(const Bytes& bytes, const std::string& stem)
{
    static int counter = 0;
    const char* tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/qp_" + std::to_string(getpid()) + "_" +
                       std::to_string(counter++) + "_" + stem;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
    return path;
}

// Writes the low `bits` bits of value, highest first, starting a zero byte at each byte boundary.
// Example: put(5, 3) on an empty writer gives the byte 0xA0.
void TestBitWriter::put(uint32_t value, uint32_t bits)
{
    for (uint32_t i = bits; i-- > 0;) {
        if (bits_ % 8 == 0)
            out_.push_back(0);
        if ((value >> i) & 1)
            out_.back() |= uint8_t(0x80 >> (bits_ % 8));
        bits_++;
    }
}

Bytes TestBitWriter::bytes(uint32_t tail) const
{
    // The last partial byte already has zero low bits, so only the tail bytes are added.
    Bytes b = out_;
    b.insert(b.end(), tail, 0);
    return b;
}

// Codes are numbered length by length, from 1 to 15, and within a length by symbol. Example:
// lengths {2,1,2} give symbol 1 the code 0, symbol 0 the code 10 and symbol 2 the code 11. Lengths
// 0 and above 15 get no code.
PrefixCode::PrefixCode(const std::vector<uint8_t>& lens) : lengths(lens), codes(lens.size(), 0)
{
    uint32_t code = 0;
    for (uint32_t len = 1; len < 16; len++) {
        for (size_t s = 0; s < lengths.size(); s++)
            if (lengths[s] == len)
                codes[s] = code++;
        code <<= 1;
    }
}

void PrefixCode::put(TestBitWriter& bw, uint32_t symbol) const
{
    if (symbol >= lengths.size() || lengths[symbol] == 0)
        throw std::logic_error("symbol has no code");
    bw.put(codes[symbol], lengths[symbol]);
}

void put_table_header(TestBitWriter& bw, bool audio, bool keep_old, uint32_t channels)
{
    bw.put(audio ? 1 : 0, 1);
    bw.put(keep_old ? 1 : 0, 1);
    if (audio)
        bw.put(channels - 1, 2);
}

void put_flat_bitlen_code(TestBitWriter& bw)
{
    for (uint32_t i = 0; i < bitlen_symbols; i++)
        bw.put(5, 4);
}

// Each length is sent as (length - old) mod 16 in 5 bits. Example: length 9 over old 12 gives 13.
// Entries past the end of old count as zero.
void put_lengths(TestBitWriter& bw, const std::vector<uint8_t>& lengths, const std::vector<uint8_t>& old)
{
    for (size_t i = 0; i < lengths.size(); i++) {
        uint32_t reference = i < old.size() ? old[i] : 0;
        bw.put((lengths[i] - reference) & 15, 5);
    }
}

// Because every symbol of a group has the same length, the canonical numbering gives symbol s the
// code s. This is what lets put_lz_symbol and put_match write raw numbers.
std::vector<uint8_t> simple_lz_lengths()
{
    std::vector<uint8_t> lengths(lz_table_size, 0);
    for (uint32_t i = 0; i < literal_symbols; i++)
        lengths[i] = 9;
    for (uint32_t i = 0; i < distance_symbols; i++)
        lengths[literal_symbols + i] = 6;
    for (uint32_t i = 0; i < rep_length_symbols; i++)
        lengths[literal_symbols + distance_symbols + i] = 5;
    return lengths;
}

void put_simple_lz_tables(TestBitWriter& bw)
{
    put_table_header(bw, false, false);
    put_flat_bitlen_code(bw);
    put_lengths(bw, simple_lz_lengths());
}

// A raw 9-bit number, valid only while the simple LZ tables are in force.
void put_lz_symbol(TestBitWriter& bw, uint32_t s)
{
    bw.put(s, 9);
}

void put_literals(TestBitWriter& bw, const std::string& text)
{
    for (unsigned char c : text)
        put_lz_symbol(bw, c);
}

namespace {

// Slot of value v in a table of bases and extra-bit widths.
template <class T>
uint32_t slot_of(uint32_t v, const T* base, const uint8_t* bits, uint32_t slots)
{
    for (uint32_t s = 0; s < slots; s++)
        if (v >= base[s] && v - base[s] < (1u << bits[s]))
            return s;
    throw std::logic_error("value has no slot");
}

}  // namespace

void put_match(TestBitWriter& bw, uint32_t length, uint32_t distance)
{
    // The decoder adds 1 to the length for distances of 0x2000 or more and 1 more from 0x40000, so
    // that bonus is subtracted first. Example: length 10 at distance 0x3000 gives l = 6, slot 6,
    // with no extra bits.
    uint32_t adjust = (distance >= 0x2000) + (distance >= 0x40000);
    uint32_t l = length - adjust - 3;
    uint32_t t = slot_of(l, length_base, length_bits, 28);
    put_lz_symbol(bw, 270 + t);
    bw.put(l - length_base[t], length_bits[t]);
    uint32_t d = distance - 1;
    uint32_t u = slot_of(d, dist_base, dist_bits, 48);
    // The distance slot goes as 6 raw bits, its code under simple_lz_lengths.
    bw.put(u, 6);
    bw.put(d - dist_base[u], dist_bits[u]);
}

void put_short_match(TestBitWriter& bw, uint32_t distance)
{
    uint32_t d = distance - 1;
    uint32_t t = slot_of(d, short_dist_base, short_dist_bits, 8);
    put_lz_symbol(bw, 261 + t);
    // Short matches cover distances 1 to 256 and always have length 2.
    bw.put(d - short_dist_base[t], short_dist_bits[t]);
}

void put_rep_match(TestBitWriter& bw, uint32_t which, uint32_t length_slot, uint32_t extra)
{
    put_lz_symbol(bw, 256 + which);
    // The rep-length slot goes as 5 raw bits, its code under the simple tables.
    bw.put(length_slot, 5);
    bw.put(extra, length_bits[length_slot]);
}

void put_simple_audio_tables(TestBitWriter& bw, uint32_t channels)
{
    put_table_header(bw, true, false, channels);
    put_flat_bitlen_code(bw);
    put_lengths(bw, std::vector<uint8_t>(channels * audio_symbols, 9));
}

TestMember repeated_byte_member(const std::string& name, uint8_t fill, uint32_t size)
{
    TestBitWriter bw;
    put_simple_lz_tables(bw);
    // One literal, then a match of length 258 at distance 1 copies it. Symbol 256 repeats that
    // match for each further full 258 bytes, and one last match covers the rest. Example: size
    // 1000 gives 1 + 258 + 258 + 258 = 775, then a final match of 225.
    put_lz_symbol(bw, fill);
    uint32_t made = 1;
    put_match(bw, 258, 1);
    made += 258;
    for (; made + 258 <= size; made += 258)
        put_lz_symbol(bw, 256);  // the last match again
    if (made < size)
        put_match(bw, size - made, 1);

    // The CRC is computed over a 1 MiB buffer of the fill byte, reused chunk by chunk, so size is
    // not bounded by memory.
    Bytes chunk(1 << 20, fill);
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t left = size; left > 0;) {
        uint32_t n = left < chunk.size() ? left : uint32_t(chunk.size());
        crc = crc32_update(crc, chunk.data(), n);
        left -= n;
    }
    TestMember m;
    m.name = name;
    m.packed = bw.bytes();
    m.unp_size = size;
    m.file_crc = ~crc;
    m.method = 0x33;
    return m;
}
