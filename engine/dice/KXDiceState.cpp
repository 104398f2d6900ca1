/*
 * Writes the generator's lane locks, scale, fixed values and fixed pitch range as keyed
 * properties, and restores them through the setters. Both directions share tables indexed by
 * KXSequencerMode, which keeps a lane's keys and its default paired. Loading reads in a different
 * order from saving, so properties are found by key and not by position. Each read passes a
 * default for a document that lacks the property.
 */
#include "engine/dice/KXDice.h"
#include "support/documents/Documents.h"

// The generator's "dice" section of the state document.

namespace
{
using vek::key;

// Entries must follow the order of KXSequencerMode: saveState indexes by lane, while loadState
// names entries 0 to 4 outright. Swapping two would store one lane's lock under another lane's
// key.
constexpr uint32_t lockKeys[NumSequencerModes] = {key("lockSteps"), key("lockDensity"), key("lockPitch"),
                                                  key("lockVolume"), key("lockPan")};
constexpr uint32_t activeKeys[NumSequencerModes] = {
    key("fixedValueStepsActive"), key("fixedValueDensityActive"), key("fixedValuePitchActive"),
    key("fixedValueVolumeActive"), key("fixedValuePanActive")};
constexpr uint32_t valueKeys[NumSequencerModes] = {key("fixedValueSteps"), key("fixedValueDensity"),
                                                   key("fixedValuePitch"), key("fixedValueVolume"),
                                                   key("fixedValuePan")};
constexpr uint32_t scaleRootKey = key("scaleRoot");
constexpr uint32_t pitchScaleIdKey = key("pitchScaleId");
constexpr uint32_t fixedPitchRangeActiveKey = key("fixedPitchRangeActive");
constexpr uint32_t fixedPitchRangeKey = key("fixedPitchRange");

constexpr int32_t defaultFixedValues[NumSequencerModes] = {3, 2, 60, 100, 0};
constexpr uint16_t defaultScaleId = 1;
// Both ends can be drawn, because generatePitch treats getEnd() as inclusive: 52..67 offers 16
// notes, not 15.
const juce::Range<int> defaultPitchRange{52, 67};

// The document is keyed by these numbers, so a change in the hash would leave saved properties
// unfound. Pinning three results turns such a change into a build error.
static_assert(key("lockSteps") == 0xF91D85E9u && key("pitchScaleId") == 0x4AF0C580u &&
                  key("fixedPitchRange") == 0xD75C6752u,
              "stored keys");
} // namespace

void KXDice::saveState(vek::Writer& writer) const
{
    for (int lane = 0; lane < NumSequencerModes; ++lane)
        writer.writeBoolProperty(lockKeys[lane], isLaneLocked((KXSequencerMode)lane));
    writer.writeByteProperty(scaleRootKey, scaleRoot);
    // Only the id is stored, not the degrees; loading hands it to setPitchScaleId.
    writer.writeUInt16Property(pitchScaleIdKey, pitchScale.id);
    for (int lane = 0; lane < NumSequencerModes; ++lane)
        writer.writeBoolProperty(activeKeys[lane], fixedValueActive[(size_t)lane]);
    // Values are written even for lanes whose fixed value is off, so the number is still there
    // when the lane is switched on after loading.
    for (int lane = 0; lane < NumSequencerModes; ++lane)
        writer.writeIntProperty(valueKeys[lane], fixedValue[(size_t)lane]);
    writer.writeBoolProperty(fixedPitchRangeActiveKey, fixedPitchRangeActive);
    writer.writeRangeProperty(fixedPitchRangeKey, fixedPitchRange);
}

void KXDice::loadState(vek::Reader& reader, bool keepPitch)
{
    setLockSteps(reader.readBoolProperty(lockKeys[0], false));
    setLockDensity(reader.readBoolProperty(lockKeys[1], false));
    setLockPitch(reader.readBoolProperty(lockKeys[2], false));
    setLockVolume(reader.readBoolProperty(lockKeys[3], false));
    setLockPan(reader.readBoolProperty(lockKeys[4], false));

    setScaleRoot(reader.readByteProperty(scaleRootKey, 0));
    setPitchScaleId(reader.readUInt16Property(pitchScaleIdKey, defaultScaleId));

    // Pitch comes last and only when the instrument does not hold its output notes.
    constexpr KXSequencerMode otherLanes[] = {KXSequencerMode::Steps, KXSequencerMode::Density,
                                              KXSequencerMode::Volume, KXSequencerMode::Pan};
    for (auto lane : otherLanes)
        setFixedValueActive(lane, reader.readBoolProperty(activeKeys[(int)lane], false), false, false, false);
    // The setter clamps each value to its lane: a damaged document cannot make a fill run forever.
    for (auto lane : otherLanes)
        setFixedValueStepper(lane,
                             reader.readIntProperty(valueKeys[(int)lane], defaultFixedValues[(int)lane]),
                             false, false, false);

    setFixedPitchRangeActive(reader.readBoolProperty(fixedPitchRangeActiveKey, false));
    setFixedPitchRangeStepper(reader.readRangeProperty(fixedPitchRangeKey, defaultPitchRange));

    // keepPitch holds back only the Pitch lane's fixed value and its switch; the scale, its root
    // and the pitch range above are loaded either way.
    if (!keepPitch)
    {
        const auto pitch = (int)KXSequencerMode::Pitch;
        setFixedValueActive(KXSequencerMode::Pitch, reader.readBoolProperty(activeKeys[pitch], false), false,
                            false, false);
        setFixedValueStepper(KXSequencerMode::Pitch,
                             reader.readIntProperty(valueKeys[pitch], defaultFixedValues[pitch]), false,
                             false, false);
    }
}
