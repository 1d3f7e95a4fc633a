// The show's module: 130 beats a minute in A minor, 32 patterns of four bars,
// one per order, played straight through (no jumps or breaks), so order 29 is
// reached after 3 minutes 34 seconds and the show's scenes fall on pattern
// starts. Instrument numbers matter to the show: 1 (the arpeggio) steps the
// intro's pictures, 2 (the kick) flashes the triangles, 7 (the clap) tears the
// picture and picks another, so it stays out of the first four patterns and
// plays on some backbeats only. Each flash nearly whites the frame out for a
// third of a second, so only the kick on the first beat of a bar (and the
// fills) is instrument 2; the other beats play the same drum as instrument 9.
#include "content.h"
#include "it_writer.h"
#include "synth.h"

namespace {

enum Instrument { LEAD = 1, KICK = 2, BASS = 3, HAT = 4, PAD = 5, BELL = 6, CLAP = 7, CRASH = 8, BEAT = 9 };
enum Channel { CH_KICK, CH_CLAP, CH_HAT, CH_BASS, CH_ARP, CH_PAD0, CH_PAD1, CH_PAD2, CH_BELL, CH_CRASH, CHANNELS };

// Note numbers: 60 is C-5.
enum Note { C4 = 48, D4 = 50, E4 = 52, F4 = 53, G4 = 55, A4 = 57, GS5 = 68, A5 = 69, B5 = 71, C5 = 60, D5 = 62,
            E5 = 64, F5 = 65, G5 = 67, C6 = 72, D6 = 74, E6 = 76, F6 = 77, G6 = 79, A6 = 81 };

struct Chord {
    int root;   // in the fourth octave
    bool minor;
};

// Three progressions of four bars.
const Chord progressions[3][4] = {
    {{A4, true}, {F4, false}, {C4 + 12, false}, {G4, false}},  // Am F C G
    {{F4, false}, {G4, false}, {E4, true}, {A4, true}},         // F G Em Am
    {{D4, true}, {F4, false}, {A4, true}, {E4, false}},         // Dm F Am E
};

// A melody for each progression: row in the pattern and note; -1 ends the list.
struct MelodyNote {
    int row, note;
};
const MelodyNote melodies[3][21] = {
    {{0, A5}, {3, C6}, {6, E6}, {10, D6}, {12, C6}, {16, C6}, {19, A5}, {22, F5}, {26, A5}, {28, C6},
     {32, G5}, {35, E5}, {38, G5}, {42, C6}, {44, E6}, {48, D6}, {51, B5}, {54, G5}, {58, D6}, {-1, 0}},
    {{0, A5}, {4, C6}, {8, F6}, {12, E6}, {16, D6}, {20, B5}, {24, G5}, {28, B5}, {32, E6}, {36, G6},
     {40, B5}, {44, G5}, {48, A5}, {52, C6}, {56, E6}, {60, A6}, {-1, 0}},
    {{0, D6}, {6, F6}, {12, A6}, {16, C6}, {22, A5}, {28, F5}, {32, E6}, {38, C6}, {44, A5}, {48, GS5},
     {54, B5}, {60, E6}, {-1, 0}},
};

// How each order is played. Levels: 0 is silent.
struct Section {
    int progression;
    int arp;     // 1 eighths, 2 sixteenths
    int kick;    // 1 four to the bar, 2 with a fill in the last bar, 3 fading out
    int hats;    // 1 off-beats, 2 off-beats and ghost sixteenths
    int bass;    // 1 held, 2 off-beat, 3 driving octaves
    int claps;   // 1 beat four, 2 beats two and four, 3 two and four with a roll at the end, 4 every other bar
    bool melody;
    bool crash;  // a cymbal on the first row
    int pad;     // chord volume, 0 for none
};

const Section arrangement[] = {
    // intro: pads and the arpeggio, then the beat comes in; the clap waits for order 4
    {0, 1, 0, 0, 0, 0, false, false, 34}, {0, 1, 0, 0, 0, 0, false, false, 38},
    {0, 1, 1, 1, 1, 0, false, true, 36},  {0, 1, 2, 1, 1, 0, false, false, 36},
    {0, 1, 1, 1, 2, 1, false, true, 34},  {0, 1, 1, 2, 2, 1, false, false, 34},
    {0, 1, 2, 2, 2, 1, false, false, 34},
    // frames and the crew: a new progression, busier
    {1, 2, 1, 2, 2, 1, false, true, 32},  {1, 2, 2, 2, 3, 3, false, false, 32},
    // the title: the melody arrives
    {0, 2, 1, 2, 3, 2, true, true, 30},   {0, 2, 2, 2, 3, 2, true, false, 30},
    // greetings
    {0, 2, 1, 2, 3, 1, true, true, 30},   {0, 2, 1, 2, 3, 1, true, false, 30},
    {2, 2, 1, 2, 3, 1, true, false, 30},  {1, 2, 1, 2, 3, 1, true, false, 30},
    {0, 2, 2, 2, 3, 3, true, false, 30},
    // doggy and the doughnut
    {1, 2, 1, 2, 3, 2, true, true, 30},   {1, 2, 1, 2, 3, 2, true, false, 30},
    {2, 2, 1, 2, 3, 2, true, false, 30},  {2, 2, 2, 2, 3, 3, true, false, 30},
    // the tunnel: a breakdown that builds up again
    {0, 2, 0, 1, 1, 4, true, true, 40},   {0, 2, 0, 1, 1, 4, true, false, 40},
    {2, 2, 1, 1, 2, 4, true, false, 38},  {2, 2, 2, 2, 2, 3, false, false, 36},
    // the last rush
    {0, 2, 1, 2, 3, 2, true, true, 30},   {1, 2, 1, 2, 3, 2, true, false, 30},
    {2, 2, 1, 2, 3, 2, true, false, 30},  {0, 2, 2, 2, 3, 3, true, false, 30},
    // the closing card, then back to the start
    {0, 1, 3, 1, 1, 1, false, true, 36},  {0, 1, 0, 0, 1, 0, false, false, 38},
    {0, 1, 0, 0, 0, 0, false, false, 38}, {0, 1, 0, 0, 0, 0, false, false, 36},
};

void put(ItPattern& p, int row, int channel, int note, int instrument, int volume)
{
    ItCell& c = p.at(row, channel);
    c.note = note;
    c.instrument = instrument;
    c.volume = volume;
}

// Degree 0, 1, 2 are the triad from the root up; 3, 4, 5 the same an octave higher, and so on.
int chord_tone(const Chord& chord, int degree)
{
    static const int minor[3] = {0, 3, 7}, major[3] = {0, 4, 7};
    int octave = degree / 3, d = degree % 3;
    return chord.root + 12 * octave + (chord.minor ? minor[d] : major[d]);
}

ItPattern compose(const Section& s)
{
    ItPattern p;
    p.channels = CHANNELS;
    p.cells.resize(size_t(p.rows) * CHANNELS);
    const Chord* chords = progressions[s.progression];
    if (s.crash) put(p, 0, CH_CRASH, C5, CRASH, 48);
    for (int bar = 0; bar < 4; ++bar) {
        const Chord& chord = chords[bar];
        int r0 = bar * 16;
        bool last = bar == 3;
        if (s.pad)
            for (int v = 0; v < 3; ++v) put(p, r0, CH_PAD0 + v, chord_tone(chord, v), PAD, s.pad);
        // The arpeggio climbs and falls through two octaves of the chord.
        static const int shape[8] = {3, 4, 5, 6, 7, 6, 5, 4};
        int step = s.arp == 1 ? 2 : 1;
        for (int r = 0; s.arp && r < 16; r += step) {
            int i = (r / step) % 8;
            put(p, r0 + r, CH_ARP, chord_tone(chord, shape[i]), LEAD, (r % 4 == 0) ? 44 : 32);
        }
        int bass_root = 33 + (chord.root - 33) % 12;  // A-2 up to G#3
        switch (s.bass) {
        case 1: put(p, r0, CH_BASS, bass_root, BASS, 56), put(p, r0 + 10, CH_BASS, bass_root, BASS, 40); break;
        case 2:
            for (int r = 2; r < 16; r += 4) put(p, r0 + r, CH_BASS, bass_root, BASS, 56);
            break;
        case 3:
            for (int r = 0; r < 16; r += 2) put(p, r0 + r, CH_BASS, bass_root + ((r / 2) % 2 ? 12 : 0), BASS, r % 4 ? 58 : 44);
            break;
        default: break;
        }
        if (s.kick) {
            int volume = s.kick == 3 ? 64 - bar * 14 : 64;
            for (int r = 0; r < 16; r += 4) put(p, r0 + r, CH_KICK, C5, r == 0 ? KICK : BEAT, volume);
            if (s.kick == 2 && last) put(p, r0 + 14, CH_KICK, C5, KICK, 48), put(p, r0 + 15, CH_KICK, C5, KICK, 56);
        }
        if (s.hats)
            for (int r = 0; r < 16; ++r) {
                if (r % 4 == 2) put(p, r0 + r, CH_HAT, C5, HAT, 48);
                else if (s.hats == 2 && r % 2 == 1) put(p, r0 + r, CH_HAT, C5, HAT, 20);
            }
        switch (s.claps) {
        case 1: put(p, r0 + 12, CH_CLAP, C5, CLAP, 56); break;
        case 2: put(p, r0 + 4, CH_CLAP, C5, CLAP, 52), put(p, r0 + 12, CH_CLAP, C5, CLAP, 56); break;
        case 3:
            if (!last) {
                put(p, r0 + 4, CH_CLAP, C5, CLAP, 52), put(p, r0 + 12, CH_CLAP, C5, CLAP, 56);
            } else {
                static const int roll[6] = {0, 4, 8, 10, 12, 14};
                for (int i = 0; i < 6; ++i) put(p, r0 + roll[i], CH_CLAP, C5, CLAP, 36 + 5 * i);
            }
            break;
        case 4:
            if (bar % 2) put(p, r0 + 12, CH_CLAP, C5, CLAP, 50);
            break;
        default: break;
        }
    }
    if (s.melody)
        for (const MelodyNote* m = melodies[s.progression]; m->row >= 0; ++m) put(p, m->row, CH_BELL, m->note, BELL, 50);
    return p;
}

ItInstrument instrument(const char* name, int sample, std::vector<ItEnvelopePoint> envelope, int global_volume,
                        int sustain = -1, int nna = 0)
{
    ItInstrument ins;
    ins.name = name;
    ins.sample = sample;
    ins.volume_envelope = std::move(envelope);
    ins.global_volume = global_volume;
    ins.sustain_point = sustain;
    ins.new_note_action = nna;
    return ins;
}

}  // namespace

