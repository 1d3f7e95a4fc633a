#include "dialog_win32.h"

#include <windows.h>
#include <commctrl.h>

#include "dialog_bridge.h"
#include "file_names.h"

namespace {

INT_PTR CALLBACK setup_dialog_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The close box and Alt+F4 come as IDCANCEL from the dialog manager.
    return setup_dialog_message(window, message, wparam, lparam) ? TRUE : FALSE;
}

}  // namespace

intptr_t dialog_send_item_message(void* dialog, int id, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    return SendDlgItemMessageW(static_cast<HWND>(dialog), id, message, wparam, lparam);
}

void dialog_set_item_text(void* dialog, int id, const char* text)
{
    SetDlgItemTextW(static_cast<HWND>(dialog), id, wide_from_utf8(text).c_str());
}

void dialog_end(void* dialog, intptr_t result)
{
    EndDialog(static_cast<HWND>(dialog), result);
}

intptr_t show_setup_dialog_win32()
{
    // The manifest asks for common controls 6, whose themed look the
    // buttons take once the library is loaded.
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&classes);
    std::vector<uint16_t> words = setup_dialog_template_words();
    INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr),
                                             reinterpret_cast<const DLGTEMPLATE*>(words.data()), nullptr,
                                             setup_dialog_procedure, 0);
    return result;
}
