#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "engine/dice/KXDice.h"
#include "engine/track/KXInfinityRequest.h"
#include "engine/track/KXSample.h"
#include "engine/track/KXTrackBase.h"
#include "engine/track/KXTrackFilter.h"
#include "engine/track/KXTrackStateRecord.h"
#include "support/KXHostValueEpoch.h"
#include "support/ListenerList.h"
#include "support/RecursiveMutex.h"
#include "support/VekFile.h"

class KXEngineHost;
class KXPlayhead;

// One of the eight tracks: a 32-step pattern with the settings that say how it is played, its
// sample voice, its generator and its filter. Every setter compares, stores under the track's
// lock and notifies exactly one listener callback once the lock is released: at once on the
// message thread, queued from any other thread. Host automation's continuous values are the
// exception (storeHostValue).
class KXTrack : public KXTrackBase
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void stepChanged(uint8_t /*track*/, uint8_t /*step*/) {}
        // true when the number, joins or activity of steps may have changed.
        virtual void patternChanged(bool /*layoutChanged*/) {}
        virtual void rangeChanged(uint8_t /*track*/, const KXTrackRange& /*range*/) {}
        virtual void quantizationChanged(uint8_t /*track*/, KXNoteLength /*noteLength*/) {}
        virtual void shuffleChanged(uint8_t /*track*/, double /*shuffle*/) {}
        virtual void volumeChanged(uint8_t /*track*/, double /*volume*/) {}
        virtual void panChanged(uint8_t /*track*/, double /*pan*/) {}
        virtual void infinityChanged(uint8_t /*track*/, bool /*on*/) {}
        virtual void infinityTimesChanged(uint8_t /*track*/, uint8_t /*loops*/) {}
        virtual void infinityCountChanged(uint8_t /*track*/, uint8_t /*loopsPlayed*/) {}
        virtual void stepsRandomized(uint8_t /*track*/) {}
        virtual void densityRandomized(uint8_t /*track*/) {}
        virtual void pitchRandomized(uint8_t /*track*/) {}
        virtual void volumeRandomized(uint8_t /*track*/) {}
        virtual void panRandomized(uint8_t /*track*/) {}
        virtual void soloChanged(uint8_t /*track*/, bool /*solo*/) {}
        virtual void muteChanged(uint8_t /*track*/, bool /*mute*/) {}
        virtual void lockTrackChanged(uint8_t /*track*/, bool /*locked*/) {}
        virtual void lockStepsModeChanged(uint8_t /*track*/, bool /*on*/) {}
        virtual void linearGroupChanged(uint8_t /*track*/, bool /*active*/) {}
        virtual void chokeGroupChanged(uint8_t /*track*/, uint8_t /*group*/) {}
        virtual void sampleLockChanged(uint8_t /*track*/, bool /*locked*/) {}
        // Carries the track number 1..8, not the index.
        virtual void temporarilyRandomChanged(uint8_t /*trackNumber*/, bool /*on*/) {}
        virtual void previewedChanged(uint8_t /*track*/, bool /*on*/) {}
        virtual void delayChanged(uint8_t /*track*/, double /*delay*/) {}
        virtual void tuneChanged(uint8_t /*track*/, int /*semitones*/) {}
        virtual void bypassChanged(uint8_t /*track*/, KXSequencerMode /*lane*/, bool /*bypassed*/) {}
        virtual void colourChanged(uint8_t /*track*/, uint8_t /*colour*/, uint8_t /*previousColour*/) {}
        virtual void iconChanged(uint8_t /*track*/, const juce::String& /*iconName*/) {}
        virtual void tripletModeChanged(uint8_t /*track*/, bool /*on*/) {}
        virtual void cueEnded(uint8_t /*track*/) {}
        virtual void filterFrequencyChanged(uint8_t /*track*/, float /*hertz*/) {}
        virtual void filterResonanceChanged(uint8_t /*track*/, float /*resonance*/) {}
        virtual void filterTypeChanged(uint8_t /*track*/, KXFilterType /*type*/) {}
        virtual void filterActiveChanged(uint8_t /*track*/, bool /*active*/) {}
    };

    // Holds the track's lock for one edit, optionally after an outer lock (the processor's). Edits
    // nest; notifications the message thread raises meanwhile are delivered once the outermost edit
    // has released every lock, so a listener never runs while the track is locked. Code that edits
    // a track from outside takes this rather than the bare mutex.
    class ScopedEdit
    {
    public:
        explicit ScopedEdit(KXTrack& track, const juce::CriticalSection* outerLock = nullptr);
        ~ScopedEdit();

    private:
        KXTrack& track;
        const juce::CriticalSection* outerLock;

        JUCE_DECLARE_NON_COPYABLE(ScopedEdit)
    };

    using BeatGroups = std::array<uint8_t, 16>;
    static BeatGroups defaultBeatGroups();

    KXTrack(KXEngineHost& manager, juce::AudioFormatManager& formats, uint8_t index, KXPlayhead* transport);
    ~KXTrack() override;

    void prepareToPlay(int samplesPerBlockExpected) override;

    // Renders one block of audio and MIDI (audio thread; implemented with playback).
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midi);

    void addListener(Listener* listener) { listeners.add(listener); }
    void removeListener(Listener* listener) { listeners.remove(listener); }

    // Single steps. Out-of-range values and locked steps are ignored, never clamped.
    void setStep(uint8_t step, const Step& value);
    void setStepActive(uint8_t step, bool on);
    void setStepDensity(uint8_t step, uint8_t density);
    void setStepPitch(uint8_t step, uint8_t pitch);
    void setStepVolume(uint8_t step, uint8_t volume);
    void setStepPan(uint8_t step, int8_t pan);
    void setStepFlam(uint8_t step, uint8_t flam);
    void setStepLock(uint8_t step, bool locked);
    void resetStep(uint8_t step);

    // Joins: steps first..last play as one note.
    void setJoined(uint8_t a, uint8_t b);
    void separeSteps(uint8_t step);
    void separeAllSteps();

    // Played range; every setter keeps it ordered and inside the playable steps.
    void setRange(const KXTrackRange& range, bool force);
    void setRangeStart(uint8_t step, bool notify, bool unused = false);
    void setRangeEnd(uint8_t step, bool notify, bool unused = false);

    // Whole pattern.
    void reset();
    void resetLockSteps();
    void erase();
    void copyFromOther(KXTrack* source, uint8_t fromGroup, uint8_t toGroup, uint8_t groupCount, bool whole);
    void setBeatGroups(BeatGroups table, bool apply);
    void applyBeatGroup(uint8_t group, bool advance);
    void setQuantization(KXNoteLength noteLength, bool notify, bool fromHost);
    void setLockStepsModeActive(bool on);
    void setDelay(double milliseconds);
    void setShuffle(double shuffle, bool unused = false);
    void setTune(int semitones);

    // Mixer, filter and switches.
    void setVolume(float volume, bool notify, bool fromHost);
    void setPan(int8_t pan, bool notify, bool fromHost);
    void setFilterFrequency(float hertz, bool notify, bool fromHost);
    void setFilterResonance(float resonance, bool notify, bool fromHost);
    void setFilterType(KXFilterType type, bool notify);
    void setFilterActive(bool on, bool notify, bool fromHost);
    void setSolo(bool solo, bool notify, bool unused, bool fromHost);
    void setMute(bool mute, bool notify, bool unused, bool fromHost);
    void setLockTrack(bool locked, bool unused1 = false, bool unused2 = false);
    void setInfinity(bool on, bool notify, bool unused = false);
    void setInfinityTimes(uint8_t loops, bool notify);
    void setColourIndex(uint8_t colourIndex);
    void setIconName(juce::String name);
    void setBypass(KXSequencerMode lane, bool bypassed);
    void setLinearGroupActive(bool on);
    void setChokeGroup(uint8_t group, bool notify);

    // Manual preview of the track's sound; callable from any thread without the track lock.
    void setPreviewed(bool on, uint8_t note, float velocity);
    // Audio thread, at block start: applies the preview gain change the last setPreviewed asked for.
    void applyPendingPreviewGain();

    // The audible gain belongs to the audio thread: any thread asks for a fade-out before a sound
    // change, and the processor applies it with its own target of the block (audio thread).
    void requestFadeOut() { fadeOutRequest.store(true, std::memory_order_release); }
    void setAudibleTarget(float target);

    // Loads the track's sample, or reports a missing file through the popup queue.
    void loadSampleFile(const vek::File& file);

    // ---- Pattern transforms (KXTrackTransforms.cpp) and MIDI pattern export (KXTrackMidiExport.cpp)

    // Rotates the unlocked steps of the range by one, or whole beats with their states when a beat
    // of the range is grouped. Refused while the track or the generator's Steps lane is locked.
    void shiftPattern(bool towardsStart);
    // Every pitch one semitone up or down through setStepPitch; 127 and 0 stay where they are.
    void transposePattern(bool up);
    // Snaps every unlocked step's pitch to the nearest note of the generator's scale (upper on a tie).
    void fitPitchToScale();
    // Installs a stored pattern (undo, snapshots). Damaged values are brought back into range.
    void loadPattern(const Steps& pattern, bool applyFixedNote);
    // On: keeps the pattern and generates a new one; off: puts the kept pattern back exactly.
    void setTemporarilyRandom(bool on, bool notifyListeners);
    bool isTemporarilyRandom() const { return temporarilyRandom.load(std::memory_order_relaxed); }

    // A copy of a pattern whose every field lies in its range and whose joins hold their own step.
    static Steps sanitizedPattern(const Steps& pattern);

    // Appends one pass of the pattern through the range as note events, timed in ticks of a file
    // of 960 ticks per quarter note from the start of the range.
    void writeMidiPattern(juce::MidiMessageSequence& sequence);

    // The beat-group table kept with the steps of a temporary randomisation.
    BeatGroups backupBeatGroups = defaultBeatGroups();

    // ---- end of pattern transforms and MIDI pattern export

    // ---- Generation (KXTrackRandomize.cpp)

    // The track's half of a generation: Remix varies its own pattern; Random takes the pattern (and,
    // by selection, the sample) of the track's element in the preset the picker queued; Smart draws
    // a SMART preset. Locked lanes, locked steps and groups holding locked steps are kept at every
    // complexity. aiActive is not read here (the picker used it). Message thread: it reads preset
    // files and allocates.
    void randomizeAll(bool aiActive, KXDiceMode mode, KXGenerationSelection selection, bool notify);

    // New values for one lane from the track's generator; locked steps keep theirs.
    void randomizeSteps(bool notify);
    void randomizeDensity(bool notify);
    void randomizePitch(bool notify);
    void randomizeVolume(bool notify);
    void randomizePan(bool notify);

    // The empty pattern (every step off, default values, groups ungrouped) where the locks allow:
    // locked steps, locked lanes and groups holding locked steps stay as they are.
    void resetPatternKeepingLocks();

    // The Remix variation of 32 steps (the track's own or a snapshot's): switches off max(1, n / 5) of
    // the n active unlocked steps and switches on as many inactive unlocked ones (free in the
    // linear-group mask when it is given). Does not allocate.
    void remixSteps(Step* steps, const std::vector<bool>& free);
    // 32 flags: true where no other linear-group track has an active step.
    std::vector<bool> getLinearGroupFreeSteps();
    // Resets the 32 steps and switches on one triplet template of the row (track 0 or 1).
    void generateTripletTemplate(Step* steps, uint8_t row);

