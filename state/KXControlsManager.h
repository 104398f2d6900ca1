#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/dice/KXPatternPicker.h"
#include "support/KXTypes.h"
#include "support/ListenerList.h"

class KXManager;

// Host parameter ids; a parameter's id is also its index in the host. Per-track parameters are
// the base plus the track index 0..7.
enum KXExposedParameterId : uint8_t
{
    MasterVolumeParameter = 0,
    TrackVolumeParameter = 1,
    TrackPanParameter = 9,
    TrackQuantizationParameter = 17,
    TrackFilterFrequencyParameter = 25,
    TrackFilterResonanceParameter = 33,
    TrackMuteParameter = 41,
    TrackSoloParameter = 49,
    RandomizeAllParameter = 57,
    RandomizeTrackParameter = 58,
    TemporarilyRandomizeAllParameter = 66,
    TemporarilyRandomizeTrackParameter = 67,
    TrackFilterActiveParameter = 75,
    ComplexityParameter = 83
};
constexpr int NumExposedParameters = 84;

constexpr KXExposedParameterId trackParameterId(KXExposedParameterId base, int track)
{
    return (KXExposedParameterId)(base + track);
}

// The command layer of the instrument model. For now it carries model changes back to the host
// parameters; the parameters themselves are registered by the processor when it runs as a plug-in.
// The message thread's side of a generation requested from another thread: reached through a
// listener list, whose queue takes a call from the audio thread without allocating.
struct KXGenerationRunner
{
    virtual ~KXGenerationRunner() = default;
    virtual void runPendingGenerations() = 0;
};

class KXControlsManager : private juce::AsyncUpdater, private KXGenerationRunner
{
public:
    explicit KXControlsManager(KXManager& manager);
    ~KXControlsManager() override;

    // Host parameters exist only in the plug-in deliverables, never in the standalone application.
    static bool hasHostParameters();

    // Registers the next host parameter; parameters are added in id order.
    void addHostParameter(juce::AudioProcessorParameter* parameter);
    juce::AudioProcessorParameter* getHostParameter(int id) const;

    KXManager& getManager() { return manager; }

    // Tells the host that a parameter now has a normalised value. At once on the message thread;
    // from any other thread the value is handed over without locking or allocating, and the latest
    // value of each parameter is pushed on the message thread.
    void setValueNotifyingHost(KXExposedParameterId id, float value);

    // One generation as one undo step: scope 0 is every track, 1..8 one track. Absent mode and
    // selection take the instrument's current ones. A generation reads preset files and allocates,
    // so it runs on the message thread only, one at a time: called from any other thread (audio
    // thread, host thread) or from inside a running generation, it is handed over without locking or
    // allocating and runs there shortly after; the latest request per scope wins.
    void randomize(uint8_t scope, bool aiActive, bool notify, std::optional<KXDiceMode> mode = {},
                   std::optional<KXGenerationSelection> selection = {});
    // Generations started so far.
    uint32_t getGenerationCount() const { return generationCount.load(std::memory_order_relaxed); }

    // Clears the unlocked steps of every linear-group track when all tracks are selected, so that
    // the group's new patterns share out the step positions afresh. Locked steps, a locked Steps lane
    // and locked tracks are kept.
    void resetLinearGroupTracks();

    // The source-preset picker of Random and Smart generations.
    KXPatternPicker& getPatternPicker() { return patternPicker; }

private:
    void handleAsyncUpdate() override;
    void pushNow(int id, float value);
    void generate(uint8_t scope, bool aiActive, bool notify, KXDiceMode mode,
                  KXGenerationSelection selection);
    void runPendingGenerations() override;

    // One pending generation per scope, packed (see the .cpp); 0 is none.
    std::array<std::atomic<uint32_t>, NumTracks + 1> pendingGenerations{};
    bool generating = false;
    vek::ListenerList<KXGenerationRunner> generationQueue{16};
    KXPatternPicker patternPicker;

    KXManager& manager;
    std::vector<juce::AudioProcessorParameter*> parameters;
    std::array<std::atomic<float>, NumExposedParameters> pendingValues{};
    std::array<std::atomic<bool>, NumExposedParameters> pending{};
    std::atomic<uint32_t> generationCount{0};

    JUCE_DECLARE_NON_COPYABLE(KXControlsManager)
};
