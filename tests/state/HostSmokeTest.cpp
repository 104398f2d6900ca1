// Loads the freshly built VST3 bundle through JUCE's own VST3 hosting, as a host would.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/SampleTestAudio.h"
#include "state/HostTestSupport.h"
#include "state/KXExposedParameter.h"
#include "state/KXProcessor.h"
#include "testing/AllocationCounter.h"

using namespace host_test;

class HostSmoke : public PluginHostTest
{
};

namespace
{
// The component state the plug-in hands to the host: the instrument's document followed by the
// framework wrapper's own trailer.
juce::MemoryBlock componentStateOf(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock blob;
    plugin.getStateInformation(blob);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), (int)blob.getSize());
    juce::MemoryBlock component;
    if (xml == nullptr || xml->getChildByName("IComponent") == nullptr ||
        !component.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText()))
        return {};
    return component;
}

// The instrument's document inside the component state.
juce::MemoryBlock instrumentStateOf(juce::AudioPluginInstance& plugin)
{
    auto component = componentStateOf(plugin);
    if (component.getSize() < 18)
        return {};
    uint64_t rootSize = 0;
    std::memcpy(&rootSize, static_cast<const char*>(component.getData()) + 9, 8);
    component.setSize((size_t)std::min<uint64_t>(component.getSize(), 18 + rootSize));
    return component;
}

// Processes blocks of the given sizes in turn; false at the first NaN, infinity or denormal. The
// largest magnitude goes to loudest when given.
bool processCleanly(juce::AudioPluginInstance& plugin, HostTransport& transport,
                    juce::AudioBuffer<float>& buffer, const std::vector<int>& sizes, int blocks,
                    juce::String& problem, float* loudest = nullptr)
{
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        const int n = sizes[(size_t)b % sizes.size()];
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
        midi.clear();
        plugin.processBlock(view, midi);
        transport.position += n;
        if (loudest != nullptr)
            for (int ch = 0; ch < view.getNumChannels(); ++ch)
                *loudest = std::max(*loudest, view.getMagnitude(ch, 0, n));
        for (int ch = 0; ch < view.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float x = view.getSample(ch, i);
                if (!std::isfinite(x) || std::fpclassify(x) == FP_SUBNORMAL)
                {
                    problem =
                        "channel " + juce::String(ch) + " sample " + juce::String(i) + ": " + juce::String(x);
                    return false;
                }
            }
    }
    return true;
}

} // namespace

TEST_F(HostSmoke, BundleDeclaresInstrumentWithNineStereoOutputs)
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
    plugin->enableAllBuses();
    EXPECT_EQ(plugin->getTotalNumOutputChannels(), 18);
}

TEST_F(HostSmoke, RestoredStateComesBackByteForByte)
{
    sample_test::TempFolder temp;
    const auto chunk = playingState(temp);
    auto plugin = loadBrevonix(48000.0, 256);
    ASSERT_NE(plugin, nullptr);
    restore(*plugin, chunk);
    EXPECT_TRUE(instrumentStateOf(*plugin) == chunk);

    // Damage never reaches the host, and the instrument keeps its state.
    juce::MemoryBlock damaged(chunk.getData(), chunk.getSize() / 2);
    restore(*plugin, damaged);
    EXPECT_TRUE(instrumentStateOf(*plugin) == chunk);
}

