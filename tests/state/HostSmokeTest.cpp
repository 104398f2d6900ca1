// Loads the freshly built VST3 bundle through JUCE's own VST3 hosting, as a host would.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

#include "testing/AllocationCounter.h"

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadBrevonix(double sampleRate, int blockSize)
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
} // namespace

TEST(HostSmoke, BundleDeclaresInstrumentWithNineStereoOutputs)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, BREVONIX_VST3_PATH);
    ASSERT_EQ(types.size(), 1) << BREVONIX_VST3_PATH;
    EXPECT_EQ(types[0]->name, "Brevonix 4");
    EXPECT_TRUE(types[0]->isInstrument);

    auto plugin = loadBrevonix(48000.0, 512);
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(plugin->acceptsMidi());
    EXPECT_TRUE(plugin->producesMidi());
    EXPECT_EQ(plugin->getBusCount(true), 0);
    ASSERT_EQ(plugin->getBusCount(false), 9);
    EXPECT_EQ(plugin->getBus(false, 0)->getName(), "Output");
    for (int i = 1; i <= 8; ++i)
    {
        auto* bus = plugin->getBus(false, i);
        EXPECT_EQ(bus->getName(), "Track " + juce::String(i));
        EXPECT_EQ(bus->getDefaultLayout(), juce::AudioChannelSet::stereo());
    }
}

TEST(HostSmoke, ProcessesBlocksAt48kWithoutAllocating)
{
    constexpr int blockSize = 256;
    auto plugin = loadBrevonix(48000.0, blockSize);
    ASSERT_NE(plugin, nullptr);
    plugin->enableAllBuses();
    plugin->prepareToPlay(48000.0, blockSize);

    juce::AudioBuffer<float> buffer(plugin->getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize(1024);
    for (int block = 0; block < 8; ++block)
    {
        midi.clear();
        plugin->processBlock(buffer, midi);
    }

    std::size_t allocations = 0;
    for (int block = 0; block < 32; ++block)
    {
        midi.clear();
        testing_support::ScopedAllocationCount counter;
        plugin->processBlock(buffer, midi);
        allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0u);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i)));
    plugin->releaseResources();
}
