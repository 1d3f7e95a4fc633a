// A page cannot hand frames to an encoder or write files for the viewer, so
// a rendering in the page is always "null": everything is computed, nothing
// is written (snapshots still reach the page).
#include "video_out.h"

bool video_open(const std::string& path, const VideoFormat&, std::string& error)
{
    if (path == "null")
        return true;
    error = "a rendering in the page can only be null, not " + path;
    return false;
}

bool video_write(const uint32_t*, int, const int16_t*, size_t, std::string&)
{
    return true;
}

bool video_close(std::string&)
{
    return true;
}

void video_abort()
{
}
