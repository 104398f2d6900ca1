#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <boost/container/static_vector.hpp>

#include <atomic>
#include <bitset>
#include <cstdint>

#include "engine/track/KXTrack.h"
#include "state/KXActionManager.h"
#include "state/KXProcessorListener.h"
#include "support/ListenerList.h"
#include "support/RecursiveMutex.h"
#include "support/SpscQueue.h"

class KXManager;
class KXProcessor;
class KXPlayhead;

namespace vek
{
class Writer;
class Reader;
} // namespace vek

// What a click on a snapshot key of the on-screen keyboard does.
enum class KXSnapshotAction : uint8_t
{
    None = 0,
    Move = 1,
    Lock = 2,
    Clear = 3
};

// The performance keyboard: keys 0..7 cue tracks, 12 solos all tracks, 13..20 solo tracks 0..7,
// 24..47 are the 24 snapshots. Key events can latch (hold) and, while the transport plays, wait
// for the next sixteenth note (quant), which the audio block announces through applyPendingEvents.
//
// Keys come from two sides. The on-screen keyboard presses keys in keyboardState on the message
// thread. MIDI presses them on the audio thread through pressKey and releaseKey, which never touch
// keyboardState (its lock and its event buffer are not for the audio thread): the key acts at once,
// and the event reaches keyboardState, for display only, through a lock-free queue emptied on the
// message thread. So the audio thread, which holds the callback lock, never waits for the keyboard
// state's lock, and the message thread may take the callback lock inside it.
class KXPerformanceManager : public juce::MidiKeyboardState::Listener,
                             private KXProcessorListener,
                             public KXTrack::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void snapshotCleared() {}
        virtual void snapshotActionChanged(KXSnapshotAction) {}
        virtual void holdCueChanged(bool) {}
        virtual void holdSoloChanged(bool) {}
        virtual void holdSnapshotChanged(bool) {}
        virtual void quantModeChanged(bool) {}
        virtual void retriggerModeChanged(bool) {}
        virtual void keysChanged() {}
    };

    struct PendingEvent
    {
        int32_t key;
        bool on;
        float velocity;
    };

    // The settings of the "performance" section of the instrument-state document.
    struct StoredSettings
    {
        bool holdCue = false;
        bool holdSolo = false;
        bool holdSnapshot = false;
        bool quant = false;
        bool retrigger = false;
        KXSnapshotAction snapshotAction = KXSnapshotAction::None;
    };

    static constexpr int32_t noPendingSnapshot = 4096;
    static constexpr int numKeys = 48;
    // Events that can wait for one sixteenth; more are dropped rather than allocated for.
    static constexpr size_t pendingCapacity = 128;

    explicit KXPerformanceManager(KXManager& owner);
    ~KXPerformanceManager() override;

    // juce::MidiKeyboardState::Listener: the on-screen keyboard, message thread; the channel is
    // ignored.
    void handleNoteOn(juce::MidiKeyboardState*, int midiChannel, int key, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState*, int midiChannel, int key, float velocity) override;

    // A key of the keyboard from MIDI, on the audio thread (or any thread other than the message
    // thread's keyboard): acts without allocating; keyboardState shows it later.
    void pressKey(int key, float velocity);
    void releaseKey(int key);
    // Whether a key is down on either side.
    bool isKeyDown(int key) const;

    // Audio block, at each new sixteenth note (force false); the quant and retrigger switches
    // flush with force true.
    void applyPendingEvents(bool force);
    void performNoteOn(int key, float velocity);
    void performNoteOff(int key, bool force);

    // KXTrack::Listener: a latched cue key's preview has played to its end.
    void cueEnded(uint8_t track) override;

    void setHoldCue(bool on);
    void setHoldSolo(bool on);
    void setHoldSnapshot(bool on);
    void setSnapshotAction(KXSnapshotAction action);
    void setQuantMode(bool on);
    void setRetriggerMode(bool on);

    void clearSnapshot(uint8_t slot);
    void clearAllSnapshots();
    // A new variation in every unlocked slot; runs on the message thread (posted there otherwise).
    void generateSnapshots();
    void releaseAllKeys();

    void saveState(vek::Writer& writer, bool withoutSnapshotAction) const;
    // Reads the section without applying it; document errors raise.
    static StoredSettings readState(const vek::Reader& reader, bool withoutSnapshotAction);
    void applyState(const StoredSettings& settings, bool withoutSnapshotAction);
    void loadState(const vek::Reader& reader, bool withoutSnapshotAction);

    juce::MidiKeyboardState& getKeyboardState() { return keyboardState; }
    int32_t getCurrentSnapshot() const { return currentSnapshot.load(); }
    int32_t getPendingSnapshot() const { return pendingSnapshot.load(); }
    bool hasPendingEvents() const;
    // Keys whose press waits for the next sixteenth, bit per key: a copy for painting, read without
    // the mutex that the audio thread takes.
    uint64_t getQueuedPresses() const { return queuedPresses.load(std::memory_order_acquire); }
    bool isKeyHeld(int key) const;
    KXSnapshotAction getSnapshotAction() const { return snapshotAction.load(); }
    bool isHoldCue() const { return holdCue.load(); }
    bool isHoldSolo() const { return holdSolo.load(); }
    bool isHoldSnapshot() const { return holdSnapshot.load(); }
    bool isQuantMode() const { return quantMode.load(); }
    bool isRetriggerMode() const { return retriggerMode.load(); }

    void addListener(Listener* l) { listeners.add(l); }
    void removeListener(Listener* l) { listeners.remove(l); }

    // Single atomic bytes, read by the tracks on the audio thread; the setters write them and notify.
    std::atomic<bool> holdCue{false};
    std::atomic<bool> holdSolo{false};
    std::atomic<bool> holdSnapshot{false};
    std::atomic<KXSnapshotAction> snapshotAction{KXSnapshotAction::None};
    std::atomic<bool> quantMode{false};
    std::atomic<bool> retriggerMode{false};

