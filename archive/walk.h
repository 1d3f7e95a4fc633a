// Inside the library: the state of one extraction and the operations of the
// archive walk, shared by the walk, the packed-data reader and the decoder.
// Everything is module-level; one extraction runs at a time.
#pragma once
#include <cstdint>
#include <cstdio>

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

extern char archive_path[260];
extern char member_name[260];
extern char password[255];
extern FILE* archive_file;
extern int64_t archive_length;
extern MainHeader main_header;
extern FileHeader file_header;
extern BlockHeader block_header;
extern char entry_name[260];
extern uint32_t header_crc_state;
extern int64_t next_block_pos;
extern int64_t packed_data_pos;
extern uint32_t last_block_kind;
extern int member_wanted;
extern uint8_t* out_buffer;
extern uint32_t* out_size;
extern uint32_t out_capacity;
extern uint32_t packed_left;
extern int64_t unpacked_left;
extern int crypt_version;
extern uint8_t* window;
extern uint32_t window_pos;
extern uint32_t window_flushed;
extern uint8_t* stored_buffer;
extern const char* failure_reason;

int walk_archive();
int check_archive_marker();
int read_block_header(uint32_t kind);
int find_block(uint32_t kind, int accept_sub_blocks);
int unstore_member();
void release_buffers();

int32_t read_packed(uint8_t* buffer, uint32_t count);
void write_unpacked();

// Logs a fault that decides the call's result and keeps it as the reason.
void log_failure(const char* message, uint32_t line);
#define QP_FAIL(message) log_failure((message), __LINE__)
