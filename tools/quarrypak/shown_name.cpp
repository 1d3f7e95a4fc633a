// Names from an archive are printed escaped: a control byte in a name could
// otherwise clear the screen, move the cursor or end a line early and forge
// an "OK" line for another member. C1 controls count too (a raw 0x9B or
// U+009B is a CSI on some terminals), and so does any byte that is not part
// of valid UTF-8; valid UTF-8 otherwise stays readable.
#include <cstdio>
#include <cstring>

#include "commands.h"

namespace {

// The length of the valid UTF-8 sequence at p (at most `left` bytes), 0 when
// none starts there. Overlong forms, surrogates and code points above
// U+10FFFF are not valid.
size_t utf8_sequence(const unsigned char* p, size_t left)
{
    unsigned char c = p[0];
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (c >= 0xC2 && c <= 0xDF)
        length = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0;
        if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90;
        if (c == 0xF4)
            high = 0x8F;
    } else
        return 0;
    if (left < length || p[1] < low || p[1] > high)
        return 0;
    for (size_t i = 2; i < length; i++)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return length;
}

void escape(std::string* out, unsigned char c)
{
    char code[5];
    snprintf(code, sizeof code, "\\x%02X", c);
    *out += code;
}

}  // namespace

std::string shown(const char* name, size_t size)
{
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
    for (size_t i = 0; i < size;) {
        unsigned char c = p[i];
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F)
                escape(&out, c);
            else
                out += char(c);
            i++;
            continue;
        }
        size_t length = utf8_sequence(p + i, size - i);
        // U+0080..U+009F: the C1 controls written as UTF-8.
        bool c1 = length == 2 && c == 0xC2 && p[i + 1] <= 0x9F;
        if (length == 0 || c1) {
            escape(&out, c);
            i++;
            continue;
        }
        out.append(name + i, length);
        i += length;
    }
    return out;
}

std::string shown(const char* name)
{
    return shown(name, std::strlen(name));
}

bool is_utf8(const std::string& text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        size_t length = p[i] < 0x80 ? 1 : utf8_sequence(p + i, text.size() - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}
