// The temporary files of archives being written, kept where a signal
// handler can remove them (pack_remove_partial_archives).
#pragma once

// Returns a slot for release, or -1 when the path cannot be kept (too long,
// too many archives at once): the writer still removes its file itself.
int pack_temp_hold(const char* path);
void pack_temp_release(int slot);
