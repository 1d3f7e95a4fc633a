// The show states that the composition benchmarks measure, on synthetic
// pictures at the sizes the show's pictures have (see show_states.cpp); the
// native benchmark and the browser's use the same ones.
#pragma once

// Fills the picture slots once, resets the show and seeds the field.
void start_show(float field_phase);
void heaviest_state();
void every_layer_state();
void typical_state();
