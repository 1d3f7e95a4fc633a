// The front of the library: extract_to_memory opens the archive, checks its
// marker and main header, walks the block headers to the wanted member and
// copies it (stored) or hands it to the decoder (compressed). In a solid
// archive every member before the wanted one runs through the decoder too,
// without output, because the window must see all of them.
//
// Offsets are kept in 64 bits: header fields are 16 and 32 bits wide and
// their sums must not wrap before they are compared with the file's length.
#include <sys/types.h>

#include <cstdlib>
#include <cstring>

#include "cipher.h"
#include "crc32.h"
#include "debug_log.h"
#include "quarrypak.h"
#include "unpack.h"
#include "walk.h"

char archive_path[260];
char member_name[260];
char password[255];
FILE* archive_file = nullptr;
int64_t archive_length = 0;
MainHeader main_header;
FileHeader file_header;
BlockHeader block_header;
char entry_name[260];
uint32_t header_crc_state;
int64_t next_block_pos;
int64_t packed_data_pos;
uint32_t last_block_kind;
int member_wanted;
uint8_t* out_buffer = nullptr;
uint32_t* out_size = nullptr;
uint32_t out_capacity;
uint32_t packed_left;
int64_t unpacked_left;
int crypt_version;
uint8_t* window = nullptr;
uint32_t window_pos;
uint32_t window_flushed;
uint8_t* stored_buffer = nullptr;
const char* failure_reason = nullptr;

namespace {

int first_call = 1;
char failure_text[500];

// The rest of a file header after its fixed 32 bytes: the name, then
// optional fields (comment, extended times, salt). head_size is 16 bits.
uint8_t header_rest[65536];

// A compressed byte of the 2.0 method expands to at most 2,100 bytes (a run
// of longest matches, each a few bits); more than that cannot be true.
constexpr uint64_t max_expansion = 2100;

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int64_t tell_archive() { return int64_t(ftello(archive_file)); }
bool seek_archive(int64_t pos) { return pos >= 0 && fseeko(archive_file, off_t(pos), SEEK_SET) == 0; }

void close_archive()
{
    if (archive_file)
        fclose(archive_file);
    archive_file = nullptr;
}

// Opens archive_path and notes its length; logs and returns 0 on failure.
int open_archive()
{
    archive_file = fopen(archive_path, "rb");
    if (!archive_file) {
        QP_FAIL("Error opening file.");
        return 0;
    }
    archive_length = 0;
    if (fseeko(archive_file, 0, SEEK_END) == 0)
        archive_length = tell_archive();
    if (archive_length < 0 || !seek_archive(0)) {
        QP_FAIL("Error opening file.");
        close_archive();
        return 0;
    }
    return 1;
}

void open_log_once()
{
    if (!first_call)
        return;
    first_call = 0;
    char path[4096];
    default_log_path(path, sizeof path);
    debug_log_open(path);
}

// Copies text into a buffer of `size` bytes, refusing (0) what does not fit.
int copy_text(char* to, uint32_t size, const char* from)
{
    size_t len = std::strlen(from);
    if (len >= size)
        return 0;
    std::memcpy(to, from, len + 1);
    return 1;
}

// Sizes that no genuine member can have are refused before allocating.
int member_sizes_plausible()
{
    if (packed_data_pos + int64_t(file_header.pack_size) > archive_length)
        return 0;
    if (file_header.method == method_stored)
        return file_header.unp_size <= file_header.pack_size;
    return uint64_t(file_header.unp_size) <= uint64_t(file_header.pack_size) * max_expansion;
}

// The delivered bytes must be the member: its whole size, its CRC-32.
int delivered_member_intact(uint32_t unp_size, uint32_t file_crc)
{
    if (!out_buffer || *out_size != unp_size)
        return 0;
    return ~crc32_update(0xFFFFFFFFu, out_buffer, unp_size) == file_crc;
}

// The file header just read, as callers see it.
MemberEntry current_entry()
{
    MemberEntry e;
    std::memcpy(e.name, entry_name, sizeof e.name);
    e.pack_size = file_header.pack_size;
    e.unp_size = file_header.unp_size;
    e.file_crc = file_header.file_crc;
    e.file_time = file_header.file_time;
    e.file_attr = file_header.file_attr;
    e.head_flags = file_header.head_flags;
    e.host_os = file_header.host_os;
    e.unp_ver = file_header.unp_ver;
    e.method = file_header.method;
    return e;
}

// Copies (stored) or decodes the member whose header was just read; its
// bytes reach out_buffer when member_wanted. decoded_before says whether a
// member of this walk already went through the decoder. Returns 0 when the
// member cannot be handled at all (unknown method, unreadable archive).
int decode_member(int* decoded_before)
{
    bool stored = file_header.method == method_stored;
    // Compressed members below version 20 use an older method.
    if (file_header.unp_ver < 13 || file_header.unp_ver > 20 || (!stored && file_header.unp_ver < 20)) {
        QP_FAIL("unknown compression method");
        return 0;
    }
    crypt_version = 0;
    if (password[0] && (file_header.head_flags & file_encrypted)) {
        crypt_version = file_header.unp_ver;
        init_cipher_key(password);
    }
    packed_left = file_header.pack_size;
    unpacked_left = file_header.unp_size;
    if (!seek_archive(packed_data_pos)) {
        QP_FAIL("Read error!");
        return 0;
    }
    if (stored) {
        unstore_member();
    } else {
        // The first member a walk decodes starts from a clean state whatever
        // its flag says: nothing of an earlier call may leak into it.
        continue_solid = *decoded_before && (file_header.head_flags & file_solid);
        unpack_member(window);
        *decoded_before = 1;
    }
    return 1;
}

}  // namespace

