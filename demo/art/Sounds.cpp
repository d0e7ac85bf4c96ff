// The demo's music and sound effects, synthesised: two looping tunes on a pentatonic scale and
// four short sounds (a wind chime, wooden clogs, a sliding door, a festival drum).
#include <cmath>
#include <vector>

#include "demo/art/DemoArt.h"

namespace art {
namespace {

constexpr float kTwoPi = 6.28318531f;
constexpr float kRate = float(kSampleRate);

// A buffer of samples; notes that run past the end of a loop come round to its start, so that
// the tune joins itself without a click.
class Track {
  public:
    Track(size_t length, bool loop) : m_s(length, 0.0f), m_loop(loop) {}
    void Add(size_t at, const std::vector<float>& note, float gain) {
        for (size_t i = 0; i < note.size(); ++i) {
            size_t k = at + i;
            if (k >= m_s.size()) {
                if (!m_loop) break;
                k %= m_s.size();
            }
            m_s[k] += note[i] * gain;
        }
    }
    std::vector<float>& Samples() { return m_s; }

  private:
    std::vector<float> m_s;
    bool m_loop;
};

size_t Samples(float seconds) {
    return size_t(seconds * kRate);
}

// Adds a decaying sine to `out`, by turning a phasor (much cheaper than sin and exp a sample).
void AddPartial(std::vector<float>& out, double f, double amp, double decay) {
    const double w = 2 * 3.14159265358979 * f / kRate;
    const double cw = std::cos(w), sw = std::sin(w), fall = std::exp(-decay / kRate);
    double re = amp, im = 0;
    for (float& v : out) {
        v += float(im);
        double r = re * cw - im * sw;
        im = (re * sw + im * cw) * fall;
        re = r * fall;
        if (std::fabs(re) + std::fabs(im) < 1e-5) break;
    }
}

void Attack(std::vector<float>& out, float seconds) {
    size_t n = std::min(out.size(), Samples(seconds));
    for (size_t i = 0; i < n; ++i)
        out[i] *= float(i) / float(n);
}

// A plucked string: harmonics that fade, the higher ones sooner.
std::vector<float> Pluck(float f, float seconds, float brightness) {
    std::vector<float> out(Samples(seconds), 0.0f);
    for (int k = 1; k <= 7 && f * k <= 9000; ++k)
        AddPartial(out, f * k, std::pow(brightness, float(k - 1)) / float(k), 2.2 + 0.9 * k * k);
    Attack(out, 0.004f);
    return out;
}

// A soft bell: a few inharmonic partials with long decays.
std::vector<float> Bell(float f, float seconds, const std::vector<float>& ratios, float decay) {
    std::vector<float> out(Samples(seconds), 0.0f);
    for (size_t k = 0; k < ratios.size(); ++k)
        if (f * ratios[k] <= 10000)
            AddPartial(out, f * ratios[k], 1.0 / double(k + 1), decay * (1 + 0.8 * double(k)));
    Attack(out, 0.002f);
    return out;
}

// A round bass note with a gentle attack and release.
std::vector<float> Bass(float f, float seconds) {
    std::vector<float> out(Samples(seconds + 0.15f));
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / kRate;
        float env =
            Clamp01(t / 0.015f) * std::exp(-t * 1.6f) * Clamp01((seconds + 0.15f - t) / 0.15f);
        out[i] = env * (std::sin(kTwoPi * f * t) + 0.25f * std::sin(kTwoPi * 2 * f * t));
    }
    return out;
}

// A chord held softly: slightly detuned sines with a slow swell.
std::vector<float> Pad(const std::vector<float>& freqs, float seconds) {
    const float fadeIn = 0.35f, fadeOut = 0.6f;
    std::vector<float> out(Samples(seconds + fadeOut));
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / kRate;
        float env =
            Smooth(0, fadeIn, t) * (t > seconds ? Smooth(seconds + fadeOut, seconds, t) : 1.0f);
        float v = 0;
        for (float f : freqs)
            v += std::sin(kTwoPi * f * t) + std::sin(kTwoPi * f * 1.003f * t + 1.0f);
        out[i] = env * v / float(freqs.size() * 2);
    }
    return out;
}

