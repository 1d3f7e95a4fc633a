// Packing throughput (bytes of input per second) and packed sizes, reported
// as counters beside zlib at level 9 and xz at level 6 on the same inputs:
// a text-like corpus generated from a fixed seed, and the PCM wave of the
// fixture wave-lz.rar (packed there to 42551 bytes by the original archiver).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <lzma.h>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

#include "pack_encode.h"
#include "quarrypak.h"

namespace {

// Built once into a function-local static of at least 3 MiB; later calls return a copy of the
// cached bytes, so the fixed seed always gives the same corpus.
std::vector<uint8_t> text_corpus()
{
    static std::vector<uint8_t> text;
    if (!text.empty())
        return text;
    std::mt19937 rng(20261212);
    // A vocabulary with a Zipf-like pick, sentences and lines: close enough
    // to prose and source text for an LZ coder.
    std::vector<std::string> words;
    for (int i = 0; i < 4000; i++) {
        std::string w;
        int len = 2 + int(rng() % 5) + int(rng() % 5);
        for (int k = 0; k < len; k++)
            w += char('a' + (rng() % 26 < 20 ? rng() % 13 : rng() % 26));
        words.push_back(w);
    }
    std::string out;
    int line = 0;
    while (out.size() < 3 * 1024 * 1024) {
        int sentence = 4 + int(rng() % 14);
        for (int k = 0; k < sentence; k++) {
            double u = std::uniform_real_distribution<double>(0, 1)(rng);
            // Cubing u skews picks towards the front of the vocabulary: u = 0.5 gives 0.125 × 4000
            // = index 500, and u below 1 keeps the index under 4000.
            size_t idx = size_t(std::pow(u, 3.0) * words.size());
            std::string w = words[idx];
            if (k == 0)
                w[0] = char(w[0] - 32);
            out += w;
            // Counts the word and one separator; once the count passes 72, the next separator
            // becomes a newline.
            line += int(w.size()) + 1;
            if (k + 1 < sentence) {
                if (rng() % 9 == 0)
                    out += ',';
                if (line > 72) {
                    out += '\n';
                    line = 0;
                } else {
                    out += ' ';
                }
            }
        }
        out += rng() % 7 == 0 ? "?\n\n" : ". ";
        if (rng() % 7 == 0)
            line = 0;
    }
    text.assign(out.begin(), out.end());
    return text;
}

std::vector<uint8_t> wave()
{
    static std::vector<uint8_t> bytes;
    static bool tried = false;
    // tried makes the extraction run only once; if it fails, bytes stays empty and bm_pack skips
    // with an error.
    if (!tried) {
        tried = true;
        uint8_t* buf = nullptr;
        uint32_t size = 0;
        std::string path = std::string(TAMBLIN_FIXTURES_DIR) + "/rar/wave-lz.rar";
        if (extract_to_memory(&buf, &size, "BoatModernEnglish.wav", path.c_str(), nullptr) == 1)
            bytes.assign(buf, buf + size);
        std::free(buf);
    }
    return bytes;
}

size_t zlib9_size(const std::vector<uint8_t>& in)
{
    uLongf n = compressBound(uLong(in.size()));
    std::vector<uint8_t> out(n);
    // compress2 rewrites n from the buffer's bound to the packed length, which is what is
    // returned.
    compress2(out.data(), &n, in.data(), uLong(in.size()), 9);
    return n;
}

size_t xz6_size(const std::vector<uint8_t>& in)
{
    std::vector<uint8_t> out(lzma_stream_buffer_bound(in.size()));
    size_t pos = 0;
    // pos advances by the bytes written, so after the call it holds the xz stream's size.
    lzma_easy_buffer_encode(6, LZMA_CHECK_CRC32, nullptr, in.data(), in.size(), out.data(), &pos, out.size());
    return pos;
}

void bm_pack(benchmark::State& state, const std::vector<uint8_t>& (*input)(), int level, int audio)
{
    const std::vector<uint8_t>& in = input();
    if (in.empty()) {
        state.SkipWithError("input not available (fixture missing?)");
        return;
    }
    // One PackState is reused by every iteration; packed keeps the size from the last one.
    auto st = std::make_unique<PackState>();
    size_t packed = 0;
    for (auto _ : state) {
        std::vector<uint8_t> out = encode_member(st.get(), in.data(), in.size(), level, audio, false);
        packed = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    state.counters["input"] = double(in.size());
    state.counters["packed"] = double(packed);
    // The zlib and xz sizes are computed after the timed loop, so they do not count toward the
    // throughput.
    state.counters["zlib9"] = double(zlib9_size(in));
    state.counters["xz6"] = double(xz6_size(in));
}

const std::vector<uint8_t>& text_input()
{
    static std::vector<uint8_t> t = text_corpus();
    return t;
}
const std::vector<uint8_t>& wave_input()
{
    static std::vector<uint8_t> w = wave();
    return w;
}

// Levels 1 to 5 on both inputs in LZ mode (audio 0), plus level 5 with audio -1 on the wave, the
// packer's -mm with audio blocks where they pay.
int registered = [] {
    for (int level : {1, 2, 3, 4, 5}) {
        std::string m = "BM_Pack/m" + std::to_string(level);
        benchmark::RegisterBenchmark((m + "/text").c_str(), bm_pack, &text_input, level, 0)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((m + "/wave").c_str(), bm_pack, &wave_input, level, 0)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_Pack/m5_mm/wave", bm_pack, &wave_input, 5, -1)->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
