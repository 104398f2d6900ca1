// The built VST3 bundle played the way a host plays it: the host's own audio thread calls process
// with a busy state, automates many parameters every block and sends MIDI, while the host's message
// thread is held up for a while and then catches up. No process call may touch the heap.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include "engine/SampleTestAudio.h"
#include "midi/KXMidiLearnManager.h"
#include "state/HostTestSupport.h"
#include "state/KXManager.h"
#include "state/KXProcessor.h"
#include "support/KXExposedParameterId.h"
#include "support/tables/KXTextTables.h"
#include "testing/AllocationCounter.h"
#include "testing/MidiLearnTargetNamed.h"

using namespace host_test;

class HostAudioThread : public PluginHostTest
{
};

namespace
{
// Controllers learned for values set on the audio thread, and one command ("Shift Right") that MIDI
// learn hands to the message thread with every message.
const char* const learnedTargets[] = {
    "Volume Track 1", "Pan Track 2",    "Filter Frequency", "Filter Resonance", "Shuffle",
    "Quantization",   "Track Delay",    "Track Solo 3",     "Pitch Active",     "Lock",
    "Cue Hold",       "Volume Master ", "Shift Right"};
constexpr int firstLearnedController = 20;

// The user's mappings file, which every new instance reads: written by an instrument built into the
// tests before the bundle is loaded, removed again afterwards.
struct LearnedControllers
{
    LearnedControllers()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
        KXProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        auto& learn = processor.getManager().getMidiLearnManager();
        for (int i = 0; i < (int)std::size(learnedTargets); ++i)
        {
            const int target = testing_support::midiLearnTargetNamed(learnedTargets[i]);
            EXPECT_GE(target, 0) << learnedTargets[i];
            KXMidiLearnManager::MidiMapping mapping;
            mapping.ccNumber = (uint16_t)(firstLearnedController + i);
            learn.setMapping(target, mapping);
        }
        learn.writeStateToFile();
        EXPECT_TRUE(file.existsAsFile()) << file.getFullPathName();
    }
    ~LearnedControllers() { file.deleteFile(); }

    const juce::File file = KXMidiLearnManager::getMappingsFile();
};

// Event i of a player's MIDI: the four performance rows (cue, solo and two rows of snapshot keys,
// pressed and released), the pitch wheel, and the learned controllers.
juce::MidiMessage playerEvent(int i)
{
    const int kind = i % 8;
    const int which = (i / 8) % 8;
    const bool on = (i / 64) % 2 == 0;
    if (kind < 4)
    {
        const int note = 36 + 12 * kind + which;
        return on ? juce::MidiMessage::noteOn(1, note, (uint8_t)100) : juce::MidiMessage::noteOff(1, note);
    }
    if (kind == 4)
        return juce::MidiMessage::pitchWheel(1, 8192 + 500 * which);
    return juce::MidiMessage::controllerEvent(
        1, firstLearnedController + (i / 3) % (int)std::size(learnedTargets), (i * 37) % 128);
}

// The host's automation for block b: the continuous values move every block; switches and triggers
// of the last track flip now and then (a generation, a temporary randomisation, the filter).
void automate(const juce::Array<juce::AudioProcessorParameter*>& parameters, int b)
{
    juce::Random random(b);
    for (int id = 0; id < NumExposedParameters; ++id)
    {
        float value = 0.0f;
        if (id < TrackMuteParameter || id == ComplexityParameter)
            value = 0.3f + 0.5f * random.nextFloat();
        else if (id == TrackMuteParameter + 7)
            value = (b / 64) % 2 == 0 ? 0.0f : 1.0f;
        else if (id == RandomizeTrackParameter + 7)
            value = (b / 128) % 2 == 0 ? 0.0f : 1.0f;
        else if (id == TemporarilyRandomizeTrackParameter + 7)
            value = (b / 200) % 2 == 0 ? 0.0f : 1.0f;
        else if (id >= TrackFilterActiveParameter && id < ComplexityParameter)
            value = ((b / 32 + id) % 3) == 0 ? 1.0f : 0.0f;
        else
            continue; // solos, "Randomize All" and the "All" switch stay where they are
        parameters[id]->setValue(value);
    }
}

// Threads of this process by id, as the kernel lists them.
std::vector<pid_t> threadsOfThisProcess()
{
    std::vector<pid_t> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.push_back((pid_t)std::stol(entry.path().filename().string()));
    return ids;
}

