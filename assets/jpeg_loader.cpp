#include "jpeg_loader.h"

// Placeholder until the libjpeg decoder lands: every load fails and the slot
// stays empty, which the blits draw as nothing.
int32_t load_jpeg_image(const char*, Image&)
{
    return E_FAIL;
}
