/*
 * Builds old XML presets in memory, has convertLegacyXmlState turn them into a preset file, loads
 * that file through the preset manager and checks the tracks it produces. A test starts from
 * olderPreset(), adds or removes what it is about, then calls convert() and, when a result is
 * expected, load(). The order matters, because load() looks for the file that convert() has just
 * written. Where conversion must be refused, the tests check instead that the file and the output
 * variables keep what they held.
 */
#include "engine/track/KXLegacyXmlState.h"
#include "library/LibraryTestSupport.h"
#include "support/tables/KXTextTables.h"

#include <gtest/gtest.h>

using namespace library_testing;

namespace
{
// JUCE's own text form, not standard base64: the byte count in decimal, a dot, then the encoded
// data, so seven bytes start with "7.". The broken blocks further down play on that count.
juce::String base64(const void* data, size_t size)
{
    return juce::MemoryBlock(data, size).toBase64Encoding();
}

// An older preset: eight tracks with ranges, built by the test in the form of the given version.
std::unique_ptr<juce::XmlElement> olderPreset(int version)
{
    auto root = std::make_unique<juce::XmlElement>(kx::LegacyPresetTag);
    root->setAttribute("v", version);
    // The version 1 test expects these three to arrive as {5, 0, 0}: the repeated 5 is kept once,
    // and 70 leaves an empty slot too.
    root->setAttribute("t0", 5);
    root->setAttribute("t1", 5);
    root->setAttribute("t2", 70);
    auto* tracks = root->createNewChildElement("Tracks");
    for (int n = 0; n < 8; ++n)
    {
        auto* t = tracks->createNewChildElement("Track");
        // Only track 1 is muted, so a mix-up of track order would show in the isMute() check.
        t->setAttribute("mute", n == 1 ? "1" : "0");
        t->setAttribute("volume", 0.5);
        t->setAttribute("quantization", 5);
        auto* range = t->createNewChildElement("Range");
        range->setAttribute("start", 0);
        range->setAttribute("end", 31);
    }
    return root;
}

// Dereferences without a check: "Tracks" must exist and n must be the index of a child still in
// it, 0 to 7 in a fresh olderPreset(). The reference points into the tree and dies with root.
juce::XmlElement& trackOf(juce::XmlElement& root, int n)
{
    return *root.getChildByName("Tracks")->getChildElement(n);
}

class LegacyXmlState : public LibraryFixture
{
protected:
    juce::File target() { return presetsFolder().getChildFile("User/Converted.kxp"); }

    // Presets tags and level to marker values, so that a refusal can be told from a success: after
    // a refusal they must still be 9, 9, 9 and 99.
    bool convert(const juce::XmlElement& root)
    {
        tags = {9, 9, 9};
        level = 99;
        return convertLegacyXmlState(root, target(), tags, level);
    }

    // Call it only after convert() has succeeded. The content is updated first so that the new
    // file is known under its key, "U" for the User folder plus the file name. An empty popup list
    // shows that loading raised no message. ASSERT macros need the void return, and a failure
    // leaves only this helper, not the calling test.
    void load()
    {
        presets().updateContent();
        presets().loadPreset("UConverted", LoadingMode::Everything);
        ASSERT_EQ(presets().getCurrentPresetKey(), "UConverted");
        ASSERT_TRUE(popupTypes().empty());
    }

    const KXTrackBase::Steps& steps(int n) { return track(n).getSteps(); }

    std::array<uint8_t, 3> tags{};
    uint8_t level = 0;
};
} // namespace

