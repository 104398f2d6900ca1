#pragma once

#include <juce_core/juce_core.h>

#include <vector>

#include "tools/factory/KXDrumSynth.h"

// One sample of the factory set: what it is, its sound family and its number within the category.
struct KXFactorySample
{
    KXDrumSynth::Category category;
    KXDrumSynth::Flavour flavour;
    int number; // 1-based within the category

    // "Kick 01.wav", "Closed Hat 12.wav": the category's name and the number.
    juce::String fileName() const;
};

// The factory set's samples: the fixed catalogue, and the rendering of one sample into a finished
// 48 kHz 24-bit mono WAV file (peak-normalised, without DC, starting and ending at silence).
namespace KXFactorySamples
{
constexpr double sampleRate = KXDrumSynth::sampleRate;
constexpr int bitsPerSample = 24;
// Peak level of every sample: -18.5 dBFS. A generation may give all eight tracks a hit at the same
// instant (or let some ring from an earlier hit), each at the default track volume and up to full
// step volume; their sum stays below -1 dBFS only with this much room (KXFactoryHeadroom works the
// worst case out).
constexpr float peakLevel = 0.1189f;

juce::String categoryName(KXDrumSynth::Category category);

// Every sample of the set, in file order.
const std::vector<KXFactorySample>& catalogue();

// The finished audio of a sample; the same seed always gives the same samples.
KXDrumSynth::Buffer render(const KXFactorySample& sample, uint64_t seed);

// Removes DC, trims the silent tail, fades both ends to zero and normalises the peak to peakLevel.
void finish(KXDrumSynth::Buffer& audio);

// Writes audio as the WAV file (replacing it); false when it can't be written.
bool writeWav(const KXDrumSynth::Buffer& audio, const juce::File& file);
} // namespace KXFactorySamples
