// Keys from the on-screen keyboard on the message thread and MIDI from the audio thread at the same
// time, with learned controls, learn mode and device changes in between: nothing may deadlock, and
// no output is used after it was replaced. A watchdog ends the process should it hang.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "midi/FakeMidiDevices.h"
#include "midi/KXMidiLearnManager.h"
#include "midi/KXPerformanceManager.h"
#include "state/KXAppSettings.h"
#include "state/KXProcessor.h"
#include "support/ApplicationDataFolder.h"
#include "testing/TempFolder.h"

namespace
{
using testing_support::device;
using testing_support::FakeMidiDevices;
using testing_support::FakeMidiOutput;

// Aborts the test program unless disarmed in time: a deadlock fails loudly instead of hanging.
class Watchdog
{
public:
    explicit Watchdog(int seconds)
        : thread(
              [this, seconds]
              {
                  std::unique_lock<std::mutex> l(lock);
                  // The predicate is checked before the first sleep and after each wake-up, so a
                  // disarm that comes before the thread waits is seen and a spurious wake-up does
                  // not end the wait. The result is false only if the time ran out with disarmed
                  // still unset.
                  if (!wake.wait_for(l, std::chrono::seconds(seconds), [this] { return disarmed; }))
                  {
                      std::fprintf(stderr, "watchdog: no progress for %d s, the threads are deadlocked\n",
                                   seconds);
                      // A failed expectation could not end threads that wait for each other; abort
                      // ends the whole process.
                      std::abort();
                  }
              })
    {
    }

    ~Watchdog()
    {
        {
            // Set under the lock, so the change cannot fall between the thread's check of the
            // predicate and its sleep, where the notification would be lost. The inner scope frees
            // the lock before the join, as the thread needs it to return from its wait.
            const std::lock_guard<std::mutex> l(lock);
            disarmed = true;
        }
        wake.notify_all();
        thread.join();
    }

private:
    std::mutex lock;
    std::condition_variable wake;
    bool disarmed = false;
    // Declared last: the thread starts in the initialiser list and uses the three members above at
    // once, so they must be built first.
    std::thread thread;
};
} // namespace

