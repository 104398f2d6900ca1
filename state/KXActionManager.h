#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "engine/track/KXTrack.h"
#include "state/KXPublishedRecords.h"
#include "support/KXTypes.h"
#include "support/ListenerList.h"
#include "support/VekFile.h"

class KXManager;
class KXProcessor;

namespace vek
{
class Writer;
class Reader;
} // namespace vek

// Runs work on the message thread: at once when called there, otherwise queued without allocating
// (the queue is the listener list's inline one), so the audio thread may post too. Queued work that
// has not run when the inbox is destroyed is dropped.
class KXMessageThreadInbox
{
public:
    KXMessageThreadInbox() { posts.add(&target); }

    // False when the work was dropped (on the audio thread, while the message thread stands still).
    template <typename Fn>
    bool post(Fn&& fn)
    {
        return posts.call([f = std::forward<Fn>(fn)](Target&) mutable { f(); });
    }

private:
    struct Target
    {
    };
    Target target;
    vek::ListenerList<Target> posts;

    JUCE_DECLARE_NON_COPYABLE(KXMessageThreadInbox)
};

// The undo history (a ring of 40 whole-instrument records) and the 24 snapshot slots. All records
// live inside this object and are overwritten in place; a record is applied back through the public
// setters of the tracks and the model, so every change reaches the views as a usual notification.
//
// Undo steps belong to the message thread: startAction and endAction do nothing elsewhere, and a
// snapshot recall or generation asked for on another thread is posted there. Callers that edit from other
// threads (host automation, MIDI learn, infinity) post their commands to the message thread first.
class KXActionManager
{
public:
    // What a record keeps of one track.
    struct TrackState
    {
        KXTrackBase::Steps steps = KXTrackBase::defaultSteps();
        KXTrackRange range;
        KXNoteLength quantization = NoteLength1_16;
        double shuffle = 0.0;
        float volume = 0.9f;
        int8_t pan = 0;
        bool infinity = false;
        uint8_t infinityTimes = 1;
        uint16_t pitchScaleId = 0;
        double sampleStart = 0.0;
        double sampleEnd = 1.0;
        double fadeIn = 0.0;
        double fadeOut = 0.0;
        bool reverse = false;
        bool lockSteps = false;
        bool lockDensity = false;
        bool lockPitch = false;
        bool lockVolume = false;
        bool lockPan = false;
        bool lockTrack = false;
        bool solo = false;
        bool mute = false;
        bool lockSampleParams = false;
        int32_t delay = 0;
        int32_t tune = 0;
        float filterFrequency = 150.0f;
        float filterResonance = 1.0f;
        bool filterActive = false;
        KXFilterType filterType = FilterLowPass;
        KXTrack::BeatGroups beatGroups = KXTrack::defaultBeatGroups();
        vek::File sampleFile;
    };

    // A flag read without a lock on one thread while another sets it (the filled flags of the history
    // records, a snapshot slot's filled, user and lock flags). Stored with release and read with
    // acquire, so a reader that sees a slot newly filled sees what was stored. Copies carry the value.
    class SharedFlag
    {
    public:
        SharedFlag(bool filled = false) noexcept : value(filled) {}
        SharedFlag(const SharedFlag& other) noexcept : value(other.load()) {}
        SharedFlag& operator=(const SharedFlag& other) noexcept { return *this = other.load(); }
        SharedFlag& operator=(bool filled) noexcept
        {
            value.store(filled, std::memory_order_release);
            return *this;
        }
        operator bool() const noexcept { return load(); }
        bool load() const noexcept { return value.load(std::memory_order_acquire); }

    private:
        std::atomic<bool> value;
    };

    // The whole-instrument record of the undo ring and of the snapshot slots.
    struct StateRecord
    {
        std::array<TrackState, NumTracks> tracks;
        double tempo = 120.0;
        bool manualTrigger = false;
        float masterVolume = 0.9f;
        std::array<uint8_t, NumTracks> cueFlags{};
        std::array<uint8_t, NumTracks + 1> soloFlags{};
        // Last, so a copy marks the record filled after its contents.
        SharedFlag initialized;
    };

    // A snapshot slot's flags, read by the keyboard and the performance keys on any thread. They
    // belong to the slot, not to its record: a new record published into the slot keeps them.
    struct SnapshotSlot
    {
        // The slot holds a state.
        SharedFlag initialized;
        // Stored by the user (a save or a move) rather than generated.
        SharedFlag user;
        SharedFlag lock;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void snapshotChanged(uint8_t /*slot*/) {}
        virtual void historyChanged() {}
        // An undo step was closed, undone or redone: what undo and redo can do may have changed.
        virtual void undoStepsChanged() {}
    };

    static constexpr int historySize = 40;
    static constexpr int maxUndoDepth = historySize - 1;
    static constexpr int numSnapshots = 24;
    static constexpr uint8_t noSnapshot = 255;

    // The snapshot slots' records: a save fills a spare and publishes it whole, a recall holds the
    // record published when it began. Spares cover every holder at once (a reader or a writer on
    // the audio thread, the message thread and a host's thread, two each at most).
    using SnapshotRecords = KXPublishedRecords<StateRecord, numSnapshots, 8>;
    // A snapshot slot's record, whole and unchanged while the handle lives.
    using HeldSnapshot = SnapshotRecords::Held;

    KXActionManager(KXProcessor* processor, KXManager* model,
                    std::array<std::unique_ptr<KXTrack>, NumTracks>& tracks);

