// The two doors of a member's data: packed bytes come in through
// read_packed (deciphered on the way), finished bytes leave the window
// through write_unpacked into the caller's buffer.
#include <cstring>

#include "cipher.h"
#include "debug_log.h"
#include "walk.h"

int32_t read_packed(uint8_t* buffer, uint32_t count)
{
    int32_t result = 0;
    if (count > 0) {
        uint32_t n = count < packed_left ? count : packed_left;
        if (!archive_file)
            return 0;
        size_t got = fread(buffer, 1, n, archive_file);
        if (got < n && ferror(archive_file)) {
            QP_FAIL("Read error!");
            return -1;
        }
        result = int32_t(got);
        packed_left -= uint32_t(got);
    }
    if (crypt_version != 0 && result > 0) {
        if (crypt_version < 20) {
            QP_FAIL("Old Crypt() not supported!");
            return result;
        }
        // The cipher works on whole 16-byte blocks; callers ask for multiples
        // of 16, so a short last block is padded inside their buffer. Never
        // go past the buffer the caller gave, though.
        uint32_t blocks = (uint32_t(result) + 15) / 16;
        if (blocks > count / 16)
            blocks = count / 16;
        decrypt_blocks(buffer, blocks);
    }
    return result;
}

namespace {

// The output holds exactly the member's size; a corrupt stream may produce
// more, and that excess is dropped here.
void append_output(const uint8_t* bytes, uint32_t length)
{
    uint32_t room = out_capacity - *out_size;
    if (length > room)
        length = room;
    if (length == 0)
        return;
    std::memcpy(out_buffer + *out_size, bytes, length);
    *out_size += length;
}

}  // namespace

void write_unpacked()
{
    if (member_wanted && out_buffer) {
        if (window_pos < window_flushed) {
            append_output(window + window_flushed, 0x100000 - window_flushed);
            append_output(window, window_pos);
        } else {
            append_output(window + window_flushed, window_pos - window_flushed);
        }
    }
    window_flushed = window_pos;
}
