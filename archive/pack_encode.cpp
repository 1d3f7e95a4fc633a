#include "pack_encode.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t change_symbol = 269;      // LZ: new tables follow
constexpr uint32_t audio_change_symbol = 256;
constexpr uint64_t unusable = uint64_t(1) << 60;

// Chooses the cheapest symbol for each token as the decoder's match memory
// stands at that point (lz_event).
void tokens_to_events(const std::vector<LzToken>& tokens, LzRing ring, std::vector<LzEvent>* out)
{
    out->clear();
    out->reserve(tokens.size());
    for (const LzToken& t : tokens) {
        out->push_back(lz_event(ring, t.length, t.value));
        if (t.length)
            lz_ring_push(&ring, t.length, t.value);
    }
}

struct LzFreq {
    uint32_t f[lz_table_size];
};

void add_events(LzFreq* fr, const LzEvent* ev, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        fr->f[ev[i].symbol]++;
        if (ev[i].sub != 0xFFFF)
            fr->f[ev[i].sub]++;
    }
}

// Code lengths of an LZ block. The table change symbol always gets a code,
// so a later block or the next solid member can announce new tables.
void lz_lengths(const LzFreq& fr, uint8_t* lengths)
{
    uint32_t f[lz_table_size];
    std::memcpy(f, fr.f, sizeof f);
    if (!f[change_symbol])
        f[change_symbol] = 1;
    bool other = false;
    for (uint32_t i = 0; i < literal_symbols; i++)
        other |= i != change_symbol && f[i];
    if (!other)
        f[0] = 1;  // something for the end look-ahead to read harmlessly
    build_code_lengths(f, literal_symbols, max_code_length, lengths);
    build_code_lengths(f + dist_offset, distance_symbols, max_code_length, lengths + dist_offset);
    build_code_lengths(f + rep_offset, rep_length_symbols, max_code_length, lengths + rep_offset);
}

uint64_t coded_bits(const uint32_t* f, const uint8_t* lengths, uint32_t n)
{
    uint64_t bits = 0;
    for (uint32_t i = 0; i < n; i++)
        if (f[i]) {
            if (!lengths[i])
                return unusable;
            bits += uint64_t(f[i]) * lengths[i];
        }
    return bits;
}

uint64_t lz_block_bits(const LzFreq& fr)
{
    uint8_t lengths[lz_table_size];
    lz_lengths(fr, lengths);
    return coded_bits(fr.f, lengths, lz_table_size) + block_table_bits(TableMemory{}, 0, lengths, lz_table_size);
}

struct LzBlock {
    size_t begin, end;
    bool new_tables;
    uint8_t lengths[lz_table_size];
};

// Splits the events into blocks: a chunk starts new tables when coding it
// alone, tables included, costs less than coding it with the block so far.
std::vector<LzBlock> plan_lz_blocks(const std::vector<LzEvent>& ev, const PackState& st, bool continues)
{
    constexpr size_t chunk = 8192;
    std::vector<LzBlock> blocks;
    std::vector<LzFreq> sums;
    size_t begin = 0;
    while (begin < ev.size() || blocks.empty()) {
        size_t end = std::min(ev.size(), begin + chunk);
        LzFreq fr{};
        add_events(&fr, ev.data() + begin, end - begin);
        if (!blocks.empty()) {
            LzFreq merged = sums.back();
            for (uint32_t i = 0; i < lz_table_size; i++)
                merged.f[i] += fr.f[i];
            uint64_t together = lz_block_bits(merged);
            uint64_t apart = lz_block_bits(sums.back()) + lz_block_bits(fr);
            if (together <= apart) {
                sums.back() = merged;
                blocks.back().end = end;
                begin = end;
                continue;
            }
        }
        blocks.push_back({begin, end, true, {}});
        sums.push_back(fr);
        begin = end;
    }
    for (size_t b = 0; b < blocks.size(); b++)
        lz_lengths(sums[b], blocks[b].lengths);
    // A solid member may go on with the tables in force when they code its
    // first block more cheaply than new ones would.
    if (continues && st.block == BlockKind::lz) {
        uint64_t reuse = coded_bits(sums[0].f, st.lengths, lz_table_size);
        uint64_t fresh = coded_bits(sums[0].f, blocks[0].lengths, lz_table_size) +
                         block_table_bits(st.memory, 0, blocks[0].lengths, lz_table_size) +
                         st.lengths[change_symbol];
        if (reuse < fresh) {
            blocks[0].new_tables = false;
            std::memcpy(blocks[0].lengths, st.lengths, lz_table_size);
        }
    }
    return blocks;
}

