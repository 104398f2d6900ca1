// MIDI learn: learning controllers and keys, dispatching them to the learnable controls with their
// scaling, and the mappings file.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "engine/track/KXPlayhead.h"
#include "midi/KXMidiLearnManager.h"
#include "state/KXManager.h"
#include "support/ApplicationDataFolder.h"
#include "support/documents/Documents.h"
#include "testing/TempFolder.h"

namespace
{
// Keeps each callback as a line of text in the order received, so a test compares content and
// sequence in one go: controller 20 landing on target 5 reads "assigned 20 5".
struct LearnRecorder : KXMidiLearnManager::Listener
{
    void mappingAssigned(uint8_t number, uint8_t target) override
    {
        calls.push_back("assigned " + std::to_string(number) + " " + std::to_string(target));
    }
    void mappingRemoved(uint8_t target) override { calls.push_back("removed " + std::to_string(target)); }
    std::vector<std::string> calls;
};

// Finds the index by display name, so the tests do not depend on a target's place in the table. An
// unknown name is a non-fatal failure: the test goes on with -1.
int targetNamed(const juce::String& name)
{
    for (int t = 0; t < kx::NumMidiLearnTargets; ++t)
        if (kx::MidiLearnTargets[(size_t)t].name == name)
            return t;
    ADD_FAILURE() << name;
    return -1;
}

juce::MidiMessage cc(int number, int value)
{
    return juce::MidiMessage::controllerEvent(1, number, value);
}

// Fixture built around the order of its members. The folder and the override come before the
// model, which reads the mappings file from there as it is built, and they outlive it, since
// members are destroyed in reverse.
class MidiLearn : public ::testing::Test
{
protected:
    // The constructor body runs after the members are initialised, so the model already exists
    // here. The destructor body likewise runs while model and recorder are both alive.
    MidiLearn() { learn().addListener(&recorder); }
    ~MidiLearn() override { learn().removeListener(&recorder); }

    KXMidiLearnManager& learn() { return model->getMidiLearnManager(); }
    // Hands over the recorded calls and leaves the list empty, so each check sees just what
    // happened since the previous take().
    std::vector<std::string> take() { return std::exchange(recorder.calls, {}); }

    // Maps a target to a controller or a key directly.
    void map(int target, bool controller, int number, bool toggle = true)
    {
        // Only the number for the chosen kind is filled in; the other one keeps its default.
        KXMidiLearnManager::MidiMapping m;
        m.isController = controller;
        m.isToggle = toggle;
        if (controller)
            m.ccNumber = (uint16_t)number;
        else
            m.noteNumber = (uint8_t)number;
        learn().setMapping(target, m);
    }

    struct Folder
    {
        ~Folder() { path.deleteRecursively(); }
        juce::File path = testing_support::makeUniqueTempFolder("midi-learn");
    } folder;
    vek::ScopedApplicationDataFolderOverride appData{folder.path};
    KXPlayhead playhead;
    // Held by pointer so that a test can destroy the model and build it again over the same
    // folder, as a restart would.
    std::unique_ptr<KXManager> model = std::make_unique<KXManager>(playhead);
    LearnRecorder recorder;
};
} // namespace

TEST_F(MidiLearn, LearningAControllerTakesItFromTheTargetThatHadIt)
{
    const int first = targetNamed("Volume Track 1");
    const int second = targetNamed("Pan Track 1");
    take();
    learn().setActive(true);
    // The selected target decides who receives the next learned message, so it is set before any
    // MIDI arrives.
    learn().selectedTarget = (uint8_t)first;
    learn().setShowAssingState(MidiLearnAssignedState::Controller);

    learn().handleIncomingMidi(juce::MidiMessage::noteOn(1, 40, (uint8_t)100));
    EXPECT_TRUE(take().empty()) << "a note does not teach a controller target";
    learn().handleIncomingMidi(cc(20, 5));
    EXPECT_EQ(take(), (std::vector<std::string>{"assigned 20 " + std::to_string(first)}));

    learn().selectedTarget = (uint8_t)second;
    // Controller 20 already belongs to the first target. The removal is reported before the
    // assignment, and the recorder's order proves it.
    learn().handleIncomingMidi(cc(20, 99));
    EXPECT_EQ(take(), (std::vector<std::string>{"removed " + std::to_string(first),
                                                "assigned 20 " + std::to_string(second)}));
    EXPECT_EQ(learn().getMapping(first).ccNumber, KXMidiLearnManager::unassigned);
    EXPECT_EQ(learn().getMapping(second).ccNumber, 20);
    // 0.9 is the volume a track starts with. Had the earlier value 5 been dispatched, the volume
    // would be 5/127, about 0.04.
    EXPECT_EQ(model->getTrack(0)->getVolume(), 0.9f) << "nothing is dispatched while learning";

    // A key target ignores a note-on with velocity 0.
    auto keyMapping = learn().getMapping(first);
    // Turns the first target into a key target by changing the flag alone. It has to be selected
    // again below, because the second target was the last one selected.
    keyMapping.isController = false;
    learn().setMapping(first, keyMapping);
    learn().selectedTarget = (uint8_t)first;
    // By MIDI convention a note-on with velocity 0 is a release. Velocity 1, the smallest real
    // press, is enough to teach the key.
    learn().handleIncomingMidi(juce::MidiMessage::noteOn(1, 41, (uint8_t)0));
    EXPECT_EQ(learn().getMapping(first).noteNumber, KXMidiLearnManager::unassigned);
    learn().handleIncomingMidi(juce::MidiMessage::noteOn(1, 41, (uint8_t)1));
    EXPECT_EQ(learn().getMapping(first).noteNumber, 41);
    learn().setActive(false);
}

