// synth: the module's samples, computed from simple formulas. Drums are
// one-shot recordings at 44100 Hz played at C-5; tonal samples are whole
// periods that loop without a seam, tuned so that note C-5 sounds at 261.63 Hz.
#pragma once
#include "it_writer.h"

ItSample synth_kick();
ItSample synth_clap();
ItSample synth_hat();
ItSample synth_crash();
ItSample synth_bass();
ItSample synth_lead();   // a bright pulse for the arpeggios
ItSample synth_pad();    // three slightly detuned saws, a slow chorus
ItSample synth_bell();   // a soft FM tone for the melody
