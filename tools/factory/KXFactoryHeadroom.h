#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

#include "tools/factory/KXDrumSynth.h"
#include "tools/factory/KXFactoryPresets.h"
#include "tools/factory/KXFactorySamples.h"

class KXManager;

// How loud the factory set can play in the mix. A generation gives each track the pattern and
// sample of one preset of the set and keeps the track's own volume and tuning, so any track may end
// up with any sample, step volume and pitch the set uses on it. The worst case is every track
// starting a hit at the same instant: the peak of that stack bounds what the set can make at the
// default volumes, whatever the genre, complexity or tempo.
namespace KXFactoryHeadroom
{
// The loudest stack of hits.
struct Stack
{
    float peak = 0.0f; // absolute; 1 is full scale
    int offset = 0;    // samples after the hits' start where the peak lies
    // Per track, the hit that reaches furthest there: its sample, how far its pitch and tuning move
    // it, its step volume and the track volume.
    struct Hit
    {
        juce::String sample;
        int semitones = 0;
        int stepVolume = 0;
        float trackVolume = 0.0f;
        bool ringing = false; // its tail from an earlier hit, not a hit with the others
    };
    std::array<Hit, 8> hits;
};

// The audio of a factory sample as it plays (the shipped file, or the sample made afresh).
using SampleAudio = std::function<KXDrumSynth::Buffer(const KXFactorySample&)>;

// The peak of all eight tracks starting together, each with whichever of its samples, at the
// loudest step volume the set gives that track and at any pitch its steps and tunings reach, at
// the larger of the default track volume and the set's own. Each track takes the hit that reaches
// furthest (up, or down) at the instant, so no choice of samples does worse. With a spacing (in
// samples at the set's rate), each track may instead ring from a hit at least that long before, at
// the furthest its tail reaches from there on: the bound for hits on a grid of that step. A step
// volume above 0 replaces the set's own loudest (127: what the volume lane's dice reach).
Stack loudestStack(uint64_t seed, const SampleAudio& audioOf, int spacing = 0, int stepVolume = 0);

// Loads the factory preset into an instrument whose library holds the installed set, and runs the
// message loop until every track has its sample; false when that takes longer than a minute.
bool loadPreset(KXManager& manager, const KXFactoryPresetPlan& plan, uint64_t seed);

// Runs the instrument's own loop export into the file and the message loop until it has finished;
// the peak of the mix as it went to the file, or -1 when no file came.
float exportLoop(KXManager& manager, const juce::File& file);
} // namespace KXFactoryHeadroom
