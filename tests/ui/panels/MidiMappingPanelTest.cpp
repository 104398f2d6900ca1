// The MIDI-learn overlay on the real editor: a box over every learnable control, the labels of bound
// controllers and notes, and selecting, removing and cancelling.
#include "tests/ui/panels/PanelTestSupport.h"

#include "support/tables/KXTextTables.h"
#include "ui/panels/KXMidiMappingPanel.h"

#include <set>

using testing_support::runMessagesFor;

namespace
{
class MidiLearnOverlay : public panel_test::PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        editorWindow = &openEditor();
        editorWindow->setSize(1024, 768);
        learn().removeAllMappings();
    }
    KXMidiMappingPanel& overlay() { return *editorWindow->midiMappingPanel; }
    KXMidiLearnManager& learn() { return model().getMidiLearnManager(); }
    void openLearnPage()
    {
        click(editorWindow->headerPanel->midiLearnButton);
        runMessagesFor(300);
    }
    static bool hasNoControl(int target)
    {
        const auto id = kx::MidiLearnTargets[(size_t)target].controlId;
        return id >= 900 && id <= 999;
    }

    KXEditor* editorWindow = nullptr;
};
} // namespace

namespace
{
// The first component below root, parents before children, with that component id; the overlay
// itself excluded.
juce::Component* findBelow(juce::Component& root, const juce::String& id, const juce::Component* skip)
{
    for (auto* child : root.getChildren())
    {
        if (child == skip)
            continue;
        if (child->getComponentID() == id)
            return child;
        if (auto* found = findBelow(*child, id, skip))
            return found;
    }
    return nullptr;
}

// Whether the panel holding c is on screen: every parent up to the editor visible. The control itself may
// be hidden: the range ends and the lane editors are invisible anchors that only place their boxes.
bool shownInEditor(const juce::Component& c, const juce::Component& editor)
{
    for (auto* p = c.getParentComponent(); p != nullptr && p != &editor; p = p->getParentComponent())
        if (!p->isVisible())
            return false;
    return editor.isParentOf(&c);
}
} // namespace

TEST_F(MidiLearnOverlay, EachBoxLiesOnTheControlThatCarriesItsTargetsName)
{
    auto find = [](int controlId)
    {
        for (int t = 0; t < KXMidiLearnManager::numTargets; ++t)
            if (kx::MidiLearnTargets[(size_t)t].controlId == controlId)
                return t;
        return -1;
    };
    for (int t = 0; t < KXMidiLearnManager::numTargets; ++t)
    {
        auto& box = overlay().getBox(t);
        const auto& entry = kx::MidiLearnTargets[(size_t)t];
        SCOPED_TRACE(entry.name.toStdString());
        if (hasNoControl(t))
        {
            EXPECT_EQ(box.target, nullptr);
            continue;
        }
        // The transpose targets lie on the shift arrows.
        const int shared = entry.controlId == 208 ? find(204) : entry.controlId == 209 ? find(205) : t;
        const auto& name = kx::MidiLearnTargets[(size_t)shared].name;
        // Where each kind of control lives; another panel may carry the same name for its own control.
        const int id = entry.controlId;
        auto& e = *editorWindow;
        // The mixer's controls lie in its strips; the master strip carries its fader's name itself.
        auto& strips = e.volumeMixerPanel->channelViews;
        juce::Component* container = id < 90 && id != 23 ? (juce::Component*)e.controlPanel.get()
                                     : id < 600          ? (juce::Component*)e.sequencerPanel.get()
                                     : id < 620          ? (juce::Component*)strips[(size_t)(id % 10)].get()
                                     : id < 630          ? (juce::Component*)strips[NumTracks].get()
                                     : id < 700          ? (juce::Component*)e.volumeMixerPanel.get()
                                     : id < 800          ? (juce::Component*)e.sampleEditorPanel.get()
                                                         : (juce::Component*)e.keyboardPanel.get();
        auto* control = findBelow(*container, name, &overlay());
        EXPECT_EQ(box.target, control);
        if (box.target != nullptr)
            EXPECT_EQ(box.target->getComponentID(), name);
    }
}

