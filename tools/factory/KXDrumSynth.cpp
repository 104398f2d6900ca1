/*
 * Synthesises single drum hits as sample buffers. render() picks a voice by category; the voice
 * draws its parameters from the caller's random generator, builds layers from sines, noise or
 * square waves, shapes them in place with filters and envelopes, and mixes them with add(). Some
 * flavours then pass through drive() or crush(). The generator is the only state that carries over
 * from one call to the next, so the order and number of draws are part of the result: an added,
 * removed or moved draw changes what follows from the same seed.
 */
#include "tools/factory/KXDrumSynth.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace KXDrumSynth
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// At least one sample, however short the time. Buffers are therefore never empty, and envelope()
// can divide by the result.
int samplesFor(double seconds)
{
    return std::max(1, (int)std::lround(seconds * sampleRate));
}

// Exponential decay with time constant tau (seconds), as a multiplier per sample.
double decayPerSample(double tau)
{
    // After tau seconds the product of these factors is 1/e, about 0.37. Tau must be above zero.
    return std::exp(-1.0 / (tau * sampleRate));
}

// A biquad of the usual audio cookbook forms, run over a whole buffer.
class Biquad
{
public:
    enum class Type
    {
        lowPass,
        highPass,
        bandPass
    };

    Biquad(Type type, double frequency, double q)
    {
        // Keeps the frequency below half the sample rate, where the formulas stop being valid.
        // Callers can pass multiples of a random pitch without checking them.
        frequency = std::clamp(frequency, 20.0, sampleRate * 0.45);
        const double w = twoPi * frequency / sampleRate;
        // Q must be above zero. A higher Q gives a smaller alpha and so a narrower band.
        const double alpha = std::sin(w) / (2.0 * q);
        const double c = std::cos(w);
        double b0 = 0, b1 = 0, b2 = 0;
        switch (type)
        {
        case Type::lowPass:
            b0 = (1.0 - c) / 2.0;
            b1 = 1.0 - c;
            b2 = b0;
            break;
        case Type::highPass:
            b0 = (1.0 + c) / 2.0;
            b1 = -(1.0 + c);
            b2 = b0;
            break;
        case Type::bandPass:
            // This form has a gain of 1 at the centre for any Q, so narrowing the band doesn't
            // raise its peak.
            b0 = alpha;
            b1 = 0.0;
            b2 = -alpha;
            break;
        }
        // Dividing by a0 here leaves process() with multiplications and additions only.
        const double a0 = 1.0 + alpha;
        nb0 = b0 / a0;
        nb1 = b1 / a0;
        nb2 = b2 / a0;
        na1 = -2.0 * c / a0;
        na2 = (1.0 - alpha) / a0;
    }

