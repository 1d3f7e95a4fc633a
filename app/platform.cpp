#include "platform.h"

PlatformHooks platform;

bool platform_message_box(const char* text, const char* caption)
{
    return platform.message_box && platform.message_box(text, caption);
}
