/*
 * Defines the platform table; the message box call returns false when the platform set none.
 */
#include "platform.h"

Platform platform;

bool platform_message_box(const char* text, const char* caption)
{
    return platform.message_box && platform.message_box(text, caption);
}
