// The show lock: the music layer may run the note handlers on a thread of
// its own. Each handler takes the show lock; the main loop holds it around
// compose_frame and around timeline_update, so a note's changes land as a
// whole between them, in order of arrival. A handler that arrives on the
// thread already holding the lock (a backend that plays notes from inside
// BASS_ChannelGetPosition) is queued and applied by show_unlock. With no
// second thread, the calls cost an uncontended lock.
#pragma once

void show_lock();
void show_unlock();

// A note's effect on the show state.
typedef void NoteEffect();

// Runs effect under the show lock, or, on the thread that holds it, queues
// it for show_unlock.
void show_run_note(NoteEffect* effect);
