/*
 * Opens the module, then advances *last_handle, skipping 0 on wrap: 0xFFFFFFFF is followed by 1.
 */
#include "music_load.h"

HMUSIC music_load_module(const char* file, DWORD flags, int32_t rate, MusicModule** module, HMUSIC* last_handle)
{
    *module = music_module_open(file, (flags & BASS_MUSIC_LOOP) != 0, rate);
    if (!*module)
        return 0;
    if (++*last_handle == 0)
        ++*last_handle;
    return *last_handle;
}
