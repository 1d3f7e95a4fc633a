/*
 * Runs the library's extraction entry points for tests and records everything a test checks
 * afterwards. Each public function wraps one entry point in a lambda that takes the buffer and
 * size pointers. extraction_of runs that lambda once and captures the log text the call appended
 * and the failure reason. It also records whether a buffer came back, copies the delivered bytes
 * and then frees the buffer. log_has_in_order checks that log messages appear in a given sequence.
 */
#include "extract_helper.h"

#include <unistd.h>

#include <cstdlib>

#include "quarrypak.h"
#include "test_log.h"

namespace {

// One call, through `call` (which gets the buffer and size pointers).
template <class Call>
Extraction extraction_of(Call call)
{
    Extraction e;
    uint8_t* buffer = nullptr;
    // Presetting the size to untouched_size shows whether the call wrote it; the bytes are copied
    // only when a buffer came back and the size changed.
    e.size = untouched_size;
    e.log = log_of([&] { e.result = call(&buffer, &e.size); });
    // The reason is read straight after the call, before anything else can replace it.
    e.reason = extract_failure_reason();
    e.buffer_null = buffer == nullptr;
    if (buffer && e.size != untouched_size)
        e.data.assign(buffer, buffer + e.size);
    free(buffer);
    return e;
}

}  // namespace

Extraction extract(const std::string& archive, const char* member, const char* password)
{
    return extraction_of([&](uint8_t** buffer, uint32_t* size) {
        return extract_to_memory(buffer, size, member, archive.c_str(), password);
    });
}

Extraction extract_from_memory(const Bytes& archive, const char* member, const char* password)
{
    return extraction_of([&](uint8_t** buffer, uint32_t* size) {
        return extract_from_buffer(buffer, size, member, archive.data(), archive.size(), password);
    });
}

Extraction extract_bytes(const Bytes& archive, const char* member, const char* password)
{
    std::string path = write_temp_file(archive, "test.rar");
    Extraction e = extract(path, member, password);
    unlink(path.c_str());
    return e;
}

bool log_has_in_order(const std::string& log, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        // Log messages sit after "- " and end at a newline, so each line must match a whole
        // message, searched from just past the previous match.
        at = log.find("- " + line + "\n", at);
        if (at == std::string::npos)
            return false;
        // Advancing past the match's start means one entry cannot satisfy two equal lines: {"x",
        // "x"} against a single "- x\n" returns false.
        at += line.size();
    }
    return true;
}
