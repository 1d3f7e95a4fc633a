/*
 * Turns the shared setup dialog description into the Win32 in-memory dialog template layout, and
 * lets the shared setup_dialog_proc drive a real dialog window. Words collects the template as
 * 16-bit units, with strings as zero-terminated UTF-16. setup_dialog_template_words writes the
 * header, caption and font, then one aligned item per control. setup_dialog_message wraps the
 * window in WindowControls for each message, so the procedure's control calls become dialog_*
 * calls on that window.
 */
#include "dialog_bridge.h"

#include <string>

#include "dialog_proc.h"
#include "dialog_template.h"
#include "file_names.h"

namespace {

// Window and button styles of the dialog manager (the template's own extra
// bits come on top).
constexpr uint32_t ws_child = 0x40000000, ws_visible = 0x10000000;
constexpr uint32_t bs_pushbutton = 0x0, bs_defpushbutton = 0x1, bs_autocheckbox = 0x3, bs_autoradiobutton = 0x9;
// The predefined window classes, by atom.
constexpr uint16_t class_button = 0x0080, class_edit = 0x0081;

struct Words {
    std::vector<uint16_t> w;
    void word(uint16_t v) { w.push_back(v); }
    // The low word goes first, matching the template's little-endian layout.
    void dword(uint32_t v)
    {
        word(uint16_t(v & 0xFFFF));
        word(uint16_t(v >> 16));
    }
    void text(const char* utf8)
    {
        for (wchar_t c : wide_from_utf8(utf8))
            word(uint16_t(c));
        word(0);
    }
    // Every item starts on a 4-byte boundary.
    void align() { if (w.size() % 2) word(0); }
};

// Edit controls need no button style, because their class decides the kind; the final return
// covers values outside the enumeration.
uint32_t kind_style(ControlKind kind)
{
    switch (kind) {
    case ControlKind::default_button: return bs_defpushbutton;
    case ControlKind::button: return bs_pushbutton;
    case ControlKind::radio: return bs_autoradiobutton;
    case ControlKind::check: return bs_autocheckbox;
    case ControlKind::edit: return 0;
    }
    return 0;
}

struct WindowControls final : DialogControls {
    void* window;
    explicit WindowControls(void* w) : window(w) {}
    intptr_t send_item_message(int id, uint32_t message, uintptr_t wparam, intptr_t lparam) override
    {
        return dialog_send_item_message(window, id, message, wparam, lparam);
    }
    void set_item_text(int id, const char* text) override { dialog_set_item_text(window, id, text); }
    void end_dialog(intptr_t result) override { dialog_end(window, result); }
};

}  // namespace

std::vector<uint16_t> setup_dialog_template_words()
{
    const DialogTemplate& t = setup_dialog_template;
    Words out;
    out.dword(t.style);
    out.dword(0);  // extended style
    out.word(uint16_t(t.control_count));
    // Casting through int16_t keeps negative coordinates as their two's-complement words.
    for (int v : {t.x, t.y, t.width, t.height})
        out.word(uint16_t(int16_t(v)));
    out.word(0);  // no menu
    out.word(0);  // the dialog class
    out.text(t.caption);
    // The style names a font (DS_SETFONT): its size and face follow.
    out.word(uint16_t(t.font_points));
    out.text(t.font_name);
    for (int i = 0; i < t.control_count; i++) {
        const DialogControl& c = t.controls[i];
        // Items follow variable-length text, so an item may start in the middle of a dword; align
        // pads with one zero word when the word count is odd.
        out.align();
        out.dword(ws_child | ws_visible | kind_style(c.kind) | c.extra_style);
        out.dword(0);
        for (int v : {c.x, c.y, c.width, c.height})
            out.word(uint16_t(int16_t(v)));
        out.word(uint16_t(c.id));
        // 0xFFFF marks the next word as a predefined class atom instead of a class name string.
        out.word(0xFFFF);
        out.word(c.kind == ControlKind::edit ? class_edit : class_button);
        out.text(c.text);
        out.word(0);  // no creation data
    }
    return out.w;
}

bool setup_dialog_message(void* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    WindowControls controls(dialog);
    return setup_dialog_proc(controls, message, wparam, lparam);
}
