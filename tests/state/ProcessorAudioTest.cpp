// The audio block with eight tracks playing generated samples: the main bus is the master-scaled
// sum of the track buses, audibility follows mute, solo and the solo keys with a ramp, pre-roll keeps
// the tracks silent, track MIDI reaches the host as chosen, and nothing allocates.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>

#include "bench/BusyTracks.h"
#include "engine/SampleTestAudio.h"
#include "midi/KXMidiLearnManager.h"
#include "midi/KXMidiManager.h"
#include "state/KXProcessor.h"
#include "testing/PlayingPlayHead.h"
#include "testing/AllocationCounter.h"
#include "testing/MidiLearnTargetNamed.h"

namespace
{
constexpr double sampleRate = 48000.0;
// 50 ms at 48 kHz: the audibility ramp.
constexpr int rampLength = 2400;

// A host play head at a fixed position, playing at 120 bpm.
using FixedPlayHead = testing_support::PlayingPlayHead;

class ProcessorAudio : public ::testing::Test
{
protected:
    void build(bool plugin, int blockSize = 256)
    {
        if (plugin)
            juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
        processor = std::make_unique<KXProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        block = blockSize;

        auto& model = processor->getManager();
        for (int t = 0; t < NumTracks; ++t)
        {
            // A different noise on every track, long enough to sound through a whole step.
            juce::Random random(100 + t);
            juce::AudioBuffer<float> noise(2, 24000);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < noise.getNumSamples(); ++i)
                    noise.setSample(ch, i, random.nextFloat() - 0.5f);
            auto& track = *model.getTrack(t);
            track.getSample().loadFile(vek::File(sample_test::writeWav(
                                           temp.file("noise" + juce::String(t) + ".wav"), noise, sampleRate)),
                                       false);
            ASSERT_TRUE(sample_test::waitUntil([&track] { return track.getSample().isLoaded(); }));
            for (uint8_t s = 0; s < NumSteps; ++s)
                track.setStepActive(s, true);
        }
        sample_test::waitUntil([] { return false; }, 20);
        prepare();
        if (!plugin)
            processor->getTransport().setSyncToHost(false, false);
    }

    void prepare()
    {
        processor->prepareToPlay(sampleRate, block);
        buffer.setSize(processor->getTotalNumOutputChannels(), block);
    }

    void start() { processor->getTransport().setPlaying(true, false, true); }

    void process(int blocks = 1)
    {
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            processor->processBlock(buffer, midi);
        }
    }

    // Energy of channels first, first + 1 over the last block.
    float energy(int first) const
    {
        return buffer.getMagnitude(first, 0, block) + buffer.getMagnitude(first + 1, 0, block);
    }

    // Track t's bus with all nine stereo buses enabled.
    static int trackBus(int t) { return 2 + 2 * t; }

    std::set<int> audibleTracks() const
    {
        std::set<int> audible;
        for (int t = 0; t < NumTracks; ++t)
            if (energy(trackBus(t)) > 0.0f)
                audible.insert(t);
        return audible;
    }

    sample_test::TempFolder temp;
    std::unique_ptr<KXProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int block = 256;
};
} // namespace

TEST_F(ProcessorAudio, OutputIsTheTrackBusesScaledByTheMasterRamp)
{
    build(false);
    auto& model = processor->getManager();
    model.setMasterVolume(0.5f, false);
    start();
    process(4);
    ASSERT_EQ(audibleTracks().size(), 8u);

    model.setMasterVolume(0.9f, false);
    for (int pass = 0; pass < 2; ++pass)
    {
        process();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                float sum = 0.0f;
                for (int t = 0; t < NumTracks; ++t)
                    sum += buffer.getSample(trackBus(t) + ch, i);
                // The first block after the change ramps from 0.5 to 0.9; the next one is flat.
                const float gain = pass == 0 ? 0.5f + 0.4f * (float)i / (float)block : 0.9f;
                ASSERT_NEAR(buffer.getSample(ch, i), gain * sum, 1e-5f * (1.0f + std::abs(sum)))
                    << "pass " << pass << " sample " << i;
            }
    }
    EXPECT_NEAR(processor->getOutputPeakLeft(), buffer.getMagnitude(0, 0, block), 1e-6f);
}

