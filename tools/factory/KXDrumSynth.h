#pragma once

#include <cstdint>
#include <vector>

#include "tools/factory/KXFactoryRandom.h"

// Synthesis of drum and percussion one-shots from nothing but code: oscillators with pitch and
// amplitude envelopes, filtered noise, metallic clusters of square waves, resonant modes, drive and
// bit reduction. Every voice draws its variations (tuning, decay, drive, tone) from the generator it
// is given and returns raw mono audio at the factory rate; the finishing (DC, fades, level) is the
// caller's.
namespace KXDrumSynth
{
constexpr double sampleRate = 48000.0;

using Buffer = std::vector<float>;

// The sound families a voice can be asked for. Genres pick their kit by them.
enum class Flavour : uint8_t
{
    natural,    // acoustic kit: short, woody, more noise and body
    electronic, // drum-machine: clean tones and shaped noise
    boom,       // long, deep, tuned low end (808-style kicks and toms)
    hard,       // driven and bright
    lofi        // darker, bit-reduced, slightly crushed
};

// What to play and how it may vary.
enum class Category : uint8_t
{
    kick,
    snare,
    clap,
    closedHat,
    openHat,
    ride,
    crash,
    tom,
    rim,
    stick,
    shaker,
    tambourine,
    cowbell,
    conga,
    bongo,
    woodblock,
    clave,
    snap,
    texture,
    noise
};
constexpr int numCategories = 20;

// Renders one voice of the category; the variation index picks among a category's characters
// (a tom's low, mid or high tuning, a texture's kind) so that a set covers its range evenly.
Buffer render(Category category, Flavour flavour, int variation, KXFactoryRandom& random);
} // namespace KXDrumSynth
