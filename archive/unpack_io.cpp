// The two doors of a member's data: packed bytes come in through
// read_packed (deciphered on the way), finished bytes leave the window
// through write_unpacked to the caller's buffer or the caller's pieces.
#include <cstring>

#include "cipher.h"
#include "crc32.h"
#include "debug_log.h"
#include "walk.h"

int32_t read_packed(ArchiveWalk* w, uint8_t* buffer, uint32_t count)
{
    PackedReader* r = &w->reader;
    int32_t result = 0;
    if (count > 0) {
        uint32_t n = count < r->packed_left ? count : r->packed_left;
        if (!w->archive_file && !w->archive_bytes)
            return 0;
        // The walk checked that the member's data lies inside the archive,
        // so a short read means the file failed or shrank under us.
        size_t got = read_archive(w, buffer, n);
        if (got < n) {
            w->read_failed = 1;
            QP_FAIL(w, "Read error!");
            return -1;
        }
        result = int32_t(got);
        r->packed_left -= uint32_t(got);
    }
    // The older cipher is not implemented: every read of such a member says
    // so, the last one (that finds nothing more) too.
    if (r->crypt_version != 0 && r->crypt_version < 20) {
        QP_FAIL(w, "Old Crypt() not supported!");
        return result;
    }
    if (r->crypt_version != 0 && result > 0) {
        // The cipher works on whole 16-byte blocks; callers ask for multiples
        // of 16, so a short last block is padded inside their buffer. Never
        // go past the buffer the caller gave, though.
        uint32_t blocks = (uint32_t(result) + 15) / 16;
        if (blocks > count / 16)
            blocks = count / 16;
        decrypt_blocks(&r->cipher, buffer, blocks);
    }
    return result;
}

void deliver_unpacked(ArchiveWalk* w, const uint8_t* bytes, uint32_t length)
{
    if (!w->member_wanted)
        return;
    // The output holds exactly the member's size; a corrupt stream may
    // produce more, and that excess is dropped here.
    if (PieceOutput* p = w->pieces) {
        uint32_t room = w->out_capacity - p->delivered;
        if (length > room)
            length = room;
        if (length == 0 || p->stopped)
            return;
        p->crc_state = crc32_update(p->crc_state, bytes, length);
        p->delivered += length;
        if (p->piece && !p->piece(p->entry, bytes, length, p->context))
            p->stopped = 1;
        return;
    }
    if (!w->out_buffer)
        return;
    uint32_t room = w->out_capacity - *w->out_size;
    if (length > room)
        length = room;
    if (length == 0)
        return;
    std::memcpy(w->out_buffer + *w->out_size, bytes, length);
    *w->out_size += length;
}

void write_unpacked(ArchiveWalk* w)
{
    if (w->window_pos < w->window_flushed) {
        deliver_unpacked(w, w->window + w->window_flushed, window_size - w->window_flushed);
        deliver_unpacked(w, w->window, w->window_pos);
    } else {
        deliver_unpacked(w, w->window + w->window_flushed, w->window_pos - w->window_flushed);
    }
    w->window_flushed = w->window_pos;
}