std::vector<float> Shaker(Rng& rng, float seconds) {
    std::vector<float> out(Samples(seconds));
    float prev = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / kRate;
        float n = rng.Range(-1, 1);
        float hp = n - prev;  // keeps the hiss bright and light
        prev = n;
        out[i] = hp * std::exp(-t * 60) * Clamp01(t / 0.003f);
    }
    return out;
}

float Note(int semitonesFromA4) {
    return 440.0f * std::pow(2.0f, float(semitonesFromA4) / 12.0f);
}

// Semitones from A4 of the notes used.
enum : int {
    G2 = -26,
    A2 = -24,
    B2 = -22,
    C3 = -21,
    D3 = -19,
    E3 = -17,
    F3 = -16,
    G3 = -14,
    A3 = -12,
    C4 = -9,
    D4 = -7,
    E4 = -5,
    Fs4 = -3,
    G4 = -2,
    A4 = 0,
    B4 = 2,
    C5 = 3,
    D5 = 5,
    E5 = 7,
    Fs5 = 9,
    G5 = 10,
    A5 = 12,
    Rest = 1000
};

struct Step {
    int note;
    int length;  // in the tune's unit
};

std::vector<float> Festival() {
    // Eight bars of 4/4 at 120 beats a minute, counted in eighths.
    const size_t eighth = kSampleRate / 4;
    const size_t total = eighth * 64;
    Track track(total, true);
    const Step melody[] = {
        {A4, 2}, {B4, 1}, {D5, 1},  {E5, 2}, {D5, 2},  {B4, 2}, {A4, 2},   {Fs4, 4},
        {A4, 2}, {B4, 1}, {D5, 1},  {E5, 2}, {Fs5, 2}, {E5, 6}, {Rest, 2}, {Fs5, 2},
        {E5, 1}, {D5, 1}, {B4, 2},  {D5, 2}, {E5, 2},  {D5, 1}, {B4, 1},   {A4, 4},
        {B4, 2}, {A4, 1}, {Fs4, 1}, {E4, 2}, {Fs4, 2}, {D4, 6}, {Rest, 2},
    };
    size_t at = 0;
    for (const Step& s : melody) {
        if (s.note != Rest) {
            float f = Note(s.note);
            track.Add(at, Pluck(f, 1.4f, 0.55f), 0.55f);
            // A quiet octave above, like a second string.
            track.Add(at, Pluck(f * 2, 0.6f, 0.3f), 0.12f);
        }
        at += eighth * size_t(s.length);
    }
    // Bass: root, fifth, octave, fifth in each bar.
    const int roots[] = {D3, B2, D3, A2, G2, D3, E3, A2};
    for (int bar = 0; bar < 8; ++bar) {
        const int pattern[] = {0, 7, 12, 7};
        for (int beat = 0; beat < 4; ++beat) {
            size_t start = size_t(bar * 8 + beat * 2) * eighth;
            track.Add(start, Bass(Note(roots[bar] + pattern[beat]), 0.42f),
                      beat == 0 ? 0.42f : 0.3f);
        }
    }
    Rng rng(1234);
    for (int i = 0; i < 64; ++i) {
        float gain = (i % 2) ? 0.16f : 0.07f;
        track.Add(size_t(i) * eighth, Shaker(rng, 0.09f), gain);
    }
    // A small temple bell at the start of every other bar.
    for (int bar = 0; bar < 8; bar += 2)
        track.Add(size_t(bar) * 8 * eighth, Bell(Note(A5), 1.2f, {1, 2.76f}, 3.5f), 0.12f);
    return track.Samples();
}

