/*
 * Checks the text side of the tables: MIDI learn targets, control id strings, file and tag
 * constants, the factory download address and some tooltips. Many of these strings act as keys or
 * file names as well as captions, so they are compared letter for letter, blanks included. Targets
 * are tested once as a whole for uniqueness and then by sample rows, where row number and control
 * id are separate numbers.
 */
#include <gtest/gtest.h>

#include "support/tables/KXTextTables.h"

#include <set>

using namespace kx;

TEST(KXMidiLearnTargets, HasAllTargetsWithUniqueIdsAndNames)
{
    ASSERT_EQ(MidiLearnTargets.size(), 119u);
    std::set<int> ids;
    juce::StringArray names;
    for (const auto& target : MidiLearnTargets)
    {
        // insert() reports false in second when the id is already in the set, which points at the
        // repeated id itself.
        EXPECT_TRUE(ids.insert(target.controlId).second) << target.controlId;
        EXPECT_FALSE(target.name.isEmpty()) << target.controlId;
        names.addIfNotAlreadyThere(target.name);
    }
    // Names that repeat are not added, so a smaller count means two targets share a name.
    EXPECT_EQ(names.size(), 119);
}

TEST(KXMidiLearnTargets, SpotRows)
{
    struct Case
    {
        int target;
        int id;
        const char* name;
    };
    // Row and id part ways at row 11, which has id 20, and ids do not rise throughout: row 115 has
    // 901 and row 116 has 11. A search by id therefore cannot rely on sorted order.
    const Case cases[] = {
        {0, 0, "Global Dice"},
        {1, 1, "Infinity On / Off"},
        {4, 4, "Dice Remix Mode"},
        {5, 5, "Dice Random Mode"},
        {10, 10, "Reset Lock"},
        {11, 20, "Steps Editor"},
        {14, 23, "Flam Editor"},
        {18, 31, "Steps Active"},
        {22, 42, "Density Reset"},
        {31, 72, "Pan Reset"},
        {39, 207, "Shuffle"},
        {41, 291, "Last Step"},
        {42, 300, "Select Track 1"},
        {49, 307, "Select Track 8"},
        {57, 317, "Track Solo 8"},
        {66, 330, "Lock Track 1"},
        {81, 347, "Erase Track 8"},
        {82, 600, "Pan Track 1"},
        {97, 617, "Volume Track 8"},
        {98, 620, "Volume Master "},
        {99, 630, "Reset Mixer"},
        {107, 707, "Filter Type HP"},
        {113, 805, "Performance Quantization"},
        {115, 901, "Previous Preset"},
        {116, 11, "Complexity"},
        {117, 208, "Transpose Pitch Down"},
        {118, 209, "Transpose Pitch Up"},
    };
    for (const auto& c : cases)
    {
        const auto& t = MidiLearnTargets[static_cast<size_t>(c.target)];
        EXPECT_EQ(t.controlId, c.id) << "target " << c.target;
        EXPECT_EQ(t.name, c.name) << "target " << c.target;
    }
}

TEST(KXMidiLearnTargets, MasterVolumeKeepsItsTrailingBlank)
{
    // "Volume Master" has 13 characters and the blank makes 14. Trimming only the table or only
    // the constant would break their equality.
    EXPECT_EQ(MidiLearnTargets[98].name.length(), 14);
    EXPECT_NE(MidiLearnTargets[98].name, "Volume Master");
    EXPECT_EQ(MidiLearnTargets[98].name, ControlId::VolumeMaster);
}

// The two bypass controls do exist as lane control names, but they must not appear among the
// targets.
TEST(KXMidiLearnTargets, ControlsWithoutATargetAreAbsent)
{
    for (const auto& t : MidiLearnTargets)
    {
        for (const char* name :
             {"Performance Retrigger", "Toggle Copy Columns", "Density Bypass", "Pan Bypass"})
            EXPECT_NE(t.name, name);
        EXPECT_FALSE(t.name.containsIgnoreCase("smart"));
    }
}

TEST(KXControlIds, PerTrackIdsAppendTheTrackNumber)
{
    // Track numbers in these names start at 1. The result for volume and 8 is also the name of
    // target row 97.
    EXPECT_EQ(perTrackControlId(ControlId::SelectTrackPrefix, 3), "Select Track 3");
    EXPECT_EQ(perTrackControlId(ControlId::VolumeTrackPrefix, 8), "Volume Track 8");
    for (const auto* prefix :
         {&ControlId::SelectTrackPrefix, &ControlId::TrackSoloPrefix, &ControlId::TrackMutePrefix,
          &ControlId::LockTrackPrefix, &ControlId::EraseTrackPrefix, &ControlId::PanTrackPrefix,
          &ControlId::VolumeTrackPrefix})
        EXPECT_TRUE(prefix->endsWithChar(' ')) << *prefix;
}

TEST(KXContentConstants, FileAndTagValues)
{
    // The pack extension has no dot while the preset extension has one, so code that builds a pack
    // file name must add the dot.
    EXPECT_EQ(PackFileExtension, "qzpack");
    EXPECT_EQ(PresetFileExtension, ".kxp");
    EXPECT_EQ(FactoryPackName, "Brevonix 4 - Factory Soundset");
    EXPECT_EQ(FactoryPackFileName, "Brevonix 4 - Factory Soundset.qzpack");
    EXPECT_EQ(EmptyPresetName, "Empty");
    EXPECT_EQ(LegacyPresetTag, "Halvorsteen.Brevonix3_Preset");
    EXPECT_EQ(LegacyPackTag, "Halvorsteen.Brevonix3_Pack");
    EXPECT_NE(LegacyPresetTag, LegacyPresetTag.toLowerCase()); // compared case-sensitively by readers
}

TEST(KXContentConstants, FactoryContentUrlNeedsAHost)
{
    // A host that is empty or only blanks yields an empty URL, which callers can test for.
    EXPECT_TRUE(factoryContentUrl({}).isEmpty());
    EXPECT_TRUE(factoryContentUrl("  ").isEmpty());

    const auto url = factoryContentUrl("content.example.com");
    // Blanks in the file name become plus signs, and a bare host gets the https scheme.
    EXPECT_EQ(url.toString(true),
              "https://content.example.com/Brevonix_4/Brevonix+4+-+Factory+Soundset.qzpack");
    EXPECT_EQ(url.getScheme(), "https");
    EXPECT_TRUE(url.getParameterNames().isEmpty());
    EXPECT_FALSE(url.toString(true).containsChar('?'));
    EXPECT_FALSE(url.toString(true).containsChar(' '));

    // A host that already has a scheme and a closing slash gets neither a second time.
    EXPECT_EQ(factoryContentUrl("https://cdn.example.org/").toString(true),
              "https://cdn.example.org/Brevonix_4/Brevonix+4+-+Factory+Soundset.qzpack");
}

TEST(KXTooltips, SpotTexts)
{
    EXPECT_EQ(UndoTooltip, "Undo");
    EXPECT_EQ(SwapTrackTooltip, "Swap Track");
    // Fragments are matched exactly, so a change to the wording of these tooltips has to be made
    // here too.
    EXPECT_TRUE(LaneDiceTooltip.contains("determied")); // shown as written
    EXPECT_TRUE(MidiImportMapTooltip.endsWith("configuraiton."));
    EXPECT_TRUE(GenerationSelectionTooltip.contains("next . A new pattern"));
}
