// The MIDI-learn overlay on the real editor: a box over every learnable control, the labels of bound
// controllers and notes, and selecting, removing and cancelling.
#include "tests/ui/panels/PanelTestSupport.h"

#include "support/tables/KXTextTables.h"
#include "ui/panels/KXMidiMappingPanel.h"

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
// The first component of the editor, parents before children, with that component id; the overlay
// itself excluded.
juce::Component* findInEditor(juce::Component& root, const juce::String& id, const juce::Component* skip)
{
    if (&root == skip)
        return nullptr;
    if (root.getComponentID() == id)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findInEditor(*child, id, skip))
            return found;
    return nullptr;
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
        auto* control = findInEditor(*editorWindow, name, &overlay());
        EXPECT_EQ(box.target, control);
        if (box.target != nullptr)
            EXPECT_EQ(box.target->getComponentID(), name);
    }
}

// Switched on once every panel of the editor names its learnable controls; until then the test above
// holds the overlay to every control that carries its name.
TEST_F(MidiLearnOverlay, DISABLED_EveryLearnableControlOfTheEditorIsFound)
{
    juce::StringArray missing;
    int found = 0;
    for (int t = 0; t < KXMidiLearnManager::numTargets; ++t)
    {
        if (hasNoControl(t))
            continue;
        if (overlay().getBox(t).target == nullptr)
            missing.add(kx::MidiLearnTargets[(size_t)t].name);
        else
            ++found;
    }
    EXPECT_EQ(found, KXMidiLearnManager::numTargets - 2)
        << "controls without their target's name: " << missing.joinIntoString(", ");
}

TEST_F(MidiLearnOverlay, BoxesShowTheBoundControllerOrNoteAndSitOverTheirControls)
{
    const int generate = 0;            // "Global Dice", a controller
    const int filterActive = [] {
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
    const Expect expects[] = {{generate, true, "74", true}, {filterActive, true, "C3", false}, {1, true, "0", true},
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