std::vector<float> Night() {
    // Eight bars of 3/4 at 100 beats a minute, counted in beats.
    const size_t beat = size_t(kSampleRate * 0.6f);
    const size_t total = beat * 24;
    Track track(total, true);
    const Step melody[] = {
        {E5, 2}, {D5, 1}, {C5, 1}, {D5, 1}, {E5, 1}, {G5, 2}, {E5, 1}, {D5, 3},
        {C5, 2}, {A4, 1}, {G4, 1}, {A4, 1}, {C5, 1}, {D5, 2}, {C5, 1}, {A4, 3},
    };
    size_t at = 0;
    for (const Step& s : melody) {
        float f = Note(s.note);
        track.Add(at, Bell(f, 2.6f, {1, 2.0f, 3.0f}, 1.3f), 0.5f);
        at += beat * size_t(s.length);
    }
    const std::vector<std::vector<int>> chords = {{A3, C4, E4}, {F3, A3, C4}, {C4, E4, G4},
                                                  {G3, D4, E4}, {A3, C4, E4}, {E3, G3, D4},
                                                  {F3, A3, C4}, {A3, C4, E4}};
    const int bass[] = {A2, F3 - 12, C3, G2, A2, E3 - 12, F3 - 12, A2};
    for (int bar = 0; bar < 8; ++bar) {
        std::vector<float> freqs;
        for (int n : chords[bar])
            freqs.push_back(Note(n));
        track.Add(size_t(bar) * 3 * beat, Pad(freqs, 1.8f), 0.3f);
        track.Add(size_t(bar) * 3 * beat, Bass(Note(bass[bar] + 12), 1.6f), 0.35f);
        // A soft pluck on the third beat, like a harp answering.
        track.Add((size_t(bar) * 3 + 2) * beat, Pluck(Note(chords[bar][2] + 12), 1.0f, 0.4f),
                  0.14f);
    }
    return track.Samples();
}

std::vector<float> WindChime() {
    Track t(Samples(2.2f), false);
    const float f = 1560;
    t.Add(0, Bell(f, 2.2f, {1, 2.76f, 5.4f}, 2.2f), 0.8f);
    t.Add(Samples(0.38f), Bell(f * 1.06f, 1.8f, {1, 2.76f, 5.4f}, 2.4f), 0.45f);
    t.Add(Samples(0.9f), Bell(f, 1.3f, {1, 2.76f, 5.4f}, 2.8f), 0.2f);
    return t.Samples();
}

std::vector<float> Knock(Rng& rng, float f) {
    std::vector<float> out(Samples(0.18f));
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / kRate;
        float tone = std::sin(kTwoPi * f * t) + 0.6f * std::sin(kTwoPi * f * 1.61f * t) +
                     0.3f * std::sin(kTwoPi * f * 2.57f * t);
        out[i] = tone * std::exp(-t * 38) + rng.Range(-1, 1) * std::exp(-t * 300) * 0.6f;
    }
    return out;
}

std::vector<float> Clogs() {
    Track t(Samples(1.9f), false);
    Rng rng(55);
    const float f[] = {920, 760, 900, 740};
    for (int i = 0; i < 4; ++i) {
        size_t at = Samples(0.46f * float(i));
        t.Add(at, Knock(rng, f[i]), 0.7f);
        t.Add(at + Samples(0.05f), Knock(rng, f[i] * 1.3f), 0.25f);  // the second tooth of the clog
    }
    return t.Samples();
}

std::vector<float> SlidingDoor() {
    const float length = 1.25f, slide = 0.85f;
    std::vector<float> out(Samples(length));
    Rng rng(77);
    float low = 0, lower = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / kRate;
        float n = rng.Range(-1, 1);
        low += 0.18f * (n - low);
        lower += 0.05f * (low - lower);
        float v = 0;
        if (t < slide) {
            // The rattle of the door running in its groove.
            float rattle =
                0.55f + 0.45f * std::sin(kTwoPi * 23 * t + 3 * std::sin(kTwoPi * 3.1f * t));
            float env = Smooth(0, 0.06f, t) * Smooth(slide, slide - 0.1f, t);
            v = (low * 1.6f + lower * 2.5f) * rattle * env;
            v += 0.15f * std::sin(kTwoPi * 190 * t) * rattle * env;
        }
        if (t >= slide) {
            // It stops against the frame.
            float u = t - slide;
            v += (std::sin(kTwoPi * 95 * u) * 0.9f + std::sin(kTwoPi * 240 * u) * 0.3f) *
                 std::exp(-u * 22);
            v += n * std::exp(-u * 120) * 0.5f;
        }
        out[i] = v;
    }
    return out;
}

