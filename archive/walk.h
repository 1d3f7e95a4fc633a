// Inside the library: the record of one call and the operations of the
// archive walk. Every call keeps its whole state in one ArchiveWalk, made
// for it and freed at its end; within it the packed-data reader, the decoder
// and the cipher keep theirs in records of their own. Nothing here is
// module-level, so calls run at once in any number of threads.
#pragma once
#include <cstdint>
#include <cstdio>

#include "cipher.h"
#include "quarrypak.h"
#include "unpack.h"

struct MainHeader {
    uint16_t head_crc;
    uint8_t head_type;
    uint16_t head_flags;
    uint16_t head_size;
    uint16_t reserved1;
    uint32_t reserved2;
};

struct FileHeader {
    uint16_t head_crc;
    uint8_t head_type;
    uint16_t head_flags;
    uint16_t head_size;
    uint32_t pack_size;
    uint32_t unp_size;
    uint8_t host_os;
    uint32_t file_crc;
    uint32_t file_time;
    uint8_t unp_ver;
    uint8_t method;
    uint16_t name_size;
    uint32_t file_attr;
};

struct BlockHeader {
    uint16_t head_crc;
    uint8_t head_type;
    uint16_t head_flags;
    uint16_t head_size;
    uint32_t data_size;
};

// Header flags.
constexpr uint16_t main_solid = 0x08;
constexpr uint16_t file_encrypted = 0x04;
constexpr uint16_t file_solid = 0x10;
constexpr uint16_t file_directory = 0xE0;  // all three bits set
constexpr uint16_t file_large = 0x100;     // 64-bit sizes in extra fields
constexpr uint16_t long_block = 0x8000;

constexpr uint8_t kind_main = 0x73;
constexpr uint8_t kind_file = 0x74;
constexpr uint8_t kind_comment = 0x75;
constexpr uint8_t kind_sub = 0x77;
constexpr uint8_t kind_protect = 0x78;

constexpr uint8_t method_stored = 0x30;
constexpr uint32_t stored_buffer_size = 32768;

// The reader of a member's packed data: how much of it is left, and the
// cipher it is deciphered with (crypt_version 0: none).
struct PackedReader {
    uint32_t packed_left;
    int crypt_version;
    CipherState cipher;
};

// A member handed over in pieces: each stretch of finished bytes goes to
// `piece` as it leaves the window (or the copy buffer), its CRC-32 and
// count kept on the way.
struct PieceOutput {
    int (*piece)(const MemberEntry* entry, const uint8_t* data, uint32_t size, void* context);
    void* context;
    const MemberEntry* entry;
    uint32_t crc_state;
    uint32_t delivered;
    int stopped;  // the caller asked for no more of this member
};

struct ArchiveWalk {
    char archive_path[260];  // "(memory)" for an archive in memory
    char member_name[260];
    char password[255];

    // The archive's bytes: the file archive_file, or, when that is null,
    // the archive_length bytes at archive_bytes, read from memory_pos on.
    FILE* archive_file;
    const uint8_t* archive_bytes;
    int64_t memory_pos;
    int64_t archive_length;

    MainHeader main_header;
    // The header just read by find_block: a file header, or during the
    // search any other block, whose common fields share its layout.
    FileHeader file_header;
    BlockHeader block_header;
    char entry_name[260];      // the name cut to 259 bytes
    uint32_t whole_name_size;  // the name's stored size; its bytes lead header_rest
    uint32_t header_crc_state;
    uint32_t header_damaged;  // QUARRYPAK_*_HEADER_DAMAGED of the header just read
    int64_t next_block_pos;
    int64_t packed_data_pos;
    uint32_t last_block_kind;

    // Where the member's bytes go: out_buffer (out_capacity bytes, *out_size
    // of them filled) when member_wanted, or the pieces' callee.
    int member_wanted;
    uint8_t* out_buffer;
    uint32_t* out_size;
    uint32_t out_capacity;
    PieceOutput* pieces;

    int64_t unpacked_left;
    uint8_t* window;
    uint32_t window_pos;
    uint32_t window_flushed;
    uint8_t* stored_buffer;

    PackedReader reader;
    Unpacker unpack;

    // The archive could not be read where it must be: the walk cannot go on.
    int read_failed;

    // Why the call failed: a message of the library or failure_text.
    const char* failure_reason;
    char failure_text[500];

    // The rest of a file header after its fixed 32 bytes: the name, then
    // optional fields (comment, extended times, salt). head_size is 16 bits.
    uint8_t header_rest[65536];
};

// A zeroed record with the decoder's starting values; null when memory is
// short. Freed with its buffers by walk_record_free.
ArchiveWalk* walk_record_new();
void walk_record_free(ArchiveWalk* w);

// The archive's bytes, from a file or from memory.
// A short count means the end of the archive, or a failed read: the callers
// know how much must be there and treat the two alike.
size_t read_archive(ArchiveWalk* w, void* buffer, size_t count);
int64_t tell_archive(ArchiveWalk* w);
bool seek_archive(ArchiveWalk* w, int64_t pos);
int open_archive(ArchiveWalk* w);
void close_archive(ArchiveWalk* w);

int check_archive_marker(ArchiveWalk* w);
int read_block_header(ArchiveWalk* w, uint32_t kind);
int find_block(ArchiveWalk* w, uint32_t kind, int accept_sub_blocks);
int unstore_member(ArchiveWalk* w);
void release_buffers(ArchiveWalk* w);

int32_t read_packed(ArchiveWalk* w, uint8_t* buffer, uint32_t count);
void write_unpacked(ArchiveWalk* w);
// Hands `length` finished bytes of the member to where they go: out_buffer
// (never past its capacity) or the pieces' callee.
void deliver_unpacked(ArchiveWalk* w, const uint8_t* bytes, uint32_t length);

// Logs a fault that decides the call's result, keeps it as the reason and
// gives 0, so that `return QP_FAIL(w, "...")` fails and says why at once.
int log_failure(ArchiveWalk* w, const char* message, uint32_t line);
#define QP_FAIL(w, message) log_failure((w), (message), __LINE__)

// The reason extract_failure_reason gives the calling thread from now on.
void set_failure_reason(const char* reason);
