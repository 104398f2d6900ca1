/*
 * Checks how the dice settings are stored in a document and what loading makes of complete, empty,
 * partial and damaged data. Tests build a "dice" object in memory with diceDocument(), either from
 * a dice's own saveState() or from properties written by hand, and loadInto() opens that block
 * again and passes the section to loadState(). The result is then read through the getters.
 * Because loading has to replace earlier settings, most tests first move the dice away from its
 * defaults.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/dice/KXDice.h"
#include "engine/track/KXPlayhead.h"
#include "engine/track/KXTrack.h"
#include "support/documents/Documents.h"
#include "tests/engine/FakeEngineHost.h"

using vek::key;

namespace
{
// A document whose root holds one "dice" object written by fill.
juce::MemoryBlock diceDocument(const std::function<void(vek::Writer&)>& fill)
{
    juce::MemoryBlock block;
    EXPECT_TRUE(vek::writeDocument(block,
                                   [&](vek::Writer& root)
                                   {
                                       auto dice = root.object(key("dice"));
                                       fill(dice);
                                   }));
    return block;
}

void loadInto(KXDice& dice, const juce::MemoryBlock& block, bool keepPitch)
{
    // The stream reads the block in place without copying it, so the block has to outlive the
    // reader. A temporary passed by the caller does, as it lives until the whole call has ended.
    juce::MemoryInputStream in(block, false);
    vek::Reader root(in);
    auto reader = root.object(key("dice"));
    dice.loadState(reader, keepPitch);
}

// A small property written by hand: key, type 16, size, kind, payload.
void writeSmallProperty(vek::Writer& w, uint32_t id, uint8_t kind, std::initializer_list<uint8_t> payload)
{
    // The size byte is the payload's length, so a payload holds at most 255 bytes. For the payload
    // {40, 0} of kind 2 the stream gets four id bytes, lowest first, and then 16, 2, 2, 40, 0.
    w.writeRawElements(
        [&](juce::OutputStream& out)
        {
            out.writeInt((int)id);
            out.writeByte(16);
            out.writeByte((char)payload.size());
            out.writeByte((char)kind);
            for (auto b : payload)
                out.writeByte((char)b);
        });
}
} // namespace

class KXDiceState : public ::testing::Test
{
protected:
    KXDice& dice(int n) { return manager.getTrack(n)->getDice(); }

    // Declared before the manager, which is constructed from it; members are built in this order
    // and destroyed in the reverse one.
    KXPlayhead playhead;
    engine_testing::FakeEngineHost manager{playhead};
};

TEST_F(KXDiceState, KeyIdsAreTheStoredOnes)
{
    // These numbers are what documents carry in place of the names. Renaming a key, or changing
    // how key() computes its number, would leave the settings of existing documents unfound, so
    // both sides are pinned here.
    const std::pair<const char*, uint32_t> keys[] = {
        {"dice", 0x5B37C0D6},
        {"lockSteps", 0xF91D85E9},
        {"lockDensity", 0x06004226},
        {"lockPitch", 0x15E06E80},
        {"lockVolume", 0xC1C42804},
        {"lockPan", 0x7BC69121},
        {"scaleRoot", 0x29944119},
        {"pitchScaleId", 0x4AF0C580},
        {"fixedValueStepsActive", 0x13EFCD6F},
        {"fixedValueDensityActive", 0x16A3E984},
        {"fixedValuePitchActive", 0x4F921256},
        {"fixedValueVolumeActive", 0x139244B2},
        {"fixedValuePanActive", 0xA039D4DF},
        {"fixedValueSteps", 0x00121325},
        {"fixedValueDensity", 0x9C2D8882},
        {"fixedValuePitch", 0x9E476814},
        {"fixedValueVolume", 0xD58EEE98},
        {"fixedValuePan", 0x88899395},
        {"fixedPitchRangeActive", 0x7FF1E614},
        {"fixedPitchRange", 0xD75C6752},
    };
    for (const auto& [text, id] : keys)
        EXPECT_EQ(key(text), id) << text;

    // Every key but the section's own is written, as the element kinds the readers take.
    const auto block = diceDocument([&](vek::Writer& w) { dice(0).saveState(w); });
    juce::MemoryInputStream in(block, false);
    vek::Reader root(in);
    const auto reader = root.object(key("dice"));
    // "dice" is skipped because it names the object being read, not an entry inside it.
    for (const auto& [text, id] : keys)
        if (std::string(text) != "dice")
            EXPECT_TRUE(reader.findElement(id).has_value()) << text;
    // The type and kind are pinned as well as the id, since an entry of another kind is treated as
    // missing on load.
    EXPECT_EQ(reader.findElement(key("pitchScaleId"))->type, 16);
    EXPECT_EQ(reader.findElement(key("pitchScaleId"))->kind, 2);
    // The range is stored as two 32-bit integers, start and then end, which makes eight bytes.
    // DamagedValuesAreKeptSafe writes the same layout by hand.
    EXPECT_EQ(reader.findElement(key("fixedPitchRange"))->type, 17);
    EXPECT_EQ(reader.findElement(key("fixedPitchRange"))->kind, 128);
    EXPECT_EQ(reader.findElement(key("fixedPitchRange"))->size, 8u);
}

TEST_F(KXDiceState, RoundTrip)
{
    auto& source = dice(1);
    // Each value set here differs from its default, so a setting that was not saved or not loaded
    // shows up as a mismatch on the target. The false arguments keep the source track's steps out
    // of it.
    source.setLockDensity(true);
    source.setLockPan(true);
    source.setScaleRoot(9);
    source.setPitchScaleId(12);
    source.setFixedValueActive(KXSequencerMode::Steps, true, false, false, false);
    source.setFixedValueActive(KXSequencerMode::Pitch, true, false, false, false);
    source.setFixedValueStepper(KXSequencerMode::Steps, 32, false, false, false);
    source.setFixedValueStepper(KXSequencerMode::Density, 5, false, false, false);
    source.setFixedValueStepper(KXSequencerMode::Pitch, 36, false, false, false);
    source.setFixedValueStepper(KXSequencerMode::Volume, 127, false, false, false);
    source.setFixedValueStepper(KXSequencerMode::Pan, -50, false, false, false);
    source.setFixedPitchRangeActive(true);
    source.setFixedPitchRangeStepper({30, 90});

    const auto block = diceDocument([&](vek::Writer& w) { source.saveState(w); });
    auto& target = dice(6);
    // A copy, not a reference, so that it can still be compared after the load.
    const auto stepsBefore = manager.getTrack(6)->getSteps();
    loadInto(target, block, false);

    for (int lane = 0; lane < NumSequencerModes; ++lane)
    {
        const auto l = (KXSequencerMode)lane;
        EXPECT_EQ(target.isLaneLocked(l), source.isLaneLocked(l)) << lane;
        EXPECT_EQ(target.isFixedValueActive(l), source.isFixedValueActive(l)) << lane;
        EXPECT_EQ(target.getFixedValue(l), source.getFixedValue(l)) << lane;
    }
    EXPECT_EQ(target.getScaleRoot(), 9);
    EXPECT_EQ(target.getPitchScale().id, 12);
    // Only the id is in the document; the name has to come from the table again. Ids start at 1,
    // so id 12 is entry 11.
    EXPECT_EQ(target.getPitchScale().name, kx::ScaleTable[11].name);
    EXPECT_TRUE(target.isFixedPitchRangeActive());
    EXPECT_EQ(target.getFixedPitchRange(), juce::Range<int>(30, 90));
    // Loading never writes into the steps.
    EXPECT_EQ(manager.getTrack(6)->getSteps(), stepsBefore);
}

TEST_F(KXDiceState, EmptySectionLoadsTheDefaults)
{
    auto& d = dice(2);
    d.setLockSteps(true);
    d.setScaleRoot(3);
    d.setPitchScaleId(20);
    d.setFixedValueActive(KXSequencerMode::Volume, true, false, false, false);
    d.setFixedValueStepper(KXSequencerMode::Steps, 9, false, false, false);
    d.setFixedValueStepper(KXSequencerMode::Pitch, 70, false, false, false);
    d.setFixedPitchRangeActive(true);
    d.setFixedPitchRangeStepper({1, 2});

    // The section exists but has no entries. Each missing entry must give its default and not
    // leave the earlier value, such as root 3 or scale 20, in place.
    loadInto(d, diceDocument([](vek::Writer&) {}), false);

    EXPECT_FALSE(d.isLaneLocked(KXSequencerMode::Steps));
    EXPECT_EQ(d.getScaleRoot(), 0);
    EXPECT_EQ(d.getPitchScale().id, 1);
    EXPECT_FALSE(d.isFixedValueActive(KXSequencerMode::Volume));
    EXPECT_EQ(d.getFixedValue(KXSequencerMode::Steps), 3);
    EXPECT_EQ(d.getFixedValue(KXSequencerMode::Density), 2);
    EXPECT_EQ(d.getFixedValue(KXSequencerMode::Pitch), 60);
    EXPECT_EQ(d.getFixedValue(KXSequencerMode::Volume), 100);
    EXPECT_EQ(d.getFixedValue(KXSequencerMode::Pan), 0);
    EXPECT_FALSE(d.isFixedPitchRangeActive());
    EXPECT_EQ(d.getFixedPitchRange(), juce::Range<int>(52, 67));
}

TEST_F(KXDiceState, KeepPitchLeavesThePitchLane)
{
    auto& d = dice(3);
    // The dice and the document disagree on both pitch entries: on with 44 here, off with 80
    // there. Whichever side wins is therefore visible for the flag and for the value.
    d.setFixedValueActive(KXSequencerMode::Pitch, true, false, false, false);
    d.setFixedValueStepper(KXSequencerMode::Pitch, 44, false, false, false);

    loadInto(d,
             diceDocument(
                 [](vek::Writer& w)
                 {
                     w.writeBoolProperty(key("fixedValuePitchActive"), false);
                     w.writeIntProperty(key("fixedValuePitch"), 80);
                 }),
             true);
    EXPECT_TRUE(d.isFixedValueActive(KXSequencerMode::Pitch));
    EXPECT_EQ(d.getFixedValue(KXSequencerMode::Pitch), 44);
}

TEST_F(KXDiceState, DamagedValuesAreKeptSafe)
{
    auto& d = dice(4);
    loadInto(d,
             diceDocument(
                 [](vek::Writer& w)
                 {
                     w.writeIntProperty(key("fixedValueSteps"), 1000); // would never be filled
                     w.writeIntProperty(key("fixedValueDensity"), -7);
                     w.writeIntProperty(key("fixedValuePan"), 90);
                     w.writeIntProperty(key("fixedValuePitch"), 200);
                     // Puts the bytes in little-endian order on every host, the order in which the
                     // stored range is read.
                     const int32_t reversed[2] = {juce::ByteOrder::swapIfBigEndian(70),
                                                  juce::ByteOrder::swapIfBigEndian(60)};
                     w.writeRawProperty(key("fixedPitchRange"), 128, reversed, sizeof(reversed));
                     // Another kind under the scale id counts as missing.
                     w.writeIntProperty(key("pitchScaleId"), 5);
                 }),
             false);
    // Out-of-range numbers move to the nearest limit of their lane: 1000 to 32, -7 to 0, 90 to 50
    // and 200 to 127.
    EXPECT_EQ(d.getFixedValue(KXSequencerMode::Steps), 32);
    EXPECT_EQ(d.getFixedValue(KXSequencerMode::Density), 0);
    EXPECT_EQ(d.getFixedValue(KXSequencerMode::Pan), 50);
    EXPECT_EQ(d.getFixedValue(KXSequencerMode::Pitch), 127);
    // The start wins in a reversed range: 70..60 keeps 70 and pulls the end up to it, leaving
    // start and end equal.
    EXPECT_EQ(d.getFixedPitchRange(), juce::Range<int>(70, 70));
    // The 5 was written as a plain integer, not in the small form of kind 2, so the default scale
    // is loaded instead of scale 5.
    EXPECT_EQ(d.getPitchScale().id, 1);

    // A scale id of three bytes is refused as a document error.
    const auto tooWide = diceDocument(
        [](vek::Writer& w) {
            // Read as a number, these bytes would give the valid id 1. It is the width alone that
            // has to be refused.
            writeSmallProperty(w, key("pitchScaleId"), 2, {1, 0, 0});
        });
    EXPECT_THROW(loadInto(d, tooWide, false), vek::SerializationElementTypeError);

    // A two-byte id is read little-endian.
    loadInto(d,
             diceDocument(
                 [](vek::Writer& w) {
                     // The low byte comes first: 40 + 0 * 256 = 40. Read the other way round it
                     // would be 10240.
                     writeSmallProperty(w, key("pitchScaleId"), 2, {40, 0});
                 }),
             false);
    EXPECT_EQ(d.getPitchScale().id, 40);
}
