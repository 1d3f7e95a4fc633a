// The packed stream of one member, written against a model of the decoder's
// state (window contents, recent distances, tables in force, the audio
// predictor), so that a solid archive's members continue where the decoder
// left off.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack_audio.h"
#include "pack_bits.h"
#include "pack_huffman.h"
#include "pack_lz.h"

enum class BlockKind { none, lz, audio };

struct PackState {
    // The latest bytes that entered the decoder's window: at least the
    // window's worth before the bytes being parsed, and those bytes.
    // Positions in the finder count from history[0].
    std::vector<uint8_t> history;
    MatchFinder finder;
    LzRing ring;
    TableMemory memory;             // what a delta-coded table is relative to
    BlockKind block;                // the tables in force
    uint32_t channels;
    uint32_t cur_channel;
    uint8_t lengths[1028];
    PackAudioChannel audio[4];
    int32_t channel_delta;
};

// What the decoder does at the start of a member that is not solid.
void pack_state_reset(PackState* st, int level);

// A member is encoded in pieces of at most this many bytes, so the parsers'
// and the block planner's arrays stay bounded whatever the member's size;
// a member below it codes exactly as in one piece.
constexpr size_t pack_chunk = size_t(2) << 20;

// A member in pieces: encode_start, encode_piece for each piece of at most
// pack_chunk bytes (in order, none empty), then encode_finish. The packed
// bytes gather in out->bytes, which the caller may take whole bytes from
// (clearing it) between calls.
void encode_start(PackState* st, int level, bool continues);
void encode_piece(PackState* st, BitWriter* out, const uint8_t* data, size_t size, int level, int audio,
                  bool first, bool continues);
void encode_finish(PackState* st, BitWriter* out);

// level 1..5; audio 0 off, -1 where it pays, 1..4 forced channels.
// continues: the member carries the solid flag, so the decoder keeps its
// state and reads no tables before the first symbol. Returns the packed
// bytes, ending in a harmless symbol for the decoder's end look-ahead.
std::vector<uint8_t> encode_member(PackState* st, const uint8_t* data, size_t size, int level,
                                   int audio, bool continues);
