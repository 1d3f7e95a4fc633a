/* quarrypak: reads and writes RAR 2.x archives (members stored or compressed
 * with the 2.0 method, optionally under the 2.0 cipher).
 *
 * Reading: one named member into a new buffer (extract_to_memory from a file,
 * extract_from_buffer from bytes in memory); every member in one pass, whole
 * (walk_members) or in pieces of at most QUARRYPAK_MAX_PIECE bytes with memory
 * that does not grow with the member (walk_member_pieces); the file headers
 * alone (list_members). Writing: pack_members.
 *
 * Every call is thread-safe: any number may run at once, in different
 * threads, on the same or different archives. A call that fails returns 0
 * and extract_failure_reason() then says why, in the calling thread.
 * Every pointer a call must use is checked: a null one is a failure
 * ("missing argument"), never a crash.
 *
 * Valid C99 and C++. Link with `pkg-config --cflags --libs quarrypak` or
 * CMake's find_package(quarrypak) and the target quarrypak::quarrypak. */
#ifndef QUARRYPAK_H
#define QUARRYPAK_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__) && !defined(_WIN32)
#define QUARRYPAK_API __attribute__((visibility("default")))
#else
#define QUARRYPAK_API
#endif

#define QUARRYPAK_VERSION_MAJOR 1
#define QUARRYPAK_VERSION_MINOR 0
#define QUARRYPAK_VERSION_PATCH 0

/* The largest piece walk_member_pieces hands over at once: the decoder's
 * window. */
#define QUARRYPAK_MAX_PIECE 0x100000u

/* Bits of MemberEntry.header_damaged. */
#define QUARRYPAK_FILE_HEADER_DAMAGED 1u /* the member's header fails its checksum, or claims data without the long-block flag */
#define QUARRYPAK_MAIN_HEADER_DAMAGED 2u /* the archive's main header fails its checksum */