TEST(MidiStress, KeysFromBothThreadsWithLearnAndDeviceChangesNeverDeadlock)
{
    // Declared before the processor and so destroyed after it: the folder goes only when nothing
    // built on it is left.
    struct Folder
    {
        ~Folder() { path.deleteRecursively(); }
        juce::File path = testing_support::makeUniqueTempFolder("midi-stress");
    } folder;
    const vek::ScopedApplicationDataFolderOverride appData(folder.path);
    KXAppSettings::instance().autosaveRemix = false;

    KXProcessor processor;
    auto& model = processor.getManager();
    auto& keys = model.getPerformanceManager();
    auto& learn = model.getMidiLearnManager();
    auto& midiManager = model.getMidiManager();
    auto state = std::make_shared<FakeMidiDevices::State>();
    state->outputs = {device("Out A"), device("Out B")};
    midiManager.setDevices(std::make_unique<FakeMidiDevices>(state));
    // Both flags are static and outlive a test, so they are set here whatever ran before;
    // recordBlocks is switched on again at the end.
    FakeMidiOutput::recordBlocks = false;
    FakeMidiOutput::deadUse = false;

    constexpr int block = 128;
    processor.prepareToPlay(48000.0, block);
    processor.getTransport().setSyncToHost(false, false);
    processor.getTransport().setPlaying(true, false, true);
    for (int t = 0; t < NumTracks; ++t)
        for (uint8_t s = 0; s < NumSteps; s += 2)
            model.getTrack(t)->setStepActive(s, true);
    // Fills slots 0, 3, 6 up to 21 and leaves the others empty, so the snapshot keys meet both
    // kinds.
    for (int slot = 0; slot < 24; slot += 3)
        model.getActionManager().saveSnapshot((uint8_t)slot);

    // Learned controls: track volumes on controllers 20.., solo switches on keys of octave 8.
    for (int t = 0; t < NumTracks; ++t)
    {
        KXMidiLearnManager::MidiMapping volume;
        volume.ccNumber = (uint16_t)(20 + t);
        learn.setMapping(90 + t, volume);
        KXMidiLearnManager::MidiMapping solo;
        solo.isController = false;
        solo.noteNumber = (uint8_t)(96 + t);
        learn.setMapping(50 + t, solo);
    }

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    const Watchdog watchdog(60);

    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(processor.getTotalNumOutputChannels(), block);
            juce::MidiBuffer midi;
            midi.ensureSize(64 * 1024);
            // Fixed seeds here and on the message thread repeat the same choices in each run; only
            // the interleaving of the threads varies.
            juce::Random random(7);
            while (!stop.load())
            {
                midi.clear();
                for (int e = 0; e < 12; ++e)
                {
                    const int pos = random.nextInt(block);
                    switch (random.nextInt(4))
                    {
                    case 0: // a performance key in any row
                        // Notes 36 to 83, the same 48 keys the screen plays as 0 to 47. Presses
                        // and releases are drawn independently, so a key may go down twice or up
                        // without having been down.
                        midi.addEvent(juce::MidiMessage::noteOn(1, 36 + random.nextInt(48), (uint8_t)100),
                                      pos);
                        break;
                    case 1:
                        midi.addEvent(juce::MidiMessage::noteOff(1, 36 + random.nextInt(48)), pos);
                        break;
                    case 2: // a learned controller
                        midi.addEvent(juce::MidiMessage::controllerEvent(1, 20 + random.nextInt(8),
                                                                         random.nextInt(128)),
                                      pos);
                        break;
                    default: // a learned key
                        // The velocity is 0 or 90, and a note-on with velocity 0 counts as a
                        // note-off.
                        midi.addEvent(juce::MidiMessage::noteOn(1, 96 + random.nextInt(8),
                                                                (uint8_t)(random.nextInt(2) * 90)),
                                      pos);
                        break;
                    }
                }
                if (random.nextInt(20) == 0)
                    midiManager.allNotesOffRequest = true;
                {
                    // Held for the block alone; the scope ends before the sleep, which leaves the
                    // message thread a chance to take the lock.
                    const juce::ScopedLock lock(processor.getCallbackLock());
                    processor.processBlock(buffer, midi);
                }
                ++blocks;
                // A device calls back at intervals; between blocks the callback lock is free.
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });

    // The message thread plays the on-screen keyboard, switches learn mode and holds, and swaps
    // the output devices, for two seconds.
    juce::Random random(11);
    auto& screen = keys.getKeyboardState();
    int actions = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + 2000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        const int key = random.nextInt(48);
        if (screen.isNoteOn(1, key))
            screen.noteOff(1, key, 0.0f);
        else
            screen.noteOn(1, key, 0.8f);
        // Rounds 0 to 3 of every eight change a mode or a device, rounds 4 to 7 only play a key.
        switch (actions++ % 8)
        {
        case 0:
            learn.setActive(!learn.isActive());
            learn.selectedTarget = (uint8_t)random.nextInt(kx::NumMidiLearnTargets);
            break;
        case 1:
            keys.setHoldCue(!keys.isHoldCue());
            break;
        case 2:
            // Swaps a track's output while the audio thread may be inside a block, the case
            // deadUse watches for.
            midiManager.setMidiOutputDevice((uint8_t)random.nextInt(NumTracks), (uint8_t)random.nextInt(3));
            break;
        case 3:
            keys.setQuantMode(!keys.isQuantMode());
            break;
        default:
            break;
        }
        // Delivers what the audio thread posted, and paces the loop.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    stop = true;
    audio.join();
    learn.setActive(false);
    // Only after the join, when no further block can press a key again.
    keys.releaseAllKeys();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    FakeMidiOutput::recordBlocks = true;

    EXPECT_GT(blocks.load(), 50);
    // With 21 rounds, each of the four cases above has run three times, for example learn mode in
    // rounds 0, 8 and 16.
    EXPECT_GT(actions, 20);
    EXPECT_FALSE(FakeMidiOutput::deadUse.load()) << "an output was used after it was replaced";
}