// Holds every thread the plug-in started where it stands, its message thread among them (it runs
// the plug-in's messages until a host run loop is attached), as a scheduler that does not run them
// would: a signal to each whose handler waits until the test lets them go. The wait is bounded, so
// that an audio thread waiting for one of them shows up as a failure rather than a hang.
class PluginThreadsStall
{
public:
    // Threads that exist now are the host's and the test's own; they are never held.
    PluginThreadsStall() : before(threadsOfThisProcess())
    {
        struct sigaction action
        {
        };
        action.sa_handler = &standStill;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR2, &action, &previous);
    }
    ~PluginThreadsStall()
    {
        release();
        // Every handler has returned before the old one comes back.
        while (inHandler.load() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sigaction(SIGUSR2, &previous, nullptr);
    }

    // Returns once every thread started since, but the caller's, stands still.
    void hold()
    {
        holding = true;
        const auto self = (pid_t)syscall(SYS_gettid);
        int sent = 0;
        for (const auto id : threadsOfThisProcess())
            if (id != self && std::find(before.begin(), before.end(), id) == before.end() &&
                syscall(SYS_tgkill, getpid(), id, SIGUSR2) == 0)
                ++sent;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (inHandler.load() < sent && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        held += inHandler.load();
    }
    void release() { holding = false; }
    int threadsHeld() const { return held; }

private:
    static void standStill(int)
    {
        const int savedErrno = errno;
        ++inHandler;
        const timespec pause{0, 1000000};
        for (int i = 0; i < 60000 && holding.load(); ++i)
            nanosleep(&pause, nullptr);
        --inHandler;
        errno = savedErrno;
    }

    inline static std::atomic<bool> holding{false};
    inline static std::atomic<int> inHandler{0};
    const std::vector<pid_t> before;
    struct sigaction previous
    {
    };
    int held = 0;
};

// Every host parameter's listener calls, counted where they come from a thread other than the
// host's message thread and its audio thread: a plug-in whose host lent it no thread must tell the
// host nothing from a thread of its own.
class HostThreadsWatch : public juce::AudioProcessorParameter::Listener
{
public:
    explicit HostThreadsWatch(std::thread::id main) : mainThread(main) {}

    void setAudioThread(std::thread::id id) { audioThread.store(id); }
    int callsFromOtherThreads() const { return others.load(); }

    void parameterValueChanged(int, float) override { check(); }
    void parameterGestureChanged(int, bool) override { check(); }

private:
    void check()
    {
        const auto self = std::this_thread::get_id();
        if (self != mainThread && self != audioThread.load())
            ++others;
    }

    const std::thread::id mainThread;
    std::atomic<std::thread::id> audioThread{};
    std::atomic<int> others{0};
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double secondsPerPhase = 0.5;
#else
constexpr double secondsPerPhase = 3.0;
#endif
// Events a block may carry to and from the plug-in without the host's own lists growing.
constexpr int hostEventListSize = 512;
} // namespace

// Every rate and block size a host may choose: after a short warm-up the message threads of the
// plug-in and the host, and every other thread the plug-in started, stand still for three seconds of
// audio and then catch up during three more; the process calls on the host's audio thread make no
// heap call in either phase, and the plug-in tells the host nothing from a thread of its own.
TEST_F(HostAudioThread, BusyStateWithAutomationAndMidiNeverAllocatesWhileTheMessageThreadStalls)
{
    sample_test::TempFolder temp;
    const auto chunk = playingState(temp);
    const LearnedControllers learned;
    auto* const messages = juce::MessageManager::getInstance();
    PluginThreadsStall stall;

    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        auto plugin = loadBrevonix(rate, 4096);
        ASSERT_NE(plugin, nullptr);
        plugin->enableAllBuses();
        restore(*plugin, chunk);
        HostTransport transport;
        plugin->setPlayHead(&transport);
        const auto& parameters = plugin->getParameters();
        ASSERT_GE(parameters.size(), NumExposedParameters);
        HostThreadsWatch watch(std::this_thread::get_id());
        for (auto* parameter : parameters)
            parameter->addListener(&watch);

        bool firstBlockSize = true;
        for (const int blockSize : {32, 64, 512, 4096})
        {
            SCOPED_TRACE(juce::String(rate) + " Hz, blocks of " + juce::String(blockSize));
            plugin->prepareToPlay(rate, blockSize);
            juce::AudioBuffer<float> buffer(plugin->getTotalNumOutputChannels(), blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize(64 * 1024);

            // The samples load in the background: the state plays once the main output is heard.
            if (std::exchange(firstBlockSize, false))
                ASSERT_TRUE(sample_test::waitUntil(
                    [&]
                    {
                        for (int b = 0; b < 16; ++b, transport.position += blockSize)
                        {
                            midi.clear();
                            plugin->processBlock(buffer, midi);
                            if (peakOf(buffer, blockSize) > 0.0f)
                                return true;
                        }
                        return false;
                    }));

            // A player's event every 10 ms of audio, wherever it falls in the blocks.
            const int eventSpacing = (int)(rate / 100.0);
            const int warmUpBlocks = (int)(rate / 4.0) / blockSize + 2;
            const int phaseBlocks = (int)(rate * secondsPerPhase) / blockSize;
            enum Phase
            {
                warmingUp,
                stalled,
                catchingUp,
                done
            };
            std::atomic<int> phase{warmingUp};
            std::array<std::size_t, 3> allocations{};
            int firstAllocatingBlock = -1;
            float loudest = 0.0f;

            std::thread audio(
                [&]
                {
                    int64_t sample = 0;
                    int event = 0;
                    for (int b = 0; b < warmUpBlocks + 2 * phaseBlocks; ++b, sample += blockSize)
                    {
                        if (b == 0)
                            watch.setAudioThread(std::this_thread::get_id());
                        if (b == warmUpBlocks)
                            stall.hold();
                        if (b == warmUpBlocks + phaseBlocks)
                            stall.release();
                        if (b == warmUpBlocks || b == warmUpBlocks + phaseBlocks)
                            ++phase;

                        // The host starts its automation after the warm-up, as a session does
                        // when the first automated passage comes.
                        if (b >= warmUpBlocks)
                            automate(parameters, b);
                        midi.clear();
                        for (; (int64_t)event * eventSpacing < sample + blockSize; ++event)
                            midi.addEvent(playerEvent(event), (int)((int64_t)event * eventSpacing - sample));
                        // The host's own event lists grow to a busy block's size during the
                        // warm-up: the plug-in passes its incoming MIDI on to the host.
                        if (b == 0)
                            for (int i = 0; i < hostEventListSize; ++i)
                                midi.addEvent(i % 2 == 0 ? juce::MidiMessage::noteOn(16, 1, (uint8_t)1)
                                                         : juce::MidiMessage::noteOff(16, 1),
                                              i % blockSize);
                        transport.position = sample;

                        testing_support::ScopedAllocationCount count;
                        plugin->processBlock(buffer, midi);
                        const auto made = count.count();
                        if (b >= warmUpBlocks)
                        {
                            allocations[(size_t)phase.load()] += made;
                            if (made > 0 && firstAllocatingBlock < 0)
                                firstAllocatingBlock = b - warmUpBlocks;
                            loudest = std::max(loudest, peakOf(buffer, blockSize));
                        }
                    }
                    phase = done;
                });
            // Nor does the host's own message thread run until the stall is over.
            while (phase.load() < catchingUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            while (phase.load() != done)
                messages->runDispatchLoopUntil(5);
            audio.join();
            stall.release();
            messages->runDispatchLoopUntil(50);

            EXPECT_EQ(allocations[stalled], 0u)
                << "while the message thread stood still; first in counted block " << firstAllocatingBlock;
            EXPECT_EQ(allocations[catchingUp], 0u)
                << "while the message thread caught up; first in counted block " << firstAllocatingBlock;
            EXPECT_GT(loudest, 0.0f) << "the tracks played";
            plugin->releaseResources();
        }
        EXPECT_GT(stall.threadsHeld(), 0) << "no thread of the plug-in was held up";
        EXPECT_EQ(watch.callsFromOtherThreads(), 0) << "the host heard from a thread of the plug-in's own";
        for (auto* parameter : parameters)
            parameter->removeListener(&watch);
        plugin->setPlayHead(nullptr);
    }
}

// A freshly loaded instance played from its first block while its samples still load: after the
// first block, which sets up the audio thread's storage, no block allocates, neither the first ones
// after activation nor those that swap the loaded samples in.
TEST_F(HostAudioThread, AFreshInstanceAllocatesInNoBlockAfterItsFirst)
{
    sample_test::TempFolder temp;
    const auto chunk = playingState(temp);
    constexpr double rate = 48000.0;
    for (const int blockSize : {32, 512})
    {
        SCOPED_TRACE("blocks of " + juce::String(blockSize));
        auto plugin = loadBrevonix(rate, blockSize);
        ASSERT_NE(plugin, nullptr);
        plugin->enableAllBuses();
        restore(*plugin, chunk);
        HostTransport transport;
        plugin->setPlayHead(&transport);
        plugin->prepareToPlay(rate, blockSize);
        juce::AudioBuffer<float> buffer(plugin->getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize(64 * 1024);

        std::atomic<bool> done{false};
        std::size_t allocations = 0;
        int firstAllocatingBlock = -1;
        bool heard = false;
        std::thread audio(
            [&]
            {
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                int afterHeard = 0;
                for (int b = 0; afterHeard < 400 && std::chrono::steady_clock::now() < giveUp;
                     ++b, transport.position += blockSize)
                {
                    midi.clear();
                    if (b == 0)
                        for (int i = 0; i < hostEventListSize; ++i)
                            midi.addEvent(i % 2 == 0 ? juce::MidiMessage::noteOn(16, 1, (uint8_t)1)
                                                     : juce::MidiMessage::noteOff(16, 1),
                                          i % blockSize);
                    else
                        midi.addEvent(playerEvent(b), 0);

                    testing_support::ScopedAllocationCount count;
                    plugin->processBlock(buffer, midi);
                    const auto made = count.count();
                    if (b > 0 && made > 0)
                    {
                        allocations += made;
                        if (firstAllocatingBlock < 0)
                            firstAllocatingBlock = b;
                    }
                    heard = heard || peakOf(buffer, blockSize) > 0.0f;
                    afterHeard += heard ? 1 : 0;
                }
                done = true;
            });
        // The samples load in the background and reach the audio thread through the message thread.
        while (!done.load())
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        audio.join();

        EXPECT_TRUE(heard) << "the samples never played";
        EXPECT_EQ(allocations, 0u) << "first in block " << firstAllocatingBlock;
        plugin->releaseResources();
        plugin->setPlayHead(nullptr);
    }
}
