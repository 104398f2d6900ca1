#include "ui/panels/KXMidiMappingPanel.h"

#include "state/KXManager.h"
#include "support/tables/KXTextTables.h"
#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"
#include "ui/shell/KXEditor.h"

namespace
{
constexpr int boxRadioGroup = 479;

// The first component below root, parents before children, whose component id is id. The root itself
// is not a candidate: the master strip carries the master fader's name as well as the fader.
juce::Component* findById(juce::Component* root, const juce::String& id, const juce::Component* skip)
{
    if (root == nullptr)
        return nullptr;
    for (auto* child : root->getChildren())
    {
        if (child == skip)
            continue;
        if (child->getComponentID() == id)
            return child;
        if (auto* found = findById(child, id, skip))
            return found;
    }
    return nullptr;
}

bool within(int id, int first, int last)
{
    return id >= first && id <= last;
}

// Whether the user can see the control under its box: every parent up to the editor visible, and the
// control too unless it is a bare anchor (a plain component that is never visible and only marks where a
// box goes, such as the ends of the range bar). A panel hides controls it does not offer in a lane, as
// the sequencer's rate, swing and delay in Pitch mode.
bool canBeSeen(const juce::Component& control, const juce::Component& editor)
{
    const bool anchor = typeid(control) == typeid(juce::Component);
    if (!anchor && !control.isVisible())
        return false;
    for (auto* p = control.getParentComponent(); p != nullptr; p = p->getParentComponent())
    {
        if (p == &editor)
            return true;
        if (!p->isVisible())
            return false;
    }
    return false;
}
} // namespace

