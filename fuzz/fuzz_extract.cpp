// Archive bytes from the fuzzer, read back through extract_to_memory.
// The first byte picks the password (none, empty, a fixed one, or one taken
// from the input's end); the members asked for are those the listing finds
// (so the fuzzer reaches their data without guessing names) plus a name that
// no member has. A result of 1 must mean exactly the listed size and CRC.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crc32.h"
#include "fuzz_common.h"
#include "quarrypak.h"

namespace {

struct Listed {
    std::vector<MemberEntry> entries;
};

void collect(const MemberEntry* e, void* context)
{
    auto* l = static_cast<Listed*>(context);
    if (l->entries.size() < 8)
        l->entries.push_back(*e);
}

bool same_name(const char* a, const char* b)
{
    for (;; a++, b++) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
        if (!x) return true;
    }
}

void extract_and_check(const std::string& path, const char* name, const char* password, const Listed& listed)
{
    uint8_t* buffer = reinterpret_cast<uint8_t*>(1);  // must be replaced
    uint32_t size = 0xABCD;
    int result = extract_to_memory(&buffer, &size, name, path.c_str(), password);
    if (result == 1) {
        const MemberEntry* first = nullptr;
        for (const MemberEntry& e : listed.entries)
            if (same_name(e.name, name)) {
                first = &e;
                break;
            }
        if (!buffer)
            fuzz_fail("result 1 without a buffer");
        if (first) {
            if (size != first->unp_size)
                fuzz_fail("result 1 with a size other than unp_size");
            build_crc_table();
            if (~crc32_update(0xFFFFFFFFu, buffer, size) != first->file_crc)
                fuzz_fail("result 1 with bytes whose CRC is not file_crc");
        }
    } else if (result != 0) {
        fuzz_fail("result neither 0 nor 1");
    }
    if (buffer == reinterpret_cast<uint8_t*>(1))
        fuzz_fail("buffer pointer left unset");
    if (buffer && size == 0xABCD && result == 0 && std::strcmp(extract_failure_reason(), "") == 0)
        fuzz_fail("result 0 without a reason");
    if (buffer && size != 0xABCD) {
        // Touch every delivered byte so the sanitizer sees any overrun.
        uint8_t sum = 0;
        for (uint32_t i = 0; i < size; i++)
            sum ^= buffer[i];
        volatile uint8_t sink = sum;
        (void)sink;
    }
    free(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    uint8_t control = data[0];
    data++;
    size--;

    std::string password_text;
    const char* password = nullptr;
    switch (control & 3) {
    case 0: password = nullptr; break;
    case 1: password = ""; break;
    case 2: password = "password"; break;
    case 3: {
        // The last up to 16 bytes (up to a zero) are the password.
        size_t n = size < 16 ? size : 16;
        password_text.assign(reinterpret_cast<const char*>(data + size - n), n);
        password_text = password_text.c_str();
        password = password_text.c_str();
        break;
    }
    }

    const std::string path = fuzz_scratch_path(0);
    fuzz_write_file(path, data, size);

    Listed listed;
    list_members(path.c_str(), collect, &listed);
    size_t asked = 0;
    for (const MemberEntry& e : listed.entries) {
        if (asked++ == ((control >> 2) & 3) + 1)
            break;
        extract_and_check(path, e.name, password, listed);
    }
    if (control & 0x80)
        extract_and_check(path, "no such member", password, listed);
    return 0;
}