    double process(double x)
    {
        // The output depends on the last two inputs and outputs. The history is shifted
        // afterwards, older value first; the other way round x2 would receive the new input.
        const double y = nb0 * x + nb1 * x1 + nb2 * x2 - na1 * y1 - na2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // Works in place and keeps the history, so a second buffer passed to the same object would
    // continue the first.
    void process(Buffer& buffer)
    {
        for (auto& s : buffer)
            s = (float)process(s);
    }

private:
    double nb0 = 0, nb1 = 0, nb2 = 0, na1 = 0, na2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// Builds a new filter for each call, so no history leaks from one layer to another. The length
// stays the same, and any ringing past the end is cut off.
void filter(Buffer& b, Biquad::Type type, double frequency, double q = 0.707)
{
    Biquad(type, frequency, q).process(b);
}

// Grows the target if the source is longer. A shorter source is mixed over the start only, which
// is how the brief clicks land on the attack of a longer body.
void add(Buffer& into, const Buffer& from, double gain)
{
    if (into.size() < from.size())
        into.resize(from.size(), 0.0f);
    for (size_t i = 0; i < from.size(); ++i)
        into[i] += (float)(from[i] * gain);
}

// Soft saturation, scaled so that an input of 1 still gives 1. An amount of 0.5 makes k 4, which
// lifts a sample of 0.25 to about 0.76 while the peaks stay put. Zero returns the buffer
// untouched; tanh with k = 1 would still bend it.
void drive(Buffer& b, double amount)
{
    if (amount <= 0.0)
        return;
    const double k = 1.0 + amount * 6.0;
    const double norm = 1.0 / std::tanh(k);
    for (auto& s : b)
        s = (float)(std::tanh(s * k) * norm);
}

// Fewer levels and a held sample rate: the grit of early samplers.
void crush(Buffer& b, int bits, int hold)
{
    // Levels per unit of amplitude: 8 bits give 128, so 0.3 becomes 38 / 128, about 0.297.
    const double steps = std::pow(2.0, bits - 1);
    double held = 0.0;
    for (size_t i = 0; i < b.size(); ++i)
    {
        // A new value is taken at each multiple of hold and repeated in between. The max() keeps
        // the modulo from dividing by zero.
        if (i % (size_t)std::max(1, hold) == 0)
            held = std::round(b[i] * steps) / steps;
        b[i] = (float)held;
    }
    // Softens the steps with a cutoff just under half the reduced rate: for a hold of 3 that is
    // about 0.15 of the sample rate, against 0.167.
    filter(b, Biquad::Type::lowPass, sampleRate / (2.2 * std::max(1, hold)));
}

// A sine whose frequency glides from start to end with time constant glide, and decays with tau.
Buffer sweptSine(double seconds, double start, double end, double glide, double tau, double phase = 0.0)
{
    Buffer b((size_t)samplesFor(seconds));
    const double glideMul = decayPerSample(glide), ampMul = decayPerSample(tau);
    // f is the distance from the end frequency, not the frequency itself. It shrinks towards zero,
    // so the pitch settles on end from either side, and with start equal to end it is constant.
    double f = start - end, amp = 1.0;
    for (auto& s : b)
    {
        s = (float)(std::sin(phase) * amp);
        // The phase is summed sample by sample. Computing it from time and the current frequency
        // would make the wave jump while the pitch glides.
        phase += twoPi * (end + f) / sampleRate;
        f *= glideMul;
        amp *= ampMul;
    }
    return b;
}

Buffer noise(double seconds, KXFactoryRandom& random)
{
    Buffer b((size_t)samplesFor(seconds));
    for (auto& s : b)
        s = (float)random.bipolar();
    return b;
}

// Attack (linear, seconds) then exponential decay (tau) over a buffer.
void envelope(Buffer& b, double attack, double tau, double hold = 0.0)
{
    // The attack is at least one sample long, so the first sample is always scaled to zero. The
    // hold is plainly truncated, so its default of 0 adds nothing.
    const int attackSamples = samplesFor(attack), holdSamples = (int)(hold * sampleRate);
    const double mul = decayPerSample(tau);
    // Stays at 1 through attack and hold and is multiplied down only after them, so a long attack
    // doesn't shorten the decay.
    double amp = 1.0;
    for (size_t i = 0; i < b.size(); ++i)
    {
        const int n = (int)i;
        double a = 1.0;
        if (n < attackSamples)
            a = (double)n / attackSamples;
        else if (n >= attackSamples + holdSamples)
            a = (amp *= mul);
        b[i] = (float)(b[i] * a);
    }
}

// Six detuned square waves: the metallic core of hats, cymbals and cowbells.
Buffer metallic(double seconds, double base, const std::array<double, 6>& ratios, KXFactoryRandom& random)
{
    Buffer b((size_t)samplesFor(seconds), 0.0f);
    for (double r : ratios)
    {
        // A random start for each wave keeps the six edges from lining up at the first sample, and
        // makes two hits with the same pitch differ.
        double phase = random.uniform();
        const double inc = base * r / sampleRate;
        for (auto& s : b)
        {
            // A sixth each, so the sum of the six stays within -1 to 1.
            s += (float)((phase < 0.5 ? 1.0 : -1.0) / 6.0);
            phase += inc;
            // Keeps the fractional part, so the phase stays in 0 to 1 even if it advances by more
            // than one cycle per sample.
            phase -= std::floor(phase);
        }
    }
    return b;
}

constexpr std::array<double, 6> hatRatios{1.0, 1.4828, 1.8003, 2.5464, 2.6297, 3.8970};

// A struck body: a few decaying modes at the given ratios.
Buffer modes(double seconds, double base, std::initializer_list<std::array<double, 3>> partials,
             double glide = 0.0, double glideTau = 0.02)
{
    // The glide is a fraction of each mode's own frequency: with 0.3 a mode at 200 Hz starts at
    // 260. All modes bend together and keep their ratios. At 0 the pitch is steady.
    Buffer b((size_t)samplesFor(seconds), 0.0f);
    for (const auto& p : partials) // ratio, level, decay
        add(b, sweptSine(seconds, base * p[0] * (1.0 + glide), base * p[0], glideTau, p[2]), p[1]);
    return b;
}

//==============================================================================
// The voices

Buffer kick(Flavour flavour, KXFactoryRandom& r)
{
    // These defaults are drawn for all flavours, and the cases below then draw again for what they
    // replace. The electronic flavour keeps them as they are.
    double low = r.range(44, 58), high = r.range(140, 260), glide = r.range(0.018, 0.045);
    double tau = r.range(0.09, 0.16), length = 0.6, click = r.range(0.15, 0.35), grit = 0.0;
    switch (flavour)
    {
    case Flavour::natural:
        low = r.range(52, 66);
        high = r.range(110, 160);
        glide = r.range(0.012, 0.025);
        tau = r.range(0.07, 0.11);
        click = r.range(0.35, 0.6);
        length = 0.45;
        break;
    case Flavour::boom:
        low = r.range(38, 50);
        high = r.range(90, 150);
        glide = r.range(0.03, 0.07);
        tau = r.range(0.35, 0.6);
        click = r.range(0.05, 0.15);
        length = 1.6;
        grit = r.range(0.0, 0.25);
        break;
    case Flavour::hard:
        tau = r.range(0.12, 0.2);
        grit = r.range(0.45, 0.9);
        click = r.range(0.3, 0.5);
        length = 0.7;
        break;
    case Flavour::lofi:
        tau = r.range(0.1, 0.18);
        grit = r.range(0.1, 0.3);
        break;
    case Flavour::electronic:
        break;
    }

    // The body glides down from high to low while it fades. Boom has both the slowest glide and
    // the longest decay, and needs its 1.6 seconds to ring out.
    auto body = sweptSine(length, high, low, glide, tau);
    auto beater = noise(0.012, r);
    filter(beater, flavour == Flavour::natural ? Biquad::Type::lowPass : Biquad::Type::highPass,
           flavour == Flavour::natural ? r.range(2500, 4500) : r.range(1500, 3000));
    envelope(beater, 0.0005, 0.003);
    add(body, beater, click);
    // Body and beater are driven together, so the click saturates with the drum. Driving before
    // the mix would leave it clean on top.
    drive(body, grit);
    if (flavour == Flavour::lofi)
        crush(body, 10, 2);
    return body;
}

Buffer snare(Flavour flavour, KXFactoryRandom& r)
{
    const double tone = r.range(170, 240);
    double toneTau = r.range(0.04, 0.08), noiseTau = r.range(0.09, 0.2), noiseLevel = r.range(0.6, 0.9);
    double bright = r.range(2500, 5000), grit = 0.0;
    if (flavour == Flavour::natural)
    {
        noiseTau = r.range(0.14, 0.26);
        noiseLevel = r.range(0.8, 1.1);
    }
    if (flavour == Flavour::hard)
        grit = r.range(0.4, 0.8);
    if (flavour == Flavour::lofi)
        bright = r.range(1500, 2500);

    // Two modes of the skin, both starting 30 % sharp and settling within a few hundredths of a
    // second. The upper one is quieter and fades sooner.
    auto body = modes(0.5, tone, {{1.0, 1.0, toneTau}, {1.63, 0.5, toneTau * 0.7}}, 0.3, 0.01);
    auto wires = noise(0.5, r);
    // The two filters leave a band around bright: at 4000 it runs from 1600 to 10000 Hz. Lofi
    // lowers bright and so moves the whole band down.
    filter(wires, Biquad::Type::highPass, bright * 0.4);
    filter(wires, Biquad::Type::lowPass, bright * 2.5);
    envelope(wires, 0.001, noiseTau);
    add(body, wires, noiseLevel);
    drive(body, grit);
    if (flavour == Flavour::lofi)
        crush(body, 9, 3);
    return body;
}

Buffer clap(Flavour flavour, KXFactoryRandom& r)
{
    const int bursts = 3 + r.below(2);
    const double spacing = r.range(0.007, 0.013), tail = r.range(0.08, flavour == Flavour::hard ? 0.25 : 0.18);
    const double centre = r.range(900, 1600);
    auto src = noise(0.6, r);
    Buffer out(src.size(), 0.0f);
    // Repeats and tail share one time line. With 3 bursts 10 ms apart, bursts start at 0, 10 and
    // 20 ms, and the tail starts at 30.
    const int burstLength = samplesFor(spacing);
    for (size_t i = 0; i < src.size(); ++i)
    {
        const int n = (int)i;
        double amp;
        // The remainder restarts the level at 1 for each burst, which then falls with a time
        // constant of 3 ms. The tail counts from the end of the last burst, so it also begins at
        // 1.
        if (n < bursts * burstLength)
            amp = std::exp(-(double)(n % burstLength) / (0.003 * sampleRate));
        else
            amp = std::exp(-(double)(n - bursts * burstLength) / (tail * sampleRate));
        out[i] = (float)(src[i] * amp);
    }
    // Filtering comes after the gating, so the filters round off the hard restarts between bursts.
    filter(out, Biquad::Type::bandPass, centre, 1.2);
    filter(out, Biquad::Type::highPass, 400);
    if (flavour == Flavour::hard)
        drive(out, 0.5);
    if (flavour == Flavour::lofi)
        crush(out, 9, 3);
    return out;
}

Buffer hat(bool open, Flavour flavour, KXFactoryRandom& r)
{
    // Open and closed hats share one recipe and differ in decay and length alone: at most 35 ms of
    // decay in a quarter second, against 0.12 to 0.3 seconds in 1.2.
    const double tau = open ? r.range(0.12, 0.3) : r.range(0.012, 0.035);
    const double length = open ? 1.2 : 0.25;
    auto metal = metallic(length, r.range(280, 420), hatRatios, r);
    auto air = noise(length, r);
    add(metal, air, flavour == Flavour::natural ? r.range(0.6, 1.0) : r.range(0.2, 0.5));
    filter(metal, Biquad::Type::bandPass, r.range(8000, 11000), 0.8);
    filter(metal, Biquad::Type::highPass, flavour == Flavour::lofi ? 5000 : 7000);
    // The envelope follows the filters, so it shapes their ringing as well and the hit starts from
    // silence.
    envelope(metal, 0.0005, tau);
    if (flavour == Flavour::lofi)
        crush(metal, 8, 2);
    if (flavour == Flavour::hard)
        drive(metal, 0.4);
    return metal;
}

Buffer cymbal(bool crashCymbal, Flavour flavour, KXFactoryRandom& r)
{
    const double length = crashCymbal ? 2.4 : 1.8;
    auto metal = metallic(length, r.range(320, 480), {1.0, 1.342, 1.697, 2.314, 2.791, 3.219}, r);
    auto wash = noise(length, r);
    // The noise share makes much of the difference: 0.9 gives a crash its wash, while at 0.35 the
    // pitched squares of a ride stay in front.
    add(metal, wash, crashCymbal ? 0.9 : 0.35);
    filter(metal, Biquad::Type::highPass, crashCymbal ? r.range(3500, 5000) : r.range(4000, 6000));
    envelope(metal, crashCymbal ? 0.004 : 0.001, crashCymbal ? r.range(0.5, 0.8) : r.range(0.35, 0.6));
    if (!crashCymbal)
    {
        // The bell of a ride: a few clear partials over the wash.
        const double bell = r.range(550, 800);
        // Added after the high-pass and the envelope. The bell lies far below the filter's cutoff
        // and would be lost in it, and its partials bring their own decays.
        add(metal, modes(length, bell, {{1.0, 0.25, 0.5}, {2.76, 0.15, 0.35}, {5.4, 0.08, 0.2}}), 1.0);
    }
    if (flavour == Flavour::lofi)
        crush(metal, 8, 2);
    return metal;
}

Buffer tom(int variation, Flavour flavour, KXFactoryRandom& r)
{
    static constexpr double tunings[] = {85, 120, 165, 220};
    // Four sizes by variation, which must not be negative. The random factor is small enough to
    // keep neighbours apart: the lowest reaches 95 Hz at most, and the next starts at 108.
    const double base = tunings[variation % 4] * r.range(0.9, 1.12);
    const bool boom = flavour == Flavour::boom;
    const double tau = boom ? r.range(0.3, 0.5) : r.range(0.14, 0.26);
    // Boom toms start 60 % sharp, so 85 Hz begins at 136, and get a longer buffer for their slower
    // decay.
    auto body = modes(boom ? 1.4 : 0.9, base, {{1.0, 1.0, tau}, {1.5, 0.25, tau * 0.5}},
                      boom ? 0.6 : 0.35, 0.03);
    auto skin = noise(0.05, r);
    filter(skin, Biquad::Type::bandPass, base * 6, 1.0);
    envelope(skin, 0.0005, 0.008);
    add(body, skin, flavour == Flavour::natural ? 0.5 : 0.2);
    if (flavour == Flavour::hard)
        drive(body, 0.5);
    return body;
}

Buffer rim(Flavour flavour, KXFactoryRandom& r)
{
    const double f = r.range(1500, 2100);
    // The second mode lies below the first: with f at 1800 it sounds at 558 Hz and gives the
    // bright crack some body.
    auto body = modes(0.12, f, {{1.0, 1.0, r.range(0.012, 0.025)}, {0.31, 0.6, 0.02}});
    auto click = noise(0.01, r);
    filter(click, Biquad::Type::bandPass, r.range(3000, 5000), 1.5);
    envelope(click, 0.0002, 0.002);
    add(body, click, 0.8);
    if (flavour == Flavour::lofi)
        crush(body, 9, 2);
    return body;
}

Buffer stick(KXFactoryRandom& r)
{
    auto body = modes(0.08, r.range(900, 1300), {{1.0, 0.6, 0.01}, {2.3, 0.4, 0.006}});
    auto click = noise(0.02, r);
    filter(click, Biquad::Type::bandPass, r.range(2000, 3500), 2.0);
    envelope(click, 0.0002, 0.004);
    add(body, click, 1.0);
    return body;
}

// The gain over the noise is a rectified sine that moves between 0.55 and 1. Variation sets its
// speed, from 0.0021 radians per sample at 0 to 0.0033 at 3. The slow attack and short hold then
// give the stroke its soft start.
Buffer shaker(int variation, KXFactoryRandom& r)
{
    const double attack = r.range(0.008, 0.03), tau = r.range(0.03, 0.07);
    auto grains = noise(0.35, r);
    // Beads arriving unevenly: a rough amplitude from sparse impulses.
    for (size_t i = 0; i < grains.size(); ++i)
        grains[i] *= (float)(0.55 + 0.45 * std::abs(std::sin(i * (0.0021 + 0.0004 * variation))));
    filter(grains, Biquad::Type::highPass, r.range(4000, 6500));
    filter(grains, Biquad::Type::bandPass, r.range(7000, 10000), 0.7);
    envelope(grains, attack, tau, 0.01);
    return grains;
}

Buffer tambourine(Flavour flavour, KXFactoryRandom& r)
{
    auto jingles = metallic(0.6, r.range(1200, 1700), {1.0, 1.23, 1.61, 1.88, 2.33, 2.67}, r);
    auto air = noise(0.6, r);
    add(jingles, air, 0.5);
    filter(jingles, Biquad::Type::highPass, 5000);
    envelope(jingles, 0.002, r.range(0.06, 0.14));
    auto slap = noise(0.03, r);
    filter(slap, Biquad::Type::bandPass, 900, 1.5);
    envelope(slap, 0.0005, 0.005);
    // The slap is centred on 900 Hz, so it joins after the jingles' high-pass at 5000, which would
    // have removed it.
    add(jingles, slap, 0.4);
    if (flavour == Flavour::lofi)
        crush(jingles, 8, 2);
    return jingles;
}

Buffer cowbell(Flavour flavour, KXFactoryRandom& r)
{
    const double f = r.range(520, 600);
    // The six squares share two pitches, three on each, at f and 1.48 f. Their random phases keep
    // the three from being plain copies. At 550 Hz the pitches are 550 and 814, with the band-pass
    // above both at 880.
    auto bell = metallic(0.6, f, {1.0, 1.48, 1.0, 1.48, 1.0, 1.48}, r);
    filter(bell, Biquad::Type::bandPass, f * 1.6, 1.4);
    envelope(bell, 0.0005, r.range(0.05, 0.12));
    if (flavour == Flavour::hard)
        drive(bell, 0.4);
    if (flavour == Flavour::lofi)
        crush(bell, 8, 2);
    return bell;
}

Buffer handDrum(double low, double high, KXFactoryRandom& r)
{
    const double f = r.range(low, high), tau = r.range(0.08, 0.18);
    // The higher the mode, the sooner it dies: with tau at 0.1 the decays are 0.1, 0.06 and 0.03
    // seconds, so the tone gets purer as it rings.
    auto body = modes(0.7, f, {{1.0, 1.0, tau}, {1.52, 0.35, tau * 0.6}, {2.1, 0.15, tau * 0.3}}, 0.12, 0.01);
    auto slap = noise(0.03, r);
    filter(slap, Biquad::Type::bandPass, f * 8, 1.2);
    envelope(slap, 0.0003, 0.004);
    add(body, slap, r.range(0.2, 0.6));
    return body;
}

Buffer woodblock(KXFactoryRandom& r)
{
    const double f = r.range(700, 1400);
    auto body = modes(0.2, f, {{1.0, 1.0, r.range(0.02, 0.045)}, {2.7, 0.4, 0.015}});
    auto click = noise(0.005, r);
    filter(click, Biquad::Type::highPass, 3000);
    envelope(click, 0.0002, 0.001);
    add(body, click, 0.3);
    return body;
}

Buffer clave(KXFactoryRandom& r)
{
    // No noise layer: the short upper mode alone provides the attack.
    return modes(0.2, r.range(2200, 2800), {{1.0, 1.0, r.range(0.025, 0.05)}, {3.1, 0.15, 0.01}});
}

Buffer snap(KXFactoryRandom& r)
{
    auto burst = noise(0.15, r);
    filter(burst, Biquad::Type::bandPass, r.range(1800, 2800), 1.3);
    envelope(burst, 0.0008, r.range(0.012, 0.025));
    auto click = modes(0.05, r.range(3000, 3800), {{1.0, 0.3, 0.004}});
    // The tonal click is mixed in after the burst's filter and envelope, so it keeps its full
    // level from the start.
    add(burst, click, 1.0);
    return burst;
}

Buffer texture(int variation, KXFactoryRandom& r)
{
    switch (variation % 5)
    {
    case 0: // metallic ring-modulated hit
    {
        auto a = modes(0.8, r.range(300, 700), {{1.0, 1.0, 0.2}, {2.41, 0.6, 0.12}, {3.77, 0.4, 0.08}});
        // With a decay of 10 seconds the carrier loses only about 8 % over the hit. Multiplying by
        // it replaces each mode with its sum and difference frequencies. Both buffers are made for
        // 0.8 seconds, so one index serves both.
        auto carrier = sweptSine(0.8, r.range(900, 1500), r.range(400, 700), 0.1, 10.0);
        for (size_t i = 0; i < a.size(); ++i)
            a[i] *= carrier[i];
        return a;
    }
    case 1: // glitch: crushed grains of noise and tone
    {
        auto a = noise(0.3, r);
        auto t = sweptSine(0.3, r.range(2000, 4000), r.range(200, 500), 0.02, 0.08);
        add(a, t, 1.5);
        envelope(a, 0.001, r.range(0.03, 0.07));
        crush(a, 5 + r.below(3), 6 + r.below(8));
        return a;
    }
    case 2: // FM zap
    {
        Buffer a((size_t)samplesFor(0.4));
        const double f = r.range(200, 500), index = r.range(3, 8), tau = r.range(0.05, 0.12);
        double phase = 0.0, mod = 0.0, amp = 1.0;
        const double mul = decayPerSample(tau);
        for (auto& s : a)
        {
            // The modulation depth falls with amp as well as the level, so the sound starts rich
            // in overtones and ends close to a plain sine.
            s = (float)(std::sin(phase + index * amp * std::sin(mod)) * amp);
            phase += twoPi * f / sampleRate;
            mod += twoPi * f * 1.41 / sampleRate;
            amp *= mul;
        }
        return a;
    }
    case 3: // laser: a steep downward sweep
        return sweptSine(0.5, r.range(3000, 6000), r.range(80, 200), r.range(0.03, 0.08), r.range(0.08, 0.15));
    default: // scrape: band-passed noise with a wobbling centre
    {
        auto a = noise(0.6, r);
        Buffer out(a.size());
        const double rate = r.range(8, 20);
        Biquad band(Biquad::Type::bandPass, 1500, 4.0);
        for (size_t i = 0; i < a.size(); ++i)
        {
            // The centre swings between 500 and 2500 Hz and is updated once every 64 samples
            // instead of at each one. At i = 0 this already replaces the filter built above.
            if (i % 64 == 0)
                band = Biquad(Biquad::Type::bandPass, 1500 + 1000 * std::sin(twoPi * rate * i / sampleRate), 4.0);
            out[i] = (float)band.process(a[i]);
        }
        envelope(out, 0.01, r.range(0.1, 0.2));
        return out;
    }
    }
}

Buffer noiseHit(int variation, KXFactoryRandom& r)
{
    // The noise is drawn before the variation is looked at, so all four kinds use up the same
    // second of random values first.
    auto a = noise(1.0, r);
    switch (variation % 4)
    {
    case 0: // white burst
        filter(a, Biquad::Type::highPass, r.range(200, 800));
        envelope(a, 0.001, r.range(0.06, 0.15));
        break;
    case 1: // dark burst
        filter(a, Biquad::Type::lowPass, r.range(1200, 2500));
        envelope(a, 0.003, r.range(0.1, 0.25));
        break;
    case 2: // swell: rises, then falls away
        filter(a, Biquad::Type::bandPass, r.range(2000, 5000), 0.9);
        // An attack of up to 0.4 seconds leaves room in the one-second buffer for the fall after
        // the peak.
        envelope(a, r.range(0.2, 0.4), r.range(0.06, 0.12));
        break;
    default: // crackle: sparse clicks over a faint hiss
        for (auto& s : a)
            s = (float)(r.chance(0.002) ? r.bipolar() * 4.0 : s * 0.05);
        // Runs after the clicks are placed, so each single-sample click gets the filter's response
        // instead of staying a bare impulse.
        filter(a, Biquad::Type::highPass, 1000);
        envelope(a, 0.002, r.range(0.15, 0.3));
        break;
    }
    return a;
}
} // namespace

// Variation matters to toms, shakers, textures and noise hits; elsewhere two hits differ through
// the generator alone. Several voices, such as conga, clave and texture, take no flavour and sound
// alike in all of them.
Buffer render(Category category, Flavour flavour, int variation, KXFactoryRandom& random)
{
    switch (category)
    {
    case Category::kick: return kick(flavour, random);
    case Category::snare: return snare(flavour, random);
    case Category::clap: return clap(flavour, random);
    case Category::closedHat: return hat(false, flavour, random);
    case Category::openHat: return hat(true, flavour, random);
    case Category::ride: return cymbal(false, flavour, random);
    case Category::crash: return cymbal(true, flavour, random);
    case Category::tom: return tom(variation, flavour, random);
    case Category::rim: return rim(flavour, random);
    case Category::stick: return stick(random);
    case Category::shaker: return shaker(variation, random);
    case Category::tambourine: return tambourine(flavour, random);
    case Category::cowbell: return cowbell(flavour, random);
    case Category::conga: return handDrum(180, 320, random);
    case Category::bongo: return handDrum(380, 700, random);
    case Category::woodblock: return woodblock(random);
    case Category::clave: return clave(random);
    case Category::snap: return snap(random);
    case Category::texture: return texture(variation, random);
    case Category::noise: return noiseHit(variation, random);
    }
    // Reached only with a value outside the enum; the caller then gets an empty buffer.
    return {};
}
} // namespace KXDrumSynth
