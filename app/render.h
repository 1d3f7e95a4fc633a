// Off-line rendering: the whole show without dialog, window or sound device,
// on a virtual clock. Frame k is composed at k * 34 ms (delta 1 each, 500/17
// frames a second); the module is rendered in the same time, and the syncs of
// the notes heard while a frame is up are applied on this thread between that
// frame's composition and its timeline update, in order. Nothing depends on
// the wall clock, so two renders give the same bytes.
//
// The rendering ends where the live show ends (song position 1856, order 29),
// at an earlier --until position, or when the module goes back to an earlier
// order before getting there (it would otherwise play forever).
#pragma once
#include "options.h"

// Runs the show into options.render_path (see video_out.h) with the working
// directory's "stupid.it" and "kwelm", writing the --snapshot pictures on the
// way. Returns the exit code: 0, or 1 after a message on standard error.
int render_show(const Options& options);

// The same in pieces, for a host that must return to its own loop between
// frames: render_begin (false: nothing to render, with the exit code), then
// render_step until it returns false, then render_end for the exit code.
bool render_begin(const Options& options, int& exit_code);
bool render_step(uint32_t frames);
int render_end();
