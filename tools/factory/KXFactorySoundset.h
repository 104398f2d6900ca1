#pragma once

#include <juce_core/juce_core.h>

// The instrument's own factory sound set, made from nothing but code: synthesised samples and
// presets written from the genre templates. The same seed always gives the same files, byte for
// byte.
namespace KXFactorySoundset
{
// The seed of the shipped set.
constexpr uint64_t defaultSeed = 0x42726576346Full;

struct Result
{
    bool ok = false;
    juce::String error;
    int samples = 0;
    int presets = 0;
};

// Renders every sample of the catalogue into folder as "Kick 01.wav" and so on.
Result writeSamples(const juce::File& folder, uint64_t seed);

// Builds the whole set in a throw-away home below work (its own application-data folder and sample
// library, so nothing of the user's is touched) and writes it into the folder output as the factory
// pack archive "Brevonix 4 - Factory Soundset.qzpack", which the factory download installs.
Result build(const juce::File& work, const juce::File& output, uint64_t seed);
} // namespace KXFactorySoundset