TEST_F(LegacyXmlState, VersionOneStepsRepeatAfterSixteenUnjoined)
{
    auto root = olderPreset(1);
    auto* list = trackOf(*root, 0).createNewChildElement("Steps");
    for (int i = 0; i < 16; ++i)
    {
        auto* s = list->createNewChildElement("s");
        s->setAttribute("active", i % 2 == 0 ? "true" : "false");
        // In version 1 a pitch of 127 does not survive as a note: step 3, and its repeat at step
        // 19, must come back as 60.
        s->setAttribute("pitch", i == 3 ? 127 : 60 + i);
        s->setAttribute("volume", 90);
        // The leading space is deliberate input: the number must still be read as 2.
        s->setAttribute("density", " 2");
    }
    auto* dice = trackOf(*root, 0).createNewChildElement("Dice");
    dice->setAttribute("lock-pitch", "1");

    ASSERT_TRUE(convert(*root));
    EXPECT_EQ(tags, (std::array<uint8_t, 3>{5, 0, 0}));
    load();

    for (uint8_t i = 0; i < 32; ++i)
    {
        const auto& s = steps(0)[i];
        // Sixteen stored steps fill 32: step 20 repeats step 4, so it is active with pitch 64. The
        // joins are not copied along, and step 20 starts and ends at 20.
        const int source = i % 16;
        EXPECT_EQ(s.active, source % 2 == 0) << (int)i;
        EXPECT_EQ(s.pitch, source == 3 ? 60 : 60 + source) << (int)i;
        EXPECT_EQ(s.density, 2) << (int)i;
        EXPECT_EQ(s.joinStart, i);
        EXPECT_EQ(s.joinEnd, i);
    }
    // Tracks without steps keep default steps joined to themselves (never 0..0).
    EXPECT_EQ(steps(5)[7].joinStart, 7);
    EXPECT_EQ(steps(5)[7].joinEnd, 7);
    EXPECT_TRUE(track(0).getDice().isLaneLocked(KXSequencerMode::Pitch));
    EXPECT_FALSE(track(0).getDice().isLaneLocked(KXSequencerMode::Steps));
    EXPECT_FLOAT_EQ(track(3).getVolume(), 0.5f);
}

TEST_F(LegacyXmlState, VersionsTwoAndThreeDecodePatternAndGenerator)
{
    for (const int version : {2, 3})
        for (const int length : {32, 24})
        {
            SCOPED_TRACE(juce::String(version) + "/" + juce::String(length));
            auto root = olderPreset(version);
            root->setAttribute("sequence-length", length);
            uint8_t bytes[224];
            for (int i = 0; i < 32; ++i)
            {
                // Seven bytes a step, 32 steps, 224 bytes in all. The checks below find byte 2
                // again as pitch and byte 5 as pan; -10 is stored as 246 and must be read back as
                // signed.
                const uint8_t step[7] = {1, (uint8_t)(i % 4), (uint8_t)(i == 5 ? 127 : 40 + i), 0, 100, (uint8_t)-10, 0};
                std::memcpy(bytes + 7 * i, step, 7);
            }
            trackOf(*root, 2).createNewChildElement("Pattern")->addTextElement(base64(bytes, sizeof(bytes)));

            uint8_t diceBlock[86] = {};
            diceBlock[2] = 1;  // Pitch locked
            diceBlock[3] = 1;  // Flam locked: dropped
            diceBlock[61] = 1; // Pan fixed ...
            diceBlock[82] = (uint8_t)-20; // ... at -20
            diceBlock[83] = diceBlock[84] = diceBlock[85] = 0xff;
            trackOf(*root, 2).createNewChildElement("Dice")->addTextElement(base64(diceBlock, sizeof(diceBlock)));

            ASSERT_TRUE(convert(*root));
            load();
            for (int i = 0; i < 32; ++i)
            {
                // With a length of 24 the second half repeats the first from step 16, not from
                // step 24: step 20 takes the pitch of step 4, which is 44, and step 21 the 127 of
                // step 5. Unlike in version 1, 127 is kept here.
                const int source = length == 32 || i < 16 ? i : i - 16;
                EXPECT_EQ(steps(2)[(size_t)i].pitch, source == 5 ? 127 : 40 + source) << i;
                EXPECT_EQ(steps(2)[(size_t)i].pan, -10);
                EXPECT_EQ(steps(2)[(size_t)i].joinStart, i);
            }
            auto& d = track(2).getDice();
            EXPECT_TRUE(d.isLaneLocked(KXSequencerMode::Pitch));
            EXPECT_TRUE(d.isFixedValueActive(KXSequencerMode::Pan));
            EXPECT_EQ(d.getFixedValue(KXSequencerMode::Pan), -20);
            EXPECT_TRUE(track(1).isMute());
        }
}

