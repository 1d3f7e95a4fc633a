// One extraction call with everything a test looks at afterwards.
#pragma once
#include <string>

#include "rar_writer.h"

struct Extraction {
    int result = 0;
    bool buffer_null = true;
    uint32_t size = 0;
    Bytes data;       // the bytes delivered (size of them)
    std::string log;  // what the call appended to the log
    std::string reason;
};

constexpr uint32_t untouched_size = 0xABCD;

Extraction extract(const std::string& archive, const char* member, const char* password = nullptr);
// The same through extract_from_buffer, the archive's bytes in memory.
Extraction extract_from_memory(const Bytes& archive, const char* member, const char* password = nullptr);
// Writes the archive to a temporary file, extracts, removes the file.
Extraction extract_bytes(const Bytes& archive, const char* member, const char* password = nullptr);

// True when the lines appear in the text in this order.
bool log_has_in_order(const std::string& log, const std::vector<std::string>& lines);
