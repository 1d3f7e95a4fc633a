// The decoder against the byte-by-byte reference (tests/archive/
// stream_model.h) on streams the generator builds from the fuzzer's input:
// the first bytes are the generator's parameters (seed, member count,
// output size up to 3 MiB, weights of each kind of step, shares of audio
// blocks, edge values, delta tables and fresh members), the rest its first
// choices, after which the seed takes over. Every member is extracted on
// its own and must be exactly the reference's bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "quarrypak.h"
#include "stream_model.h"

namespace {

constexpr uint32_t max_total = 3u << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    stream_model::Params params = stream_model::params_from_bytes(data, size, max_total);
    stream_model::Choices choices(params.seed, data, size);
    stream_model::Stream stream = stream_model::generate(params, choices);
    stream_model::Reference ref = stream_model::reference_decode(stream);
    if (!ref.fault.empty()) {
        fprintf(stderr, "%s\n", ref.fault.c_str());
        fuzz_fail("the generator left the format");
    }
    for (size_t i = 0; i < stream.members.size(); i++)
        if (ref.data_bits[i] != stream.members[i].data_bits || ref.outputs[i].size() != stream.members[i].unp_size)
            fuzz_fail("generator and reference disagree on the stream");

    Bytes archive = stream_model::make_stream_archive(stream, ref.outputs);
    const std::string path = fuzz_scratch_path(1);
    fuzz_write_file(path, archive.data(), archive.size());
    for (size_t i = 0; i < stream.members.size(); i++) {
        uint8_t* buffer = nullptr;
        uint32_t out_size = 0;
        int result = extract_to_memory(&buffer, &out_size, stream_model::member_name(i).c_str(), path.c_str(), nullptr);
        const Bytes& want = ref.outputs[i];
        bool same = buffer && out_size == want.size() && (want.empty() || memcmp(buffer, want.data(), want.size()) == 0);
        if (!same || result != 1) {
            size_t at = 0;
            while (buffer && at < out_size && at < want.size() && buffer[at] == want[at])
                at++;
            fprintf(stderr, "member %zu of %zu: result %d (%s), %u of %zu bytes, first difference at %zu\n", i,
                    stream.members.size(), result, extract_failure_reason(), out_size, want.size(), at);
            fuzz_fail("the decoder's bytes differ from the reference's");
        }
        free(buffer);
    }
    return 0;
}