TEST_F(LegacyXmlState, RefusedAndIncompletePresetsWriteNothing)
{
    struct Case
    {
        const char* what;
        std::function<void(juce::XmlElement&)> edit;
    };
    // Each edit spoils one thing in a version 2 preset that would otherwise convert, so the
    // refusal can be put down to that edit alone.
    const Case cases[] = {
        {"version 4", [](auto& r) { r.setAttribute("v", 4); }},
        {"version missing", [](auto& r) { r.removeAttribute("v"); }},
        {"other tag", [](auto& r) { r.setTagName("Preset"); }},
        {"no tracks", [](auto& r) { r.deleteAllChildElementsWithTagName("Tracks"); }},
        {"a track without range", [](auto& r) { trackOf(r, 4).deleteAllChildElementsWithTagName("Range"); }},
        {"seven tracks", [](auto& r) { r.getChildByName("Tracks")->removeChildElement(&trackOf(r, 7), true); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Clears the target for each case, so that a file found afterwards can only come from this
        // conversion.
        target().deleteFile();
        auto root = olderPreset(2);
        c.edit(*root);
        EXPECT_FALSE(convert(*root));
        EXPECT_FALSE(target().exists());
        EXPECT_EQ(level, 99);
        EXPECT_EQ(tags, (std::array<uint8_t, 3>{9, 9, 9}));
    }

    // An older file at the target stays as it was.
    target().getParentDirectory().createDirectory();
    target().replaceWithText("older");
    auto root = olderPreset(1);
    trackOf(*root, 0).deleteAllChildElementsWithTagName("Range");
    EXPECT_FALSE(convert(*root));
    EXPECT_EQ(target().loadFileAsString(), "older");

    // Malformed XML never reaches the converter.
    EXPECT_EQ(juce::XmlDocument::parse("<" + kx::LegacyPresetTag + " v=\"1\"><Tracks>"), nullptr);
}

TEST_F(LegacyXmlState, OversizedOrBrokenBlocksAreTreatedAsMissing)
{
    juce::MemoryBlock bytes;
    EXPECT_FALSE(KXLegacyXml::decodeBlock("4000000000.AAAA", bytes)); // claims far more than it holds
    EXPECT_FALSE(KXLegacyXml::decodeBlock("no dot here", bytes));
    EXPECT_FALSE(KXLegacyXml::decodeBlock("-5.AAAA", bytes));
    // The first text claims 4000000000 bytes but carries four characters, so the buffer must not
    // grow to the claimed size.
    EXPECT_LT(bytes.getSize(), 1024u);
    const uint8_t seven[7] = {1, 0, 64, 0, 100, 0, 0};
    ASSERT_TRUE(KXLegacyXml::decodeBlock(base64(seven, 7), bytes));
    EXPECT_EQ(bytes, juce::MemoryBlock(seven, 7));

    // A bad block, unlike a missing range, does not refuse the preset: track 0 loads with inactive
    // default steps, each joined to itself. The count in the dice text does not even fit in 32
    // bits.
    auto root = olderPreset(3);
    trackOf(*root, 0).createNewChildElement("Pattern")->addTextElement("4000000000.AAAA");
    trackOf(*root, 0).createNewChildElement("Dice")->addTextElement("99999999999.A");
    ASSERT_TRUE(convert(*root));
    load();
    for (uint8_t i = 0; i < 32; ++i)
    {
        EXPECT_FALSE(steps(0)[i].active);
        EXPECT_EQ(steps(0)[i].joinStart, i);
    }
    // No longer the marker 99, so the conversion did set it.
    EXPECT_EQ(level, 0);
}