void log_failure(const char* message, uint32_t line)
{
    debug_log(message, "quarrypak", line);
    snprintf(failure_text, sizeof failure_text, "%s", message);
    failure_reason = failure_text;
}

const char* extract_failure_reason()
{
    return failure_reason ? failure_reason : "";
}

int compare_member_names(const char* a, const char* b)
{
    unsigned char wa[512], wb[512];
    auto fold = [](unsigned char* to, const char* from) {
        size_t i = 0;
        for (; i < 511 && from[i]; i++) {
            unsigned char c = static_cast<unsigned char>(from[i]);
            to[i] = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
        }
        to[i] = 0;
    };
    fold(wa, a);
    fold(wb, b);
    for (size_t i = 0;; i++) {
        if (wa[i] != wb[i])
            return wa[i] < wb[i] ? -1 : 1;
        if (!wa[i])
            return 0;
    }
}

int read_block_header(uint32_t kind)
{
    uint8_t raw[32] = {};
    switch (kind) {
    case kind_main: {
        size_t n = fread(raw, 1, 13, archive_file);
        main_header.head_crc = get16(raw);
        main_header.head_type = raw[2];
        main_header.head_flags = get16(raw + 3);
        main_header.head_size = get16(raw + 5);
        main_header.reserved1 = get16(raw + 7);
        main_header.reserved2 = get32(raw + 9);
        header_crc_state = crc32_update(0xFFFFFFFFu, raw + 2, 11);
        return int(n);
    }
    case kind_file: {
        size_t n = fread(raw, 1, 32, archive_file);
        file_header.head_crc = get16(raw);
        file_header.head_type = raw[2];
        file_header.head_flags = get16(raw + 3);
        file_header.head_size = get16(raw + 5);
        file_header.pack_size = get32(raw + 7);
        file_header.unp_size = get32(raw + 11);
        file_header.host_os = raw[15];
        file_header.file_crc = get32(raw + 16);
        file_header.file_time = get32(raw + 20);
        file_header.unp_ver = raw[24];
        file_header.method = raw[25];
        file_header.name_size = get16(raw + 26);
        file_header.file_attr = get32(raw + 28);
        header_crc_state = crc32_update(0xFFFFFFFFu, raw + 2, 30);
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

int check_archive_marker()
{
    static const uint8_t rar_marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    uint8_t marker[7];
    if (fread(marker, 1, 7, archive_file) < 7)
        return 0;
    if (marker[0] == 0x52 && marker[1] == 0x45 && marker[2] == 0x7E && marker[3] == 0x5E) {
        QP_LOG("Attention: format as OLD detected! Can't handel archive!");
        return 0;
    }
    if (std::memcmp(marker, rar_marker, 7) == 0 || std::memcmp(marker, "Qentix!", 7) == 0)
        return read_block_header(kind_main) == 13 && main_header.head_size >= 13;
    QP_LOG("unknown archive type (only plain RAR supported, SFX and Volumes are NOT supported!)");
    return 0;
}

int find_block(uint32_t kind, int accept_sub_blocks)
{
    FileHeader kept = file_header;
    int64_t block_start;
    int size;
    for (;;) {
        block_start = tell_archive();
        size = read_block_header(kind_file);
        if (size != 0) {
            if (size < 7 || file_header.head_size < 7) {
                failure_reason = "block header broken";
                return 0;
            }
            next_block_pos = block_start + file_header.head_size;
            if (file_header.head_flags & long_block)
                next_block_pos += file_header.pack_size;
            if (next_block_pos <= block_start)
                return 0;
        }
        if (size > 0 && kind != kind_sub)
            last_block_kind = kind;
        if (size == 0 || kind == 0 || file_header.head_type == kind ||
            (file_header.head_type == kind_sub && accept_sub_blocks && last_block_kind == kind))
            break;
        if (!seek_archive(next_block_pos))
            return 0;
    }
    block_header.head_crc = file_header.head_crc;
    block_header.head_type = file_header.head_type;
    block_header.head_flags = file_header.head_flags;
    block_header.head_size = file_header.head_size;
    block_header.data_size = file_header.pack_size;

    if (kind == kind_file && file_header.head_type == kind_file && size > 0) {
        if (size < 32) {
            QP_FAIL("file header truncated");
            return 0;
        }
        // The name lies inside the header; extra fields may follow it.
        uint32_t name_size = file_header.name_size;
        if (file_header.head_size < 32u + name_size) {
            QP_FAIL("file header broken: the name runs past the header");
            return 0;
        }
        uint32_t rest = file_header.head_size - 32u;
        if (fread(header_rest, 1, rest, archive_file) < rest) {
            QP_FAIL("file header truncated");
            return 0;
        }
        uint32_t kept_size = name_size > 259 ? 259 : name_size;
        std::memcpy(entry_name, header_rest, kept_size);
        entry_name[kept_size] = 0;
        file_header.name_size = uint16_t(kept_size);

        // Headers with a file comment are checked up to the end of the name,
        // those with extended times or a salt over the whole header.
        uint32_t crc_name = ~crc32_update(header_crc_state, header_rest, name_size) & 0xFFFF;
        uint32_t crc_all = ~crc32_update(header_crc_state, header_rest, rest) & 0xFFFF;
        if (crc_name != file_header.head_crc && crc_all != file_header.head_crc)
            QP_LOG("file header broken");
        packed_data_pos = block_start + file_header.head_size;
        return size + int(name_size);
    }
    file_header = kept;
    seek_archive(block_start);
    return size;
}

void release_buffers()
{
    free(window);
    window = nullptr;
    free(stored_buffer);
    stored_buffer = nullptr;
}

int unstore_member()
{
    stored_buffer = static_cast<uint8_t*>(malloc(stored_buffer_size));
    if (!stored_buffer) {
        QP_FAIL("Can't allocate memory for unstoring file!");
        return 0;
    }
    for (;;) {
        int32_t n = read_packed(stored_buffer, stored_buffer_size);
        if (n == -1)
            return 0;  // read_packed has said why
        if (n == 0) {
            free(stored_buffer);
            stored_buffer = nullptr;
            return 1;
        }
        // Encrypted data is padded to whole 16-byte blocks.
        uint32_t count = uint32_t(n);
        uint32_t left = unpacked_left > 0 ? uint32_t(unpacked_left) : 0;
        if (count > left)
            count = left;
        if (member_wanted && out_buffer) {
            uint32_t room = out_capacity - *out_size;
            if (count > room)
                count = room;
            std::memcpy(out_buffer + *out_size, stored_buffer, count);
            *out_size += count;
        }
        if (unpacked_left >= 0)
            unpacked_left -= count;
    }
}

int walk_archive()
{
    member_wanted = 0;
    if (!open_archive())
        return 0;
    if (!check_archive_marker()) {
        QP_FAIL("Not a RAR file");
        close_archive();
        return 0;
    }
    // Fresh zero pages: the first member need not clear the window again.
    window = static_cast<uint8_t*>(calloc(1, window_size));
    window_dirty = 0;
    if (!window) {
        QP_FAIL("Can't allocate memory for decompression!");
        return 0;
    }

    int found = 0;
    int decoded_before = 0;  // a member of this call went through the decoder
    bool solid_archive = (main_header.head_flags & main_solid) != 0;
    if (!seek_archive(7 + int64_t(main_header.head_size)))
        goto done;

    for (int r = find_block(kind_file, 1); r > 0; r = find_block(kind_file, 1)) {
        if (block_header.head_type == kind_sub)
            break;
        if (file_header.head_flags & file_large) {
            QP_FAIL("member sizes out of range");
            break;
        }
        bool is_wanted = compare_member_names(member_name, entry_name) == 0;
        bool is_directory = (file_header.head_flags & file_directory) == file_directory;
        bool process = (solid_archive || is_wanted) && !is_directory;
        member_wanted = is_wanted;
        // The walk ends with the wanted member: nothing decoded after it
        // needs its window.
        output_is_final = is_wanted;

        if (is_wanted && is_directory) {
            QP_FAIL("is a directory");  // an empty "file" would pass its checksum
            break;
        }
        if ((is_wanted || process) && !member_sizes_plausible()) {
            QP_FAIL("member sizes out of range");
            break;
        }
        if (is_wanted) {
            out_buffer = static_cast<uint8_t*>(malloc(file_header.unp_size ? file_header.unp_size : 1));
            if (!out_buffer) {
                QP_FAIL("can't allocate memory for the file decompression");
                break;
            }
            out_capacity = file_header.unp_size;
            *out_size = 0;
        }
        if (process && !decode_member(&decoded_before))
            break;
        if (archive_file && !seek_archive(next_block_pos))
            break;
        if (!is_wanted) {
            failure_reason = nullptr;  // a member passed on its way is not the caller's concern
            continue;
        }
        found = delivered_member_intact(file_header.unp_size, file_header.file_crc);
        // A read error or an allocation failure has already said why the
        // bytes are wrong; only otherwise is the data itself to blame.
        if (!found && !failure_reason)
            QP_FAIL("checksum error: data corrupt or wrong password");
        break;
    }
done:
    output_is_final = 0;
    free(window);
    window = nullptr;
    close_archive();
    if (!found && !failure_reason)
        failure_reason = "member not found";
    return found;
}

int extract_to_memory(uint8_t** out_buffer_ptr, uint32_t* out_size_ptr, const char* member_name_arg,
                      const char* archive_path_arg, const char* password_arg)
{
    open_log_once();
    build_crc_table();
    failure_reason = nullptr;
    out_buffer = nullptr;
    out_size = out_size_ptr;
    password[0] = 0;

    // The password never reaches the log.
    const char* shown_password = !password_arg ? "(null)" : (*password_arg ? "********" : "");
    char line[500];
    snprintf(line, sizeof line, "Extracting >%s< from >%s< (password is >%s<)...",
             member_name_arg ? member_name_arg : "(null)", archive_path_arg ? archive_path_arg : "(null)",
             shown_password);
    QP_LOG(line);

    int result = 0;
    if (!out_buffer_ptr || !out_size_ptr || !member_name_arg || !archive_path_arg)
        QP_FAIL("missing argument");
    else if (!copy_text(member_name, sizeof member_name, member_name_arg))
        QP_FAIL("member name too long");
    else if (!copy_text(archive_path, sizeof archive_path, archive_path_arg))
        QP_FAIL("archive path too long");
    else if (password_arg && !copy_text(password, sizeof password, password_arg))
        QP_FAIL("password too long");
    else
        result = walk_archive();

    snprintf(line, sizeof line, "Extracted %u Bytes.", out_size_ptr ? *out_size_ptr : 0u);
    QP_LOG(line);
    std::memset(password, 0, sizeof password);
    close_archive();
    release_buffers();
    if (out_buffer_ptr)
        *out_buffer_ptr = out_buffer;
    else
        free(out_buffer);
    if (result)
        failure_reason = nullptr;
    return result;
}

int list_members(const char* archive_path_arg, void (*visit)(const MemberEntry* entry, void* context),
                 void* context)
{
    open_log_once();
    build_crc_table();
    failure_reason = nullptr;
    if (!archive_path_arg || !copy_text(archive_path, sizeof archive_path, archive_path_arg)) {
        QP_FAIL("archive path too long");
        return 0;
    }
    if (!open_archive())
        return 0;
    if (!check_archive_marker()) {
        QP_FAIL("Not a RAR file");
        close_archive();
        return 0;
    }
    int complete = 0;
    if (seek_archive(7 + int64_t(main_header.head_size))) {
        for (;;) {
            if (find_block(kind_file, 0) <= 0) {
                complete = failure_reason == nullptr;
                break;
            }
            MemberEntry e = current_entry();
            if (visit)
                visit(&e, context);
            if (file_header.head_flags & file_large) {
                QP_FAIL("member sizes out of range");
                break;
            }
            if (!seek_archive(next_block_pos))
                break;
        }
    }
    close_archive();
    return complete;
}

namespace {

// One member of walk_members: its bytes into a buffer of its own, checked,
// handed to the visitor and freed. Returns 0 when the walk cannot go on.
int visit_member(MemberVisitor visit, void* context, int* decoded_before)
{
    MemberEntry e = current_entry();
    failure_reason = nullptr;
    uint32_t size = 0;
    out_size = &size;
    out_buffer = nullptr;
    member_wanted = 1;
    output_is_final = 0;  // the walk goes on: a solid member after this one needs the window
    int go_on = 1;
    if (file_header.head_flags & file_large) {
        QP_FAIL("member sizes out of range");
        go_on = 0;
    } else if (member_is_directory(&e)) {
        // Nothing to deliver.
    } else if (!member_sizes_plausible()) {
        QP_FAIL("member sizes out of range");
        go_on = 0;  // a header that lies about its sizes says nothing sure about where the next one is
    } else if (!(out_buffer = static_cast<uint8_t*>(malloc(file_header.unp_size ? file_header.unp_size : 1)))) {
        QP_FAIL("can't allocate memory for the file decompression");
    } else {
        out_capacity = file_header.unp_size;
        decode_member(decoded_before);
        if (!delivered_member_intact(file_header.unp_size, file_header.file_crc) && !failure_reason)
            QP_FAIL("checksum error: data corrupt or wrong password");
    }
    // After an unknown method in a solid archive the members after it still
    // get their turn; their checksums tell whether they needed it.
    if (visit)
        visit(&e, failure_reason ? nullptr : out_buffer, failure_reason ? 0 : size, failure_reason, context);
    free(out_buffer);
    out_buffer = nullptr;
    out_size = nullptr;
    if (go_on && archive_file && !seek_archive(next_block_pos)) {
        QP_FAIL("Read error!");
        go_on = 0;
    }
    return go_on;
}

}  // namespace

int walk_members(const char* archive_path_arg, const char* password_arg, MemberVisitor visit, void* context)
{
    open_log_once();
    build_crc_table();
    failure_reason = nullptr;
    password[0] = 0;
    if (!archive_path_arg || !copy_text(archive_path, sizeof archive_path, archive_path_arg)) {
        QP_FAIL("archive path too long");
        return 0;
    }
    if (password_arg && !copy_text(password, sizeof password, password_arg)) {
        QP_FAIL("password too long");
        return 0;
    }
    char line[500];
    snprintf(line, sizeof line, "Walking every member of >%s< (password is >%s<)...", archive_path,
             !password_arg ? "(null)" : (*password_arg ? "********" : ""));
    QP_LOG(line);

    int complete = 0;
    uint32_t members = 0;
    if (!open_archive()) {
        // said why
    } else if (!check_archive_marker()) {
        QP_FAIL("Not a RAR file");
    } else if (!(window = static_cast<uint8_t*>(calloc(1, window_size)))) {
        QP_FAIL("Can't allocate memory for decompression!");
    } else {
        window_dirty = 0;
        int decoded_before = 0;
        const char* walk_reason = nullptr;
        if (seek_archive(7 + int64_t(main_header.head_size))) {
            for (;;) {
                failure_reason = nullptr;
                if (find_block(kind_file, 0) <= 0) {
                    complete = failure_reason == nullptr;
                    walk_reason = failure_reason;
                    break;
                }
                members++;
                if (!visit_member(visit, context, &decoded_before)) {
                    walk_reason = failure_reason;
                    break;
                }
            }
        }
        failure_reason = walk_reason;
    }
    snprintf(line, sizeof line, "Walked %u members.", members);
    QP_LOG(line);
    std::memset(password, 0, sizeof password);
    close_archive();
    release_buffers();
    if (complete)
        failure_reason = nullptr;
    else if (!failure_reason)
        failure_reason = "archive cannot be read to its end";
    return complete;
}
