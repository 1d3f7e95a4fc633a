// Legal streams of the 2.0 method and a byte-by-byte decoder of them, for
// the differential test and its fuzz target.
//
// The generator writes random token streams that stay inside what the 2.0 format
// defines: random canonical codes (complete or not, up to 15 bits) sent
// with or without deltas against the previous lengths and with every
// code-length symbol, literals, matches of every length and distance class
// (with distances pushed to the edges of their slots, to a few bytes short
// of the window and to sources that wrap), repeats of the last match and of
// the four remembered distances, short matches, audio blocks of 1..4
// channels, and members that continue the one before (solid). It avoids
// only what the format leaves to the implementer: a match running past the
// member's end, code-length symbol 16 at position 0, deltas against lengths
// past the previous table, and an end look-ahead over the padding.
//
// The reference decoder is written from the 2.0 format (LZ and audio) alone: one bit
// read and one byte copied at a time, linear searches, no shortcuts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rar_writer.h"

namespace stream_model {

// Every choice of the generator: from `script` while it lasts (a fuzzer's
// bytes), then from a pseudo-random sequence of `seed`.
class Choices {
public:
    explicit Choices(uint64_t seed, const uint8_t* script = nullptr, size_t script_size = 0);
    uint32_t below(uint32_t n);  // 0..n-1; 0 when n is 0 or 1
    bool chance(uint32_t per_256) { return below(256) < per_256; }

private:
    uint64_t state_;
    const uint8_t* script_;
    size_t left_;
};

struct Params {
    uint64_t seed = 1;
    uint32_t members = 1;        // 1..4; more than one makes a solid archive
    uint32_t total_size = 4096;  // bytes of output over all members
    // Relative weights of the LZ steps.
    uint8_t literal_weight = 40, match_weight = 40, rep_weight = 20, last_weight = 8, short_weight = 15;
    uint8_t table_change = 4;      // chance per 1024 steps of a table change
    uint8_t audio_share = 64;      // of 256: a new block is an audio block
    uint8_t edge_share = 64;       // of 256: a value goes to an edge of its range
    uint8_t delta_share = 128;     // of 256: a table is sent against the old lengths when it may be
    uint8_t non_solid_share = 32;  // of 256: a later member starts afresh
};

// Parameters of seed-driven runs: mostly small outputs, about one in eight
// past 1 MiB and then made mostly of long matches.
Params params_for_seed(uint64_t seed);
// Parameters from the front of a fuzzer's input (which is advanced past
// them); total_size stays at most max_total.
Params params_from_bytes(const uint8_t*& data, size_t& size, uint32_t max_total);

// What the generator put in, so that a test can tell its streams reach
// every case.
struct Stats {
    uint64_t literals = 0, matches = 0, rep_matches = 0, last_repeats = 0, short_matches = 0;
    uint64_t near_window_distances = 0;  // within 9 of the window size
    uint64_t source_wraps = 0, destination_wraps = 0;
    uint64_t lz_tables = 0, audio_tables = 0, delta_tables = 0, incomplete_codes = 0;
    uint64_t audio_bytes = 0, solid_members = 0, look_ahead_tables = 0;
    uint64_t max_length_matches = 0, bitlen_runs[3] = {};
    uint64_t flat_literal_tables = 0;  // most literals of one code length
    void add(const Stats& o);
};

struct Member {
    Bytes packed;  // the member's data area
    uint32_t unp_size = 0;
    bool solid = false;      // its header carries the solid flag
    uint64_t data_bits = 0;  // bits of data up to the end look-ahead
};

struct Stream {
    std::vector<Member> members;
    Stats stats;
};

Stream generate(const Params& params, Choices& choices);

struct Reference {
    std::vector<Bytes> outputs;       // one per member
    std::vector<uint64_t> data_bits;  // where each member's data ended
    std::string fault;                // non-empty when the stream left what the format defines
};

// Decodes the members one after the other, as one extraction call of the
// last member would: the first starts afresh, each later one carries on
// when it is solid.
Reference reference_decode(const Stream& stream);

std::string member_name(size_t i);
// The members as an archive ("m0", "m1", ...; solid when there are several),
// with the given outputs' sizes and checksums.
Bytes make_stream_archive(const Stream& stream, const std::vector<Bytes>& outputs);

}  // namespace stream_model