std::vector<uint8_t> make_module()
{
    ItSong song;
    song.name = "tamblin";
    song.speed = 6;
    song.tempo = 130;
    song.global_volume = 128;
    song.mix_volume = 96;
    song.channel_pan = {32, 32, 40, 32, 20, 14, 32, 50, 42, 26};

    // Samples in instrument order, so instrument n plays sample n (the ninth shares the kick's).
    song.samples = {synth_lead(), synth_kick(), synth_bass(), synth_hat(),
                    synth_pad(),  synth_bell(), synth_clap(), synth_crash()};
    song.instruments = {
        instrument("arpeggio", LEAD, {{0, 64}, {3, 44}, {10, 22}, {24, 0}}, 80),
        instrument("kick", KICK, {}, 128),
        instrument("bass", BASS, {{0, 64}, {6, 52}, {30, 36}, {60, 0}}, 100),
        instrument("hat", HAT, {}, 60),
        // Pads swell in, hold until the next chord and fade under it.
        instrument("pad", PAD, {{0, 0}, {14, 64}, {16, 64}, {60, 0}}, 72, 2, 2),
        instrument("bell", BELL, {{0, 64}, {6, 46}, {30, 24}, {80, 0}}, 70),
        instrument("clap", CLAP, {}, 96),
        instrument("crash", CRASH, {}, 56),
        instrument("kick, no flash", KICK, {}, 128),
    };
    for (size_t i = 0; i < sizeof arrangement / sizeof arrangement[0]; ++i) {
        song.patterns.push_back(compose(arrangement[i]));
        song.orders.push_back(int(i));
    }
    return write_it(song);
}