// Every learnable control of the real editor carries its target's name, and in the view where its box
// shows, the box lies inside the overlay over a control that is on screen.
TEST_F(MidiLearnOverlay, EveryLearnableControlOfTheEditorIsFound)
{
    // The only targets without a control: stepping through presets is learnable, but the editor has no
    // button for it.
    const juce::StringArray withoutControl{"Next Preset", "Previous Preset"};
    juce::StringArray missing, misplaced;
    for (int t = 0; t < KXMidiLearnManager::numTargets; ++t)
    {
        const auto& name = kx::MidiLearnTargets[(size_t)t].name;
        const bool found = overlay().getBox(t).target != nullptr;
        EXPECT_EQ(found, !withoutControl.contains(name)) << name;
        if (!found && !withoutControl.contains(name))
            missing.add(name);
    }
    EXPECT_TRUE(missing.isEmpty()) << "controls without their target's name: "
                                   << missing.joinIntoString(", ");

    // The master fader, not its whole strip, under the name with the trailing blank.
    auto& master = *overlay().getBox(98).target;
    EXPECT_EQ(master.getComponentID(), juce::String("Volume Master "));
    EXPECT_NE(dynamic_cast<juce::Slider*>(&master), nullptr);

    loadSamples({0});
    model().setSelectedTrack(1);
    const std::pair<KXEditorPanel, KXSequencerMode> views[] = {{KXEditorPanel::None, KXSequencerMode::Steps},
                                                               {KXEditorPanel::None, KXSequencerMode::Pitch},
                                                               {KXEditorPanel::VolumeMixer, KXSequencerMode::Steps},
                                                               {KXEditorPanel::SampleEditor, KXSequencerMode::Volume}};
    std::set<int> shown;
    for (const auto& [panel, mode] : views)
    {
        model().setSequencerMode(mode);
        model().setCurrentEditorPanel(panel);
        runMessagesFor(400); // pages slide in
        learn().setActive(true);
        runMessagesFor(20);
        for (int t = 0; t < KXMidiLearnManager::numTargets; ++t)
        {
            auto& box = overlay().getBox(t);
            if (!box.isVisible())
                continue;
            shown.insert(t);
            const auto& name = kx::MidiLearnTargets[(size_t)t].name;
            if (box.getBounds().isEmpty() || !overlay().getLocalBounds().contains(box.getBounds()) ||
                !shownInEditor(*box.target, *editorWindow))
                misplaced.add(name + " in view " + juce::String((int)panel) + "/" + juce::String((int)mode) +
                              " at " + box.getBounds().toString());
        }
        learn().setActive(false);
        runMessagesFor(20);
    }
    EXPECT_TRUE(misplaced.isEmpty()) << misplaced.joinIntoString("; ");
    EXPECT_EQ((int)shown.size(), KXMidiLearnManager::numTargets - withoutControl.size())
        << "every control shows its box in some view";
}

TEST_F(MidiLearnOverlay, BoxesShowTheBoundControllerOrNoteAndSitOverTheirControls)
{
    const int generate = 0; // "Global Dice", a controller
    const int filterActive = []
    {
        for (int t = 0; t < KXMidiLearnManager::numTargets; ++t)
            if (kx::MidiLearnTargets[(size_t)t].name == kx::ControlId::FilterActive)
                return t;
        return -1;
    }();
    auto m = learn().getMapping(generate);
    m.ccNumber = 74;
    learn().setMapping(generate, m);
    m = learn().getMapping(filterActive);
    m.isController = false;
    m.noteNumber = 60;
    learn().setMapping(filterActive, m);
    m = learn().getMapping(1);
    m.ccNumber = 0;
    learn().setMapping(1, m);

    openLearnPage();
    ASSERT_TRUE(overlay().isVisible());
    struct Expect
    {
        int target;
        bool assigned;
        const char* text;
        bool cc;
    };
    const Expect expects[] = {{generate, true, "74", true},
                              {filterActive, true, "C3", false},
                              {1, true, "0", true},
                              {2, false, "", true}};
    for (const auto& e : expects)
    {
        auto& box = overlay().getBox(e.target);
        SCOPED_TRACE(kx::MidiLearnTargets[(size_t)e.target].name.toStdString());
        EXPECT_EQ(box.assigned, e.assigned);
        EXPECT_EQ(box.label.isVisible(), e.assigned);
        EXPECT_EQ(box.removeButton.isVisible(), e.assigned);
        EXPECT_EQ(box.label.getText(), juce::String(e.text));
        EXPECT_EQ(box.isCC, e.cc);
    }

    auto& box = overlay().getBox(generate);
    ASSERT_NE(box.target, nullptr);
    EXPECT_EQ(box.getBounds(), overlay().getLocalArea(box.target, box.target->getLocalBounds()));
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.removeButton.getBounds(), juce::Rectangle<int>(box.getWidth() - 14, 1, 13, 13));
    EXPECT_FALSE(overlay().getBox(filterActive).isVisible()) << "the sample editor is not open";
}