    // One undo step: startAction copies the running instrument into the ring before the change,
    // endAction closes the step. Brackets nest into one step. Message thread only.
    void startAction();
    void endAction();

    // Under the processor's callback lock; close a step left open first. Message thread only.
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const { return undoDepth > 0; }

    // Captures into a snapshot slot as the user's own and makes it current.
    void saveSnapshot(uint8_t slot);
    // Recalls a filled slot as one undo step. Off the message thread (the performance keys on the
    // audio thread) the slot is applied at once without allocating or waiting; the state it replaces
    // is kept aside and becomes the undo step on the message thread.
    void loadSnapshot(uint8_t slot);
    // Empties and unlocks a slot.
    void resetSnapshot(uint8_t slot);
    // Moves a slot's state to another slot, which keeps its own lock; the source is left empty.
    void moveSnapshot(uint8_t from, uint8_t to);
    // Stores a Remix variation of the running pattern; the running instrument does not change.
    // Posted to the message thread from any other thread.
    void generateSnapshot(uint8_t slot);
    // Before a state chunk is applied: no history, no current snapshot, every slot empty and unlocked.
    void reset();

    // Copies the running instrument into a snapshot slot or a history record, and applies one back.
    // Neither allocates on a snapshot slot.
    void capture(bool toSnapshot, uint8_t index);
    void restore(bool fromSnapshot, uint8_t index);
    // The same on any record; neither allocates.
    void captureInto(StateRecord& record, bool snapshot);
    void applyRecord(const StateRecord& record, bool snapshot);

    // After the sample library moved: every history record and snapshot slot that names a sample
    // gets the file relocated returns for it (the same file when it did not move). Message thread;
    // relocated must not touch the disk, it runs under the callback lock.
    void relocateSampleFiles(const std::function<juce::File(const juce::File&)>& relocated);

    // The "snapshots" section of the instrument-state document. Reading handles each slot's
    // document errors itself: a damaged slot reads as empty.
    void serializeSnapshots(vek::Writer& writer) const;
    void deserializeSnapshots(const vek::Reader& reader);

    // A slot's flags; the keyboard also sets lock directly.
    const SnapshotSlot& getSnapshot(int slot) const { return snapshotSlots[(size_t)slot]; }
    SnapshotSlot& getSnapshot(int slot) { return snapshotSlots[(size_t)slot]; }
    // A slot's record as last published, held whole against saves on other threads while the
    // handle lives; any thread, lock-free and allocation-free.
    HeldSnapshot snapshotRecord(int slot) const { return snapshotRecords.hold((size_t)slot); }
    // Publishes a copy of a slot's record changed by change (StateRecord&); the flags stay. Copies
    // the record's sample locations: not on the audio thread.
    template <typename Change>
    void changeSnapshot(uint8_t slot, Change&& change)
    {
        if (slot < numSnapshots)
            snapshotRecords.change(slot, std::forward<Change>(change));
    }
    const StateRecord& getHistoryRecord(int index) const { return history[(size_t)index]; }
    uint8_t getCurrentSnapshot() const { return currentSnapshot.load(); }
    uint8_t getHead() const { return head; }
    int8_t getUndoDepth() const { return undoDepth; }
    bool isActionOpen() const { return actionOpen; }

    void addListener(Listener* l) { listeners.add(l); }
    void removeListener(Listener* l) { listeners.remove(l); }

    // An undo step was opened since the last snapshot recall; read by the performance keys on the
    // audio thread.
    std::atomic<bool> edited{false};

private:
    void readSnapshot(const vek::Reader& slots, uint8_t slot);
    // Captures the running instrument into a spare and publishes it as the slot's record.
    bool captureSnapshot(uint8_t slot);
    void resetSnapshotSlot(uint8_t slot);
    const juce::CriticalSection* callbackLock() const;
    static bool onMessageThread();
    static bool autosaveRemix();
    void recallOffMessageThread(uint8_t slot);
    void commitRecallUndoStep();

    KXProcessor* processor;
    KXManager* model;
    std::array<std::unique_ptr<KXTrack>, NumTracks>& tracks;
    std::array<StateRecord, historySize> history;
    std::array<SnapshotSlot, numSnapshots> snapshotSlots;
    SnapshotRecords snapshotRecords;
    uint8_t head = 0;
    int8_t undoDepth = 0;
    bool actionOpen = false;
    std::atomic<uint8_t> currentSnapshot{noSnapshot};
    // The running state a recall off the message thread replaced, waiting to become an undo step:
    // written by the recalling thread while recallUndoPending is clear, read by the message thread
    // while it is set.
    StateRecord recallUndoRecord;
    std::atomic<bool> recallUndoPending{false};
    // Guards the ring against a state chunk that resets it from the host's thread while the
    // message thread brackets an edit. Taken after the callback lock, never before it.
    juce::CriticalSection ringLock;
    vek::ListenerList<Listener> listeners;
    KXMessageThreadInbox inbox;

    JUCE_DECLARE_NON_COPYABLE(KXActionManager)
};

// Brackets the changes made while it lives as one undo step.
class KXScopedAction
{
public:
    explicit KXScopedAction(KXActionManager& a) : actions(a) { actions.startAction(); }
    ~KXScopedAction() { actions.endAction(); }

private:
    KXActionManager& actions;
    JUCE_DECLARE_NON_COPYABLE(KXScopedAction)
};

// Runs an edit as one undo step.
template <typename Edit>
void asOneUndoStep(KXActionManager& actions, Edit&& edit)
{
    const KXScopedAction step(actions);
    edit();
}
