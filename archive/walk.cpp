// The archive walk: the archive's bytes (from a file or from memory), its
// marker and main header, and the block headers one after the other; a
// member's stored bytes are copied out here, compressed ones go to the
// decoder (unpack.cpp).
//
// Offsets are kept in 64 bits: header fields are 16 and 32 bits wide and
// their sums must not wrap before they are compared with the file's length.
#include "walk.h"

#include <cstdlib>
#include <cstring>

#include "crc32.h"
#include "debug_log.h"
#include "os_file.h"

namespace {

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

ArchiveWalk* walk_record_new()
{
    ArchiveWalk* w = static_cast<ArchiveWalk*>(calloc(1, sizeof(ArchiveWalk)));
    if (w)
        unpacker_start(&w->unpack);
    return w;
}

void walk_record_free(ArchiveWalk* w)
{
    if (!w)
        return;
    close_archive(w);
    release_buffers(w);
    std::memset(w->password, 0, sizeof w->password);
    std::memset(&w->reader.cipher, 0, sizeof w->reader.cipher);
    free(w);
}

int log_failure(ArchiveWalk* w, const char* message, uint32_t line)
{
    debug_log(message, "quarrypak", line);
    snprintf(w->failure_text, sizeof w->failure_text, "%s", message);
    w->failure_reason = w->failure_text;
    return 0;
}

size_t read_archive(ArchiveWalk* w, void* buffer, size_t count)
{
    if (w->archive_file) {
        return fread(buffer, 1, count, w->archive_file);
    }
    if (!w->archive_bytes || w->memory_pos >= w->archive_length)
        return 0;
    int64_t left = w->archive_length - w->memory_pos;
    size_t got = int64_t(count) < left ? count : size_t(left);
    std::memcpy(buffer, w->archive_bytes + w->memory_pos, got);
    w->memory_pos += int64_t(got);
    return got;
}

int64_t tell_archive(ArchiveWalk* w)
{
    return w->archive_file ? os_ftell(w->archive_file) : w->memory_pos;
}

bool seek_archive(ArchiveWalk* w, int64_t pos)
{
    if (pos < 0)
        return false;
    if (w->archive_file)
        return os_fseek(w->archive_file, pos, SEEK_SET);
    if (!w->archive_bytes)
        return false;
    w->memory_pos = pos;  // past the end, reads find nothing, as in a file
    return true;
}

void close_archive(ArchiveWalk* w)
{
    if (w->archive_file)
        fclose(w->archive_file);
    w->archive_file = nullptr;
}

int open_archive(ArchiveWalk* w)
{
    if (w->archive_bytes) {
        w->memory_pos = 0;
        return 1;
    }
    w->archive_file = os_fopen(w->archive_path, "rb");
    if (!w->archive_file)
        return QP_FAIL(w, "Error opening file.");
    w->archive_length = 0;
    if (os_fseek(w->archive_file, 0, SEEK_END))
        w->archive_length = tell_archive(w);
    if (w->archive_length < 0 || !seek_archive(w, 0)) {
        close_archive(w);
        return QP_FAIL(w, "Error opening file.");
    }
    return 1;
}

int read_block_header(ArchiveWalk* w, uint32_t kind)
{
    uint8_t raw[32] = {};
    switch (kind) {
    case kind_main: {
        size_t n = read_archive(w, raw, 13);
        w->main_header.head_crc = get16(raw);
        w->main_header.head_type = raw[2];
        w->main_header.head_flags = get16(raw + 3);
        w->main_header.head_size = get16(raw + 5);
        w->main_header.reserved1 = get16(raw + 7);
        w->main_header.reserved2 = get32(raw + 9);
        w->header_crc_state = crc32_update(0xFFFFFFFFu, raw + 2, 11);
        return int(n);
    }
    case kind_file: {
        size_t n = read_archive(w, raw, 32);
        w->file_header.head_crc = get16(raw);
        w->file_header.head_type = raw[2];
        w->file_header.head_flags = get16(raw + 3);
        w->file_header.head_size = get16(raw + 5);
        w->file_header.pack_size = get32(raw + 7);
        w->file_header.unp_size = get32(raw + 11);
        w->file_header.host_os = raw[15];
        w->file_header.file_crc = get32(raw + 16);
        w->file_header.file_time = get32(raw + 20);
        w->file_header.unp_ver = raw[24];
        w->file_header.method = raw[25];
        w->file_header.name_size = get16(raw + 26);
        w->file_header.file_attr = get32(raw + 28);
        w->header_crc_state = crc32_update(0xFFFFFFFFu, raw + 2, 30);
        return int(n);
    }
    case 0:
        QP_LOG("ShortBlockHeader not supported!");
        return 0;
    case kind_comment:
        QP_LOG("Comment headers not supported! Please create archives without comments.");
        return 0;
    case kind_protect:
        QP_LOG("Protected headers not supported!");
        return 0;
    default:
        QP_LOG("Unknown//unsupported !");
        return 0;
    }
}

int check_archive_marker(ArchiveWalk* w)
{
    static const uint8_t rar_marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    uint8_t marker[7];
    if (read_archive(w, marker, 7) < 7)
        return 0;
    if (marker[0] == 0x52 && marker[1] == 0x45 && marker[2] == 0x7E && marker[3] == 0x5E) {
        QP_LOG("Attention: format as OLD detected! Can't handel archive!");
        return 0;
    }
    if (std::memcmp(marker, rar_marker, 7) == 0 || std::memcmp(marker, "Qentix!", 7) == 0) {
        if (read_block_header(w, kind_main) != 13 || w->main_header.head_size < 13)
            return 0;
        // The checksum covers the header's own 13 bytes when an archive
        // comment block sits inside it (the block has a checksum of its
        // own), and otherwise whatever the header holds. A mismatch only
        // marks the entries: the members are still read as before.
        uint32_t rest = w->main_header.head_size - 13u;
        uint32_t crc_own = ~w->header_crc_state & 0xFFFF;
        uint32_t crc_all = crc_own;
        if (rest && read_archive(w, w->header_rest, rest) == rest)
            crc_all = ~crc32_update(w->header_crc_state, w->header_rest, rest) & 0xFFFF;
        if (crc_own != w->main_header.head_crc && crc_all != w->main_header.head_crc)
            w->header_damaged |= QUARRYPAK_MAIN_HEADER_DAMAGED;
        return 1;
    }
    QP_LOG("unknown archive type (only plain RAR supported, SFX and Volumes are NOT supported!)");
    return 0;
}

int find_block(ArchiveWalk* w, uint32_t kind, int accept_sub_blocks)
{
    FileHeader kept = w->file_header;
    int64_t block_start;
    int size;
    for (;;) {
        block_start = tell_archive(w);
        size = read_block_header(w, kind_file);
        if (size != 0) {
            if (size < 7 || w->file_header.head_size < 7) {
                w->failure_reason = "block header broken";
                return 0;
            }
            w->next_block_pos = block_start + w->file_header.head_size;
            if (w->file_header.head_flags & long_block)
                w->next_block_pos += w->file_header.pack_size;
            if (w->next_block_pos <= block_start)
                return 0;
        }
        if (size > 0 && kind != kind_sub)
            w->last_block_kind = kind;
        if (size == 0 || kind == 0 || w->file_header.head_type == kind ||
            (w->file_header.head_type == kind_sub && accept_sub_blocks && w->last_block_kind == kind))
            break;
        if (!seek_archive(w, w->next_block_pos))
            return 0;
    }
    w->block_header.head_crc = w->file_header.head_crc;
    w->block_header.head_type = w->file_header.head_type;
    w->block_header.head_flags = w->file_header.head_flags;
    w->block_header.head_size = w->file_header.head_size;
    w->block_header.data_size = w->file_header.pack_size;

    if (kind == kind_file && w->file_header.head_type == kind_file && size > 0) {
        if (size < 32)
            return QP_FAIL(w, "file header truncated");
        // The name lies inside the header; extra fields may follow it.
        uint32_t name_size = w->file_header.name_size;
        if (w->file_header.head_size < 32u + name_size)
            return QP_FAIL(w, "file header broken: the name runs past the header");
        uint32_t rest = w->file_header.head_size - 32u;
        if (read_archive(w, w->header_rest, rest) < rest)
            return QP_FAIL(w, "file header truncated");
        uint32_t kept_size = name_size > 259 ? 259 : name_size;
        std::memcpy(w->entry_name, w->header_rest, kept_size);
        w->entry_name[kept_size] = 0;
        w->file_header.name_size = uint16_t(kept_size);
        w->whole_name_size = name_size;

        // Headers with a file comment are checked up to the end of the name,
        // those with extended times or a salt over the whole header.
        uint32_t crc_name = ~crc32_update(w->header_crc_state, w->header_rest, name_size) & 0xFFFF;
        uint32_t crc_all = ~crc32_update(w->header_crc_state, w->header_rest, rest) & 0xFFFF;
        w->header_damaged &= ~QUARRYPAK_FILE_HEADER_DAMAGED;
        if (crc_name != w->file_header.head_crc && crc_all != w->file_header.head_crc) {
            QP_LOG("file header broken");
            w->header_damaged |= QUARRYPAK_FILE_HEADER_DAMAGED;
        }
        // Without the long-block flag the walk goes on right after the
        // header, so data it claims would be read as the member's bytes and
        // again as the headers that follow: one stretch, two meanings.
        if (!(w->file_header.head_flags & long_block) && w->file_header.pack_size > 0)
            w->header_damaged |= QUARRYPAK_FILE_HEADER_DAMAGED;
        // The whole name stays in header_rest, terminated for callers; the
        // fields after it have been checked and are not needed again.
        w->header_rest[name_size] = 0;
        w->packed_data_pos = block_start + w->file_header.head_size;
        return size + int(name_size);
    }
    w->file_header = kept;
    seek_archive(w, block_start);
    return size;
}

void release_buffers(ArchiveWalk* w)
{
    free(w->window);
    w->window = nullptr;
    free(w->stored_buffer);
    w->stored_buffer = nullptr;
}

int unstore_member(ArchiveWalk* w)
{
    w->stored_buffer = static_cast<uint8_t*>(malloc(stored_buffer_size));
    if (!w->stored_buffer)
        return QP_FAIL(w, "Can't allocate memory for unstoring file!");
    for (;;) {
        int32_t n = read_packed(w, w->stored_buffer, stored_buffer_size);
        if (n == -1)
            return 0;  // read_packed has said why
        if (n == 0) {
            free(w->stored_buffer);
            w->stored_buffer = nullptr;
            return 1;
        }
        // Encrypted data is padded to whole 16-byte blocks.
        uint32_t count = uint32_t(n);
        uint32_t left = w->unpacked_left > 0 ? uint32_t(w->unpacked_left) : 0;
        if (count > left)
            count = left;
        deliver_unpacked(w, w->stored_buffer, count);
        if (w->unpacked_left >= 0)
            w->unpacked_left -= count;
    }
}

