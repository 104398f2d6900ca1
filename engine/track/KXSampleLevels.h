#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>
#include <vector>

#include "support/DecodedAudio.h"

// A decoded file together with copies of it at half, a quarter, ... of its rate, made at load, off
// the audio thread. A voice pitched far up reads the copy that keeps its step through the input
// small, so what one voice costs per output sample is bounded whatever the file's rate and the
// step's pitch. Plays as the full-rate file; the copies are read through getLevel. Together they
// hold as many samples as the file itself.
class KXSampleLevels : public vek::DecodedAudioSource
{
public:
    // Level d holds the file at its rate / 2^d. Enough levels that the highest ratio a voice
    // accepts (2^12) comes down to maxReadRatio.
    static constexpr int maxLevel = 10;
    // Input samples per output sample that a voice reads at most, once it has chosen its level.
    static constexpr double maxReadRatio = 4.0;

    // Decimates the audio level by level; nothing when shouldStop says so or memory runs out.
    static std::unique_ptr<KXSampleLevels> build(juce::AudioBuffer<float>&& audio,
                                                 const std::function<bool()>& shouldStop = {});

    int getNumLevels() const { return (int)levels.size(); }
    // Level 1..getNumLevels(); the audio thread reads it like the full-rate source.
    vek::DecodedAudioSource& getLevel(int level) { return *levels[(size_t)level - 1]; }

    // The level at which a voice with this ratio reads at most maxReadRatio input samples per output
    // sample (as far as the levels go).
    static int levelFor(double ratio, int numLevels);

    // The half-band low-pass each level is made with: odd length, zero-phase about its centre.
    static const std::vector<double>& halfBand();
    // One level down: the audio low-passed at a quarter of its rate and every other sample kept.
    // Sample j of the result lies at sample 2j of the input.
    static juce::AudioBuffer<float> decimate(const juce::AudioBuffer<float>& audio);

private:
    explicit KXSampleLevels(juce::AudioBuffer<float>&& audio) : vek::DecodedAudioSource(std::move(audio)) {}

    std::vector<std::unique_ptr<vek::DecodedAudioSource>> levels;
};
