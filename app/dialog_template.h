// The setup dialog's template as data: caption, font, size and the eleven
// controls with their ids, kinds, texts, positions and styles, in dialog units.
// dialog_gtk.cpp builds the window from it; nothing else about the layout is
// written anywhere.
#pragma once
#include <cstdint>

enum class ControlKind { default_button, button, radio, check, edit };

struct DialogControl {
    int id;
    ControlKind kind;
    const char* text;
    int x, y, width, height;  // dialog units
    uint32_t extra_style;     // window style bits beyond child and visible
};

struct DialogTemplate {
    const char* caption;
    const char* font_name;
    int font_points;
    int x, y, width, height;  // dialog units
    uint32_t style;
    const DialogControl* controls;
    int control_count;
};

// Window style bits that the builder looks at.
constexpr uint32_t WS_TABSTOP = 0x00010000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t ES_AUTOHSCROLL = 0x0080;
constexpr uint32_t ES_READONLY = 0x0800;

extern const DialogTemplate setup_dialog_template;

// Ids of the controls that the dialog procedure uses.
enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    ID_OK_2 = 1000,
    ID_CANCEL_2 = 1001,
    ID_MODE_32 = 1002,
    ID_MODE_16 = 1003,
    ID_MODE_WINDOWED = 1004,
    ID_BLANK_FIELD = 1005,
    ID_MODE_640_32 = 1006,
    ID_MODE_640_16 = 1007,
    ID_MUSIC = 1008,
};
