/*
 * Decides whether Windows would create a file under each path component exactly as named, and
 * converts code page 437 name bytes to UTF-8. windows_name_refusal checks each component's bytes
 * and its last character, then asks windows_device_name. That function cuts the component at its
 * first dot and passes the base to is_device_base to match against reserved device names.
 * cp437_to_utf8 works on its own from the table.
 */
#include "windows_names.h"

#include <cstdint>
#include <cstring>

namespace {

// Code page 437, 0x80 to 0xFF; below 0x80 it is ASCII.
const uint16_t cp437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// ASCII-only uppercasing that does not depend on the locale; bytes outside a-z, including UTF-8
// bytes, pass through unchanged.
char upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Windows also takes COM and LPT with a superscript digit (¹ ² ³) as devices.
bool is_device_base(std::string base)
{
    // Trailing spaces are stripped first, so a base of "aux " from "aux .txt" still matches AUX.
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    for (char& c : base)
        c = upper(c);
    static const char* const fixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* name : fixed)
        if (base == name)
            return true;
    if (base.size() < 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0))
        return false;
    // After COM or LPT only a single ASCII digit 1 to 9, or one of three two-byte sequences, may
    // follow, so COM0 and LPT10 are not devices.
    const std::string digit = base.substr(3);
    return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xC2\xB9" ||
           digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

}  // namespace

bool windows_device_name(const std::string& component)
{
    // Without a dot, find returns npos and substr keeps the whole string; "con.tar.gz" yields the
    // base "con".
    return is_device_base(component.substr(0, component.find('.')));
}

const char* windows_name_refusal(const std::vector<std::string>& parts)
{
    // Components are checked in order, and only the first rule broken by the first failing
    // component is reported; an empty list gives null.
    for (const std::string& part : parts) {
        // Bytes are read unsigned, so UTF-8 bytes of 0x80 and up pass every character check.
        for (unsigned char c : part) {
            if (c < 0x20)
                return "refused: a control character in the name (Windows)";
            if (c == ':')
                return "refused: ':' in the name (a stream of a file on Windows)";
            if (std::strchr("<>\"|?*", c))
                return "refused: a character Windows does not take in names (<>\"|?*)";
        }
        if (part.back() == '.' || part.back() == ' ')
            return "refused: a name ending in a dot or a space (Windows drops them)";
        if (windows_device_name(part))
            return "refused: a device name on Windows (CON, PRN, AUX, NUL, COM1-9, LPT1-9)";
    }
    return nullptr;
}

std::string cp437_to_utf8(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        const uint16_t u = cp437_high[c - 0x80];
        // Every table value fits in 16 bits, so two or three UTF-8 bytes suffice: byte 0x80 reads
        // 0x00C7, below 0x800, giving 0xC3 0x87; byte 0xB0 reads 0x2591, giving 0xE2 0x96 0x91.
        if (u < 0x800) {
            out += char(0xC0 | u >> 6);
        } else {
            out += char(0xE0 | u >> 12);
            out += char(0x80 | (u >> 6 & 0x3F));
        }
        out += char(0x80 | (u & 0x3F));
    }
    return out;
}
