// quarrypak: extracts one named member of a RAR 2.x archive (stored or
// compressed with the 2.0 method, optionally under the 2.0 cipher) into a
// newly allocated buffer. One extraction at a time; not re-entrant.
#pragma once
#include <cstdint>

// Returns 1 when the member was found and exactly its bytes, with the right
// CRC-32, were delivered; 0 otherwise. *out_buffer_ptr receives a malloc'd
// buffer (the caller frees it) or null when the member was not met;
// *out_size_ptr is set to 0 once that buffer exists and counts the bytes
// delivered, and is left alone otherwise. password may be null.
int extract_to_memory(uint8_t** out_buffer_ptr, uint32_t* out_size_ptr, const char* member_name,
                      const char* archive_path, const char* password);
