#include "dialog_proc.h"

#include "dialog_template.h"
#include "settings.h"

int32_t radio_state[5] = {0, 0, 0, 0, 0};

namespace {
// Radio buttons in the order of the display modes 1 to 5.
const int radio_ids[5] = {ID_MODE_32, ID_MODE_16, ID_MODE_WINDOWED, ID_MODE_640_32, ID_MODE_640_16};
}

bool setup_dialog_proc(DialogControls& dialog, uint32_t message, uintptr_t wparam, intptr_t)
{
    if (message == WM_INITDIALOG) {
        dialog.send_item_message(ID_MODE_32, BM_SETCHECK, 1, 0);
        dialog.send_item_message(ID_MUSIC, BM_SETCHECK, 1, 0);
        dialog.set_item_text(ID_BLANK_FIELD, "this space was intentionally left blank");
        return true;  // let the default focus be set
    }
    if (message != WM_COMMAND)
        return false;
    // Only the control id counts; the notification code in the high half is ignored.
    switch (static_cast<int>(wparam & 0xFFFF)) {
    case IDOK:
    case ID_OK_2:
        for (int i = 0; i < 5; i++)
            radio_state[i] = static_cast<int32_t>(dialog.send_item_message(radio_ids[i], BM_GETCHECK, 0, 0));
        play_music = static_cast<int32_t>(dialog.send_item_message(ID_MUSIC, BM_GETCHECK, 0, 0));
        dialog.end_dialog(1);
        return true;
    case IDCANCEL:
    case ID_CANCEL_2:
        dialog.end_dialog(0);
        return true;
    default:
        return false;
    }
}

bool apply_dialog_result(intptr_t result)
{
    if (result == 0)
        return false;
    for (int i = 0; i < 5; i++) {
        if (radio_state[i] != 0) {
            select_display_mode(i + 1);
            break;
        }
    }
    audio_device = play_music == 1 ? -1 : -2;
    return true;
}
