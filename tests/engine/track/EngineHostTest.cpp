// A track built on nothing but the engine: what it asks of the instrument around it arrives at the
// host it was given, and the settings it reads come from there.
#include <gtest/gtest.h>

#include "tests/engine/FakeEngineHost.h"

namespace
{
using engine_testing::FakeEngineHost;
using Calls = std::vector<std::string>;

class EngineHostTest : public ::testing::Test
{
protected:
    // Dereferences the host's answer unchecked, so n must be from 0 to NumTracks - 1; outside that
    // range getTrack gives null.
    KXTrack& track(int n = 2) { return *host.getTrack(n); }

    // Declared before the host, which is constructed from it: members are built in this order and
    // destroyed in reverse.
    KXPlayhead transport;
    FakeEngineHost host{transport};
};

TEST_F(EngineHostTest, TracksReachEachOtherThroughTheHost)
{
    for (int n = 0; n < NumTracks; ++n)
    {
        ASSERT_NE(host.getTrack(n), nullptr);
        EXPECT_EQ(host.getTrack(n)->getIndex(), n);
        // Compares addresses: the track must refer to this very host, not to another one.
        EXPECT_EQ(&host.getTrack(n)->getManager(), &host);
    }
    EXPECT_EQ(host.getTrack(-1), nullptr);
    EXPECT_EQ(host.getTrack(NumTracks), nullptr);
}

TEST_F(EngineHostTest, HostBoundSettersPushOnlyWhereThereAreHostParameters)
{
    track().setVolume(0.5f, true, false);
    track().setPan(-50, true, false);
    // For track 2 the volume arrives as parameter 3 and the pan as parameter 11, with pan -50
    // turned into 0.
    EXPECT_EQ(host.takePushed(), (Calls{"param 3 0.500000", "param 11 0.000000"}));

    host.hostParameters = false;
    track().setVolume(0.25f, true, false);
    EXPECT_EQ(host.takePushed(), Calls{});
}

TEST_F(EngineHostTest, MissingSampleFileReachesThePopupQueue)
{
    track().loadSampleFile(vek::File(juce::File("/no/such/folder/kick.wav")));
    const auto popups = host.takePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups.front().type, KXPopupType::missingSamples);
    EXPECT_EQ(popups.front().text, "/no/such/folder/kick.wav");
}

TEST_F(EngineHostTest, TemporaryRandomisationAsksTheHostForOneGeneration)
{
    // Set before the call because the expected request carries this mode's number, which shows
    // that the track read it from the host.
    host.diceMode = KXDiceMode::Smart;
    track(4).setTemporarilyRandom(true, false);
    EXPECT_EQ(host.takeGenerations(), (Calls{"randomize 5 0 1 " + std::to_string((int)KXDiceMode::Smart) +
                                             " " + std::to_string((int)KXGenerationSelection::Pattern)}));
}

TEST_F(EngineHostTest, ResetFollowsTheHostsMidiOutputNoteLock)
{
    auto& t = track();
    t.getDice().setFixedValueStepper(KXSequencerMode::Pitch, 48, false, false, true);

    // Without the lock, reset ignores the fixed pitch of 48 and gives the first step 60.
    t.reset();
    EXPECT_EQ(t.getSteps()[0].pitch, 60);

    // The same stepper setting now decides the result: with the lock on, reset leaves every step
    // at 48.
    host.lockMidiOutputNotes = true;
    t.reset();
    for (const auto& step : t.getSteps())
        EXPECT_EQ(step.pitch, 48);
}
} // namespace