TEST_F(MidiLearn, ALearnedControllerDrivesATrackVolume)
{
    const int target = targetNamed("Volume Track 3");
    map(target, true, 7);
    // Names count tracks from 1, getTrack() from 0, so "Volume Track 3" is track 2 here.
    auto& track = *model->getTrack(2);
    // Scaling is value / 127, so both ends are reached exactly and 64 gives about 0.504 rather
    // than one half.
    const std::pair<int, float> cases[] = {{127, 1.0f}, {64, 64.0f / 127.0f}, {0, 0.0f}};
    for (const auto& [value, volume] : cases)
    {
        learn().handleIncomingMidi(cc(7, value));
        EXPECT_FLOAT_EQ(track.getVolume(), volume) << value;
    }
    // The lower target wins when two share a controller.
    map(targetNamed("Volume Track 4"), true, 7);
    map(targetNamed("Volume Track 2"), true, 7);
    learn().handleIncomingMidi(cc(7, 127));
    EXPECT_FLOAT_EQ(model->getTrack(1)->getVolume(), 1.0f);
    // Still at its starting volume, so the message did not reach this target as well.
    EXPECT_FLOAT_EQ(model->getTrack(3)->getVolume(), 0.9f);
}

TEST_F(MidiLearn, ALearnedKeyTogglesOrFollowsTheKey)
{
    const int target = targetNamed("Track Solo 2");
    auto& track = *model->getTrack(1);
    const auto down = juce::MidiMessage::noteOn(1, 50, (uint8_t)90);
    const auto up = juce::MidiMessage::noteOff(1, 50);

    map(target, false, 50, true);
    learn().handleIncomingMidi(down);
    EXPECT_TRUE(track.isSolo());
    learn().handleIncomingMidi(up);
    EXPECT_TRUE(track.isSolo()) << "a release does nothing to a toggle";
    learn().handleIncomingMidi(down);
    EXPECT_FALSE(track.isSolo());
    // The release completes the key press, so the part below starts with the key up and solo off.
    learn().handleIncomingMidi(up);

    // Same key without toggle: the press switches solo on and the release switches it off.
    map(target, false, 50, false);
    learn().handleIncomingMidi(down);
    EXPECT_TRUE(track.isSolo());
    learn().handleIncomingMidi(up);
    EXPECT_FALSE(track.isSolo()) << "solo while held";
}

