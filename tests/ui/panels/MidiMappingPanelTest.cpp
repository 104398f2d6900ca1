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

// Whether the control is what the editor shows at point p (editor coordinates) with the overlay away:
// the control itself or a part of it, or, for a control that takes no clicks of its own, the panel
// holding it. An anchor that only places a box (the range ends, the lane editors, the sample's start and
// end: invisible, or taking no clicks) is met by anything in its own panel.
bool onTop(juce::Component& editor, juce::Component& control, juce::Point<int> p)
{
    auto* hit = editor.getComponentAt(p);
    if (hit == nullptr)
        return false;
    bool clicksSelf = false, clicksChildren = false;
    control.getInterceptsMouseClicks(clicksSelf, clicksChildren);
    if (!control.isVisible() || !clicksSelf)
        return control.getParentComponent()->isParentOf(hit) || hit == control.getParentComponent();
    return hit == &control || control.isParentOf(hit) || hit->isParentOf(&control);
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

// Every learnable control of the real editor carries its target's name, and in each view where its box
// shows, the box lies inside the overlay over that control, not over a panel that covers it.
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
    const std::pair<KXEditorPanel, KXSequencerMode> views[] = {
        {KXEditorPanel::None, KXSequencerMode::Steps},
        {KXEditorPanel::None, KXSequencerMode::Pitch},
        {KXEditorPanel::VolumeMixer, KXSequencerMode::Steps},
        {KXEditorPanel::SampleEditor, KXSequencerMode::Volume}};
    std::set<int> shown;
    editorWindow->setVisible(true);                // so that it answers hit tests
    editorWindow->factoryPanel->setVisible(false); // the offer of the factory sounds, dismissed
    for (const auto& [panel, mode] : views)
        for (const auto size : {juce::Point<int>(1024, 768), juce::Point<int>(1600, 1200)})
        {
            editorWindow->setSize(size.x, size.y);
            model().setSequencerMode(mode);
            model().setCurrentEditorPanel(panel);
            runMessagesFor(400); // pages slide in
            learn().setActive(true);
            runMessagesFor(20);
            // Probed under the overlay, as if it were glass.
            overlay().setVisible(false);
            for (int t = 0; t < KXMidiLearnManager::numTargets; ++t)
            {
                auto& box = overlay().getBox(t);
                if (!box.isVisible())
                    continue;
                shown.insert(t);
                const auto& name = kx::MidiLearnTargets[(size_t)t].name;
                const auto centre = editorWindow->getLocalPoint(&overlay(), box.getBounds().getCentre());
                if (box.getBounds().isEmpty() || !overlay().getLocalBounds().contains(box.getBounds()) ||
                    !onTop(*editorWindow, *box.target, centre))
                    misplaced.add(name + " in view " + juce::String((int)panel) + "/" +
                                  juce::String((int)mode) + " at " + box.getBounds().toString() + " of " +
                                  size.toString());
            }
            overlay().setVisible(true);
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

    // Labels grow with their box, and thin boxes still get a label that can be read.
    struct Size
    {
        int w, h;
        float label;
    };
    for (const auto& c : {Size{87, 87, 26.1f}, Size{64, 213, 19.2f}, Size{139, 14, 9.8f}, Size{75, 15, 10.0f},
                          Size{14, 14, 14 / 2.2f}, Size{27, 5, 3.5f}})
        EXPECT_NEAR(KXMidiMappingBox::labelHeight(c.w, c.h), c.label, 0.01f) << c.w << "x" << c.h;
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
        // Pitch mode puts the scale controls where rate, swing and delay were.
        {"main view, pitch", KXEditorPanel::None, KXSequencerMode::Pitch,
         [](int id) {
             return !(id >= 600 && id <= 799) && id != 204 && id != 205 && id != 203 && id != 206 &&
                    id != 207;
         }},
        // The mixer covers the sequencer's tool row with the flam switch.
        {"mixer", KXEditorPanel::VolumeMixer, KXSequencerMode::Steps,
         [](int id) { return (id < 200 && id != 23) || (id >= 600 && id <= 699); }},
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