#ifdef __cplusplus
extern "C" {
#endif

/* One file header as stored in the archive. Entries are made by the library
 * only and handed to callers as const pointers, valid during the call that
 * receives them; fields may be added at the end in later versions. */
typedef struct MemberEntry {
    char name[260];     /* terminated; longer names are cut to 259 bytes */
    uint32_t pack_size;
    uint32_t unp_size;
    uint32_t file_crc;
    uint32_t file_time; /* DOS date and time */
    uint32_t file_attr;
    uint16_t head_flags; /* 0x04 encrypted, 0x10 solid, 0xE0 all set: directory */
    uint8_t host_os;
    uint8_t unp_ver;
    uint8_t method;      /* 0x30 stored, anything else compressed */
    /* The whole name as stored: whole_name_size bytes, which may include
     * any byte, NUL too; a NUL follows them. */
    const char* whole_name;
    uint32_t whole_name_size;
    uint32_t header_damaged; /* QUARRYPAK_*_HEADER_DAMAGED bits, 0 when sound */
} MemberEntry;

static inline int member_is_directory(const MemberEntry* e) { return (e->head_flags & 0xE0) == 0xE0; }
static inline int member_is_encrypted(const MemberEntry* e) { return (e->head_flags & 0x04) != 0; }
static inline int member_is_solid(const MemberEntry* e) { return (e->head_flags & 0x10) != 0; }
static inline int member_is_stored(const MemberEntry* e) { return e->method == 0x30; }

/* Extracts the member named member_name (compared as compare_member_names
 * does) from the archive at archive_path. password may be null (no
 * password). Returns 1 when the member was found and exactly its bytes, with
 * the right CRC-32, were delivered; 0 otherwise. *out_buffer_ptr receives a
 * malloc'd buffer (the caller frees it, also after a 0) or null when the
 * member was not met; *out_size_ptr is set to 0 once that buffer exists and
 * counts the bytes delivered, and is left alone otherwise.
 * Reasons include "missing argument", "Error opening file.", "Not a RAR
 * file", "member not found", "is a directory", "member sizes out of range",
 * "unknown compression method", "Read error!", "Old Crypt() not supported!",
 * "checksum error: data corrupt or wrong password", "member name too long",
 * "archive path too long", "password too long" and allocation failures. */
QUARRYPAK_API int extract_to_memory(uint8_t** out_buffer_ptr, uint32_t* out_size_ptr, const char* member_name,
                                    const char* archive_path, const char* password);

/* As extract_to_memory, with the archive's archive_size bytes already in
 * memory (the library only reads them, and not after the call). The same
 * bytes give the same results and reasons as from a file. */
QUARRYPAK_API int extract_from_buffer(uint8_t** out_buffer_ptr, uint32_t* out_size_ptr, const char* member_name,
                                      const uint8_t* archive_bytes, size_t archive_size, const char* password);

/* Receives one file header of list_members. */
typedef void (*MemberListVisitor)(const MemberEntry* entry, void* context);

/* Calls visit (may be null) once per file header, in archive order. Returns
 * 1 when the whole archive was walked, 0 when it could not be opened or read
 * to its end (the entries seen before that were visited). */
QUARRYPAK_API int list_members(const char* archive_path, MemberListVisitor visit, void* context);
QUARRYPAK_API int list_members_buffer(const uint8_t* archive_bytes, size_t archive_size, MemberListVisitor visit,
                                      void* context);

/* Receives one member of walk_members: its header and, when it came out
 * whole with the right CRC-32, its bytes (failure null; data valid only
 * during the call, null for a directory); otherwise data null and failure
 * the reason, as extract_failure_reason would give it. */
typedef void (*MemberVisitor)(const MemberEntry* entry, const uint8_t* data, uint32_t size, const char* failure,
                              void* context);

/* Walks the archive once and hands every file header, directories too, with
 * its bytes or its failure to visit (may be null), in archive order; solid
 * streams are decoded once, from their start. A failed member does not end
 * the walk. Each member is held whole in memory while it is visited.
 * Returns 1 when the whole archive was walked, 0 when it could not be opened
 * or read to its end. */
QUARRYPAK_API int walk_members(const char* archive_path, const char* password, MemberVisitor visit, void* context);
QUARRYPAK_API int walk_members_buffer(const uint8_t* archive_bytes, size_t archive_size, const char* password,
                                      MemberVisitor visit, void* context);

/* The three calls of walk_member_pieces; any of them may be null. */
typedef struct MemberPieceVisitor {
    /* Before a member's bytes: 1 to receive them, 0 to pass the member by
     * (it is still decoded when a solid member after it needs it, but
     * nothing more is said of it). Null: every member is received. */
    int (*begin)(const MemberEntry* entry, void* context);
    /* The next `size` bytes of the member begun, in order, at most
     * QUARRYPAK_MAX_PIECE at a time; valid only during the call, and not
     * yet checked: only `end` says whether the member came out right.
     * Returns 1 to go on, 0 to drop the rest of this member (its end then
     * says "stopped by the caller"). */
    int (*piece)(const MemberEntry* entry, const uint8_t* data, uint32_t size, void* context);
    /* Once for every member received, after its last piece: failure null
     * when exactly its bytes came, with the right CRC-32, else the reason. */
    void (*end)(const MemberEntry* entry, const char* failure, void* context);
} MemberPieceVisitor;

/* Walks the archive once as walk_members does, handing each member's bytes
 * in pieces as they are decoded, with memory independent of the members'
 * sizes. visitor may be null (the archive is walked and checked). Returns 1
 * when the whole archive was walked, 0 when it could not be opened or read
 * to its end. */
QUARRYPAK_API int walk_member_pieces(const char* archive_path, const char* password,
                                     const MemberPieceVisitor* visitor, void* context);
QUARRYPAK_API int walk_member_pieces_buffer(const uint8_t* archive_bytes, size_t archive_size,
                                            const char* password, const MemberPieceVisitor* visitor,
                                            void* context);

/* Compares two member names as the library does when it looks one up: a..z
 * match A..Z, every other byte only itself; names are compared over their
 * first 511 bytes. 0 when equal. */
QUARRYPAK_API int compare_member_names(const char* a, const char* b);

/* Why the calling thread's last call of this library returned 0; empty
 * after a 1. The text stays valid until that thread's next call. A visitor
 * may call the library itself: the outer call's reason is still its own
 * when it returns. */
QUARRYPAK_API const char* extract_failure_reason(void);

/* One file for pack_members. */
typedef struct PackSource {
    const char* name;     /* path inside the archive; '/' becomes '\' */
    const uint8_t* data;  /* its `size` bytes, or null to get them from read */
    uint64_t size;
    /* When data is null: fills buffer with up to count of the next bytes
     * and returns how many (0 only at the end), or -1 on a read error. */
    int64_t (*read)(void* read_context, uint8_t* buffer, uint32_t count);
    void* read_context;
    uint32_t dos_time;    /* DOS date and time */
    uint32_t attr;        /* DOS attributes; 0x20 for a plain file */
    int store;            /* 1: kept as it is even when compressing */
} PackSource;

typedef struct PackSettings {
    int method;           /* 0 stores, 1 (fastest) .. 5 (smallest); 3 is the usual */
    const char* password; /* null or empty: nothing is encrypted */
    int solid;            /* 1: one decoder stream across compressed members */
    int audio;            /* 0 off, -1 where it pays, 1..4 forced channels */
    int overwrite;        /* 1: an existing archive_path is replaced */
} PackSettings;

/* Writes a new archive holding the `count` sources, in order, through a
 * temporary file renamed into place, so a failure leaves nothing behind.
 * Each source is read in pieces as it is packed, so memory does not grow
 * with the sources; one read through its call whose bytes turn out not to
 * shrink is kept meanwhile in an unlinked temporary file beside the archive.
 * settings may be null (method 3, nothing else). Returns 1 when written; 0
 * with a one-line reason (an existing archive without overwrite, a name
 * that cannot be stored, a source that cannot be read, a full disk, ...). */
QUARRYPAK_API int pack_members(const char* archive_path, const PackSource* sources, uint32_t count,
                               const PackSettings* settings);

/* The debug log, one timestamped entry per step and fault of a call:
 * path names the file, which is created (or emptied) now and appended to
 * by every later entry; null turns the log off. When $QUARRYPAK_LOG is set
 * it wins over this call. Without either, nothing is logged. */
QUARRYPAK_API void quarrypak_set_log(const char* path);

#ifdef __cplusplus
}
#endif

#endif
