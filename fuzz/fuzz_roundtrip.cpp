// Data from the fuzzer packed by the packer at a level and with options
// taken from the input, then read back: every member must come back whole.
//
// Input: two option bytes, then the data, cut into up to three members at
// points the option bytes give.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "pack.h"
#include "quarrypak.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    uint8_t a = data[0], b = data[1];
    data += 2;
    size -= 2;

    PackOptions options;
    options.method = a % 6;
    options.solid = a & 0x08;
    if (a & 0x10)
        options.password = "glimtglimt";
    static const int audio_modes[8] = {0, 0, 0, 0, -1, 1, 2, 4};
    options.audio = audio_modes[a >> 5];

    size_t count = 1 + b % 3;
    std::vector<PackMember> members;
    size_t start = 0;
    for (size_t i = 0; i < count; i++) {
        size_t end = i + 1 == count ? size : start + (size - start) * ((b >> (2 + 2 * i)) & 3) / 4;
        PackMember m;
        m.name = "dir/m" + std::to_string(i);
        m.data.assign(data + start, data + end);
        m.store = (b & 0x80) && i == 1;
        members.push_back(std::move(m));
        start = end;
    }

    const std::string path = fuzz_scratch_path(2);
    std::string error;
    if (!pack_archive(path, members, options, true, &error)) {
        fprintf(stderr, "%s\n", error.c_str());
        fuzz_fail("the packer refused ordinary data");
    }
    for (const PackMember& m : members) {
        const std::string name = pack_stored_name(m.name);
        uint8_t* buffer = nullptr;
        uint32_t out_size = 0;
        int result = extract_to_memory(&buffer, &out_size, name.c_str(), path.c_str(),
                                       options.password.empty() ? nullptr : options.password.c_str());
        if (result != 1) {
            fprintf(stderr, "%s: %s\n", name.c_str(), extract_failure_reason());
            fuzz_fail("a packed member did not extract");
        }
        if (out_size != m.data.size() || (out_size && std::memcmp(buffer, m.data.data(), out_size) != 0))
            fuzz_fail("a packed member came back different");
        free(buffer);
    }
    return 0;
}