private:
    using StepFlags = std::array<bool, NumSteps>;
    void remixStepsMasked(Step* steps, const StepFlags* free);
    void linearGroupFreeSteps(StepFlags& free);
    void loadPresetPattern(const juce::String& key, KXGenerationSelection selection, const StepFlags* free);
    // Takes the new pattern in steps and beatGroups and puts back what the locks keep of old.
    void mergeWithLocks(const Steps& old, const BeatGroups& oldGroups, const StepFlags* free);
    void randomizeLane(KXSequencerMode lane, bool notifyLane);

public:
    // ---- end of generation

    uint8_t getIndex() const { return index; }
    KXEngineHost& getManager() { return manager; }
    KXSample& getSample() { return sample; }
    KXDice& getDice() { return dice; }
    KXTrackFilter& getFilter() { return filter; }
    vek::RecursiveMutex& getMutex() { return mutex; }

    // The continuous values host automation moves with every block. The host's writes store them
    // without the track's lock, for playback to pick up at its next block; they neither push back to
    // the host nor notify: the writer collects what changed and calls announceHostValue on the
    // message thread, once for however many values arrived meanwhile.
    enum class HostValue : uint8_t
    {
        volume,
        pan,
        filterFrequency,
        filterResonance
    };
    // Any thread; true when the value changed. Pan is -50..50.
    bool storeHostValue(HostValue which, float value)
    {
        const auto store = [](auto& field, auto v)
        {
            if (field.load(std::memory_order_relaxed) == v)
                return false;
            field.store(v, std::memory_order_relaxed);
            return true;
        };
        switch (which)
        {
        case HostValue::volume:
            return store(volume, value);
        case HostValue::pan:
            return store(pan, (int8_t)value);
        case HostValue::filterFrequency:
            if (!store(filterFrequency, value))
                return false;
            filter.setFrequency(value);
            return true;
        case HostValue::filterResonance:
            if (!store(filterResonance, value))
                return false;
            filter.setResonance(value);
            return true;
        }
        return false;
    }
    // Message thread: the listeners hear of the value the track holds now.
    void announceHostValue(HostValue which);

    bool isSolo() const { return solo.load(std::memory_order_relaxed); }
    bool isMute() const { return mute.load(std::memory_order_relaxed); }
    bool isLockTrack() const { return lockTrack.load(std::memory_order_relaxed); }
    bool isLockStepsMode() const { return lockStepsMode; }
    bool isLinearGroup() const { return linearGroup; }
    bool isTripletMode() const { return tripletMode; }
    bool isInfinity() const { return infinity; }
    uint8_t getInfinityTimes() const { return infinityTimes; }
    // Loops played since the last variation; written by the audio thread, read for display.
    uint8_t getInfinityCount() const { return infinityCount; }
    uint8_t getColourIndex() const { return colour; }
    juce::String getIconName() const { return iconName; }
    BeatGroups getBeatGroups() const { return beatGroups; }
    uint8_t getLastPlayableStep() const { return lastPlayableStep(tripletMode); }
    float getFilterFrequency() const { return filterFrequency.load(std::memory_order_relaxed); }
    float getFilterResonance() const { return filterResonance.load(std::memory_order_relaxed); }
    KXFilterType getFilterType() const { return filterType; }
    bool isFilterActive() const { return filterActive.load(std::memory_order_relaxed); }

    // ---- State documents (KXTrackState.cpp)

    // Writes the track's object: its keys, the object "pattern" and the generator's object "dice".
    void saveState(vek::Writer& writer);
    // Reads and checks everything the mode applies before it changes anything, then applies it: a
    // damaged document raises the reader's error and leaves the track as it was. Locks come last.
    void loadState(const vek::Reader& reader, LoadingMode mode);

    // The two halves of loadState, for an owner that reads all its tracks before it changes any.
    // The prepared state holds a reader of the document, which must outlive it.
    struct PreparedState
    {
        KXTrackStateRecord record;
        LoadingMode mode = LoadingMode::Everything;
        std::shared_ptr<vek::Reader> dice; // the generator's object, read once already
        // Whether the instrument's lock of MIDI output notes shapes the load (fixed pitch kept, every
        // step given it). A whole instrument state that carries its own lock is applied as stored.
        bool followNoteLock = true;
    };
    // Raises the reader's errors; changes nothing.
    PreparedState prepareState(const vek::Reader& reader, LoadingMode mode);
    void applyPreparedState(const PreparedState& state);
    // Validates a record and applies what the mode covers, as a load does (the generator aside).
    void applyState(KXTrackStateRecord record, LoadingMode mode);
    // The record of the track as saveState writes it.
    KXTrackStateRecord captureState();
    // Loads the sample a document names (inside the sample library by a relative path, elsewhere by
    // its full path) or clears it for "". A path that is refused or missing leaves the track without
    // a sample and is reported; a missing one is still saved with the track.
    void loadSampleByName(const juce::String& path);
    // The stored form of the track's sample as saveState writes it.
    juce::String getStoredSamplePath();

