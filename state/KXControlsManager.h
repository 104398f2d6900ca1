#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/dice/KXPatternPicker.h"
#include "state/KXActionManager.h"
#include "support/KXExposedParameterId.h"
#include "support/KXTypes.h"

class KXManager;
class KXTrack;

// The command layer of the instrument model, and the owner of the host parameters: inside a plug-in
// it creates the 84 automatable parameters and carries model changes back to them.
class KXControlsManager
{
public:
    class ExposedParameter;

    // With a processor (and outside the standalone application) the host parameters are created and
    // added to it in id order; the processor owns them.
    explicit KXControlsManager(KXManager& manager);
    ~KXControlsManager();

    // Host parameters exist only in the plug-in deliverables, never in the standalone application.
    static bool hasHostParameters();

    // Registers the next host parameter of a model without a processor; parameters go in id order.
    void addHostParameter(juce::AudioProcessorParameter* parameter);
    juce::AudioProcessorParameter* getHostParameter(int id) const;
    int getNumHostParameters() const { return (int)parameters.size(); }

    KXManager& getManager() { return manager; }

    // Tells the host that a parameter now has a normalised value, inside a change gesture unless it
    // is a switch. At once on the message thread; from any other thread the value is handed over
    // without locking or allocating, and the value the model holds then is pushed on the message
    // thread.
    void setValueNotifyingHost(KXExposedParameterId id, float value);

    // After host automation stored a value without the model's setters (any thread, the audio
    // thread included: no lock, no allocation): the model's listeners hear of parameter id on the
    // message thread, once for however many values arrive until then.
    void announceLater(int id)
    {
        // Already waiting: nothing to do, which is what a host moving a value in every block meets.
        if (!unannounced[(size_t)id].load(std::memory_order_relaxed))
            scheduleAnnouncement(id);
    }

    // Temporary randomisation on or off: track -1 is the selected-track byte, 0 every track, 1..8
    // one track. Unless the call came from the host, the new state is pushed to the host parameter
    // of that choice.
    void setTemporarilyRandomForTrack(bool on, int track, bool notify, bool fromHost);

    // What a SMART generation says when no preset marked SMART has a step to generate from.
    static inline const juce::String noSmartSourceMessage{
        "SMART generates from the presets marked SMART, and none of them has a step on. Mark presets with "
        "steps as SMART, or choose RANDOM or REMIX."};

    // One generation as one undo step: scope 0 is every track, 1..8 one track. Absent mode and
    // selection take the instrument's current ones. A generation reads preset files and allocates,
    // so it runs on the message thread only, one at a time: called from any other thread (audio
    // thread, host thread, MIDI learn) or from inside a running generation, it is posted there.
    void randomize(uint8_t scope, bool aiActive, bool notify, std::optional<KXDiceMode> mode = {},
                   std::optional<KXGenerationSelection> selection = {});
    // Generations started so far.
    uint32_t getGenerationCount() const { return generationCount.load(std::memory_order_relaxed); }

    // Commands on the selected track or, with all selected, on tracks 1 to 8 in order. Those that
    // make their own undo step (randomize, randomizeLane, resetSequencerLane, eraseTrack) run on
    // the message thread: called on any other thread (host, MIDI learn, infinity) they are posted
    // there. The others leave the undo step to their caller.

    // With all tracks selected, resets the linear-group tracks within the generation's scope.
    void resetLinearGroupTracks(uint8_t scope = 0);
    // New values for one lane, as one undo step.
    void randomizeLane(KXSequencerMode lane, bool notify);
    // The lane of the current sequencer mode back to the default step's values, as one undo step.
    void resetSequencerLane();
    void shiftForward();
    void shiftBackward();
    void transposePattern(bool up);
    // With all tracks selected, tracks whose triplet mode differs from track 1 get the step
    // converted between 24 and 32 steps.
    void setRangeStart(uint8_t step);
    void setRangeEnd(uint8_t step);
    // Unlocks track 0..7 and its steps and erases its pattern, as one undo step.
    void eraseTrack(uint8_t track);
    // On every track, one column copied onto another.
    void copyColumns(int from, int to);
    // Every track to volume 0.9 and pan 0, the master volume to 0.9; the host is told.
    void resetMixer();
    void setFixedPitchRangeActive(bool active);
    void setFixedPitchRange(juce::Range<int> range);

    // What steps through the presets the open editor lists, as one undo step; the editor's preset
    // strip installs itself here while it exists.
    class PresetStepper
    {
    public:
        virtual ~PresetStepper() = default;
        virtual void stepPreset(int8_t delta) = 0;
    };
    // Message thread. Removing a stepper that is no longer the installed one changes nothing.
    void setPresetStepper(PresetStepper* stepper) { presetStepper = stepper; }
    void removePresetStepper(PresetStepper* stepper)
    {
        if (presetStepper == stepper)
            presetStepper = nullptr;
    }

    // The open editor's preset list loads the preset after (or before) the current one, as one undo
    // step. Without an open editor there is no list to step through: nothing happens. Message
    // thread: called on any other thread (MIDI learn) the step is posted there.
    void nextPreset();
    void previousPreset();

    // The source-preset picker of Random and Smart generations.
    KXPatternPicker& getPatternPicker() { return patternPicker; }

private:
    template <typename Fn>
    void forEachTarget(Fn&& fn);
    void setRangeBound(uint8_t step, bool end);
    void stepPreset(int8_t delta);

    void pushPending(int id);
    void pushNow(int id, float value);
    // A generation asked for by a host trigger: the A.I. flag follows the selected genres, read on
    // the message thread.
    void randomizeFromHost(uint8_t scope);

    void scheduleAnnouncement(int id);
    // Message thread: tells the listeners of every parameter announceLater collected.
    void announceNow();
    struct Announcer : juce::AsyncUpdater
    {
        explicit Announcer(KXControlsManager& m) : manager(m) {}
        void handleAsyncUpdate() override { manager.announceNow(); }
        KXControlsManager& manager;
    };

    bool generating = false;
    KXPatternPicker patternPicker;
    PresetStepper* presetStepper = nullptr;

    KXManager& manager;
    std::vector<juce::AudioProcessorParameter*> parameters;
    std::array<std::atomic<float>, NumExposedParameters> pendingValues{};
    std::array<std::atomic<bool>, NumExposedParameters> pending{};
    KXMessageThreadInbox inbox;
    std::array<std::atomic<bool>, NumExposedParameters> unannounced{};
    std::atomic<bool> announcementDue{false};
    Announcer announcer{*this};
    std::atomic<uint32_t> generationCount{0};

    JUCE_DECLARE_NON_COPYABLE(KXControlsManager)
};
