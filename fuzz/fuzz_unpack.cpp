// Raw packed bytes from the fuzzer wrapped in a minimal archive, so that
// the fuzzer works on the bit reader, the table reader, the LZ and the audio
// decoders without first having to find valid headers.
//
// Input: a control byte, then the packed stream. The control byte picks the
// unpacked size, whether the stream is enciphered, and whether the archive
// is solid: then the stream is cut in two at a point the next byte gives,
// and the second member, continuing the first one's decoder state, is the
// one extracted.
#include <cstdlib>
#include <string>

#include "fuzz_common.h"
#include "quarrypak.h"
#include "rar_writer.h"

namespace {

const uint32_t unpacked_sizes[8] = {0, 1, 17, 300, 1024, 4096, 20000, 70000};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    uint8_t control = data[0];
    bool solid = control & 0x08;
    bool encrypted = control & 0x10;
    uint32_t unp_size = unpacked_sizes[control & 7];
    data++;
    size--;

    std::vector<TestMember> members;
    if (solid) {
        size_t cut = data[0] * (size - 1) / 255;
        Bytes first(data + 1, data + 1 + cut);
        Bytes second(data + 1 + cut, data + size);
        members.push_back(compressed_member("a", first, Bytes(4096, 'x')));
        members.push_back(compressed_member("b", second, {}));
        members[1].flags |= 0x10;
    } else {
        members.push_back(compressed_member("b", Bytes(data, data + size), {}));
    }
    TestMember& wanted = members.back();
    wanted.unp_size = unp_size;
    wanted.file_crc = 0x12345678;
    for (TestMember& m : members)
        if (encrypted)
            encrypt_member(m, "fuzz");

    Bytes archive = make_archive(members, solid ? 0x08 : 0);
    const std::string path = fuzz_scratch_path(1);
    fuzz_write_file(path, archive.data(), archive.size());

    uint8_t* buffer = nullptr;
    uint32_t out_size = 0;
    int result = extract_to_memory(&buffer, &out_size, "b", path.c_str(), encrypted ? "fuzz" : nullptr);
    if (buffer && out_size > unp_size)
        fuzz_fail("more bytes delivered than unp_size");
    if (result == 1 && out_size != unp_size)
        fuzz_fail("result 1 with a short member");
    free(buffer);
    return 0;
}
