// The message box on Windows (platform.h, 4): MessageBoxW with one OK button
// and the error icon; the texts are UTF-8.
#pragma once

bool show_message_box_win32(const char* text, const char* caption);
