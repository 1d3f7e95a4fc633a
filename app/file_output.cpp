// The file calls of app_files for a platform's table (platform.h).
#include "platform.h"
#include "png_out.h"
#include "video_out.h"

void platform_use_files(Platform& p)
{
    p.write_snapshot = write_frame_png;
    p.video_open = video_open;
    p.video_write = video_write;
    p.video_close = video_close;
    p.video_abort = video_abort;
}
