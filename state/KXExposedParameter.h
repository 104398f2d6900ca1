#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "state/KXControlsManager.h"

// One automatable host parameter. It keeps no model state of its own: getValue reads the model and
// setValue writes it through the model's setters, marked as coming from the host so that nothing is
// pushed back. The id is also the parameter's index in the host. Hosts send every parameter with
// every block, and some ask for every value first: the continuous values (master volume, volumes,
// pans, filter frequencies and resonances) are a class of their own per kind, whose writes go
// straight from the host's value to a lock-free store in the model and whose getValue answers the
// host's own last value while the model holds what it means; the others go through the model's
// setters when they change.
class KXControlsManager::ExposedParameter : public juce::AudioProcessorParameter
{
public:
    // What a parameter controls; per-track kinds act on track (id - base).
    enum class Kind : uint8_t
    {
        MasterVolume,
        Volume,
        Pan,
        Quantization,
        FilterFrequency,
        FilterResonance,
        Mute,
        Solo,
        Randomize,
        TemporarilyRandomize,
        FilterActive,
        Complexity
    };

    // The parameter for an id, of the class its kind takes.
    static std::unique_ptr<ExposedParameter> create(KXControlsManager& owner, KXExposedParameterId id);
    ~ExposedParameter() override;

    static Kind kindOf(int id);
    static juce::String nameOf(int id);
    static float defaultValueOf(int id);

    // One for every kind, so that a host sending all of them calls the same code each time: the
    // host's repeat of a value is dropped here, anything else goes on to receive.
    void setValue(float newValue) final;
    float getDefaultValue() const override { return defaultValue; }
    juce::String getName(int maximumStringLength) const override;
    juce::String getLabel() const override { return {}; }
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText(float normalisedValue, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;
    bool isMetaParameter() const override;

    // Message thread: the model's listeners hear of the value a lock-free host write stored.
    void announce();
    // The model's value to the host's listeners. It never writes the model, not even when the
    // listeners answer with a value at once. What the host itself sent last stays noted: its next
    // repeat is weighed against that, not against what the model told it.
    void sendToHost(float value);

    // While a host restores the instrument's state (any thread): the host learns the restored
    // values from the state itself, so the restore tells it nothing, and every value on its way to
    // the host from before the restore is dropped; it would carry what the restore replaced.
    class StateRestore
    {
    public:
        explicit StateRestore(KXControlsManager& manager);
        ~StateRestore();

    private:
        KXControlsManager& manager;
        const KXControlsManager* const outer;
        JUCE_DECLARE_NON_COPYABLE(StateRestore)
    };
    // Whether the calling thread is restoring the state of that instrument.
    static bool restoringOnThisThread(const KXControlsManager& manager);

    // Read before the value to push is; a push may leave for the host only while it is current.
    uint32_t restoreEpoch() const { return restores.load(); }
    bool mayPush(uint32_t epoch) const { return restoresRunning.load() == 0 && restores.load() == epoch; }

    // Marks the model's value to be told to the host with the next block rather than at once: a
    // value the model uses snapped from what the host wrote (a quantisation between two note
    // lengths), or a change of the model's own where no thread of the host's may tell it now.
    void tellWithNextBlock();
    // Audio thread, with every block, under the processor's callback lock: each parameter marked
    // so tells the host the model's value. Off the message thread JUCE's wrappers pass it on with
    // the block's own parameter changes, without the edit controller the host's thread uses.
    // While a restore runs, the marks are dropped: the host learns the restored values from the
    // state itself.
    static void tellHostDueValues(KXControlsManager& manager);

    KXExposedParameterId getId() const { return id; }
    Kind getKind() const { return kind; }

    // Set while an editor control holds the host's change gesture open (a fader drag): the model's
    // updates in between are then not wrapped in gestures of their own.
    std::atomic<bool> inGesture{false};

protected:
    ExposedParameter(KXControlsManager& owner, KXExposedParameterId id);

private:
    // Each kind reads the model in getValue without asking for the kind; the continuous ones
    // also store the host's values in receive.
    template <Kind>
    class Continuous;
    template <Kind>
    class Stepped;

    // What a host value is noted with in the current host-value epoch, or in the one given.
    static uint64_t noteOf(float value);
    static uint64_t noteOf(float value, uint32_t epoch);
    // The value a note was taken of.
    static float valueOf(uint64_t note);

    // Track 0..7 of a per-track parameter; -1 for the instrument-wide ones and the "All" triggers.
    int trackIndex() const;
    KXTrack* track() const;
    // setValue past the repeat check (the continuous kinds have their own); note is what the value
    // is noted with once the model holds it.
    virtual void receive(float newValue, uint64_t note);
    void apply(float value);
    // What getValue reads once the model holds the host's value.
    float heldFor(float value) const;

    KXControlsManager& owner;
    const KXExposedParameterId id;
    const Kind kind;
    const float defaultValue;
    const juce::String name;
    // trackIndex(), worked out once: it is needed with every value the host sends.
    const int8_t slot;
    // The model's place for the track of that slot (null for the instrument-wide ones): the track
    // in it changes when tracks are swapped, the place does not.
    const std::unique_ptr<KXTrack>* const trackSlot;
    // Randomize triggers act on the rising edge only: the level last written by the host.
    std::atomic<bool> triggerHeld{false};
    // Hosts send every parameter with every block, mostly unchanged: the value is noted with the
    // host-value epoch once the model holds it, and the same value in the same epoch is dropped
    // without asking the model. 0 notes nothing.
    std::atomic<uint64_t> noted{0};
    // The level the "All" temporary randomisation switch was last written with.
    std::atomic<bool> allSwitchHeld{false};
    // Moves when a state restore begins and when it ends.
    std::atomic<uint32_t> restores{0};
    std::atomic<int> restoresRunning{0};
    // The model's value waits to be told with the next block.
    std::atomic<bool> dueWithBlock{false};

    JUCE_DECLARE_NON_COPYABLE(ExposedParameter)
};

// Conversions between a normalised host value and the model's values, shared with the tests.
namespace kx::host
{
// Nearest integer, ties to even.
double roundHalfToEven(double x);
int panFromValue(float v);
float valueFromPan(int pan);
int noteLengthFromValue(float v);
float hertzFromValue(float v);
float valueFromHertz(float hertz);
float resonanceFromValue(float v);
float valueFromResonance(float resonance);
uint8_t percentFromValue(float v);
} // namespace kx::host
