// The library's calls: each makes an ArchiveWalk of its own, fills it from
// its arguments, walks the archive and frees the record, so calls may run
// at once in any number of threads. extract_to_memory walks to the wanted
// member and copies (stored) or decodes (compressed) it; in a solid archive
// every member before it runs through the decoder too, without output,
// because the window must see all of them. The walks hand every member to
// the caller, whole or in pieces.
#include <cstdlib>
#include <cstring>

#include "cipher.h"
#include "crc32.h"
#include "debug_log.h"
#include "quarrypak.h"
#include "unpack.h"
#include "walk.h"

namespace {

// The reason the calling thread's last call gave.
thread_local char last_reason[500];

// A compressed byte of the 2.0 method expands to at most 2,100 bytes (a run
// of longest matches, each a few bits); more than that cannot be true.
constexpr uint64_t max_expansion = 2100;

const char* const no_memory_for_call = "Can't allocate memory for decompression!";

// Ends a call: its reason becomes the thread's, its record is freed.
int finish_call(ArchiveWalk* w, int result)
{
    const char* reason = result ? "" : (w && w->failure_reason ? w->failure_reason : "");
    snprintf(last_reason, sizeof last_reason, "%s", reason);
    walk_record_free(w);
    return result;
}

// A call whose record could not be made.
int fail_without_record(const char* reason)
{
    debug_log(reason, "quarrypak", __LINE__);
    snprintf(last_reason, sizeof last_reason, "%s", reason);
    return 0;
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

// Where the archive comes from: a path, or bytes in memory (bytes not null).
struct ArchiveArgument {
    const char* path;
    const uint8_t* bytes;
    size_t size;
    bool in_memory;
};

const char* shown_path(const ArchiveArgument& a)
{
    return a.in_memory ? "(memory)" : (a.path ? a.path : "(null)");
}

// Fills the record's source; 0 with the reason when it cannot be.
int set_archive(ArchiveWalk* w, const ArchiveArgument& a)
{
    if (a.in_memory) {
        // No bytes at all may come as a null pointer.
        static const uint8_t nothing = 0;
        if (!a.bytes && a.size)
            return QP_FAIL(w, "missing argument");
        std::memcpy(w->archive_path, "(memory)", sizeof "(memory)");
        w->archive_bytes = a.bytes ? a.bytes : &nothing;
        w->archive_length = int64_t(a.size);
        return 1;
    }
    if (!a.path)
        return QP_FAIL(w, "missing argument");
    if (!copy_text(w->archive_path, sizeof w->archive_path, a.path))
        return QP_FAIL(w, "archive path too long");
    return 1;
}

int set_password(ArchiveWalk* w, const char* password)
{
    if (password && !copy_text(w->password, sizeof w->password, password))
        return QP_FAIL(w, "password too long");
    return 1;
}

const char* shown_password(const char* password)
{
    // The password never reaches the log.
    return !password ? "(null)" : (*password ? "********" : "");
}

// Opens the archive and reads its marker and main header; the walk then
// stands on the first block after the main header.
int open_and_check(ArchiveWalk* w)
{
    if (!open_archive(w))
        return 0;
    if (!check_archive_marker(w)) {
        close_archive(w);
        return QP_FAIL(w, "Not a RAR file");
    }
    return 1;
}

// A zeroed window: the first member need not clear it again.
int make_window(ArchiveWalk* w)
{
    w->window = static_cast<uint8_t*>(calloc(1, window_size));
    w->unpack.window_dirty = 0;
    if (!w->window)
        return QP_FAIL(w, "Can't allocate memory for decompression!");
    return 1;
}

// Sizes that no genuine member can have are refused before allocating.
int member_sizes_plausible(ArchiveWalk* w)
{
    if (w->packed_data_pos + int64_t(w->file_header.pack_size) > w->archive_length)
        return 0;
    if (w->file_header.method == method_stored)
        return w->file_header.unp_size <= w->file_header.pack_size;
    return uint64_t(w->file_header.unp_size) <= uint64_t(w->file_header.pack_size) * max_expansion;
}

// The delivered bytes must be the member: its whole size, its CRC-32.
int delivered_member_intact(ArchiveWalk* w, uint32_t unp_size, uint32_t file_crc)
{
    if (!w->out_buffer || *w->out_size != unp_size)
        return 0;
    return ~crc32_update(0xFFFFFFFFu, w->out_buffer, unp_size) == file_crc;
}

// The file header just read, as callers see it.
MemberEntry current_entry(ArchiveWalk* w)
{
    MemberEntry e;
    std::memcpy(e.name, w->entry_name, sizeof e.name);
    e.pack_size = w->file_header.pack_size;
    e.unp_size = w->file_header.unp_size;
    e.file_crc = w->file_header.file_crc;
    e.file_time = w->file_header.file_time;
    e.file_attr = w->file_header.file_attr;
    e.head_flags = w->file_header.head_flags;
    e.host_os = w->file_header.host_os;
    e.unp_ver = w->file_header.unp_ver;
    e.method = w->file_header.method;
    e.whole_name = reinterpret_cast<const char*>(w->header_rest);
    e.whole_name_size = w->whole_name_size;
    e.header_damaged = w->header_damaged;
    return e;
}

// Copies (stored) or decodes the member whose header was just read; its
// bytes go where the record says (out_buffer or pieces) when member_wanted.
// decoded_before says whether a member of this walk already went through
// the decoder. Returns 0 when the member cannot be handled at all (unknown
// method, unreadable archive).
int decode_member(ArchiveWalk* w, int* decoded_before)
{
    const FileHeader& h = w->file_header;
    bool stored = h.method == method_stored;
    // Compressed members below version 20 use an older method.
    if (h.unp_ver < 13 || h.unp_ver > 20 || (!stored && h.unp_ver < 20))
        return QP_FAIL(w, "unknown compression method");
    w->reader.crypt_version = 0;
    if (w->password[0] && (h.head_flags & file_encrypted)) {
        w->reader.crypt_version = h.unp_ver;
        init_cipher_key(&w->reader.cipher, w->password);
    }
    w->reader.packed_left = h.pack_size;
    w->unpacked_left = h.unp_size;
    if (!seek_archive(w, w->packed_data_pos))
        return QP_FAIL(w, "Read error!");
    if (stored) {
        unstore_member(w);
    } else {
        // The first member a walk decodes starts from a clean state whatever
        // its flag says: nothing of an earlier call may leak into it.
        w->unpack.continue_solid = *decoded_before && (h.head_flags & file_solid);
        unpack_member(w, w->window);
        *decoded_before = 1;
    }
    return 1;
}

int walk_archive(ArchiveWalk* w)
{
    w->member_wanted = 0;
    if (!open_and_check(w))
        return 0;
    if (!make_window(w))
        return 0;

    int found = 0;
    int decoded_before = 0;  // a member of this call went through the decoder
    bool solid_archive = (w->main_header.head_flags & main_solid) != 0;
    if (seek_archive(w, 7 + int64_t(w->main_header.head_size))) {
        for (int r = find_block(w, kind_file, 1); r > 0; r = find_block(w, kind_file, 1)) {
            const FileHeader& h = w->file_header;
            if (w->block_header.head_type == kind_sub)
                break;
            if (h.head_flags & file_large) {
                QP_FAIL(w, "member sizes out of range");
                break;
            }
            bool is_wanted = compare_member_names(w->member_name, w->entry_name) == 0;
            bool is_directory = (h.head_flags & file_directory) == file_directory;
            bool process = (solid_archive || is_wanted) && !is_directory;
            w->member_wanted = is_wanted;
            // The walk ends with the wanted member: nothing decoded after it
            // needs its window.
            w->unpack.output_is_final = is_wanted;

            if (is_wanted && is_directory) {
                QP_FAIL(w, "is a directory");  // an empty "file" would pass its checksum
                break;
            }
            if ((is_wanted || process) && !member_sizes_plausible(w)) {
                QP_FAIL(w, "member sizes out of range");
                break;
            }
            if (is_wanted) {
                w->out_buffer = static_cast<uint8_t*>(malloc(h.unp_size ? h.unp_size : 1));
                if (!w->out_buffer) {
                    QP_FAIL(w, "can't allocate memory for the file decompression");
                    break;
                }
                w->out_capacity = h.unp_size;
                *w->out_size = 0;
            }
            if (process && !decode_member(w, &decoded_before))
                break;
            if (!seek_archive(w, w->next_block_pos))
                break;
            if (!is_wanted) {
                w->failure_reason = nullptr;  // a member passed on its way is not the caller's concern
                continue;
            }
            found = delivered_member_intact(w, h.unp_size, h.file_crc);
            // A read error or an allocation failure has already said why the
            // bytes are wrong; only otherwise is the data itself to blame.
            if (!found && !w->failure_reason)
                QP_FAIL(w, "checksum error: data corrupt or wrong password");
            break;
        }
    }
    w->unpack.output_is_final = 0;
    close_archive(w);
    if (!found && !w->failure_reason)
        w->failure_reason = "member not found";
    return found;
}

int extract(uint8_t** out_buffer_ptr, uint32_t* out_size_ptr, const char* member_name,
            const ArchiveArgument& archive, const char* password)
{
    open_log_once();
    ArchiveWalk* w = walk_record_new();
    if (!w) {
        if (out_buffer_ptr)
            *out_buffer_ptr = nullptr;
        return fail_without_record(no_memory_for_call);
    }
    w->out_size = out_size_ptr;

    char line[500];
    snprintf(line, sizeof line, "Extracting >%s< from >%s< (password is >%s<)...",
             member_name ? member_name : "(null)", shown_path(archive), shown_password(password));
    QP_LOG(line);

    int result = 0;
    if (!out_buffer_ptr || !out_size_ptr || !member_name || !(archive.in_memory ? archive.bytes || !archive.size : archive.path != nullptr))
        QP_FAIL(w, "missing argument");
    else if (!copy_text(w->member_name, sizeof w->member_name, member_name))
        QP_FAIL(w, "member name too long");
    else if (set_archive(w, archive) && set_password(w, password))
        result = walk_archive(w);

    snprintf(line, sizeof line, "Extracted %u Bytes.", out_size_ptr ? *out_size_ptr : 0u);
    QP_LOG(line);
    if (out_buffer_ptr)
        *out_buffer_ptr = w->out_buffer;
    else
        free(w->out_buffer);
    w->out_buffer = nullptr;
    return finish_call(w, result);
}

int list(const ArchiveArgument& archive, MemberListVisitor visit, void* context)
{
    open_log_once();
    ArchiveWalk* w = walk_record_new();
    if (!w)
        return fail_without_record(no_memory_for_call);
    if (!set_archive(w, archive) || !open_and_check(w))
        return finish_call(w, 0);
    int complete = 0;
    if (seek_archive(w, 7 + int64_t(w->main_header.head_size))) {
        for (;;) {
            if (find_block(w, kind_file, 0) <= 0) {
                complete = w->failure_reason == nullptr;
                break;
            }
            MemberEntry e = current_entry(w);
            if (visit)
                visit(&e, context);
            if (w->file_header.head_flags & file_large) {
                QP_FAIL(w, "member sizes out of range");
                break;
            }
            if (w->next_block_pos > w->archive_length) {
                QP_FAIL(w, "archive ends inside a member's data");
                break;
            }
            if (!seek_archive(w, w->next_block_pos))
                break;
        }
    }
    return finish_call(w, complete);
}

// One member of a walk: handed to the visitor's begin, then, when received,
// decoded into pieces and ended with its result. Members passed by are
// still decoded when the archive is solid (the window needs them). Returns
// 0 when the walk cannot go on.
int walk_one_member(ArchiveWalk* w, const MemberPieceVisitor* v, void* context, int* decoded_before)
{
    const FileHeader& h = w->file_header;
    MemberEntry e = current_entry(w);
    w->failure_reason = nullptr;
    int received = !v || !v->begin || v->begin(&e, context);
    bool solid_archive = (w->main_header.head_flags & main_solid) != 0;
    bool is_directory = member_is_directory(&e);

    PieceOutput out = {};
    out.piece = v ? v->piece : nullptr;
    out.context = context;
    out.entry = &e;
    out.crc_state = 0xFFFFFFFFu;
    w->pieces = &out;
    w->out_buffer = nullptr;
    w->member_wanted = received;
    w->unpack.output_is_final = 0;  // the walk goes on: a solid member after this one needs the window
    int go_on = 1;
    if (h.head_flags & file_large) {
        QP_FAIL(w, "member sizes out of range");
        go_on = 0;
    } else if (is_directory || (!received && !solid_archive)) {
        // Nothing to deliver, or nothing asked for and nothing depends on it.
    } else if (!member_sizes_plausible(w)) {
        QP_FAIL(w, "member sizes out of range");
        go_on = 0;  // a header that lies about its sizes says nothing sure about where the next one is
    } else {
        w->out_capacity = h.unp_size;
        decode_member(w, decoded_before);
        if (received && !w->failure_reason) {
            if (out.stopped)
                QP_FAIL(w, "stopped by the caller");
            else if (out.delivered != h.unp_size || ~out.crc_state != h.file_crc)
                QP_FAIL(w, "checksum error: data corrupt or wrong password");
        }
    }
    w->pieces = nullptr;
    w->member_wanted = 0;
    // A member passed by but decoded for the window may meet a read error
    // too: the members after it would be missed, so the walk ends there.
    if (!received && w->read_failed)
        go_on = 0;
    // After an unknown method in a solid archive the members after it still
    // get their turn; their checksums tell whether they needed it.
    if (received && v && v->end)
        v->end(&e, w->failure_reason, context);
    if (go_on && !seek_archive(w, w->next_block_pos)) {
        QP_FAIL(w, "Read error!");
        go_on = 0;
    }
    return go_on;
}

int walk_pieces(const ArchiveArgument& archive, const char* password, const MemberPieceVisitor* v, void* context)
{
    open_log_once();
    ArchiveWalk* w = walk_record_new();
    if (!w)
        return fail_without_record(no_memory_for_call);
    if (!set_archive(w, archive) || !set_password(w, password))
        return finish_call(w, 0);
    char line[500];
    snprintf(line, sizeof line, "Walking every member of >%s< (password is >%s<)...", w->archive_path,
             shown_password(password));
    QP_LOG(line);

    int complete = 0;
    uint32_t members = 0;
    if (open_and_check(w) && make_window(w)) {
        int decoded_before = 0;
        const char* walk_reason = nullptr;
        if (seek_archive(w, 7 + int64_t(w->main_header.head_size))) {
            for (;;) {
                w->failure_reason = nullptr;
                if (find_block(w, kind_file, 0) <= 0) {
                    complete = w->failure_reason == nullptr;
                    walk_reason = w->failure_reason;
                    break;
                }
                members++;
                if (!walk_one_member(w, v, context, &decoded_before)) {
                    walk_reason = w->failure_reason;
                    break;
                }
            }
        }
        w->failure_reason = walk_reason;
    }
    snprintf(line, sizeof line, "Walked %u members.", members);
    QP_LOG(line);
    if (!complete && !w->failure_reason)
        w->failure_reason = "archive cannot be read to its end";
    return finish_call(w, complete);
}

// walk_members on top of the pieces: each member gathered whole into a
// buffer of its size, then visited.
struct WholeMembers {
    MemberVisitor visit;
    void* context;
    uint8_t* data;
    uint32_t size;
    int no_memory;
};

int whole_begin(const MemberEntry*, void* context)
{
    WholeMembers* m = static_cast<WholeMembers*>(context);
    m->data = nullptr;
    m->size = 0;
    m->no_memory = 0;
    return 1;
}

int whole_piece(const MemberEntry* e, const uint8_t* data, uint32_t size, void* context)
{
    WholeMembers* m = static_cast<WholeMembers*>(context);
    // The walk never hands more than the member's size.
    if (!m->data && !(m->data = static_cast<uint8_t*>(malloc(e->unp_size ? e->unp_size : 1)))) {
        m->no_memory = 1;
        return 0;
    }
    std::memcpy(m->data + m->size, data, size);
    m->size += size;
    return 1;
}

void whole_end(const MemberEntry* e, const char* failure, void* context)
{
    WholeMembers* m = static_cast<WholeMembers*>(context);
    if (m->no_memory)
        failure = "can't allocate memory for the file decompression";
    else if (!failure && !m->data && !member_is_directory(e) && !(m->data = static_cast<uint8_t*>(malloc(1))))
        failure = "can't allocate memory for the file decompression";
    if (m->visit)
        m->visit(e, failure ? nullptr : m->data, failure ? 0 : m->size, failure, m->context);
    free(m->data);
    m->data = nullptr;
}

int walk_whole(const ArchiveArgument& archive, const char* password, MemberVisitor visit, void* context)
{
    WholeMembers m = {visit, context, nullptr, 0, 0};
    MemberPieceVisitor v = {whole_begin, whole_piece, whole_end};
    return walk_pieces(archive, password, &v, &m);
}

ArchiveArgument from_file(const char* path) { return {path, nullptr, 0, false}; }
ArchiveArgument from_memory(const uint8_t* bytes, size_t size) { return {nullptr, bytes, size, true}; }

}  // namespace

int extract_to_memory(uint8_t** out_buffer_ptr, uint32_t* out_size_ptr, const char* member_name,
                      const char* archive_path, const char* password)
{
    return extract(out_buffer_ptr, out_size_ptr, member_name, from_file(archive_path), password);
}

int extract_from_buffer(uint8_t** out_buffer_ptr, uint32_t* out_size_ptr, const char* member_name,
                        const uint8_t* archive_bytes, size_t archive_size, const char* password)
{
    return extract(out_buffer_ptr, out_size_ptr, member_name, from_memory(archive_bytes, archive_size), password);
}

int list_members(const char* archive_path, MemberListVisitor visit, void* context)
{
    return list(from_file(archive_path), visit, context);
}

int list_members_buffer(const uint8_t* archive_bytes, size_t archive_size, MemberListVisitor visit, void* context)
{
    return list(from_memory(archive_bytes, archive_size), visit, context);
}

int walk_members(const char* archive_path, const char* password, MemberVisitor visit, void* context)
{
    return walk_whole(from_file(archive_path), password, visit, context);
}

int walk_members_buffer(const uint8_t* archive_bytes, size_t archive_size, const char* password,
                        MemberVisitor visit, void* context)
{
    return walk_whole(from_memory(archive_bytes, archive_size), password, visit, context);
}

int walk_member_pieces(const char* archive_path, const char* password, const MemberPieceVisitor* visitor,
                       void* context)
{
    return walk_pieces(from_file(archive_path), password, visitor, context);
}

int walk_member_pieces_buffer(const uint8_t* archive_bytes, size_t archive_size, const char* password,
                              const MemberPieceVisitor* visitor, void* context)
{
    return walk_pieces(from_memory(archive_bytes, archive_size), password, visitor, context);
}

int compare_member_names(const char* a, const char* b)
{
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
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

void set_failure_reason(const char* reason)
{
    snprintf(last_reason, sizeof last_reason, "%s", reason);
}

const char* extract_failure_reason()
{
    return last_reason;
}
