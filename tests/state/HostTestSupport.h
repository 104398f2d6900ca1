#pragma once

// The built VST3 bundle hosted in-process through JUCE's own VST3 hosting, as a host would, and the
// busy state the host tests play.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>

#if defined(__SANITIZE_THREAD__)
#include <dlfcn.h>
#endif

#include "engine/SampleTestAudio.h"
#include "state/KXProcessor.h"
#include "testing/PlayingPlayHead.h"

namespace host_test
{
// GCC's ThreadSanitizer names frames through a symbolizer that learns the process's libraries once,
// at its first report, and names no frame of a library opened later. Under it, the host tests open
// the plug-in's library before anything can report and keep it open, so reports from inside the
// plug-in are named and its suppressions can match. Elsewhere this does nothing.
class PluginHostTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
#if defined(__SANITIZE_THREAD__)
        static void* const library = []() -> void*
        {
            const auto binaries = juce::File(BREVONIX_VST3_PATH)
                                      .getChildFile("Contents")
                                      .findChildFiles(juce::File::findFiles, true, "*.so");
            return binaries.isEmpty()
                       ? nullptr
                       : dlopen(binaries[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        }();
        juce::ignoreUnused(library);
#endif
    }
};

inline std::unique_ptr<juce::AudioPluginInstance> loadBrevonix(double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, BREVONIX_VST3_PATH);
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription(*types[0], sampleRate, blockSize, error);
    EXPECT_TRUE(error.isEmpty()) << error;
    return instance;
}

// The host's transport: playing from 0 at 120 bpm, moved on by the test after each block.
using HostTransport = testing_support::PlayingPlayHead;

// A state chunk, written by the instrument built into the tests, in which every track plays a short
// noise burst on every other step; half the tracks run their filter, so tails decay through it.
inline juce::MemoryBlock playingState(const sample_test::TempFolder& temp)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
    KXProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);

    for (int t = 0; t < NumTracks; ++t)
    {
        juce::Random random(7 + t);
        juce::AudioBuffer<float> burst(2, 2000);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < burst.getNumSamples(); ++i)
                burst.setSample(ch, i, (random.nextFloat() - 0.5f) * (1.0f - (float)i / 2000.0f));
        const auto file = sample_test::writeWav(temp.file("burst" + juce::String(t) + ".wav"), burst);

        auto& track = *processor.getManager().getTrack(t);
        track.loadSampleByName(file.getFullPathName());
        for (uint8_t s = (uint8_t)(t % 2); s < NumSteps; s += 2)
            track.setStepActive(s, true);
        track.setFilterActive(t % 2 == 0, true, false);
        track.setFilterFrequency(300.0f + 500.0f * (float)t, true, false);
    }
    EXPECT_TRUE(sample_test::waitUntil(
        [&processor]
        {
            for (int t = 0; t < NumTracks; ++t)
                if (!processor.getManager().getTrack(t)->getSample().isLoaded())
                    return false;
            return true;
        }));
    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);
    return chunk;
}

// Sets every track's mixer and filter, the master volume and the complexity to one of two settings
// (0 or 1) that differ in every value a host parameter shows.
inline void setMixer(KXManager& model, int set)
{
    const bool first = set == 0;
    for (int t = 0; t < NumTracks; ++t)
    {
        auto& track = *model.getTrack(t);
        const auto step = (float)t;
        track.setVolume(first ? 0.3f + 0.01f * step : 0.8f - 0.01f * step, true, false);
        track.setPan((int8_t)(first ? -20 + t : 25 - t), true, false);
        track.setFilterFrequency(first ? 500.0f + 100.0f * step : 9000.0f - 100.0f * step, true, false);
        track.setFilterResonance(first ? 2.0f : 9.0f, true, false);
        track.setFilterActive(first, true, false);
        track.setQuantization(first ? NoteLength1_8 : NoteLength1_32, true, false);
        track.setMute(first && t == 2, true, false, false);
    }
    model.setMasterVolume(first ? 0.5f : 0.8f, false);
    model.setGlobalComplexityPercentage(first ? 30 : 70, true, false);
}

// A state chunk, written by the instrument built into the tests, with one of those two settings and
// no sample to load.
inline juce::MemoryBlock mixerState(int set)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
    KXProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    setMixer(processor.getManager(), set);
    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);
    return chunk;
}

// What the host keeps for the instrument: JUCE's hosting wraps the component state in XML.
inline juce::MemoryBlock hostStateFor(const juce::MemoryBlock& chunk)
{
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(chunk.toBase64Encoding());
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(state, blob);
    return blob;
}

inline void restore(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk)
{
    const auto blob = hostStateFor(chunk);
    plugin.setStateInformation(blob.getData(), (int)blob.getSize());
}

// The samples load in the background, one track after another: a project plays once every output
// bus that should sound ("Output", then "Track 1" .. "Track 8"; all but `silentBus`) has been heard,
// each in its own block or another. All buses must be enabled.
inline bool waitUntilEveryBusIsHeard(juce::AudioPluginInstance& plugin, HostTransport& transport,
                                     int blockSize, int silentBus = -1)
{
    juce::AudioBuffer<float> buffer(plugin.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    std::array<bool, NumTracks + 1> heard{};
    return sample_test::waitUntil(
        [&]
        {
            for (int b = 0; b < 4; ++b, transport.position += blockSize)
            {
                midi.clear();
                plugin.processBlock(buffer, midi);
                for (int bus = 0; bus <= NumTracks && 2 * bus + 1 < buffer.getNumChannels(); ++bus)
                    heard[(size_t)bus] = heard[(size_t)bus] ||
                                         buffer.getMagnitude(2 * bus, 0, blockSize) > 0.0f ||
                                         buffer.getMagnitude(2 * bus + 1, 0, blockSize) > 0.0f;
            }
            for (int bus = 0; bus <= NumTracks; ++bus)
                if (bus != silentBus && !heard[(size_t)bus])
                    return false;
            return true;
        });
}

inline float peakOf(const juce::AudioBuffer<float>& buffer, int numSamples)
{
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = std::max(peak, buffer.getMagnitude(ch, 0, numSamples));
    return peak;
}
} // namespace host_test