private:
    class ScopedModelLock;

    struct KeyEvent
    {
        int8_t key = 0;
        bool on = false;
        float velocity = 0.0f;
    };

    static bool isCueKey(int key) { return key >= 0 && key <= 7; }
    static bool isSoloKey(int key) { return key >= 12 && key <= 20; }
    static bool isSnapshotKey(int key) { return key >= 24 && key < numKeys; }

    // The key logic shared by both sides: act at once, or queue for the next sixteenth.
    void keyPressed(int key, float velocity);
    void keyReleased(int key);
    void setCue(int track, bool on);
    void setSolo(int index, bool on);
    // Cue and solo states from the keys in force, each or-ed with the snapshot's own when given.
    void applyCueSoloStates(const KXActionManager::StateRecord* snapshot);
    bool onlyAllTracksSoloHeld() const;
    void stopTransportWhenIdle();
    void releaseHeldKeysOfGroup(bool cue);
    void setKeyDown(int key, bool down);
    void showKeysOnScreen();
    // Under the mutex, after every change of pendingEvents.
    void publishQueuedPresses();

    vek::ListenerList<Listener> listeners;
    KXManager* manager;
    KXPlayhead* playhead;
    KXProcessor* processor;
    KXActionManager* actionManager;
    std::atomic<int32_t> currentSnapshot{-1};
    std::atomic<int32_t> pendingSnapshot{noPendingSnapshot};
    juce::MidiKeyboardState keyboardState;
    // Cue and solo keys in force; a bit set rather than a hash set so that the audio thread never
    // allocates.
    std::bitset<numKeys> heldKeys;
    boost::container::static_vector<PendingEvent, pendingCapacity> pendingEvents;
    mutable vek::RecursiveMutex mutex;
    std::atomic<uint64_t> queuedPresses{0};
    // Keys down on the on-screen keyboard or from MIDI, bit per key.
    std::atomic<uint64_t> keysDown{0};
    // MIDI keys on their way to keyboardState for display; one writer (the MIDI side), one reader
    // (the message thread).
    vek::SpscQueue<KeyEvent, 256> keysToShow;
    std::atomic<bool> showPosted{false};
    // Set while keyboardState replays MIDI keys for display, so that they do not act twice.
    bool showingMidiKeys = false;
    KXMessageThreadInbox inbox;

    JUCE_DECLARE_NON_COPYABLE(KXPerformanceManager)
};