TEST_F(ProcessorAudio, DisabledAndMonoBusesKeepTheirPlaces)
{
    build(false);
    auto layout = processor->getBusesLayout();
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference(4) = juce::AudioChannelSet::disabled(); // "Track 4"
    ASSERT_TRUE(processor->setBusesLayout(layout));
    prepare();
    ASSERT_EQ(buffer.getNumChannels(), 1 + 7 * 2);
    // Track 4 (index 3) has no bus: muted, the main bus is the sum of the seven others.
    processor->getManager().getTrack(3)->setMute(true, true, false, false);
    processor->getManager().setMasterVolume(1.0f, false);
    start();
    process(rampLength / block + 4);

    for (int i = 0; i < block; ++i)
    {
        float sum = 0.0f;
        for (int ch = 1; ch < buffer.getNumChannels(); ++ch)
            sum += 0.5f * buffer.getSample(ch, i);
        ASSERT_NEAR(buffer.getSample(0, i), sum, 1e-5f) << i;
    }
    // "Track 5" follows "Track 3" directly.
    EXPECT_GT(buffer.getMagnitude(1 + 3 * 2, 0, block), 0.0f);
}

TEST_F(ProcessorAudio, MuteSoloAndSoloKeysDecideWhichTracksSound)
{
    build(false);
    struct Case
    {
        const char* name;
        std::set<int> muted, soloed, soloKeys;
        std::set<int> audible;
    };
    // The track engine keeps mute and solo of one track exclusive.
    const std::set<int> all{0, 1, 2, 3, 4, 5, 6, 7};
    const Case cases[] = {
        {"nothing", {}, {}, {}, all},
        {"track 2 soloed", {}, {1}, {}, {1}},
        {"track 2 soloed, track 5 muted", {4}, {1}, {}, {1}},
        {"tracks 1 and 8 muted", {0, 7}, {}, {}, {1, 2, 3, 4, 5, 6}},
        {"two soloed", {}, {1, 6}, {}, {1, 6}},
        {"all-tracks solo key", {6}, {}, {0}, {0, 1, 2, 3, 4, 5, 7}},
        {"solo key of track 3", {}, {}, {3}, {2}},
        {"solo key of track 3, track 3 muted", {2}, {}, {3}, {}},
        {"solo key of track 3, track 5 soloed", {}, {4}, {3}, {}},
        {"solo keys of tracks 3 and 5", {}, {}, {3, 5}, {2, 4}},
    };
    auto& model = processor->getManager();
    start();
    for (const auto& c : cases)
    {
        for (int t = 0; t < NumTracks; ++t)
        {
            model.getTrack(t)->setMute(c.muted.count(t) > 0, true, false, false);
            model.getTrack(t)->setSolo(c.soloed.count(t) > 0, true, false, false);
        }
        for (int k = 0; k <= NumTracks; ++k)
            processor->setTrackSolo((uint8_t)k, c.soloKeys.count(k) > 0);
        process(rampLength / block + 2);
        EXPECT_EQ(audibleTracks(), c.audible) << c.name;
    }
}

TEST_F(ProcessorAudio, SilencingRampsOverFiftyMilliseconds)
{
    build(false);
    auto& model = processor->getManager();
    start();
    process(4);
    const float before = energy(trackBus(4));
    ASSERT_GT(before, 0.0f);

    model.getTrack(1)->setSolo(true, true, false, false);
    process();
    EXPECT_GT(energy(trackBus(4)), 0.0f) << "not cut at once";
    process(rampLength / block + 1);
    EXPECT_EQ(energy(trackBus(4)), 0.0f);

    processor->getTransport().setPlaying(false, false, false);
    process();
    EXPECT_GT(energy(trackBus(1)), 0.0f) << "stopping ramps too";
    process(rampLength / block + 1);
    EXPECT_EQ(energy(0), 0.0f);
}

TEST_F(ProcessorAudio, PreRollKeepsTheTracksSilentUntilPositionZero)
{
    build(true, 512);
    FixedPlayHead head;
    processor->setPlayHead(&head);

    head.position = -600;
    process();
    EXPECT_EQ(buffer.getMagnitude(0, 0, block), 0.0f);

    head.position = -300;
    process();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        EXPECT_EQ(buffer.getMagnitude(ch, 0, 300), 0.0f) << ch;
    EXPECT_GT(buffer.getMagnitude(0, 300, block - 300), 0.0f);
    processor->setPlayHead(nullptr);
}

