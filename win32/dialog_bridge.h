// Between the Win32 setup dialog (dialog_win32.cpp, which sees windows.h)
// and the portable template and procedure (dialog_template.h, dialog_proc.h,
// which name the dialog manager's constants themselves and so cannot meet
// windows.h in one file): plain types only, the dialog's window as void*.
#pragma once
#include <cstdint>
#include <vector>

// The setup dialog's template in the memory layout that
// DialogBoxIndirectParamW reads (a DLGTEMPLATE and its items).
std::vector<uint16_t> setup_dialog_template_words();
// One message for the portable procedure; true when it handled it.
bool setup_dialog_message(void* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);

// The procedure's control operations, on the dialog's window (dialog_win32.cpp).
intptr_t dialog_send_item_message(void* dialog, int id, uint32_t message, uintptr_t wparam, intptr_t lparam);
void dialog_set_item_text(void* dialog, int id, const char* text);
void dialog_end(void* dialog, intptr_t result);
