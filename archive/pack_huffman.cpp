#include "pack_huffman.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Plain Huffman over the used symbols; when the deepest leaf exceeds the
// limit the frequencies are halved (keeping every used symbol at least 1)
// and the tree is built again. Halving flattens the distribution, so a few
// rounds always bring the depth down; the cost is a slightly worse code in
// the rare tables that need it.
void build_code_lengths(const uint32_t* freq, uint32_t count, uint32_t max_len, uint8_t* lengths)
{
    std::memset(lengths, 0, count);
    std::vector<uint32_t> used;
    for (uint32_t i = 0; i < count; i++)
        if (freq[i])
            used.push_back(i);
    if (used.empty())
        return;
    if (used.size() == 1) {
        lengths[used[0]] = 1;
        return;
    }
    std::vector<uint64_t> f(used.size());
    for (size_t i = 0; i < used.size(); i++)
        f[i] = freq[used[i]];
    const size_t m = used.size();
    std::vector<uint32_t> order(m);
    std::vector<uint64_t> weight(2 * m);
    std::vector<uint32_t> parent(2 * m);
    std::vector<uint32_t> depth(2 * m);
    for (;;) {
        for (size_t i = 0; i < m; i++)
            order[i] = uint32_t(i);
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return f[a] < f[b]; });
        for (size_t i = 0; i < m; i++)
            weight[i] = f[i];
        // Two queues: leaves in increasing weight, and internal nodes, which
        // are made in increasing weight order too.
        size_t leaf = 0, inner = m, next = m;
        auto take = [&]() -> uint32_t {
            if (leaf < m && (inner >= next || weight[order[leaf]] <= weight[inner]))
                return order[leaf++];
            return uint32_t(inner++);
        };
        while (next < 2 * m - 1) {
            uint32_t a = take();
            uint32_t b = take();
            weight[next] = weight[a] + weight[b];
            parent[a] = uint32_t(next);
            parent[b] = uint32_t(next);
            next++;
        }
        const size_t root = 2 * m - 2;
        depth[root] = 0;
        uint32_t deepest = 0;
        for (size_t n = root; n-- > 0;) {
            depth[n] = depth[parent[n]] + 1;
            if (n < m)
                deepest = std::max(deepest, depth[n]);
        }
        if (deepest <= max_len) {
            for (size_t i = 0; i < m; i++)
                lengths[used[i]] = uint8_t(depth[i]);
            return;
        }
        for (auto& w : f)
            w = (w >> 1) | 1;
    }
}

void build_codes(const uint8_t* lengths, uint32_t count, uint16_t* codes)
{
    uint32_t count_of[16] = {};
    for (uint32_t i = 0; i < count; i++)
        count_of[lengths[i]]++;
    count_of[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (uint32_t len = 1; len <= 15; len++) {
        code = (code + count_of[len - 1]) << 1;
        next[len] = code;
    }
    for (uint32_t i = 0; i < count; i++)
        codes[i] = lengths[i] ? uint16_t(next[lengths[i]]++) : 0;
}

namespace {

struct LengthSymbol {
    uint8_t symbol;      // 0..18
    uint8_t extra_bits;
    uint8_t extra;
};

// Turns the lengths into code-length symbols. Values 0..15 add to the old
// length modulo 16 (old is all zeros without delta); 16 repeats the length
// just produced, so it never stands first; 17 and 18 write zeros outright.
void length_symbols(const uint8_t* lengths, const uint8_t* old, uint32_t size,
                    std::vector<LengthSymbol>* out)
{
    out->clear();
    uint32_t i = 0;
    while (i < size) {
        uint32_t run = 1;
        while (i + run < size && lengths[i + run] == lengths[i])
            run++;
        if (lengths[i] == 0 && run >= 3) {
            uint32_t r = std::min(run, 138u);
            if (r >= 11)
                out->push_back({18, 7, uint8_t(r - 11)});
            else
                out->push_back({17, 3, uint8_t(r - 3)});
            i += r;
            continue;
        }
        if (i > 0 && lengths[i] == lengths[i - 1]) {
            // Count how many more equal the length just produced.
            uint32_t same = 0;
            while (i + same < size && lengths[i + same] == lengths[i - 1])
                same++;
            if (same >= 3) {
                uint32_t r = std::min(same, 6u);
                out->push_back({16, 2, uint8_t(r - 3)});
                i += r;
                continue;
            }
        }
        out->push_back({uint8_t((lengths[i] - old[i]) & 15), 0, 0});
        i++;
    }
}

uint64_t symbols_cost(const std::vector<LengthSymbol>& syms, uint8_t* bl_lengths)
{
    uint32_t freq[19] = {};
    for (const auto& s : syms)
        freq[s.symbol]++;
    build_code_lengths(freq, 19, max_code_length, bl_lengths);
    uint64_t bits = 19 * 4;
    for (const auto& s : syms)
        bits += bl_lengths[s.symbol] + s.extra_bits;
    return bits;
}

}  // namespace

uint64_t block_table_bits(const TableMemory& memory, uint32_t audio_channels, const uint8_t* lengths,
                          uint32_t size)
{
    TableMemory scratch = memory;
    return write_block_tables(nullptr, &scratch, audio_channels, lengths, size);
}

uint64_t write_block_tables(BitWriter* out, TableMemory* memory, uint32_t audio_channels,
                            const uint8_t* lengths, uint32_t size)
{
    static const uint8_t zeros[1028] = {};
    std::vector<LengthSymbol> plain, delta;
    uint8_t plain_bl[19], delta_bl[19];
    length_symbols(lengths, zeros, size, &plain);
    uint64_t plain_bits = symbols_cost(plain, plain_bl);
    // The delta needs the previous table to cover every entry of this one.
    bool use_delta = false;
    if (memory->old_size >= size) {
        length_symbols(lengths, memory->old_lengths, size, &delta);
        use_delta = symbols_cost(delta, delta_bl) < plain_bits;
    }
    const auto& syms = use_delta ? delta : plain;
    const uint8_t* bl = use_delta ? delta_bl : plain_bl;
    const uint32_t header_bits = audio_channels ? 4 : 2;
    uint64_t bits = header_bits + 19 * 4;
    for (const auto& s : syms)
        bits += bl[s.symbol] + s.extra_bits;
    if (!out)
        return bits;

    if (audio_channels)
        out->put(0x8u | (use_delta ? 4u : 0u) | (audio_channels - 1), 4);
    else
        out->put(use_delta ? 1u : 0u, 2);
    for (uint32_t i = 0; i < 19; i++)
        out->put(bl[i], 4);
    uint16_t codes[19];
    build_codes(bl, 19, codes);
    for (const auto& s : syms) {
        out->put(codes[s.symbol], bl[s.symbol]);
        out->put(s.extra, s.extra_bits);
    }
    std::memset(memory->old_lengths, 0, sizeof memory->old_lengths);
    std::memcpy(memory->old_lengths, lengths, size);
    memory->old_size = size;
    return bits;
}
