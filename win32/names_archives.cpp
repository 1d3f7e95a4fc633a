// Writes the archives that win32/quarrypak_names_test.sh gives quarrypak.exe,
// and prints what the tool must do with each member, one a line:
//   ARCHIVE<TAB>ok<TAB>PATH          extracted to PATH below the output folder
//   ARCHIVE<TAB>refuse<TAB>SHOWN<TAB>WHY  refused, named SHOWN, WHY in the reason
//   names_archives DIR   (writes DIR/hostile.rar, DIR/cp437.rar, DIR/link.rar
//                         and DIR/big.rar)
#include <cstdio>
#include <string>
#include <vector>

#include "rar_writer.h"

namespace {

struct Expected {
    const char* stored;
    const char* outcome;  // "ok" or "refuse"
    const char* shown;    // the path (ok) or the name as the tool prints it
    const char* why;
};

// Over 260 characters once below the output folder: needs the long form of
// paths on Windows.
const std::string long_path = std::string(90, 'd') + "/" + std::string(90, 'e') + "/" + std::string(90, 'f') +
                              "/" + std::string(90, 'g') + ".txt";

// Names that every system refuses, names that Windows would read as a
// device, a stream or another name, and neighbours of those that are plain
// file names and must come out.
const Expected hostile[] = {
    {"../escape.txt", "refuse", "../escape.txt", "'..'"},
    {"sub/../../up.txt", "refuse", "sub/../../up.txt", "'..'"},
    {"/abs.txt", "refuse", "/abs.txt", "absolute"},
    {"\\back.txt", "refuse", "\\back.txt", "absolute"},
    {"C:\\drive.txt", "refuse", "C:\\drive.txt", "drive letter"},
    {"CON", "refuse", "CON", "device name"},
    {"con.txt", "refuse", "con.txt", "device name"},
    {"sub\\AUX.log", "refuse", "sub\\AUX.log", "device name"},
    {"Nul", "refuse", "Nul", "device name"},
    {"NUL .txt", "refuse", "NUL .txt", "device name"},
    {"PRN.tar.gz", "refuse", "PRN.tar.gz", "device name"},
    {"COM1", "refuse", "COM1", "device name"},
    {"lpt9.txt", "refuse", "lpt9.txt", "device name"},
    {"COM\xC2\xB9.txt", "refuse", "COM\xC2\xB9.txt", "device name"},
    {"deep/CONIN$/x.txt", "refuse", "deep/CONIN$/x.txt", "device name"},
    {"trail.", "refuse", "trail.", "dot or a space"},
    {"trail ", "refuse", "trail ", "dot or a space"},
    {"dot./x.txt", "refuse", "dot./x.txt", "dot or a space"},
    {"stream.txt:hidden", "refuse", "stream.txt:hidden", "':'"},
    {"stream.txt::$DATA", "refuse", "stream.txt::$DATA", "':'"},
    {"a<b", "refuse", "a<b", "does not take"},
    {"a>b", "refuse", "a>b", "does not take"},
    {"q\"uote", "refuse", "q\"uote", "does not take"},
    {"p|ipe", "refuse", "p|ipe", "does not take"},
    {"wh?t", "refuse", "wh?t", "does not take"},
    {"st*r", "refuse", "st*r", "does not take"},
    {"ctl\x01.txt", "refuse", "ctl\\x01.txt", "control character"},
    {"ok.txt", "ok", "ok.txt", ""},
    {"sub/ok2.txt", "ok", "sub/ok2.txt", ""},
    {"CONSOLE.txt", "ok", "CONSOLE.txt", ""},
    {"COM10.txt", "ok", "COM10.txt", ""},
    {"nul_not.txt", "ok", "nul_not.txt", ""},
    {"auxiliary\\x.txt", "ok", "auxiliary/x.txt", ""},
    {".hidden", "ok", ".hidden", ""},
    {long_path.c_str(), "ok", long_path.c_str(), ""},
    {"Same.txt", "ok", "Same.txt", ""},
    // Windows names ignore case: the same file as the one before.
    {"SAME.TXT", "refuse", "SAME.TXT", "same path"},
};

// Archives made on DOS store names in its code page (437).
const Expected cp437[] = {
    {"caf\x82.txt", "ok", "caf\xC3\xA9.txt", ""},
    {"\x8E\x99\\\x9A\xE1.txt", "ok", "\xC3\x84\xC3\x96/\xC3\x9C\xC3\x9F.txt", ""},
};

// The script puts a junction (or a link) named "link" in the output folder.
const Expected through_link[] = {
    {"link\\in.txt", "refuse", "link\\in.txt", "link or junction"},
    {"after.txt", "ok", "after.txt", ""},
};

template <size_t n>
bool write(const std::string& path, const Expected (&table)[n])
{
    std::vector<TestMember> members;
    for (const Expected& e : table) {
        members.push_back(stored_member(e.stored, text_bytes(std::string("member ") + e.shown + "\n")));
        members.back().file_time = 45u << 25 | 6u << 21 | 1u << 16 | 12u << 11;  // 2025-06-01 12:00
    }
    Bytes bytes = make_archive(members);
    FILE* f = fopen(path.c_str(), "wb");
    bool ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && fclose(f) != 0)
        ok = false;
    if (!ok) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    for (const Expected& e : table)
        printf("%s\t%s\t%s\t%s\n", path.substr(path.rfind('/') + 1).c_str(), e.outcome, e.shown, e.why);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fputs("usage: names_archives DIR\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = write(dir + "/hostile.rar", hostile) && write(dir + "/cp437.rar", cp437) &&
              write(dir + "/link.rar", through_link);
    // A member that takes a second or two to write out, for Ctrl-C midway.
    const Bytes big = make_archive({repeated_byte_member("big.bin", 'q', 1u << 30)});
    FILE* f = ok ? fopen((dir + "/big.rar").c_str(), "wb") : nullptr;
    ok = f && fwrite(big.data(), 1, big.size(), f) == big.size();
    if (f && fclose(f) != 0)
        ok = false;
    return ok ? 0 : 1;
}