uint64_t lz_cost(const std::vector<LzBlock>& blocks, const std::vector<LzEvent>& ev)
{
    uint64_t bits = 0;
    for (const LzBlock& b : blocks) {
        LzFreq fr{};
        add_events(&fr, ev.data() + b.begin, b.end - b.begin);
        bits += coded_bits(fr.f, b.lengths, lz_table_size);
        if (b.new_tables)
            bits += block_table_bits(TableMemory{}, 0, b.lengths, lz_table_size) + 8;
        for (size_t i = b.begin; i < b.end; i++)
            bits += ev[i].extra1_bits + ev[i].extra2_bits;
    }
    return bits;
}

struct Codes {
    uint16_t code[max_table_size];
};

void lz_codes(const uint8_t* lengths, Codes* c)
{
    build_codes(lengths, literal_symbols, c->code);
    build_codes(lengths + dist_offset, distance_symbols, c->code + dist_offset);
    build_codes(lengths + rep_offset, rep_length_symbols, c->code + rep_offset);
}

void audio_codes(const uint8_t* lengths, uint32_t channels, Codes* c)
{
    for (uint32_t k = 0; k < channels; k++)
        build_codes(lengths + k * audio_symbols, audio_symbols, c->code + k * audio_symbols);
}

// Announces new tables with the change symbol of the tables in force.
void write_change(BitWriter* bw, const PackState& st)
{
    Codes c;
    if (st.block == BlockKind::lz) {
        lz_codes(st.lengths, &c);
        bw->put(c.code[change_symbol], st.lengths[change_symbol]);
    } else if (st.block == BlockKind::audio) {
        audio_codes(st.lengths, st.channels, &c);
        uint32_t i = st.cur_channel * audio_symbols + audio_change_symbol;
        bw->put(c.code[i], st.lengths[i]);
    }
}

// After the last symbol the decoder decodes one more symbol when at least
// five bytes of the member's data are left, and applies it if it is a table
// change. Whatever follows (the last byte's spare bits, the cipher's zero
// padding) might decode as one, so the stream ends with a symbol that is
// certainly not: the shortest code other than the change symbol.
void write_terminator(BitWriter* bw, const PackState& st)
{
    uint32_t base = 0, count = 0, change = 0;
    Codes c;
    if (st.block == BlockKind::lz) {
        lz_codes(st.lengths, &c);
        count = literal_symbols;
        change = change_symbol;
    } else {
        audio_codes(st.lengths, st.channels, &c);
        base = st.cur_channel * audio_symbols;
        count = audio_symbols;
        change = audio_change_symbol;
    }
    uint32_t pick = count;
    for (uint32_t s = 0; s < count; s++)
        if (s != change && st.lengths[base + s] &&
            (pick == count || st.lengths[base + s] < st.lengths[base + pick]))
            pick = s;
    if (pick < count)
        bw->put(c.code[base + pick], st.lengths[base + pick]);
}

void write_lz(BitWriter* bw, PackState* st, const std::vector<LzEvent>& ev,
              const std::vector<LzBlock>& blocks, bool continues)
{
    Codes c;
    for (size_t b = 0; b < blocks.size(); b++) {
        const LzBlock& blk = blocks[b];
        if (blk.new_tables) {
            if (b > 0 || continues)
                write_change(bw, *st);
            write_block_tables(bw, &st->memory, 0, blk.lengths, lz_table_size);
            st->block = BlockKind::lz;
            std::memcpy(st->lengths, blk.lengths, lz_table_size);
        }
        lz_codes(st->lengths, &c);
        for (size_t i = blk.begin; i < blk.end; i++) {
            const LzEvent& e = ev[i];
            bw->put(c.code[e.symbol], st->lengths[e.symbol]);
            bw->put(e.extra1, e.extra1_bits);
            if (e.sub != 0xFFFF)
                bw->put(c.code[e.sub], st->lengths[e.sub]);
            bw->put(e.extra2, e.extra2_bits);
        }
    }
}

// The audio predictor as the decoder holds it between bytes.
struct AudioState {
    PackAudioChannel audio[4];
    int32_t channel_delta;
    uint32_t cur_channel;
};

