#include "message_box_win32.h"

#include <windows.h>

#include "file_names.h"

bool show_message_box_win32(const char* text, const char* caption)
{
    // Task-modal with no owner: the show's window may be gone by now, and the
    // box must still come to the front where it can be seen and answered.
    int answer = MessageBoxW(nullptr, wide_from_utf8(text).c_str(), wide_from_utf8(caption).c_str(),
                             MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
    return answer != 0;
}
