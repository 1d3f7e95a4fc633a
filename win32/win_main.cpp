// Where Windows enters a window program. It is defined here, so that the
// WinMain of SDL2main (which would want an SDL_main) is not linked in. The
// command line is read in Windows' own wide form: the narrow one of the C
// runtime holds the ANSI code page, which loses every character outside it.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "file_names.h"
#include "program.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    std::vector<std::string> words;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide && i < count; i++)
        words.push_back(utf8_from_wide(wide[i]));
    if (wide)
        LocalFree(wide);
    if (words.empty())
        words.push_back("tamblin");
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return windows_program(int(words.size()), argv.data());
}