TEST_F(MidiLearn, MappingsFileRoundTripAndItsFailures)
{
    // The three mappings cover the first and last target, a controller and a key, and a mapping
    // with toggle off.
    map(0, true, 10);
    map(50, false, 61, false);
    map(118, true, 127);
    learn().setActive(false); // writes the file
    const auto file = KXMidiLearnManager::getMappingsFile();
    ASSERT_TRUE(file.existsAsFile());
    std::array<KXMidiLearnManager::MidiMapping, kx::NumMidiLearnTargets> written;
    for (int t = 0; t < kx::NumMidiLearnTargets; ++t)
        written[(size_t)t] = learn().getMapping(t);

    auto rebuild = [this]
    {
        // The listener is detached while the old manager still exists. The old model is destroyed
        // before the new one is built; assigning alone would have both alive for a while.
        learn().removeListener(&recorder);
        model.reset();
        model = std::make_unique<KXManager>(playhead);
        learn().addListener(&recorder);
        // Runs the message loop briefly so that messages posted while loading are handled before
        // the checks.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    };
    auto popups = [this] { return model->getPopupController().getPendingPopups().size(); };

    rebuild();
    for (int t = 0; t < kx::NumMidiLearnTargets; ++t)
        EXPECT_EQ(learn().getMapping(t), written[(size_t)t]) << t;
    EXPECT_EQ(popups(), 0u);

    // A cut-off or damaged file leaves the defaults and says so in its own words; nothing crashes.
    auto saysTheMappingsAreDamaged = [this]
    {
        const auto* p = model->getPopupController().getNewestPopup();
        return p != nullptr && p->type == KXPopupType::emptyError && p->message.contains("MidiMappings.kxb") &&
               p->message.contains("damaged");
    };
    // Keeps the intact file in memory, so each cut below is made from good data and not from the
    // previous cut.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    // Cuts just before the end, in the middle and within the first few bytes, so that reading
    // breaks off at different depths.
    for (size_t keep : {bytes.getSize() - 3, bytes.getSize() / 2, (size_t)5})
    {
        ASSERT_TRUE(file.replaceWithData(bytes.getData(), keep));
        rebuild();
        // Target 0 had controller 10 in the intact file, so a default mapping here shows that
        // nothing of a partly read file is kept.
        EXPECT_EQ(learn().getMapping(0), KXMidiLearnManager::MidiMapping{}) << keep;
        EXPECT_EQ(popups(), 1u) << keep;
        EXPECT_TRUE(saysTheMappingsAreDamaged()) << keep;
    }
    ASSERT_TRUE(file.replaceWithText("not a document at all"));
    rebuild();
    EXPECT_EQ(learn().getMapping(50), KXMidiLearnManager::MidiMapping{});
    EXPECT_EQ(popups(), 1u);
    EXPECT_TRUE(saysTheMappingsAreDamaged());

    // The damaged file is not lost when new mappings replace it: it is kept aside first, once.
    const auto keptAside = KXMidiLearnManager::getKeptAsideFile();
    EXPECT_EQ(keptAside.getFileName(), "MidiMappings.kxb.unreadable");
    // Starts without a kept copy, so the one found after the write must come from that write.
    keptAside.deleteFile();
    map(3, true, 20);
    learn().writeStateToFile();
    EXPECT_EQ(keptAside.loadFileAsString(), "not a document at all");
    map(4, true, 21);
    learn().writeStateToFile();
    EXPECT_EQ(keptAside.loadFileAsString(), "not a document at all") << "the kept file is not overwritten later";
    rebuild();
    EXPECT_EQ(learn().getMapping(3).ccNumber, 20);
    EXPECT_EQ(popups(), 0u);
    // Removed so that the copy compared further down can only be that of the newer file.
    keptAside.deleteFile();

    // A file of a newer program is not read.
    ASSERT_TRUE(vek::writeDocumentFile(file,
                                       [](vek::Writer& w)
                                       {
                                           using namespace vek::literals;
                                           // The version alone is enough for the file to be
                                           // refused. The popup then has its own type, apart from
                                           // the one for damage.
                                           w.writeByteProperty("stateVersion"_key, 3);
                                       }));
    juce::MemoryBlock newerBytes;
    ASSERT_TRUE(file.loadFileAsData(newerBytes));
    rebuild();
    ASSERT_EQ(popups(), 1u);
    EXPECT_EQ(model->getPopupController().getNewestPopup()->type, KXPopupType::newerVersionState);
    // Nor is a newer program's file lost by the first write of this one.
    map(5, true, 22);
    learn().writeStateToFile();
    juce::MemoryBlock kept;
    ASSERT_TRUE(keptAside.loadFileAsData(kept));
    EXPECT_EQ(kept, newerBytes);

    // Writing replaces the file as a whole: the mappings of the last write are what is read back.
    map(7, true, 33);
    learn().writeStateToFile();
    rebuild();
    EXPECT_EQ(learn().getMapping(7).ccNumber, 33);
    EXPECT_EQ(popups(), 0u);
}

TEST_F(MidiLearn, RemoveAllMappingsNotifiesEveryTargetInOrder)
{
    // Drops anything recorded so far, so the count below belongs to removeAllMappings() alone.
    take();
    learn().removeAllMappings();
    const auto calls = take();
    // The test maps nothing itself, yet the whole table is reported: targets are notified whether
    // or not they had a mapping. Indexes 0 to 118 make 119 calls.
    ASSERT_EQ(calls.size(), (size_t)kx::NumMidiLearnTargets);
    EXPECT_EQ(calls.front(), "removed 0");
    EXPECT_EQ(calls.back(), "removed 118");
}