//==============================================================================
KXMidiMappingBox::KXMidiMappingBox(juce::Component* t) : juce::Button({}), target(t)
{
    removeButton.setImages(KXImageStore::getImage("close"), nullptr, KXImageStore::getImage("closedown"));
    removeButton.setColour(juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    addChildComponent(removeButton);

    label.setInterceptsMouseClicks(false, false);
    label.setJustificationType(juce::Justification::centredBottom);
    label.setColour(juce::Label::textColourId, juce::Colour(0xffff5a50));
    label.setBorderSize({});
    addChildComponent(label);

    if (target != nullptr)
        setTooltip(target->getComponentID());
    setClickingTogglesState(true);
    setRadioGroupId(boxRadioGroup);
}

juce::String KXMidiMappingBox::textFor(uint8_t number, bool controller)
{
    if (number == KXMidiLearnManager::unassigned)
        return {};
    return controller ? juce::String(number) : juce::MidiMessage::getMidiNoteName(number, true, true, 3);
}

void KXMidiMappingBox::show(uint8_t number, bool controller)
{
    isCC = controller;
    value = number;
    assigned = number != KXMidiLearnManager::unassigned;
    label.setVisible(assigned);
    removeButton.setVisible(assigned);
    label.setText(textFor(number, controller), juce::dontSendNotification);
    repaint();
}

void KXMidiMappingBox::resized()
{
    const int w = getWidth(), h = getHeight();
    // The number sits clear of the box's outline.
    label.setBounds(getLocalBounds().withTrimmedBottom(juce::jmin(h, (int)outline + 1)));
    auto font = getNexaBoldFont(labelHeight(w, h), 0.1f);
    const float room = (float)juce::jmax(0, label.getHeight() - (int)outline - 1);
    if (font.getHeight() > room)
        font.setHeight(room);
    label.setFont(font);
    const int s = juce::jmin(w, (int)removeButtonSize), t = juce::jmin(h, (int)removeButtonSize);
    removeButton.setBounds(w - s + 1, 1, juce::jmax(s - 2, 0), juce::jmax(t - 2, 0));
}

float KXMidiMappingBox::labelHeight(int w, int h)
{
    // Proportional to the box, but never below what can be read where the box has room for more: the
    // thin sliders and switches would otherwise get labels of five pixels.
    const float readable = juce::jmin(minimumLabelHeight, h * 0.7f, w / 2.2f);
    return juce::jmax(juce::jmin(h * 0.35f, w * 0.30f), readable);
}

void KXMidiMappingBox::paintButton(juce::Graphics& g, bool, bool)
{
    const auto area = getLocalBounds();
    g.setColour((isCC ? juce::Colour(0xff00ff94) : juce::Colour(0xfff55464)).withAlpha((juce::uint8)0x33));
    g.fillRect(area);
    if (assigned)
    {
        const float proportional = juce::jmin(getHeight() * 0.40f, getWidth() * 0.35f);
        const int strip = (int)juce::jmin(
            (float)getHeight(), juce::jmax(proportional, labelHeight(getWidth(), getHeight()) + 2.0f));
        g.setColour(juce::Colour(0xff252533).withAlpha((juce::uint8)0xcc));
        g.fillRect(area.withTop(area.getBottom() - strip));
    }
    g.setColour(getToggleState() ? juce::Colour(0xffff5a50)
                                 : juce::Colour(0xff22233c).withAlpha((juce::uint8)0xb2));
    g.drawRect(area, juce::jmax(1, (int)outline));
}

//==============================================================================
KXMidiMappingPanel::KXMidiMappingPanel(KXManager& m, KXEditor& e)
    : juce::Button({}), manager(m), editor(e), learnManager(m.getMidiLearnManager())
{
    learnManager.addListener(this);
    for (int t = 0; t < KXMidiLearnManager::numTargets; ++t)
    {
        auto box = std::make_unique<KXMidiMappingBox>(findTarget(t));
        // The radio group sends the box it switches off a click of its own: only a box that is on selects.
        box->onClick = [this, t]
        {
            if (boxes[(size_t)t]->getToggleState())
                select(t);
        };
        box->removeButton.onClick = [this, t] { removeBinding(t); };
        addChildComponent(*box);
        box->setVisible(box->target != nullptr);
        boxes[(size_t)t] = std::move(box);
    }
    onClick = [this] { cancel(); };
}

KXMidiMappingPanel::~KXMidiMappingPanel()
{
    learnManager.removeListener(this);
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
        it->reset();
}

juce::Component* KXMidiMappingPanel::findTarget(int target) const
{
    const auto& entry = kx::MidiLearnTargets[(size_t)target];
    const int id = entry.controlId;
    auto name = entry.name;
    auto& sequencer = *editor.sequencerPanel;
    auto& mixer = *editor.volumeMixerPanel;

    // Only below the component that holds this kind of control: another panel may reuse a name for a
    // control of its own (the sample editor's zoom bar has "First Step" and "Last Step" ends too).
    juce::Component* container = nullptr;
    if (within(id, 0, 19))
        container = editor.controlPanel.get();
    else if (id == 23)
        container = &sequencer;
    else if (within(id, 20, 89))
        container = &editor.controlPanel->modeSwitch;
    else if (id == 204 || id == 208 || id == 205 || id == 209)
    {
        // The arrow pair shifts, and transposes in Pitch mode: both targets sit on the same buttons.
        container = sequencer.shiftComponent.get();
        name = (id == 204 || id == 208) ? kx::ControlId::ShiftLeft : kx::ControlId::ShiftRight;
    }
    else if (within(id, 290, 299))
        container = sequencer.rangeBar.get();
    else if (within(id, 90, 599))
        container = &sequencer;
    else if (within(id, 600, 619))
    {
        // The strip of the track whose number ends the name.
        const int track = name.getTrailingIntValue();
        container = within(track, 1, NumTracks) ? mixer.channelViews[(size_t)track - 1].get() : nullptr;
    }
    else if (within(id, 620, 629))
        container = mixer.channelViews[NumTracks].get();
    else if (within(id, 630, 699))
        container = &mixer;
    else if (within(id, 700, 799))
        container = editor.sampleEditorPanel.get();
    else if (within(id, 800, 899))
        container = editor.keyboardPanel.get();
    // The preset steps (900 and up) have no control on the editor.
    return findById(container, name, this);
}

MidiLearnAssignedState KXMidiMappingPanel::armedStateFor(int target) const
{
    return boxes[(size_t)target]->isCC ? MidiLearnAssignedState::Controller : MidiLearnAssignedState::Key;
}

void KXMidiMappingPanel::select(int target)
{
    auto& box = *boxes[(size_t)target];
    if (!box.getToggleState())
        box.setToggleState(true, juce::dontSendNotification);
    learnManager.selectedTarget = (uint8_t)target;
    learnManager.setShowAssingState(armedStateFor(target));
}

void KXMidiMappingPanel::removeBinding(int target)
{
    learnManager.removeMapping((uint8_t)target);
    // A removed binding leaves nothing armed: the prompt and the manager agree again.
    if (learnManager.selectedTarget.load() == target)
        cancel();
}

void KXMidiMappingPanel::cancel()
{
    learnManager.selectedTarget = KXMidiLearnManager::noTarget;
    learnManager.setShowAssingState(MidiLearnAssignedState::None);
    for (auto& box : boxes)
        box->setToggleState(false, juce::dontSendNotification);
}

void KXMidiMappingPanel::updateVisibility()
{
    const auto panel = manager.currentEditorPanel.load();
    const bool mixer = panel == KXEditorPanel::VolumeMixer;
    const bool sampleEditor = panel == KXEditorPanel::SampleEditor;
    const bool pitch = manager.sequencerMode.load() == KXSequencerMode::Pitch;
    for (int t = 0; t < KXMidiLearnManager::numTargets; ++t)
    {
        auto& box = *boxes[(size_t)t];
        const int id = kx::MidiLearnTargets[(size_t)t].controlId;
        bool visible = box.target != nullptr && canBeSeen(*box.target, editor);
        if (id == 204 || id == 205)
            visible = visible && !mixer && !pitch;
        else if (id == 208 || id == 209)
            visible = visible && !mixer && pitch;
        // The flam switch sits in the sequencer's tool row, which the mixer covers.
        else if (id == 23 || within(id, 200, 499) || within(id, 800, 899))
            visible = visible && !mixer;
        else if (within(id, 600, 699))
            visible = visible && mixer;
        else if (within(id, 700, 799))
            visible = visible && sampleEditor;
        box.setVisible(visible);
    }
}

void KXMidiMappingPanel::activeChanged(bool)
{
    updateVisibility();
    resized();
    for (int t = 0; t < KXMidiLearnManager::numTargets; ++t)
    {
        const auto m = learnManager.getMapping(t);
        auto& box = *boxes[(size_t)t];
        box.setToggleState(false, juce::dontSendNotification);
        box.show((uint8_t)(m.isController ? m.ccNumber : m.noteNumber), m.isController);
    }
}

void KXMidiMappingPanel::mappingAssigned(uint8_t number, uint8_t target)
{
    if (target >= boxes.size())
        return;
    auto& box = *boxes[target];
    box.show(number, box.isCC);
    // Learning goes on for the same target until another is chosen.
    if (learnManager.isActive() && learnManager.selectedTarget.load() == target)
        learnManager.setShowAssingState(armedStateFor(target));
}

void KXMidiMappingPanel::mappingRemoved(uint8_t target)
{
    if (target < boxes.size())
        boxes[target]->show(KXMidiLearnManager::unassigned, boxes[target]->isCC);
}

void KXMidiMappingPanel::resized()
{
    const int H = getHeight();
    for (auto& box : boxes)
    {
        box->outline = juce::jmax(1.0f, std::floor(H * 0.002f));
        if (box->target == nullptr)
        {
            box->setBounds({});
            continue;
        }
        auto r = getLocalArea(box->target, box->target->getLocalBounds());
        const auto id = box->target->getComponentID();
        if (id.startsWith("Volume T") || id.startsWith("Volume M"))
        {
            const int d = (int)(H * 0.092);
            r = r.withTop(r.getY() + juce::jmin(d, r.getHeight()));
        }
        else if (id.contains("Solo") || id.contains("Mute"))
            r = juce::Rectangle<int>(r.getX(), r.getY() + (int)(H * 0.006), r.getWidth(),
                                     juce::jmax(0, r.getHeight() - (int)(H * 0.01)));
        box->setBounds(r);
    }
}

void KXMidiMappingPanel::paintButton(juce::Graphics& g, bool, bool)
{
    g.fillAll(juce::Colours::black.withAlpha((juce::uint8)0x4c));
}