TEST_F(MidiLearnOverlay, SelectRemoveAndCancel)
{
    openLearnPage();
    auto& generate = overlay().getBox(0);
    auto& infinity = overlay().getBox(1);

    click(generate);
    EXPECT_TRUE(generate.getToggleState());
    EXPECT_EQ(learn().selectedTarget.load(), 0);
    EXPECT_EQ(learn().getAssignState(), MidiLearnAssignedState::Controller);

    // The next controller message binds it; learning goes on for the same target.
    learn().handleIncomingMidi(juce::MidiMessage::controllerEvent(1, 21, 100));
    runMessagesFor(20);
    EXPECT_EQ(generate.label.getText(), "21");
    EXPECT_TRUE(generate.removeButton.isVisible());
    EXPECT_EQ(learn().getAssignState(), MidiLearnAssignedState::Controller);

    // Choosing another box moves the selection (one box on at a time); clicking it again keeps it.
    click(infinity);
    click(infinity);
    EXPECT_TRUE(infinity.getToggleState());
    EXPECT_FALSE(generate.getToggleState());
    EXPECT_EQ(learn().selectedTarget.load(), 1);

    // Removing another box's binding leaves the armed target armed and the prompt asking for it.
    click(generate.removeButton);
    EXPECT_EQ(learn().getMapping(0).ccNumber, KXMidiLearnManager::unassigned);
    EXPECT_FALSE(generate.label.isVisible());
    EXPECT_EQ(learn().selectedTarget.load(), 1);
    EXPECT_EQ(learn().getAssignState(), MidiLearnAssignedState::Controller);

    // Removing the armed target's binding disarms it.
    learn().handleIncomingMidi(juce::MidiMessage::controllerEvent(1, 22, 100));
    runMessagesFor(20);
    ASSERT_EQ(infinity.label.getText(), "22");
    click(infinity.removeButton);
    EXPECT_EQ(learn().selectedTarget.load(), KXMidiLearnManager::noTarget);
    EXPECT_EQ(learn().getAssignState(), MidiLearnAssignedState::None);
    EXPECT_FALSE(infinity.getToggleState());
    learn().handleIncomingMidi(juce::MidiMessage::controllerEvent(1, 23, 100));
    runMessagesFor(20);
    EXPECT_EQ(learn().getMapping(1).ccNumber, KXMidiLearnManager::unassigned) << "nothing is armed any more";

    // A click on the background cancels.
    click(generate);
    click(overlay());
    EXPECT_EQ(learn().selectedTarget.load(), KXMidiLearnManager::noTarget);
    EXPECT_EQ(learn().getAssignState(), MidiLearnAssignedState::None);
    for (int t = 0; t < KXMidiLearnManager::numTargets; ++t)
        EXPECT_FALSE(overlay().getBox(t).getToggleState()) << t;
}

TEST_F(MidiLearnOverlay, WhichBoxesShowFollowsTheBottomPanelAndTheLane)
{
    auto idOf = [](int t) { return (int)kx::MidiLearnTargets[(size_t)t].controlId; };
    struct Case
    {
        const char* name;
        KXEditorPanel panel;
        KXSequencerMode mode;
        std::function<bool(int)> shows; // by control id, for boxes that have a control
    };
    const Case cases[] = {
        {"main view, steps", KXEditorPanel::None, KXSequencerMode::Steps,
         [](int id) { return !(id >= 600 && id <= 799) && id != 208 && id != 209; }},
        {"main view, pitch", KXEditorPanel::None, KXSequencerMode::Pitch,
         [](int id) { return !(id >= 600 && id <= 799) && id != 204 && id != 205; }},
        {"mixer", KXEditorPanel::VolumeMixer, KXSequencerMode::Steps,
         [](int id) { return id < 200 || (id >= 600 && id <= 699); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        model().setSequencerMode(c.mode);
        model().setCurrentEditorPanel(c.panel);
        runMessagesFor(10);
        learn().setActive(true);
        runMessagesFor(10);
        for (int t = 0; t < KXMidiLearnManager::numTargets; ++t)
        {
            auto& box = overlay().getBox(t);
            if (box.target == nullptr)
                EXPECT_FALSE(box.isVisible()) << t;
            else
                EXPECT_EQ(box.isVisible(), c.shows(idOf(t))) << kx::MidiLearnTargets[(size_t)t].name;
        }
        learn().setActive(false);
    }
}
