/*
 * Holds the setup dialog's layout as constant data. An array of eleven control records gives each
 * control's id, kind, label, position and size in dialog units and its extra style bits. One
 * template record carries the caption, font, frame and style, and points at that array with its
 * count.
 */
#include "dialog_template.h"

namespace {

// Two OK and two Cancel buttons have different ids, and the dialog procedure treats each pair
// alike. control_count is computed from this array, so an added entry needs no other change.
const DialogControl controls[] = {
    {IDOK, ControlKind::default_button, "OK", 290, 7, 50, 14, WS_TABSTOP},
    {IDCANCEL, ControlKind::button, "Cancel", 290, 24, 50, 14, WS_TABSTOP},
    {ID_OK_2, ControlKind::button, "Ok", 289, 43, 51, 14, WS_TABSTOP},
    {ID_CANCEL_2, ControlKind::button, "Cancel", 289, 61, 51, 16, WS_TABSTOP},
    {ID_MODE_32, ControlKind::radio, "400x300x32 fullscreen", 7, 20, 87, 10, 0},
    {ID_MODE_16, ControlKind::radio, "400x300x16 fullscreen", 7, 34, 87, 10, 0},
    {ID_MODE_WINDOWED, ControlKind::radio, "400x300 windowed", 7, 47, 77, 10, 0},
    {ID_BLANK_FIELD, ControlKind::edit, "", 7, 106, 333, 89,
     WS_BORDER | ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP},
    {ID_MODE_640_32, ControlKind::radio, "400x300 window in 640x480x32 fullscreen", 7, 60, 149, 10, 0},
    {ID_MODE_640_16, ControlKind::radio, "400x300 window in 640x480x16 fullscreen", 7, 74, 184, 10, 0},
    {ID_MUSIC, ControlKind::check, "play wonderful music", 117, 90, 95, 10, WS_TABSTOP},
};

}  // namespace

// Pop-up, caption, system menu, modal frame, centred, set-font.
const DialogTemplate setup_dialog_template = {
    "choose", "MS Sans Serif", 8, 0, 0, 347, 202, 0x80C808C0u,
    controls, static_cast<int>(sizeof controls / sizeof controls[0]),
};