TEST_F(ProcessorAudio, TrackMidiReachesTheHostForTheChosenTrack)
{
    build(true);
    FixedPlayHead head;
    processor->setPlayHead(&head);
    auto& midiManager = processor->getManager().getMidiManager();

    auto channelsSent = [&](int blocks)
    {
        std::set<int> channels;
        for (int b = 0; b < blocks; ++b)
        {
            process();
            head.position += block;
            for (const auto meta : midi)
                if (meta.numBytes == 3 && (meta.data[0] & 0xF0) == 0x90)
                    channels.insert((meta.data[0] & 0x0F) + 1);
        }
        return channels;
    };

    midiManager.setPluginMidiOutputTrack(2);
    EXPECT_EQ(channelsSent(200), (std::set<int>{3}));
    midiManager.setPluginMidiOutputTrack(KXMidiManager::allTracks);
    EXPECT_EQ(channelsSent(200), (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    processor->setPlayHead(nullptr);
}

TEST_F(ProcessorAudio, AudioBlockDoesNotAllocate)
{
    build(true);
    FixedPlayHead head;
    processor->setPlayHead(&head);
    auto& model = processor->getManager();
    std::size_t allocations = 0;
    std::thread audio(
        [&]
        {
            for (int b = 0; b < 16; ++b, head.position += block)
                process();
            testing_support::ScopedAllocationCount count;
            for (int b = 0; b < 400; ++b, head.position += block)
            {
                if (b == 100)
                    model.setMasterVolume(0.3f, true);
                if (b == 200)
                    processor->setTrackSolo(3, true);
                process();
            }
            allocations = count.count();
        });
    audio.join();
    EXPECT_EQ(allocations, 0u);
    processor->setPlayHead(nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

// The sample preview sounds in the main output at its gain under the master volume, leaves the
// track buses alone, and costs the audio block no allocation.
TEST_F(ProcessorAudio, PreviewIsMixedIntoTheMainOutputAtItsGainWithoutAllocating)
{
    build(false);
    auto& model = processor->getManager();
    auto& player = model.getSamplePlayer();
    const auto file = sample_test::writeWav(temp.file("preview.wav"), sample_test::constant(96000, 0.5f, 2), sampleRate);

    // The transport stands still, so every track is silent.
    player.play(vek::File(file), "preview");
    ASSERT_TRUE(sample_test::waitUntil([&] { return player.isPlaying(); }));

    std::size_t allocations = 99;
    float mainSample = 0.0f, trackPeak = 1.0f;
    std::thread audio(
        [&]
        {
            process(4); // past the first ramps of the preview gain and the master volume
            testing_support::ScopedAllocationCount count;
            process(40);
            allocations = count.count();
            mainSample = buffer.getSample(0, block / 2);
            trackPeak = 0.0f;
            for (int t = 0; t < NumTracks; ++t)
                trackPeak = std::max(trackPeak, energy(trackBus(t)));
        });
    audio.join();

    EXPECT_EQ(allocations, 0u);
    EXPECT_NEAR(mainSample, 0.5f * 0.708f * model.masterVolume.load(), 1e-5f);
    EXPECT_EQ(trackPeak, 0.0f);
    player.stop();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

namespace
{
// Sanitizers slow the blocks down many times; there a few seconds per case show the same paths.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double secondsPerCase = 3.0;
#else
constexpr double secondsPerCase = 60.0;
#endif

// What a MIDI controller and keyboard send while the instrument plays: the performance rows (cue,
// solo and snapshot keys) and controllers learned for values that change on the audio thread.
const char* const learnedTargets[] = {
    "Volume Track 1", "Pan Track 2",  "Filter Frequency", "Filter Resonance",
    "Shuffle",        "Quantization", "Track Delay",      "Track Solo 3",
    "Pitch Active",   "Lock",         "Cue Hold",         "Volume Master "};

juce::MidiMessage midiEventNumber(int i)
{
    const int kind = i % 8;
    const int which = (i / 8) % 8;
    const bool on = (i / 64) % 2 == 0;
    switch (kind)
    {
    case 0:
        return on ? juce::MidiMessage::noteOn(1, 36 + which, (uint8_t)100)
                  : juce::MidiMessage::noteOff(1, 36 + which);
    case 1:
        return on ? juce::MidiMessage::noteOn(1, 48 + which, (uint8_t)90)
                  : juce::MidiMessage::noteOff(1, 48 + which);
    case 2:
        return on ? juce::MidiMessage::noteOn(1, 60 + which, (uint8_t)80)
                  : juce::MidiMessage::noteOff(1, 60 + which);
    case 3:
        return juce::MidiMessage::pitchWheel(1, 8192 + 500 * which);
    default:
        return juce::MidiMessage::controllerEvent(1, 20 + (i / 4) % (int)std::size(learnedTargets),
                                                  (i * 37) % 128);
    }
}
} // namespace

// Eight busy tracks played for a minute with MIDI input at every rate and block size a host may
// choose: after a short warm-up no audio block makes a heap call.
TEST(ProcessorAllocation, BusyTracksWithMidiNeverAllocateAtAnyRateOrBlockSize)
{
    sample_test::TempFolder temp;
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        // As a plug-in, following the host's transport and sending the tracks' MIDI to it.
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
        auto processor = std::make_unique<KXProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        auto& model = processor->getManager();
        FixedPlayHead head;
        processor->setPlayHead(&head);
        const auto sounds = temp.file("rate" + juce::String((int)rate));
        ASSERT_TRUE(sounds.createDirectory());
        bench::setUpBusyTracks(model, sounds, rate, 4096, true);

        auto& learn = model.getMidiLearnManager();
        for (int i = 0; i < (int)std::size(learnedTargets); ++i)
        {
            const int target = testing_support::midiLearnTargetNamed(learnedTargets[i]);
            ASSERT_GE(target, 0) << learnedTargets[i];
            KXMidiLearnManager::MidiMapping mapping;
            mapping.ccNumber = (uint16_t)(20 + i);
            learn.setMapping(target, mapping);
        }

        for (const int blockSize : {32, 64, 512, 4096})
        {
            SCOPED_TRACE(juce::String(rate) + " Hz, blocks of " + juce::String(blockSize));
            processor->prepareToPlay(rate, blockSize);
            head.position = 0;
            juce::AudioBuffer<float> buffer(processor->getTotalNumOutputChannels(), blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize(64 * 1024);

            // An event every 10 ms of audio, wherever it falls in the blocks.
            const int eventSpacing = (int)(rate / 100.0);
            const int warmUpBlocks = (int)(rate / 2.0) / blockSize + 1;
            const int blocks = (int)(rate * secondsPerCase) / blockSize;
            std::atomic<bool> done{false};
            std::size_t allocations = 0;
            int worstBlock = -1;
            float loudest = 0.0f;
            int notesToHost = 0;
            std::thread audio(
                [&]
                {
                    int64_t sample = 0;
                    int event = 0;
                    for (int b = 0; b < warmUpBlocks + blocks;
                         ++b, sample += blockSize, head.position = sample)
                    {
                        midi.clear();
                        for (; (int64_t)event * eventSpacing < sample + blockSize; ++event)
                            midi.addEvent(midiEventNumber(event),
                                          (int)((int64_t)event * eventSpacing - sample));
                        const juce::ScopedLock lock(processor->getCallbackLock());
                        if (b < warmUpBlocks)
                        {
                            processor->processBlock(buffer, midi);
                            continue;
                        }
                        testing_support::ScopedAllocationCount count;
                        processor->processBlock(buffer, midi);
                        const auto made = count.count();
                        if (made > 0 && worstBlock < 0)
                            worstBlock = b;
                        allocations += made;
                        loudest = std::max(loudest, buffer.getMagnitude(0, 0, blockSize));
                        for (const auto meta : midi)
                            notesToHost += meta.getMessage().isNoteOn() ? 1 : 0;
                    }
                    done = true;
                });
            while (!done)
                juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
            audio.join();
            EXPECT_EQ(allocations, 0u) << "first in block " << worstBlock;
            EXPECT_GT(loudest, 0.0f) << "the tracks played";
            EXPECT_GT(notesToHost, 0) << "and sent their notes to the host";
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        }
        processor->setPlayHead(nullptr);
    }
}

// A sound change asks for a fade-out from the message thread, but the audible gain belongs to the
// audio thread: the request waits for the next block, which applies it before its own target.
TEST_F(ProcessorAudio, SoundChangeHandsItsFadeOutToTheAudioThread)
{
    build(false);
    start();
    process(4);
    auto& track = *processor->getManager().getTrack(2);
    ASSERT_TRUE(track.sounding.load());

    track.randomizeAll(false, KXDiceMode::Random, KXGenerationSelection::Sounds, false);
    EXPECT_EQ(track.outputGain.getTargetValue(), 1.0f) << "written beside the audio thread";
    EXPECT_FALSE(track.outputGain.isSmoothing());

    process();
    // Faded towards 0, then given the block's own target: the ramp restarted from where it was.
    EXPECT_TRUE(track.outputGain.isSmoothing());
    EXPECT_EQ(track.outputGain.getTargetValue(), 1.0f);
    EXPECT_GT(energy(trackBus(2)), 0.0f);
}

// Fade-out requests from the message thread while the audio thread plays: the audible gain is
// handed over, never shared (ThreadSanitizer reports a race here if it is written from both).
TEST_F(ProcessorAudio, FadeOutRequestsWhilePlayingDoNotShareTheGain)
{
    build(false);
    start();
    process(4);
    auto& track = *processor->getManager().getTrack(2);
    ASSERT_TRUE(track.sounding.load());

    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            process(2000);
            done = true;
        });
    int requests = 0;
    while (!done.load())
    {
        track.randomizeAll(false, KXDiceMode::Random, KXGenerationSelection::Sounds, false);
        ++requests;
        std::this_thread::yield();
    }
    audio.join();

    EXPECT_GT(requests, 0);
    process(rampLength / block + 2);
    EXPECT_FALSE(track.outputGain.isSmoothing());
    EXPECT_EQ(track.outputGain.getCurrentValue(), 1.0f);
    EXPECT_GT(energy(trackBus(2)), 0.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}