private:
    void applySound(const KXTrackStateRecord& record);
    // noteLock: every step takes the generator's fixed pitch.
    void applyPattern(const KXTrackStateRecord& record, bool noteLock);
    void applyLocks(const KXTrackStateRecord& record, LoadingMode mode);
    const juce::CriticalSection* processorLock() const;

    // The sample path the last loadSampleByName was given, and the sample's request count after it:
    // while nothing else has been asked of the sample, the path stands for its sound, loaded or not.
    juce::String namedSample;
    uint32_t namedSampleRequest = 0;

public:
    // ---- end of state documents

private:
    template <typename Callback>
    void notify(Callback&& callback);
    void pushToHost(int parameterBase, float value);
    void setTripletMode(bool on);
    void reanchorStepOffset(const KXTrackRange& newRange);
    KXTrackRange limitRange(KXTrackRange newRange) const;
    // Checks shared by the single-field step setters; the caller holds the lock.
    bool canEditStepValue(uint8_t step) const;
    void updateDelayInSamples();

public:
    // Members below are shared with playback, the processor, the MIDI and performance managers.
    KXEngineHost& manager;
    juce::AudioFormatManager& formats;
    uint8_t index;
    KXSample sample;
    KXDice dice;
    // The audible gain: mute, solo and transport stop; the processor sets its target every block
    // (audio thread only; see setAudibleTarget).
    juce::SmoothedValue<float> outputGain{1.0f};
    KXTrackFilter filter;
    bool infinity = false;
    uint8_t infinityTimes = 1;
    uint8_t infinityCount = 0;
    std::atomic<uint8_t> displayedStep{0};
    // displayedStep belongs to a track that runs under a playing transport at a position of 0 or
    // more; the views read both without a lock.
    std::atomic<bool> displayRunning{false};
    // A note-on was sent and not yet ended; the MIDI manager also reads and clears it.
    bool midiNoteActive = false;
    juce::MidiMessage lastMidiNoteOn;
    // The track's voice sounds (set by playback).
    std::atomic<bool> sounding{false};
    juce::Random random;
    std::atomic<float> peakRight{0.0f};
    std::atomic<float> peakLeft{0.0f};

