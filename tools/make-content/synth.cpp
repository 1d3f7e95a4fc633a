/*
 * Builds the module's instrument samples from formulas. Each synth_ function fills a vector of
 * doubles with one waveform and hands it to finish, which scales it to 16-bit PCM and sets its
 * playback rate and loop. Drums are computed sample by sample over a fixed length at 44100 Hz.
 * Tonal samples go through periodic, which sums sine harmonics over a whole number of periods so
 * the loop has no seam. Noise comes from a seeded generator, so each run gives the same samples.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>

namespace {

const double pi = 3.14159265358979323846;
const double rate = 44100.0;
const double c5_hz = 261.6255653;

// Deterministic white noise in -1..1 (a 32-bit LCG; the show's pictures and music never vary).
struct Noise {
    uint32_t state = 0x1234567u;
    double next()
    {
        // The state wraps modulo 2^32 and the top 24 bits are kept. 0..16777215 divided by 8388608
        // gives 0 to just under 2, so the result lies in -1 up to just under 1.
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / 8388608.0 - 1.0;
    }
};

ItSample finish(const char* name, std::vector<double> wave, uint32_t c5_speed, bool loop)
{
    double peak = 0;
    for (double v : wave) peak = std::max(peak, std::fabs(v));
    ItSample s;
    s.name = name;
    s.c5_speed = c5_speed;
    s.pcm.resize(wave.size());
    // Scales the wave so its largest absolute value becomes 29000. An all-zero wave gets gain 0
    // and stays silent instead of dividing by zero.
    double gain = peak > 0 ? 29000.0 / peak : 0;
    for (size_t i = 0; i < wave.size(); ++i) s.pcm[i] = int16_t(std::lround(wave[i] * gain));
    if (loop) {
        s.loop = true;
        s.loop_begin = 0;
        // The loop spans the whole sample, which is why tonal callers must supply whole periods.
        s.loop_end = uint32_t(wave.size());
    }
    return s;
}

// A looped tone: `cycles` periods in `length` samples, from the given harmonic amplitudes.
ItSample periodic(const char* name, int length, int cycles, const std::vector<double>& harmonics)
{
    std::vector<double> wave(size_t(length), 0.0);
    for (int i = 0; i < length; ++i)
        for (size_t h = 0; h < harmonics.size(); ++h)
            wave[size_t(i)] += harmonics[h] * std::sin(2 * pi * double(h + 1) * cycles * i / length);
    // The rate at C-5 makes `cycles` periods fill `length` samples at c5_hz. For 512 samples and
    // one cycle, 261.6255653 * 512 rounds to 133952.
    return finish(name, wave, uint32_t(std::lround(c5_hz * length / cycles)), true);
}

}  // namespace

ItSample synth_kick()
{
    std::vector<double> w(size_t(rate * 0.35));
    double phase = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        double t = double(i) / rate;
        // Pitch falls from 168 Hz at the start towards 48 Hz. The phase is accumulated rather than
        // computed from t, so the sweep never jumps.
        double freq = 48 + 120 * std::exp(-t * 28);
        phase += 2 * pi * freq / rate;
        // A fast-decaying partial at seven times the phase gives the attack.
        double click = std::exp(-t * 400) * 0.4;
        w[i] = std::sin(phase) * std::exp(-t * 9) + click * std::sin(phase * 7);
    }
    return finish("kick", w, 44100, false);
}

ItSample synth_clap()
{
    std::vector<double> w(size_t(rate * 0.3));
    Noise noise;
    // A band-pass around 1.3 kHz (a two-pole resonator) over three quick bursts and a tail.
    double f = 2 * std::sin(pi * 1300 / rate), q = 0.35, low = 0, band = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        double t = double(i) / rate;
        double env = std::exp(-t * 16);
        for (double start : {0.0, 0.011, 0.022})
            if (t >= start && t < start + 0.011) env = std::max(env, std::exp(-(t - start) * 180));
        double x = noise.next() * env;
        low += f * band;
        double high = x - low - q * band;
        band += f * high;
        w[i] = band;
    }
    return finish("clap", w, 44100, false);
}

ItSample synth_hat()
{
    std::vector<double> w(size_t(rate * 0.06));
    Noise noise;
    double previous = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        double t = double(i) / rate;
        double x = noise.next();
        // The difference of successive noise values removes low frequencies; the envelope dies out
        // within the 0.06 s (2646 samples).
        w[i] = (x - previous) * std::exp(-t * 70);
        previous = x;
    }
    return finish("hat", w, 44100, false);
}

ItSample synth_crash()
{
    std::vector<double> w(size_t(rate * 1.2));
    Noise noise;
    // A different seed from the hat, so the two do not play the same noise.
    noise.state = 0xC0FFEEu;
    double previous = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        double t = double(i) / rate;
        double x = noise.next();
        // Subtracting 0.7 of the previous value tilts the noise towards highs. min(1, t * 400)
        // ramps the sound in over its first 2.5 ms.
        w[i] = (x - 0.7 * previous) * std::exp(-t * 3.2) * std::min(1.0, t * 400);
        previous = x;
    }
    return finish("crash", w, 44100, false);
}

ItSample synth_bass()
{
    std::vector<double> h;
    // Amplitudes fall as 1/n^1.4 over 24 harmonics, and the fundamental is boosted 1.6 times.
    for (int n = 1; n <= 24; ++n) h.push_back(1.0 / std::pow(n, 1.4) * (n == 1 ? 1.6 : 1.0));
    return periodic("bass", 512, 1, h);
}

ItSample synth_lead()
{
    // A pulse of 30 % duty: harmonic n has amplitude sin(n pi d) / n.
    std::vector<double> h;
    for (int n = 1; n <= 14; ++n) h.push_back(std::sin(n * pi * 0.3) / n);
    return periodic("lead", 256, 1, h);
}

ItSample synth_pad()
{
    // 128, 127 and 129 periods in one loop: the three voices beat slowly against each other
    // and still meet again at the loop's end.
    const int length = 32768;
    std::vector<double> w(size_t(length), 0.0);
    for (int cycles : {128, 127, 129})
        for (int n = 1; n <= 10; ++n) {
            double amp = 1.0 / n / (1 + 0.15 * n);
            // Each voice starts at its own phase (cycles * 0.7), so the three are not in step. The
            // sample plays at the 128-period voice's rate, which puts the others at 127/128 and
            // 129/128 of it.
            for (int i = 0; i < length; ++i) w[size_t(i)] += amp * std::sin(2 * pi * n * double(cycles) * i / length + cycles * 0.7);
        }
    return finish("pad", w, uint32_t(std::lround(c5_hz * length / 128)), true);
}

ItSample synth_bell()
{
    const int length = 256;
    std::vector<double> w(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        double p = 2 * pi * i / length;
        w[size_t(i)] = std::sin(p + 1.2 * std::sin(2 * p)) + 0.3 * std::sin(3 * p);
    }
    // One period in 256 samples. The carrier's phase is bent by a sine at twice its frequency, and
    // a third harmonic is added; the rate 261.6255653 * 256 rounds to 66976.
    return finish("bell", w, uint32_t(std::lround(c5_hz * length)), true);
}