std::vector<float> DrumHit(Rng& rng, float pitch, float seconds) {
    std::vector<float> out(Samples(seconds));
    float phase = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / kRate;
        float f = pitch * (0.55f + 0.45f * std::exp(-t * 18));
        phase += kTwoPi * f / kRate;
        float body = std::sin(phase) * std::exp(-t * 5.5f);
        float skin = rng.Range(-1, 1) * std::exp(-t * 70) * 0.35f;
        out[i] = (body + skin) * Clamp01(t / 0.002f);
    }
    return out;
}

std::vector<float> Drum() {
    Track t(Samples(2.3f), false);
    Rng rng(99);
    t.Add(0, DrumHit(rng, 150, 1.0f), 0.9f);
    t.Add(Samples(0.55f), DrumHit(rng, 150, 1.0f), 0.8f);
    t.Add(Samples(1.1f), DrumHit(rng, 165, 0.6f), 0.55f);
    t.Add(Samples(1.28f), DrumHit(rng, 150, 1.0f), 1.0f);
    return t.Samples();
}

std::vector<uint8_t> ToBytes(std::vector<float> s, float peak, bool loop) {
    float maxAbs = 1e-6f;
    for (float v : s)
        maxAbs = std::max(maxAbs, std::fabs(v));
    const float gain = peak / maxAbs;
    // One-shot sounds fade out over their last few milliseconds so that they end on silence.
    if (!loop) {
        size_t fade = std::min(s.size(), Samples(0.03f));
        for (size_t i = 0; i < fade; ++i)
            s[s.size() - 1 - i] *= float(i) / float(fade);
    }
    Rng rng(4242);
    std::vector<uint8_t> out(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        float dither = (rng.Uniform() - rng.Uniform()) * 0.5f;
        float v = 128 + s[i] * gain * 127 + dither;
        out[i] = uint8_t(std::clamp(std::lround(v), 0l, 255l));
    }
    return out;
}

}  // namespace

std::vector<uint8_t> MakeSound(int n) {
    switch (n) {
        case 1:
            return ToBytes(Festival(), 0.8f, true);
        case 2:
            return ToBytes(Night(), 0.75f, true);
        case 11:
            return ToBytes(WindChime(), 0.85f, false);
        case 12:
            return ToBytes(Clogs(), 0.85f, false);
        case 13:
            return ToBytes(SlidingDoor(), 0.85f, false);
        default:
            return ToBytes(Drum(), 0.95f, false);
    }
}

std::vector<uint8_t> EncodeWav(const std::vector<uint8_t>& samples) {
    // The format chunk carries the 18-byte form with an empty extension, which every reader takes.
    const uint32_t dataBytes = uint32_t(samples.size());
    const uint32_t pad = dataBytes & 1;
    std::vector<uint8_t> out;
    out.reserve(46 + dataBytes + pad);
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(t[i]));
    };
    auto u16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    tag("RIFF");
    u32(4 + 8 + 18 + 8 + dataBytes + pad);
    tag("WAVE");
    tag("fmt ");
    u32(18);
    u16(1);            // PCM
    u16(1);            // mono
    u32(kSampleRate);  // samples a second
    u32(kSampleRate);  // bytes a second
    u16(1);            // block alignment
    u16(8);            // bits a sample
    u16(0);            // no extension
    tag("data");
    u32(dataBytes);
    out.insert(out.end(), samples.begin(), samples.end());
    if (pad) out.push_back(128);
    return out;
}

}  // namespace art