private:
    vek::RecursiveMutex mutex;

public:
    std::atomic<bool> solo{false};
    std::atomic<bool> mute{false};
    std::atomic<bool> lockTrack{false};
    // Preview hand-over: written by setPreviewed from any thread, read by the audio thread.
    std::atomic<bool> previewing{false};
    std::atomic<bool> previewRequest{false};
    juce::SmoothedValue<float> previewGain{1.0f};
    bool lockStepsMode = false;
    bool linearGroup = false;

private:
    // Host automation may change every setting of a track in every block: the queue holds about
    // half a second of that, so a message thread that stalls meanwhile costs the audio thread no
    // allocation.
    vek::ListenerList<Listener> listeners{1024};

public:
    float lastVolume = 0.0f;
    bool sampleLock = false;
    std::atomic<bool> temporarilyRandom{false};
    int32_t delayCounter = 0;
    Steps backupSteps;
    std::atomic<uint8_t> previewNote{60};
    std::atomic<float> previewVelocity{1.0f};
    int16_t stepOffset = 0;
    bool tripletMode = false;
    BeatGroups beatGroups;
    uint8_t colour;
    juce::String iconName;

private:
    enum class PreviewGainChange : uint8_t
    {
        none,
        restore,
        fadeOut
    };
    std::atomic<PreviewGainChange> pendingPreviewGain{PreviewGainChange::none};
    std::atomic<bool> fadeOutRequest{false};

    // Edits in progress on the thread holding the lock, and the notifications the message thread
    // raised meanwhile; they are delivered once the lock is released.
    int editDepth = 0;
    std::atomic<juce::Thread::ThreadID> editingThread{nullptr};
    std::vector<std::function<void(Listener&)>> deferredNotifications;

