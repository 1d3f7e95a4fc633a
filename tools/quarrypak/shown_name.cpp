// Names from an archive are printed escaped: a control byte in a name could
// otherwise clear the screen, move the cursor or end a line early and forge
// an "OK" line for another member.
#include <cstdio>

#include "commands.h"

std::string shown(const char* name)
{
    std::string out;
    for (const char* p = name; *p; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) {
            char code[5];
            snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        } else {
            out += char(c);
        }
    }
    return out;
}
