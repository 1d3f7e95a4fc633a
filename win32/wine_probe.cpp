// A Windows program that misbehaves on request, for win32/wine_probe_test.sh:
//   wine_probe crash   writes through a null pointer (an access violation)
//   wine_probe hang    sleeps for ever
//   wine_probe ok      prints a line and exits 0
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const char* what = argc > 1 ? argv[1] : "";
    if (std::strcmp(what, "crash") == 0) {
        std::fflush(stdout);
        volatile int* nowhere = nullptr;
        *nowhere = 1;
        return 0;
    }
    if (std::strcmp(what, "hang") == 0) {
        for (;;)
            Sleep(INFINITE);
    }
    if (std::strcmp(what, "ok") == 0) {
        std::printf("wine_probe ok\n");
        return 0;
    }
    std::fprintf(stderr, "usage: wine_probe crash|hang|ok\n");
    return 2;
}