public:
    // After a value that a host parameter shows was stored other than by storeHostValue.
    static void hostValuesChanged() { kx::hostValueEpoch::advance(); }

private:
    // The same for the setters a host parameter drives: the host's own writes, and a switch cleared
    // because the host set its partner, are what the host sent, not changes made beside it.
    void changedBesideHost(bool fromHost)
    {
        if (!fromHost && !partnerOfHostWrite)
            hostValuesChanged();
    }
    // Set (under the lock) while mute or solo clears its partner because the host set it.
    bool partnerOfHostWrite = false;

    // ---- Playback (audio thread, under the track's lock; KXTrackPlayback.cpp) --------------------
public:
    // Infinity's Remix generations on their way to the message thread.
    KXInfinityRequest& getInfinityRequest() { return infinityRequest; }

private:
    // What the step clock reads of the transport and the track once per block.
    struct ClockBlock;

    void prepareVoice();
    void runStepClock(const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midi, bool previewSounding);
    void startNote(const ClockBlock& clock, const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midi,
                   int i, uint8_t k, double progress, double share, bool firstSample);
    // The sounding note as the sub-hit test reads it.
    struct NoteShape;
    NoteShape noteShapeOf(uint8_t k, const ClockBlock& clock) const;
    // The sample from which the clock must run sample by sample again (n when the block is done).
    int skipQuietSamples(const ClockBlock& clock, const NoteShape& note, int64_t base, int i, int n,
                         int slotJoinLength);
    void playSubHit(const NoteShape& note, const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midi,
                    int i, double progress);
    void loopWrapped();
    void chokeOtherTracks();
    void sendNoteOn(juce::MidiBuffer& midi, int samplePosition, uint8_t shift);
    void sendNoteOff(juce::MidiBuffer& midi, int samplePosition);
    void updateDisplayedStep();
    void stopForTransport(const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midi);
    void endPreview(const juce::AudioSourceChannelInfo& info);
    void applyOutputStage(const juce::AudioSourceChannelInfo& info);

    // What a stretch of quiet samples was found quiet for: the slot, the note and the clock.
    struct QuietKey
    {
        int64_t counter = 0;
        uint8_t joinPosition = 0;
        int joinLength = 1;
        bool subHits = false;
        int hits = 1;
        double flamPoint = 0.0;
        double pairLength = 0.0;
        double swingShare = 0.0;
    };
    // Clock samples (transport position less the delay) known to start nothing. The clock may run
    // ahead of its stored state through them: lastProgress and lastStepFraction then belong to an
    // earlier sample until catchUpClock works out those of the last sample passed.
    struct QuietSpan
    {
        int64_t through = std::numeric_limits<int64_t>::min(); // last sample known quiet for key
        QuietKey key;
        int64_t passed = std::numeric_limits<int64_t>::min(); // last sample the clock has passed
        bool deferred = false;                                // the stored state lags behind passed
    };
    QuietKey quietKeyOf(const ClockBlock& clock, const NoteShape& note, int slotJoinLength) const;
    bool quietKeyHolds(const ClockBlock& clock, const NoteShape& note, int slotJoinLength) const;
    // Stores the state of the last sample passed, when the clock ran ahead of it.
    void catchUpClock();

    KXInfinityRequest infinityRequest{manager, index};
    // Where the first sample of a run snapped to, in pairs.
    double snappedPairs = 0.0;
    QuietSpan quietSpan;
    // Clock samples known to lie in one slot, for the displayed step's look-ahead.
    struct KnownSlot
    {
        int64_t counter = std::numeric_limits<int64_t>::min();
        int64_t from = 0;
        int64_t through = -1;
        double pairLength = 0.0;
        double swingShare = 0.0;
    };
    KnownSlot displayedSlot;

    JUCE_DECLARE_NON_COPYABLE(KXTrack)
};

// In the header, so that the track's operations may live in several source files.
template <typename Callback>
void KXTrack::notify(Callback&& callback)
{
    // Only the message thread delivers at once, so only its notifications need to wait for the
    // lock to be released; other threads queue theirs in order.
    if (juce::MessageManager::existsAndIsCurrentThread() &&
        editingThread.load(std::memory_order_relaxed) == juce::Thread::getCurrentThreadId())
        deferredNotifications.emplace_back(std::forward<Callback>(callback));
    else
        listeners.call(std::forward<Callback>(callback));
}