AudioState audio_state_of(const PackState& st)
{
    AudioState a;
    std::memcpy(a.audio, st.audio, sizeof a.audio);
    a.channel_delta = st.channel_delta;
    a.cur_channel = st.cur_channel;
    return a;
}

struct AudioPlan {
    uint32_t channels;
    uint32_t first_channel;
    uint32_t next_channel;
    std::vector<uint8_t> deltas;
    PackAudioChannel audio[4];
    int32_t channel_delta;
    uint8_t lengths[max_table_size];
    uint64_t bits;
};

void plan_audio(const AudioState& st, const uint8_t* data, size_t size, uint32_t channels, AudioPlan* plan)
{
    plan->channels = channels;
    // A new audio block keeps the channel rotation unless it has fewer channels.
    plan->first_channel = st.cur_channel >= channels ? 0 : st.cur_channel;
    std::memcpy(plan->audio, st.audio, sizeof plan->audio);
    plan->channel_delta = st.channel_delta;
    plan->deltas.resize(size);
    std::vector<uint32_t> freq(max_table_size, 0);
    uint32_t ch = plan->first_channel;
    for (size_t i = 0; i < size; i++) {
        uint8_t d = audio_encode_byte(&plan->audio[ch], &plan->channel_delta, data[i]);
        plan->deltas[i] = d;
        freq[ch * audio_symbols + d]++;
        if (++ch == channels)
            ch = 0;
    }
    plan->next_channel = ch;
    std::memset(plan->lengths, 0, sizeof plan->lengths);
    for (uint32_t k = 0; k < channels; k++) {
        uint32_t* f = freq.data() + k * audio_symbols;
        f[audio_change_symbol] = std::max(f[audio_change_symbol], 1u);
        bool any = false;
        for (uint32_t s = 0; s < 256; s++)
            any |= f[s] != 0;
        if (!any)
            f[0] = 1;
        build_code_lengths(f, audio_symbols, max_code_length, plan->lengths + k * audio_symbols);
    }
    plan->bits = coded_bits(freq.data(), plan->lengths, channels * audio_symbols) +
                 block_table_bits(TableMemory{}, channels, plan->lengths, channels * audio_symbols);
}

void write_audio(BitWriter* bw, PackState* st, const AudioPlan& plan, bool continues)
{
    if (continues)
        write_change(bw, *st);
    write_block_tables(bw, &st->memory, plan.channels, plan.lengths, plan.channels * audio_symbols);
    st->block = BlockKind::audio;
    st->channels = plan.channels;
    std::memcpy(st->lengths, plan.lengths, sizeof st->lengths);
    Codes c;
    audio_codes(st->lengths, plan.channels, &c);
    uint32_t ch = plan.first_channel;
    for (uint8_t d : plan.deltas) {
        uint32_t i = ch * audio_symbols + d;
        bw->put(c.code[i], st->lengths[i]);
        if (++ch == plan.channels)
            ch = 0;
    }
    st->cur_channel = ch;  // == plan.next_channel
    std::memcpy(st->audio, plan.audio, sizeof st->audio);
    st->channel_delta = plan.channel_delta;
}

}  // namespace

void pack_state_reset(PackState* st, int level)
{
    st->history.clear();
    st->finder.reset(lz_level(level).reach_bits);
    st->ring = LzRing{};
    std::memset(&st->memory, 0, sizeof st->memory);
    st->block = BlockKind::none;
    st->channels = 0;
    st->cur_channel = 0;
    std::memset(st->lengths, 0, sizeof st->lengths);
    std::memset(st->audio, 0, sizeof st->audio);
    st->channel_delta = 0;
}

// With audio where it pays, the member is judged in segments of this size:
// each is coded as LZ or audio, whichever is smaller, and neighbours coded
// the same way are joined into one run of blocks.
constexpr size_t audio_segment = 1 << 16;

namespace {

// A run of the member coded one way: LZ events, or audio with a channel count.
struct Piece {
    bool audio;
    uint32_t channels;
    size_t begin, end;  // bytes of the member
    std::vector<LzEvent> events;
};

}  // namespace

