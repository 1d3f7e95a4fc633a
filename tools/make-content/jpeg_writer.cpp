/*
 * Encodes RGB rows to an in-memory JPEG through libjpeg. ErrorTrap sits behind cinfo.err with
 * trap_error as its error_exit. Any libjpeg error then formats its message and longjmps back into
 * encode_jpeg, which frees the compressor and output buffer and returns false with the message.
 */
#include "jpeg_writer.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// libjpeg's standard error manager ends the process; this one returns to the caller instead.
struct ErrorTrap {
    // This must stay the first member: trap_error casts the error-manager pointer back to the
    // whole ErrorTrap.
    jpeg_error_mgr mgr;
    jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

void trap_error(j_common_ptr cinfo)
{
    ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, trap->message);
    // Resumes at the setjmp in encode_jpeg with 1, taking its cleanup branch.
    longjmp(trap->back, 1);
}

}  // namespace

bool encode_jpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality, std::vector<uint8_t>* out,
                 std::string* error)
{
    if (width <= 0 || height <= 0 || rgb.size() != size_t(width) * size_t(height) * 3) {
        *error = "picture size does not match its pixels";
        return false;
    }
    jpeg_compress_struct cinfo;
    ErrorTrap trap;
    cinfo.err = jpeg_std_error(&trap.mgr);
    trap.mgr.error_exit = trap_error;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Set before jpeg_create_compress so that every libjpeg failure below lands here.
    if (setjmp(trap.back)) {
        jpeg_destroy_compress(&cinfo);
        free(buffer);
        *error = std::string("JPEG encoder: ") + trap.message;
        return false;
    }
    jpeg_create_compress(&cinfo);
    // libjpeg allocates buffer itself and sets size when compression finishes. The buffer is
    // released with free on both the error path and the success path.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Full-resolution chroma: the pictures are full of thin coloured lines and small text.
    for (int c = 0; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg takes non-const rows but only reads them while compressing.
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[size_t(cinfo.next_scanline) * size_t(width) * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Copies the bytes out before freeing libjpeg's buffer.
    out->assign(buffer, buffer + size);
    free(buffer);
    return true;
}
