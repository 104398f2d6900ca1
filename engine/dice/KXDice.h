#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "support/KXTypes.h"
#include "support/ListenerList.h"
#include "support/tables/KXMusicalTables.h"

class KXEngineHost;
class KXTrack;

namespace vek
{
class Writer;
class Reader;
} // namespace vek

// The pattern generator of one track: lane locks, the scale and root that pitches snap to, a fixed
// value per lane with the switch that makes the lane use it, and a fixed pitch range. Held by
// value inside its track. It has no lock of its own: its setters run on the message thread, or on
// the audio thread for MIDI-learned controls.
class KXDice
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void pitchScaleChanged(uint8_t /*track*/, kx::KXScale /*scale*/) {}
        virtual void scaleRootChanged(uint8_t /*track*/, uint8_t /*root*/) {}
        virtual void lockUnitChanged(uint8_t /*track*/, KXSequencerMode /*lane*/, bool /*locked*/) {}
        virtual void fixedValueActiveChanged(uint8_t /*track*/, KXSequencerMode /*lane*/, bool /*active*/,
                                             bool /*fromNoteList*/)
        {
        }
        virtual void fixedValueStepperChanged(uint8_t /*track*/, KXSequencerMode /*lane*/, int32_t /*value*/,
                                              bool /*fromNoteList*/)
        {
        }
        virtual void fixedPitchRangeActiveChanged(uint8_t /*track*/, bool /*active*/) {}
        virtual void fixedPitchRangeChanged(uint8_t /*track*/, juce::Range<int> /*range*/) {}
    };

    // Accepted range of each lane's fixed value; Steps is the number of steps to activate.
    static juce::Range<int32_t> fixedValueLimits(KXSequencerMode lane);

    KXDice(KXEngineHost& manager, int trackIndex);

    void resetToDefaults();

    void setLockSteps(bool locked);
    void setLockDensity(bool locked);
    void setLockPitch(bool locked);
    void setLockVolume(bool locked);
    void setLockPan(bool locked);
    void setLockUnit(KXSequencerMode lane, bool locked);
    bool isLaneLocked(KXSequencerMode lane) const;

    // Values outside the lane's range are clamped. With apply, an active lane writes its value
    // into the owning track's 32 steps.
    void setFixedValueStepper(KXSequencerMode lane, int32_t value, bool apply, bool fromNoteList,
                              bool overrideNoteLock);
    void setFixedValueActive(KXSequencerMode lane, bool active, bool apply, bool fromNoteList,
                             bool overrideNoteLock);
    bool isFixedValueActive(KXSequencerMode lane) const;
    int32_t getFixedValue(KXSequencerMode lane) const;

    void setPitchScaleId(uint16_t id);
    void setScaleRoot(uint8_t root);
    void setFixedPitchRangeActive(bool active);
    void setFixedPitchRangeStepper(juce::Range<int> range);

    const kx::KXScale& getPitchScale() const { return pitchScale; }
    uint8_t getScaleRoot() const { return scaleRoot; }
    bool isFixedPitchRangeActive() const { return fixedPitchRangeActive; }
    juce::Range<int> getFixedPitchRange() const { return fixedPitchRange; }
    uint8_t getTrackIndex() const { return trackIndex; }

    void addListener(Listener* listener) { listeners.add(listener); }
    void removeListener(Listener* listener) { listeners.remove(listener); }

    // The "dice" section of the state document.
    void saveState(vek::Writer& writer) const;
    void loadState(vek::Reader& reader, bool keepPitch);

    // Lane generators: each fills one lane of 32 values for the owning track, as busy and as wide
    // as the instrument's complexity allows, shaped by the fixed values, the pitch range and the
    // scale. They change nothing but their output and `random`, and never allocate. The caller
    // holds the track's lock and writes the result into the steps the locks leave free.
    using LaneValues = std::array<uint8_t, NumSteps>;
    using PanValues = std::array<int8_t, NumSteps>;

    // Sets the flags of the steps to switch on; flags holds 32 entries, cleared by the caller.
    void generateSteps(std::vector<bool>& flags, bool linearGroup);
    void generateDensity(LaneValues& out);
    // Leaves out untouched and returns false when no note of the range fits the scale.
    bool generatePitch(LaneValues& out);
    void generateVolume(LaneValues& out);
    void generatePan(PanValues& out);

private:
    void applyFixedValue(KXSequencerMode lane, bool fromNoteList, bool overrideNoteLock);
    KXTrack* ownerTrack() const;
    // The lane's fixed value, kept inside the lane's range whatever was stored.
    int32_t boundedFixedValue(KXSequencerMode lane) const;
    // The instrument's complexity as the tables read it: never above 100.
    int complexityPercentage() const;

    KXEngineHost& manager;

public:
    uint8_t trackIndex;
    juce::Random random;

private:
    vek::ListenerList<Listener> listeners;

public:
    // Set on the audio thread by MIDI-learned controls, read on the message thread by snapshots.
    std::atomic<bool> lockSteps{false};
    std::atomic<bool> lockDensity{false};
    std::atomic<bool> lockPitch{false};
    std::atomic<bool> lockVolume{false};
    std::atomic<bool> lockPan{false};
    uint8_t scaleRoot = 0;
    kx::KXScale pitchScale;
    std::array<bool, NumSequencerModes> fixedValueActive{};
    std::array<int32_t, NumSequencerModes> fixedValue{3, 2, 60, 100, 0};
    bool fixedPitchRangeActive = false;
    juce::Range<int> fixedPitchRange{52, 67};

    JUCE_DECLARE_NON_COPYABLE(KXDice)
};