TEST_F(HostSmoke, PlaysCleanlyAtEveryRateAndBlockSize)
{
    sample_test::TempFolder temp;
    const auto chunk = playingState(temp);
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        auto plugin = loadBrevonix(rate, 1024);
        ASSERT_NE(plugin, nullptr);
        plugin->enableAllBuses();
        restore(*plugin, chunk);
        HostTransport transport;
        plugin->setPlayHead(&transport);
        juce::AudioBuffer<float> buffer(plugin->getTotalNumOutputChannels(), 1024);

        // The samples load in the background: wait until the tracks are heard.
        plugin->prepareToPlay(rate, 512);
        const bool heard = sample_test::waitUntil(
            [&]
            {
                juce::String problem;
                processCleanly(*plugin, transport, buffer, {512}, 8, problem);
                return peakOf(buffer, 512) > 0.0f;
            });
        ASSERT_TRUE(heard) << rate << " Hz";
        plugin->releaseResources();

        // Prepared for each block size in turn; the host may also hand over shorter blocks.
        for (int prepared : {64, 256, 1024})
        {
            plugin->prepareToPlay(rate, prepared);
            std::vector<int> sizes{prepared};
            if (prepared == 1024)
                sizes = {64, 1024, 100, 512, 777, 128, 1};
            juce::String problem;
            float loudest = 0.0f;
            EXPECT_TRUE(processCleanly(*plugin, transport, buffer, sizes, (int)(2.0 * rate) / prepared + 8,
                                       problem, &loudest))
                << rate << " Hz, blocks of " << prepared << ": " << problem;
            EXPECT_GT(loudest, 0.0f) << rate << " Hz, blocks of " << prepared;
            plugin->releaseResources();
        }
        plugin->setPlayHead(nullptr);
    }
}

