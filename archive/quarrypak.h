// quarrypak: extracts one named member of a RAR 2.x archive (stored or
// compressed with the 2.0 method, optionally under the 2.0 cipher) into a
// newly allocated buffer, and lists an archive's file headers. Each step
// and fault goes to a debug log ($QUARRYPAK_LOG, else
// $XDG_STATE_HOME/tamblin/debug_quarrypak.txt). One call at a time; not
// re-entrant.
#pragma once
#include <cstdint>

// Returns 1 when the member was found and exactly its bytes, with the right
// CRC-32, were delivered; 0 otherwise. *out_buffer_ptr receives a malloc'd
// buffer (the caller frees it) or null when the member was not met;
// *out_size_ptr is set to 0 once that buffer exists and counts the bytes
// delivered, and is left alone otherwise. password may be null.
int extract_to_memory(uint8_t** out_buffer_ptr, uint32_t* out_size_ptr, const char* member_name,
                      const char* archive_path, const char* password);

// One file header as stored in the archive.
struct MemberEntry {
    char name[260];  // terminated; longer names are cut to 259 bytes
    uint32_t pack_size;
    uint32_t unp_size;
    uint32_t file_crc;
    uint32_t file_time;
    uint32_t file_attr;
    uint16_t head_flags;  // 0x04 encrypted, 0x10 solid, 0xE0 all set: directory
    uint8_t host_os;
    uint8_t unp_ver;
    uint8_t method;       // 0x30 stored, anything else compressed
};

inline bool member_is_directory(const MemberEntry& e) { return (e.head_flags & 0xE0) == 0xE0; }
inline bool member_is_encrypted(const MemberEntry& e) { return (e.head_flags & 0x04) != 0; }
inline bool member_is_solid(const MemberEntry& e) { return (e.head_flags & 0x10) != 0; }
inline bool member_is_stored(const MemberEntry& e) { return e.method == 0x30; }

// Calls visit once per file header, in archive order. Returns 1 when the
// whole archive was walked, 0 when it could not be opened or read to its
// end (the entries seen before that were visited; see the reason below).
int list_members(const char* archive_path, void (*visit)(const MemberEntry* entry, void* context),
                 void* context);

// Receives one member of walk_members: its header and, when it came out
// whole with the right CRC-32, its bytes (failure null; data valid only
// during the call, null for a directory); otherwise data null and failure
// the reason, as extract_failure_reason would give it.
using MemberVisitor = void (*)(const MemberEntry* entry, const uint8_t* data, uint32_t size, const char* failure,
                               void* context);

// Walks the archive once and hands every file header, directories too, with
// its bytes or its failure to visit, in archive order; solid streams are
// decoded once, from their start. A failed member does not end the walk.
// Returns 1 when the whole archive was walked, 0 when it could not be opened
// or read to its end (extract_failure_reason says why).
int walk_members(const char* archive_path, const char* password, MemberVisitor visit, void* context);

// Compares two member names as the library does when it looks one up: a..z
// match A..Z, every other byte only itself. 0 when equal.
int compare_member_names(const char* a, const char* b);

// Why the last call of this library returned 0 ("member not found",
// "checksum error: data corrupt or wrong password", ...); empty after a 1.
const char* extract_failure_reason();
