// setup_show: the show's one-time set-up, run once before the music starts:
// loads the 39 pictures, registers the note handlers on music_handle, seeds
// the triangle field and clears the tear, in that order.
#pragma once

void setup_show();
