// A small writer of RAR 2.x archives for tests: marker and main header,
// file headers (with room for corrupt fields), stored and pre-packed
// members, the 2.0 cipher over a member's data, and a bit writer for
// hand-made compressed streams. It does no compression of its own.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The parts one after the other, as headers and data areas stand in a file.
inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Standard CRC-32 of the bytes (as a member's file_crc).
uint32_t crc32_of(const Bytes& data);

struct TestMember {
    std::string name;
    Bytes packed;  // the data area exactly as it stands in the archive
    uint32_t unp_size = 0;
    uint32_t file_crc = 0;
    uint8_t unp_ver = 20;
    uint8_t method = 0x30;
    uint16_t flags = 0x8000;  // long block: the data area follows the header
    uint8_t host_os = 0;
    uint32_t file_time = 0;
    uint32_t file_attr = 0x20;
    Bytes extra;  // header bytes after the name (file comment, times, salt)
    enum CrcSpan { crc_to_name, crc_whole_header, crc_wrong } crc_span = crc_to_name;
    int head_size_adjust = 0;   // added to the true head_size
    int64_t pack_size_override = -1;  // written instead of packed.size() when >= 0
};

TestMember stored_member(const std::string& name, const Bytes& data);
// packed: a hand-made stream of the 2.0 method that decodes to unpacked.
TestMember compressed_member(const std::string& name, const Bytes& packed, const Bytes& unpacked);
// A compressed member of `size` bytes `fill` (size at least 259) from a
// stream of about size / 32 bytes: one literal, then the longest match at
// distance 1 over and over. Far larger members than memory allows are made
// this way.
TestMember repeated_byte_member(const std::string& name, uint8_t fill, uint32_t size);
// Pads the data to whole 16-byte blocks, enciphers it with the 2.0 cipher
// and marks the member encrypted.
void encrypt_member(TestMember& m, const char* password);

Bytes archive_start(uint16_t main_flags = 0, const Bytes& main_extra = {});
Bytes file_block(const TestMember& m);
// Any other block: the 7-byte common header, body, then data (long block
// when data is not empty: its size goes at offset 7).
Bytes other_block(uint8_t type, uint16_t flags, const Bytes& body, const Bytes& data = {});
Bytes end_block();
Bytes make_archive(const std::vector<TestMember>& members, uint16_t main_flags = 0);

Bytes text_bytes(const std::string& text);
// Writes bytes to a new file under the temporary directory; returns its path.
std::string write_temp_file(const Bytes& bytes, const std::string& stem);

// Most significant bit first, as the decoder reads.
class TestBitWriter {
public:
    void put(uint32_t value, uint32_t bits);
    // The stream padded with zero bits to whole bytes and then with `tail`
    // zero bytes (the decoder looks a little ahead at the end).
    Bytes bytes(uint32_t tail = 8) const;
    size_t bit_count() const { return bits_; }

private:
    Bytes out_;
    size_t bits_ = 0;
};

// Canonical prefix code from code lengths (shorter codes first, then by
// symbol), the assignment the decoder builds its tables for.
struct PrefixCode {
    explicit PrefixCode(const std::vector<uint8_t>& lengths);
    void put(TestBitWriter& bw, uint32_t symbol) const;
    std::vector<uint8_t> lengths;
    std::vector<uint32_t> codes;
};

// A block's table header: the audio flag, the keep-old-lengths flag and, for
// audio, the channel count.
void put_table_header(TestBitWriter& bw, bool audio, bool keep_old, uint32_t channels = 1);
// The code-length code, giving all 19 symbols 5 bits: code-length symbol s
// is then written as the 5-bit number s.
void put_flat_bitlen_code(TestBitWriter& bw);
// Writes `lengths` as code-length symbols 0..15 under the flat code above,
// each as (length - old) mod 16.
void put_lengths(TestBitWriter& bw, const std::vector<uint8_t>& lengths, const std::vector<uint8_t>& old = {});

// The LZ code most hand-made streams use: all 298 main symbols 9 bits (the
// code of symbol s is s), distance slots 6 bits, rep-length slots 5 bits.
std::vector<uint8_t> simple_lz_lengths();
void put_simple_lz_tables(TestBitWriter& bw);
void put_lz_symbol(TestBitWriter& bw, uint32_t s);
void put_literals(TestBitWriter& bw, const std::string& text);
// Symbols 270..297 for a match of the given final length and distance.
void put_match(TestBitWriter& bw, uint32_t length, uint32_t distance);
// Symbols 261..268.
void put_short_match(TestBitWriter& bw, uint32_t distance);
// Symbols 257..260 (which = 1..4) with the rep-length slot and its extra.
void put_rep_match(TestBitWriter& bw, uint32_t which, uint32_t length_slot, uint32_t extra = 0);

// An audio block of `channels` channels whose 257-symbol codes are all 9
// bits: the code of delta d is d, of the table change 256.
void put_simple_audio_tables(TestBitWriter& bw, uint32_t channels);