TEST_F(HostSmoke, ProcessesWithoutAllocatingOnceRunning)
{
    constexpr int blockSize = 256;
    sample_test::TempFolder temp;
    const auto chunk = playingState(temp);
    auto plugin = loadBrevonix(48000.0, blockSize);
    ASSERT_NE(plugin, nullptr);
    plugin->enableAllBuses();
    restore(*plugin, chunk);
    HostTransport transport;
    plugin->setPlayHead(&transport);
    plugin->prepareToPlay(48000.0, blockSize);

    juce::AudioBuffer<float> buffer(plugin->getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize(65536);
    ASSERT_TRUE(sample_test::waitUntil(
        [&]
        {
            midi.clear();
            plugin->processBlock(buffer, midi);
            transport.position += blockSize;
            return peakOf(buffer, blockSize) > 0.0f;
        }));

    std::size_t allocations = 0;
    std::thread audio(
        [&]
        {
            for (int block = 0; block < 16; ++block, transport.position += blockSize)
            {
                midi.clear();
                plugin->processBlock(buffer, midi);
            }
            testing_support::ScopedAllocationCount counter;
            for (int block = 0; block < 400; ++block, transport.position += blockSize)
            {
                midi.clear();
                plugin->processBlock(buffer, midi);
            }
            allocations = counter.count();
        });
    audio.join();
    EXPECT_EQ(allocations, 0u);
    plugin->releaseResources();
    plugin->setPlayHead(nullptr);
}

TEST_F(HostSmoke, HostSeesAndAutomatesTheParametersWhilePlaying)
{
    constexpr int blockSize = 256;
    sample_test::TempFolder temp;
    const auto chunk = playingState(temp);
    auto plugin = loadBrevonix(48000.0, blockSize);
    ASSERT_NE(plugin, nullptr);

    const auto& parameters = plugin->getParameters();
    ASSERT_GE(parameters.size(), NumExposedParameters);
    for (int id = 0; id < NumExposedParameters; ++id)
        EXPECT_EQ(parameters[id]->getName(100), KXControlsManager::ExposedParameter::nameOf(id)) << id;
    // Beyond them only what the framework's wrapper adds of its own: its bypass switch and the
    // controllers it carries as parameters so that MIDI learn still hears them.
    for (int i = NumExposedParameters; i < parameters.size(); ++i)
    {
        const auto name = parameters[i]->getName(100);
        EXPECT_TRUE(name == "Bypass" || name.startsWith("MIDI CC ")) << i << " " << name;
    }

    plugin->enableAllBuses();
    restore(*plugin, chunk);
    HostTransport transport;
    plugin->setPlayHead(&transport);
    plugin->prepareToPlay(48000.0, blockSize);
    juce::AudioBuffer<float> buffer(plugin->getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize(65536);
    ASSERT_TRUE(sample_test::waitUntil(
        [&]
        {
            midi.clear();
            plugin->processBlock(buffer, midi);
            transport.position += blockSize;
            return peakOf(buffer, blockSize) > 0.0f;
        }));

    // The host writes every parameter from a thread of its own while the audio thread plays; the
    // generation triggers are left out, they only queue work for the message thread.
    std::atomic<bool> playing{true};
    std::atomic<int> rounds{0};
    std::thread automation(
        [&]
        {
            juce::Random random(11);
            while (playing.load())
            {
                for (int id = 0; id < NumExposedParameters; ++id)
                    if (id < RandomizeAllParameter || id >= TrackFilterActiveParameter)
                        parameters[id]->setValue(random.nextFloat());
                ++rounds;
            }
        });
    // The warm-up blocks carry the host's changes: the wrapper's first parameter change on a thread
    // sets up that thread's storage (one allocation by the C library, once per thread).
    while (rounds.load() == 0)
        std::this_thread::yield();

    std::size_t allocations = 0;
    bool clean = true;
    std::atomic<bool> audioDone{false};
    std::thread audio(
        [&]
        {
            for (int block = 0; block < 16; ++block, transport.position += blockSize)
            {
                midi.clear();
                plugin->processBlock(buffer, midi);
            }
            // Paced like an audio device, so that the message thread keeps up with what the blocks
            // hand to it; faster than real time, its queues would have to grow.
            const auto start = std::chrono::steady_clock::now();
            const auto blockTime = std::chrono::microseconds(blockSize * 1000000 / 48000);
            testing_support::ScopedAllocationCount counter;
            for (int block = 0; block < 400; ++block, transport.position += blockSize)
            {
                std::this_thread::sleep_until(start + block * blockTime);
                midi.clear();
                plugin->processBlock(buffer, midi);
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    clean = clean && std::isfinite(buffer.getMagnitude(ch, 0, blockSize));
            }
            allocations = counter.count();
            audioDone = true;
        });
    // The message thread goes on delivering what the blocks queue for it, as in a host.
    while (!audioDone.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    audio.join();
    playing = false;
    automation.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_TRUE(clean);

    // What the automation left in flight (the host's own dispatch to the plug-in's controller, the
    // model's pushes back) settles first: blocks and messages until no value has moved for a while,
    // however slow a loaded machine makes the message thread.
    const auto values = [&]
    {
        std::vector<float> v;
        for (int id = 0; id < NumExposedParameters; ++id)
            v.push_back(parameters[id]->getValue());
        return v;
    };
    auto last = values();
    int unchanged = 0;
    for (int round = 0; round < 1000 && unchanged < 20; ++round, transport.position += blockSize)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        midi.clear();
        plugin->processBlock(buffer, midi);
        const auto now = values();
        unchanged = now == last ? unchanged + 1 : 0;
        last = now;
    }
    EXPECT_EQ(unchanged, 20) << "the parameters never settled";

    // What the automation left reaches the model, and the state chunk still comes back byte for byte.
    parameters[TrackMuteParameter + 2]->setValue(1.0f);
    for (int block = 0; block < 2; ++block, transport.position += blockSize)
        plugin->processBlock(buffer, midi);
    EXPECT_EQ(parameters[TrackMuteParameter + 2]->getValue(), 1.0f);
    plugin->releaseResources();
    plugin->setPlayHead(nullptr);

    const auto state = instrumentStateOf(*plugin);
    auto second = loadBrevonix(48000.0, blockSize);
    ASSERT_NE(second, nullptr);
    restore(*second, state);
    EXPECT_TRUE(instrumentStateOf(*second) == state);
}

// A session in a host from start to end: the project's chunk restored into a freshly loaded
// instrument, every track heard on its own output, a track muted by automation while the rest plays
// on, and the project saved and opened again with the automation's end state in it.
TEST_F(HostSmoke, AProjectReopensPlaysEveryTrackAndFollowsItsAutomation)
{
    constexpr int blockSize = 512;
    constexpr double rate = 48000.0;
    sample_test::TempFolder temp;
    const auto project = playingState(temp);

    // Per output bus ("Output", then "Track 1" .. "Track 8"), the loudest sample over some blocks.
    using Loudness = std::array<float, NumTracks + 1>;
    const auto render = [&](juce::AudioPluginInstance& plugin, HostTransport& transport, int blocks)
    {
        juce::AudioBuffer<float> buffer(plugin.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        Loudness loudest{};
        for (int b = 0; b < blocks; ++b, transport.position += blockSize)
        {
            midi.clear();
            plugin.processBlock(buffer, midi);
            for (int bus = 0; bus <= NumTracks; ++bus)
                for (int ch = 2 * bus; ch < 2 * bus + 2; ++ch)
                    loudest[(size_t)bus] =
                        std::max(loudest[(size_t)bus], buffer.getMagnitude(ch, 0, blockSize));
        }
        return loudest;
    };
    const auto open = [&](const juce::MemoryBlock& chunk, HostTransport& transport, int mutedBus)
    {
        auto plugin = loadBrevonix(rate, blockSize);
        if (plugin == nullptr)
            return plugin;
        plugin->enableAllBuses();
        restore(*plugin, chunk);
        plugin->setPlayHead(&transport);
        plugin->prepareToPlay(rate, blockSize);
        EXPECT_TRUE(waitUntilEveryBusIsHeard(*plugin, transport, blockSize, mutedBus));
        return plugin;
    };
    const int twoBars = (int)(4.0 * rate) / blockSize + 1;

    HostTransport transport;
    auto plugin = open(project, transport, -1);
    ASSERT_NE(plugin, nullptr);
    auto heard = render(*plugin, transport, twoBars);
    for (int bus = 0; bus <= NumTracks; ++bus)
        EXPECT_GT(heard[(size_t)bus], 0.0f) << plugin->getBus(false, bus)->getName() << " is silent";

    // The host's automation lane mutes track 3; after the mute's short ramp its output is silent.
    auto* mute = plugin->getParameters()[TrackMuteParameter + 2];
    mute->setValue(1.0f);
    render(*plugin, transport, 4);
    heard = render(*plugin, transport, twoBars);
    EXPECT_EQ(heard[3], 0.0f) << "the muted track still sounds";
    for (int bus : {0, 1, 2, 4, 8})
        EXPECT_GT(heard[(size_t)bus], 0.0f) << plugin->getBus(false, bus)->getName() << " went silent too";

    // Saved with the project and opened again: track 3 stays muted, the others play.
    const auto saved = instrumentStateOf(*plugin);
    plugin->releaseResources();
    plugin->setPlayHead(nullptr);
    plugin.reset();
    HostTransport again;
    auto reopened = open(saved, again, 3);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->getParameters()[TrackMuteParameter + 2]->getValue(), 1.0f);
    heard = render(*reopened, again, twoBars);
    EXPECT_EQ(heard[3], 0.0f);
    EXPECT_GT(heard[1], 0.0f);

    // Unmuted by the automation, the track comes back.
    reopened->getParameters()[TrackMuteParameter + 2]->setValue(0.0f);
    render(*reopened, again, 4);
    EXPECT_GT(render(*reopened, again, twoBars)[3], 0.0f) << "unmuting brought nothing back";
    reopened->releaseResources();
    reopened->setPlayHead(nullptr);
}

// What a mixer relies on when it gives each output pair a channel of its own: with "T<n> Solo" on,
// only "Output" and "Track <n>" carry sound, and the track's bus is the mix without the master
// volume. Every track plays, and all nine buses are active, as in a DAW with the outputs wired.
TEST_F(HostSmoke, EachSoloedTrackSoundsOnTheMixAndOnItsOwnBusOnly)
{
    constexpr int blockSize = 480;
    constexpr double rate = 48000.0;
    sample_test::TempFolder temp;
    const auto project = playingState(temp);
    auto plugin = loadBrevonix(rate, blockSize);
    ASSERT_NE(plugin, nullptr);
    plugin->enableAllBuses();
    ASSERT_EQ(plugin->getTotalNumOutputChannels(), 18);
    restore(*plugin, project);
    HostTransport transport;
    plugin->setPlayHead(&transport);
    plugin->prepareToPlay(rate, blockSize);

    juce::AudioBuffer<float> buffer(18, blockSize);
    juce::MidiBuffer midi;
    const auto render = [&](int blocks, std::array<float, NumTracks + 1>* loudest, float* mixMismatch)
    {
        for (int b = 0; b < blocks; ++b, transport.position += blockSize)
        {
            midi.clear();
            plugin->processBlock(buffer, midi);
            for (int bus = 0; loudest != nullptr && bus <= NumTracks; ++bus)
                for (int ch = 2 * bus; ch < 2 * bus + 2; ++ch)
                    (*loudest)[(size_t)bus] =
                        std::max((*loudest)[(size_t)bus], buffer.getMagnitude(ch, 0, blockSize));
            for (int bus = 1; mixMismatch != nullptr && bus <= NumTracks; ++bus)
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        if (buffer.getSample(2 * bus + ch, i) != 0.0f)
                            *mixMismatch =
                                std::max(*mixMismatch, std::abs(buffer.getSample(ch, i) -
                                                                0.9f * buffer.getSample(2 * bus + ch, i)));
        }
    };
    ASSERT_TRUE(waitUntilEveryBusIsHeard(*plugin, transport, blockSize));

    const int twoBars = (int)(4.0 * rate) / blockSize + 1;
    auto& parameters = plugin->getParameters();
    for (int t = 0; t < NumTracks; ++t)
    {
        parameters[TrackSoloParameter + t]->setValue(1.0f);
        render(8, nullptr, nullptr); // the other tracks ramp down
        std::array<float, NumTracks + 1> heard{};
        float mismatch = 0.0f;
        render(twoBars, &heard, &mismatch);
        parameters[TrackSoloParameter + t]->setValue(0.0f);

        SCOPED_TRACE("T" + std::to_string(t + 1) + " Solo");
        EXPECT_GT(heard[0], 0.0f) << "the mix is silent";
        for (int bus = 1; bus <= NumTracks; ++bus)
        {
            if (bus == t + 1)
                EXPECT_GT(heard[(size_t)bus], 0.0f) << plugin->getBus(false, bus)->getName() << " is silent";
            else
                EXPECT_EQ(heard[(size_t)bus], 0.0f) << plugin->getBus(false, bus)->getName() << " sounds";
        }
        EXPECT_LT(mismatch, 1.0e-5f) << "the mix is not the soloed track's bus at the master volume";
    }
    plugin->releaseResources();
    plugin->setPlayHead(nullptr);
}

// The wrapper's trailer after the document: eight zero bytes, private data, the private data's
// size as a 64-bit field, then the text "JUCEPrivateData". A host may hand back a damaged one.
TEST_F(HostSmoke, DamagedStateTrailersNeitherCrashNorLoseTheState)
{
    sample_test::TempFolder temp;
    const auto chunk = playingState(temp);
    auto plugin = loadBrevonix(48000.0, 256);
    ASSERT_NE(plugin, nullptr);
    const auto initial = instrumentStateOf(*plugin);
    ASSERT_FALSE(initial.isEmpty());
    ASSERT_FALSE(initial == chunk);

    restore(*plugin, chunk);
    const auto saved = componentStateOf(*plugin);
    ASSERT_GT(saved.getSize(), chunk.getSize() + 31) << "the wrapper wrote no trailer";
    const juce::MemoryBlock privateData(static_cast<const char*>(saved.getData()) + chunk.getSize() + 8,
                                        saved.getSize() - chunk.getSize() - 31);

    const auto withTrailer = [&](uint64_t sizeField, const juce::MemoryBlock& data)
    {
        juce::MemoryOutputStream out;
        out.write(chunk.getData(), chunk.getSize());
        out.writeInt64(0);
        out.write(data.getData(), data.getSize());
        out.writeInt64((juce::int64)sizeField);
        out << "JUCEPrivateData";
        return out.getMemoryBlock();
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock component;
        // The document is read; false: nothing reaches the instrument, which keeps what it had. A
        // trailer that claims more than the state holds is ignored, and the document before it is
        // intact.
        bool loads;
    };
    const uint64_t fitting = privateData.getSize();
    const std::vector<Case> cases{
        {"the wrapper's own trailer", saved, true},
        {"an empty trailer", withTrailer(0, {}), true},
        {"no trailer", chunk, true},
        {"size of the whole state", withTrailer(chunk.getSize() + fitting, privateData), false},
        {"size one beyond the state", withTrailer(chunk.getSize() + fitting + 1, privateData), true},
        {"size 2^31", withTrailer(uint64_t{1} << 31, privateData), true},
        {"size 2^31 + 7", withTrailer((uint64_t{1} << 31) + 7, privateData), true},
        {"size 2^32 - 1", withTrailer((uint64_t{1} << 32) - 1, privateData), true},
        {"size 2^63 - 1", withTrailer((uint64_t{1} << 63) - 1, privateData), true},
        {"size 2^63", withTrailer(uint64_t{1} << 63, privateData), true},
        {"size 2^63 + 16", withTrailer((uint64_t{1} << 63) + 16, privateData), true},
        {"size 2^64 - 1", withTrailer(~uint64_t{0}, privateData), true},
    };

    HostTransport transport;
    plugin->setPlayHead(&transport);
    plugin->enableAllBuses();
    juce::AudioBuffer<float> buffer(plugin->getTotalNumOutputChannels(), 256);
    for (const auto& c : cases)
    {
        // A different state first, so that what the case leaves behind is seen.
        restore(*plugin, initial);
        ASSERT_TRUE(instrumentStateOf(*plugin) == initial) << c.name;

        restore(*plugin, c.component);
        EXPECT_TRUE(instrumentStateOf(*plugin) == (c.loads ? chunk : initial)) << c.name;

        plugin->prepareToPlay(48000.0, 256);
        juce::String problem;
        EXPECT_TRUE(processCleanly(*plugin, transport, buffer, {256}, 4, problem))
            << c.name << ": " << problem;
        plugin->releaseResources();
    }
    plugin->setPlayHead(nullptr);
}

// A host restoring one state and then another (a project opened over the default state, host undo,
// A/B compare, preset browsing in the host) while the instrument's own message thread runs beside
// the host's: the state read back is the second one every time, never the first or a mix of both.
TEST_F(HostSmoke, RestoringOneStateThenAnotherAlwaysEndsOnTheSecond)
{
    const auto first = mixerState(0);
    const auto second = mixerState(1);
    auto plugin = loadBrevonix(48000.0, 256);
    ASSERT_NE(plugin, nullptr);

    constexpr int runs = 1000;
    int offSecond = 0;
    int onFirst = 0;
    for (int run = 0; run < runs; ++run)
    {
        restore(*plugin, first);
        restore(*plugin, second);
        const auto back = instrumentStateOf(*plugin);
        if (!(back == second))
        {
            ++offSecond;
            onFirst += back == first ? 1 : 0;
        }
    }
    EXPECT_EQ(offSecond, 0) << "of " << runs << " runs; " << onFirst << " of them read back the first state";
}