namespace {

// The history keeps the window's worth of bytes before the piece being
// parsed; older bytes go a few MiB at a time, in steps of the longest chain
// reach so that the finder's chain slots keep their places.
constexpr size_t history_slack = size_t(4) << 20;
constexpr uint32_t rebase_step = uint32_t(1) << 20;

void make_room(PackState* st, size_t incoming)
{
    std::vector<uint8_t>& h = st->history;
    if (h.size() + incoming <= window_size + history_slack || h.size() <= window_size)
        return;
    const size_t shift = (h.size() - window_size) & ~size_t(rebase_step - 1);
    if (!shift)
        return;
    h.erase(h.begin(), h.begin() + ptrdiff_t(shift));
    st->finder.rebase(uint32_t(shift));
}

}  // namespace

void encode_start(PackState* st, int level, bool continues)
{
    if (!continues)
        pack_state_reset(st, level);
}

void encode_piece(PackState* st, BitWriter* out, const uint8_t* data, size_t size, int level, int audio,
                  bool first, bool continues)
{
    make_room(st, size);
    const uint32_t start = uint32_t(st->history.size());
    st->history.insert(st->history.end(), data, data + size);

    // Decide segment by segment. The LZ parse moves the match memory and the
    // audio plan the predictor; a segment coded the other way gives back
    // what its losing side moved (the finder keeps every position either
    // way, as the decoder's window does).
    std::vector<Piece> pieces;
    AudioState as = audio_state_of(*st);
    std::vector<LzToken> tokens;
    std::vector<LzEvent> events;
    AudioPlan best, trial;
    size_t b = 0;
    do {
        const size_t e = audio < 0 ? std::min(size, b + audio_segment) : size;
        const LzRing ring_before = st->ring;
        uint64_t lz_bits = unusable;
        events.clear();
        if (audio <= 0) {
            tokens.clear();
            if (level >= 5)
                lz_parse_optimal(&st->finder, st->history.data(), uint32_t(start + b), uint32_t(start + e),
                                 &st->ring, &tokens);
            else
                lz_parse(&st->finder, st->history.data(), uint32_t(start + b), uint32_t(start + e), level,
                         &st->ring, &tokens);
            tokens_to_events(tokens, ring_before, &events);
            if (audio < 0)
                lz_bits = lz_cost(plan_lz_blocks(events, *st, false), events);
        }
        best.bits = unusable;
        if (audio != 0) {
            uint32_t lo = audio > 0 ? uint32_t(audio) : 1, hi = audio > 0 ? uint32_t(audio) : 4;
            for (uint32_t ch = lo; ch <= hi; ch++) {
                plan_audio(as, data + b, e - b, ch, &trial);
                if (trial.bits < best.bits)
                    std::swap(best, trial);
            }
        }
        const bool use_audio = audio > 0 || best.bits < lz_bits;
        if (use_audio) {
            st->ring = ring_before;
            std::memcpy(as.audio, best.audio, sizeof as.audio);
            as.channel_delta = best.channel_delta;
            as.cur_channel = best.next_channel;
        }
        if (!pieces.empty() && pieces.back().audio == use_audio &&
            (!use_audio || pieces.back().channels == best.channels)) {
            pieces.back().end = e;
            pieces.back().events.insert(pieces.back().events.end(), events.begin(), events.end());
        } else {
            pieces.push_back({use_audio, use_audio ? best.channels : 0, b, e, {}});
            pieces.back().events.swap(events);
        }
        b = e;
    } while (b < size);

    for (size_t k = 0; k < pieces.size(); k++) {
        const Piece& pc = pieces[k];
        const bool announce = k > 0 || !first || continues;
        if (pc.audio) {
            plan_audio(audio_state_of(*st), data + pc.begin, pc.end - pc.begin, pc.channels, &best);
            write_audio(out, st, best, announce);
        } else {
            write_lz(out, st, pc.events, plan_lz_blocks(pc.events, *st, announce), announce);
        }
    }
}

void encode_finish(PackState* st, BitWriter* out)
{
    write_terminator(out, *st);
    out->flush();
}

std::vector<uint8_t> encode_member(PackState* st, const uint8_t* data, size_t size, int level,
                                   int audio, bool continues)
{
    encode_start(st, level, continues);
    BitWriter bw;
    size_t at = 0;
    do {
        const size_t n = std::min(pack_chunk, size - at);
        encode_piece(st, &bw, data + at, n, level, audio, at == 0, continues);
        at += n;
    } while (at < size);
    encode_finish(st, &bw);
    return std::move(bw.bytes);
}
