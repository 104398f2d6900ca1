#include "ui/panels/KXSettingsLists.h"

#include "support/tables/KXColourTables.h"
#include "support/tables/KXTextTables.h"
#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"

namespace
{
const juce::Colour bright{0xffebebeb};
const juce::Colour dim{0xff9398b7};

void setUpLabel(juce::Label& l, const juce::String& text, juce::Justification j, bool clicksThrough = true)
{
    l.setText(text, juce::dontSendNotification);
    l.setJustificationType(j);
    l.setBorderSize({});
    if (clicksThrough)
        l.setInterceptsMouseClicks(false, false);
}

// Reuses a row of class Row, builds one inside the count, deletes one past it.
template <typename Row, typename Make>
Row* rowFor(int row, int count, juce::Component* existing, Make&& make)
{
    if (row >= count)
    {
        delete existing;
        return nullptr;
    }
    if (auto* reused = dynamic_cast<Row*>(existing))
        return reused;
    delete existing;
    return make();
}

// An undo step around a user edit, unless a drag already holds one open.
template <typename Fn>
void asOneUndoStep(KXManager& manager, bool insideDrag, Fn&& edit)
{
    auto& actions = manager.getActionManager();
    if (!insideDrag)
        actions.startAction();
    edit();
    if (!insideDrag)
        actions.endAction();
}

juce::String noteName(int n)
{
    return juce::MidiMessage::getMidiNoteName(n, true, true, 3);
}
} // namespace

//==============================================================================
// MIDI outputs

KXSettingsPanel::MidiOutputsListItem::MidiOutputsListItem(KXSettingsPanel& p) : panel(p)
{
    setInterceptsMouseClicks(false, true);
    setUpLabel(trackLabel, {}, juce::Justification::centred);
    trackLabel.setColour(juce::Label::textColourId, bright);
    for (auto* c : {&deviceCombo, &channelCombo})
    {
        c->setLookAndFeel(&panel.getMappingComboLook());
        c->setJustificationType(juce::Justification::centred);
        c->addListener(&panel);
    }
    for (int ch = 1; ch <= 16; ++ch)
        channelCombo.addItem("Ch. " + juce::String(ch), ch);
    channelCombo.setSelectedId(1, juce::dontSendNotification);
    addAndMakeVisible(trackLabel);
    addAndMakeVisible(deviceCombo);
    addAndMakeVisible(channelCombo);
}

KXSettingsPanel::MidiOutputsListItem::~MidiOutputsListItem()
{
    for (auto* c : {&deviceCombo, &channelCombo})
    {
        c->removeListener(&panel);
        c->setLookAndFeel(nullptr);
    }
}

void KXSettingsPanel::MidiOutputsListItem::refresh(int row)
{
    trackLabel.setText("T " + juce::String(row + 1), juce::dontSendNotification);
    deviceCombo.setComponentID("OD" + juce::String(row));
    channelCombo.setComponentID("OC" + juce::String(row));

    auto& midi = panel.getMidiManager();
    const auto devices = midi.getOutputDevices(); // a copy
    const auto& out = midi.trackOutputs[(size_t)row];
    deviceCombo.clear(juce::dontSendNotification);
    deviceCombo.addItem("-", 1);
    deviceCombo.setSelectedId(1, juce::dontSendNotification);
    for (int i = 0; i < devices.size(); ++i)
    {
        deviceCombo.addItem(devices[i].name, i + 2);
        if (devices[i].name == out.deviceName && devices[i].identifier == out.deviceIdentifier)
            deviceCombo.setSelectedId(i + 2, juce::dontSendNotification);
    }
    channelCombo.setSelectedId(juce::jlimit(1, 16, (int)out.channel.load()), juce::dontSendNotification);
}

void KXSettingsPanel::MidiOutputsListItem::resized()
{
    const int W = getWidth(), H = getHeight();
    const int c = (int)(H * 0.122f), d = juce::jmax(0, W - 2 * c);
    const int y = (int)(H * 0.25f), h = juce::jmax(0, H - 2 * y);
    const int cw = juce::jmin(d, (int)(W * 0.17f));
    channelCombo.setBounds(c + d - cw, y, cw, h);
    const int lw = juce::jmin(d - cw, (int)(W * 0.10f));
    trackLabel.setBounds(c, y, lw, h);
    trackLabel.setFont(getNexaBoldFont(h * 0.75f, 0.1f));
    const int g = (int)(W * 0.03f);
    deviceCombo.setBounds(c + lw + g, y, juce::jmax(0, d - cw - lw - 2 * g), h);
}

juce::Component* KXSettingsPanel::MidiOutputsListModel::refreshComponentForRow(int row, bool, juce::Component* existing)
{
    auto* item = rowFor<MidiOutputsListItem>(row, getNumRows(), existing,
                                             [this] { return new MidiOutputsListItem(*settingsPanel); });
    if (item != nullptr)
        item->refresh(row);
    return item;
}

//==============================================================================
// MIDI inputs

int KXSettingsPanel::MidiInputsListModel::getNumRows()
{
    return midiManager->getInputDevices().size();
}

bool KXSettingsPanel::MidiInputsListModel::isEnabled(int row) const
{
    const auto inputs = midiManager->getInputDevices();
    auto* devices = settingsPanel->getDeviceManager();
    return devices != nullptr && juce::isPositiveAndBelow(row, inputs.size()) &&
           devices->isMidiInputDeviceEnabled(inputs[row].identifier);
}

void KXSettingsPanel::MidiInputsListModel::paintListBoxItem(int row, juce::Graphics& g, int w, int h, bool)
{
    const auto inputs = midiManager->getInputDevices();
    const auto name = juce::isPositiveAndBelow(row, inputs.size()) ? inputs[row].name : juce::String();
    if (isEnabled(row))
    {
        g.setColour(juce::Colour(0xfff87d61));
        g.fillEllipse(0.65f * h, 0.35f * h, 0.3f * h, 0.3f * h);
    }
    g.setColour(bright);
    g.setFont(getNexaBoldFont(h / 2.0f, 0.1f));
    g.drawText(name, juce::Rectangle<int>((int)(1.5f * h), 0, (int)(w - 1.5f * h), h), juce::Justification::centredLeft,
               true);
}

void KXSettingsPanel::MidiInputsListModel::toggle(int row)
{
    const auto inputs = midiManager->getInputDevices();
    auto* devices = settingsPanel->getDeviceManager();
    if (devices == nullptr || !juce::isPositiveAndBelow(row, inputs.size()))
        return;
    const auto id = inputs[row].identifier;
    const bool enabled = isEnabled(row);
    devices->setMidiInputDeviceEnabled(id, !enabled);
    if (auto* player = settingsPanel->getPlayer())
    {
        // Registered at most once, and only while enabled.
        devices->removeMidiInputDeviceCallback(id, player);
        if (!enabled)
            devices->addMidiInputDeviceCallback(id, player);
    }
}

void KXSettingsPanel::MidiInputsListModel::listBoxItemClicked(int row, const juce::MouseEvent&)
{
    toggle(row);
    if (settingsPanel->midiInputsList != nullptr)
        settingsPanel->midiInputsList->repaintRow(row);
}

//==============================================================================
// Fixed notes outputs

KXSettingsPanel::FixedNoteItem::FixedNoteItem()
{
    setUpLabel(trackLabel, {}, juce::Justification::centred);
    setUpLabel(captionLabel, "Fixed Note Output", juce::Justification::centredLeft);
    captionLabel.setName("Fixed Note Output");
    for (auto* c : std::initializer_list<juce::Component*>{&trackLabel, &captionLabel, &activeToggle, &noteStepper})
        addAndMakeVisible(*c);
    trackLabel.setColour(juce::Label::textColourId, dim);
    captionLabel.setColour(juce::Label::textColourId, dim);
}

void KXSettingsPanel::FixedNoteItem::resized()
{
    const int W = getWidth(), H = getHeight();
    const auto font = getNexaBoldFont(H * 0.374f, 0.1f);
    trackLabel.setFont(font);
    captionLabel.setFont(font);
    const int w1 = juce::jmin(W, (int)(W * 0.23f));
    trackLabel.setBounds((int)(W * -0.031f), 0, w1, H);
    const int w2 = juce::jmin(W - w1, (int)(W * 0.25f));
    captionLabel.setBounds(w1, 0, w2, H);
    const int w3 = juce::jmin(W - w1 - w2, (int)(W * 0.151f));
    noteStepper.setBounds(w1 + w2 + (int)(W * 0.059f), 0, w3, H);
    const int r = W - w1 - w2 - w3;
    const int m = juce::jmin(r, (int)(W * 0.052f));
    const int tw = juce::jmin(r - m, (int)(W * 0.204f));
    activeToggle.setBounds(W - m - tw, 0, tw, H);
}

juce::Component* KXSettingsPanel::KXFixedNotesOutputListModel::refreshComponentForRow(int row, bool,
                                                                                    juce::Component* existing)
{
    auto* item = rowFor<FixedNoteItem>(row, getNumRows(), existing, [] { return new FixedNoteItem(); });
    if (item == nullptr)
        return nullptr;
    auto& manager = settingsPanel->getManager();
    auto& dice = manager.getTrack(row)->getDice();
    const bool on = dice.isFixedValueActive(KXSequencerMode::Pitch);
    item->trackLabel.setText("Track " + juce::String(row + 1), juce::dontSendNotification);
    item->noteStepper.slider->setValue(dice.getFixedValue(KXSequencerMode::Pitch), juce::dontSendNotification);
    item->activeToggle.setToggleState(on, juce::dontSendNotification);
    const auto colour = on ? bright : dim;
    item->trackLabel.setColour(juce::Label::textColourId, colour);
    item->captionLabel.setColour(juce::Label::textColourId, colour);
    item->noteStepper.slider->setColour(juce::Slider::textBoxTextColourId, colour);
    item->noteStepper.sendLookAndFeelChange();

    auto* panel = settingsPanel;
    item->activeToggle.onClick = [panel, row, item]
    {
        auto& m = panel->getManager();
        // Switching the fixed note on rewrites the pitch of every step: one undo step.
        asOneUndoStep(m, false,
                      [&]
                      {
                          m.getTrack(row)->getDice().setFixedValueActive(
                              KXSequencerMode::Pitch, item->activeToggle.getToggleState(), true, true, false);
                      });
        if (panel->fixedNotesOutputList != nullptr)
            panel->fixedNotesOutputList->updateContent();
    };
    auto valueChanged = [panel, row, item]
    {
        auto& m = panel->getManager();
        asOneUndoStep(m, item->dragging,
                      [&]
                      {
                          m.getTrack(row)->getDice().setFixedValueStepper(
                              KXSequencerMode::Pitch, juce::roundToInt(item->noteStepper.slider->getValue()), true,
                              true, false);
                      });
    };
    item->noteStepper.slider->onValueChange = valueChanged;
    item->noteStepper.onStep = valueChanged;
    item->noteStepper.slider->onDragStart = [panel, item]
    {
        item->dragging = true;
        panel->getManager().getActionManager().startAction();
    };
    item->noteStepper.slider->onDragEnd = [panel, item]
    {
        item->dragging = false;
        panel->getManager().getActionManager().endAction();
    };
    return item;
}

//==============================================================================
// Fixed notes inputs (performance octaves)

KXSettingsPanel::PerformanceListItem::PerformanceListItem(uint8_t r) : row(r)
{
    comboLookAndFeel.boxColour = juce::Colour(0xff343548);
    comboLookAndFeel.popupColour = juce::Colour(0xff252533);
    channelCombo.addItem("OMNI", 1);
    for (int ch = 1; ch <= 16; ++ch)
        channelCombo.addItem(juce::String(ch), ch + 1);
    for (int octave = 0; octave < 10; ++octave)
        rootCombo.addItem(noteName(octave * 12), octave + 1);
    for (auto* c : {&channelCombo, &rootCombo})
    {
        c->setJustificationType(juce::Justification::centred);
        c->setLookAndFeel(&comboLookAndFeel);
        addAndMakeVisible(*c);
    }
}

KXSettingsPanel::PerformanceListItem::~PerformanceListItem()
{
    channelCombo.setLookAndFeel(nullptr);
    rootCombo.setLookAndFeel(nullptr);
}

juce::String KXSettingsPanel::PerformanceListItem::nameOf(int row)
{
    switch (row)
    {
    case 0: return "ONESHOTS";
    case 1: return "SEQUENCE";
    default: return "REMIXES " + juce::String(row - 1);
    }
}

void KXSettingsPanel::PerformanceListItem::paint(juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const int e = juce::jmin(W, (int)(1.2f * H));
    const float p = row == 0 ? 0.41f : row == 1 ? 0.35f : 0.38f;
    const int i = (int)(p * H);
    const char* icon = row == 0 ? "performance_cue" : row == 1 ? "performance_solo" : "performance_snapshot";
    if (auto* image = KXImageStore::getImage(icon))
        image->drawWithin(g, juce::Rectangle<int>(i, i, juce::jmax(0, e - 2 * i), juce::jmax(0, H - 2 * i)).toFloat(),
                          juce::RectanglePlacement::centred, 1.0f);
    g.setColour(bright);
    g.setFont(getWavehaus128BoldFont(H * 0.18f, 0.1f));
    g.drawText(nameOf(row), juce::Rectangle<int>(e, 0, W - e, H), juce::Justification::centredLeft, true);

    g.setFont(getNexaBoldFont(H * 0.15f, 0.1f));
    const int x0 = (int)(W * 0.40f), l = juce::jmax(0, W - x0), u = juce::jmin(l, (int)(l * 0.5f));
    const int th = juce::jmax(0, (int)(H * 0.40f));
    g.drawText("MIDI CHANNEL", juce::Rectangle<int>(x0, 0, u, th), juce::Justification::centred, true);
    g.drawText("ROOT NOTE", juce::Rectangle<int>(x0 + u, 0, l - u, th), juce::Justification::centred, true);
}

void KXSettingsPanel::PerformanceListItem::resized()
{
    const int W = getWidth(), H = getHeight();
    const int y = (int)(H * 0.35f), h = juce::jmax(0, H - y - (int)(H * 0.10f));
    const int x0 = (int)(W * 0.40f), m = (int)(W * 0.05f), f = juce::jmax(0, W - x0);
    const int g = juce::jmin(f, (int)(f * 0.5f));
    channelCombo.setBounds(x0 + m, y, juce::jmax(0, g - 2 * m), h);
    rootCombo.setBounds(x0 + m + g, y, juce::jmax(0, f - g - 2 * m), h);
}

juce::Component* KXSettingsPanel::KXPerformanceListModel::refreshComponentForRow(int row, bool,
                                                                               juce::Component* existing)
{
    auto* item = rowFor<PerformanceListItem>(row, getNumRows(), existing,
                                             [row] { return new PerformanceListItem((uint8_t)row); });
    if (item == nullptr)
        return nullptr;
    auto* midi = &settingsPanel->getMidiManager();
    item->rootCombo.setSelectedItemIndex(midi->performanceOctaves[(size_t)row].load(), juce::dontSendNotification);
    item->rootCombo.onChange = [midi, item]
    { midi->setPerformanceOctave(item->row, (uint8_t)item->rootCombo.getSelectedItemIndex()); };
    item->channelCombo.setSelectedItemIndex(midi->performanceChannels[(size_t)row].load(), juce::dontSendNotification);
    item->channelCombo.onChange = [midi, item]
    {
        const int k = item->channelCombo.getSelectedItemIndex();
        if (k >= 0 && k != midi->performanceChannels[item->row].load())
            midi->setPerformanceChannel(item->row, (uint8_t)k);
    };
    return item;
}

//==============================================================================
// MIDI import

KXSettingsPanel::MidiImportListItem::MidiImportListItem()
{
    setUpLabel(trackLabel, {}, juce::Justification::centred);
    setUpLabel(captionLabel, "Map MIDI to", juce::Justification::centredLeft);
    captionLabel.setName("mapmidilabel");
    captionLabel.setColour(juce::Label::textColourId, bright);
    addAndMakeVisible(trackLabel);
    addAndMakeVisible(captionLabel);
    addAndMakeVisible(noteStepper);
}

void KXSettingsPanel::MidiImportListItem::resized()
{
    const int W = getWidth(), H = getHeight();
    const auto font = getNexaBoldFont(H * 0.374f, 0.1f);
    trackLabel.setFont(font);
    captionLabel.setFont(font);
    const int a = juce::jmin(W, (int)(W * 0.02f));
    const int s = juce::jmin(W - a, (int)(W * 0.13f));
    noteStepper.setBounds(a, 0, s, H);
    const int b = juce::jmin(W - a - s, (int)(W * 0.11f));
    const int c = juce::jmin(W - a - s - b, (int)(W * 0.20f));
    captionLabel.setBounds(a + s + b, 0, c, H);
    const int rest = W - a - s - b - c;
    const int d = juce::jmin(rest, (int)(W * 0.08f));
    trackLabel.setBounds(a + s + b + c + d, 0, juce::jmin(rest - d, (int)(W * 0.20f)), H);
}

juce::Component* KXSettingsPanel::MidiImportListModel::refreshComponentForRow(int row, bool, juce::Component* existing)
{
    auto* item = rowFor<MidiImportListItem>(row, getNumRows(), existing, [] { return new MidiImportListItem(); });
    if (item == nullptr)
        return nullptr;
    auto* panel = settingsPanel;
    auto& track = *panel->getManager().getTrack(row);
    item->trackLabel.setText("Track " + juce::String(row + 1), juce::dontSendNotification);
    item->trackLabel.setColour(juce::Label::textColourId,
                               kx::trackColours[(size_t)(track.getColourIndex() % kx::NumTrackColours)]);
    item->noteStepper.slider->setValue(panel->getMidiManager().midiImportNotes[(size_t)row].load(),
                                       juce::dontSendNotification);
    auto changed = [panel, row, item]
    {
        panel->getMidiManager().setMidiImportNotes((uint8_t)row,
                                                   (uint8_t)juce::roundToInt(item->noteStepper.slider->getValue()));
        if (panel->midiImportList != nullptr)
            panel->midiImportList->updateContent();
    };
    item->noteStepper.slider->onValueChange = changed;
    item->noteStepper.onStep = changed;
    return item;
}

//==============================================================================
// MIDI CC mappings

KXSettingsPanel::MidiMappingsListItem::MidiMappingsListItem(KXSettingsPanel& p) : panel(p)
{
    setInterceptsMouseClicks(false, true);
    setUpLabel(nameLabel, {}, juce::Justification::centredLeft);
    nameLabel.setColour(juce::Label::textColourId, bright);
    addAndMakeVisible(nameLabel);
    addAndMakeVisible(ccKeyToggle);
    addAndMakeVisible(toggleModeToggle);
    ccCombo.addItem("-", 1);
    keyCombo.addItem("-", 1);
    for (int n = 0; n < 128; ++n)
    {
        ccCombo.addItem("CC" + juce::String(n), n + 2);
        keyCombo.addItem(noteName(n), n + 2);
    }
    for (auto* c : {&ccCombo, &keyCombo})
    {
        c->setLookAndFeel(&panel.getMappingComboLook());
        c->setJustificationType(juce::Justification::centred);
        c->setSelectedId(1, juce::dontSendNotification);
        c->addListener(&panel);
        addChildComponent(*c);
    }
    ccCombo.setVisible(true);
}

KXSettingsPanel::MidiMappingsListItem::~MidiMappingsListItem()
{
    for (auto* c : {&ccCombo, &keyCombo})
    {
        c->removeListener(&panel);
        c->setLookAndFeel(nullptr);
    }
}

bool KXSettingsPanel::MidiMappingsListItem::isContinuous(const juce::String& name)
{
    for (const auto* part : {"Volume Track ", "Shuffle", "Volume Master ", "Start Sample", "End Sample"})
        if (name.contains(part))
            return true;
    return false;
}

bool KXSettingsPanel::MidiMappingsListItem::hasToggleMode(const juce::String& name)
{
    for (const auto* part : {"Track Solo ", "Track Mute ", "Lock Track ", "Filter Active"})
        if (name.contains(part))
            return true;
    return false;
}

void KXSettingsPanel::MidiMappingsListItem::refresh(int row)
{
    auto& learn = panel.getMidiLearnManager();
    const auto m = learn.getMapping(row);
    const auto name = kx::MidiLearnTargets[(size_t)row].name;

    toggleModeToggle.setVisible(hasToggleMode(name));
    toggleModeToggle.setToggleState(m.isToggle, juce::dontSendNotification);
    auto* list = panel.midiMappingsList.get();
    toggleModeToggle.onClick = [this, row, &learn, list]
    {
        const auto now = learn.getMapping(row);
        learn.setMappingKind(row, now.isController, toggleModeToggle.getToggleState());
        if (list != nullptr)
            list->updateContent();
    };

    ccKeyToggle.setVisible(!isContinuous(name));
    const bool showCC = m.isController || !ccKeyToggle.isVisible();
    if (showCC != showsCCCombo)
    {
        showsCCCombo = showCC;
        ccCombo.setVisible(showCC);
        keyCombo.setVisible(!showCC);
    }
    ccKeyToggle.setToggleState(m.isController, juce::dontSendNotification);
    ccKeyToggle.onClick = [this, row, &learn, list]
    {
        const auto now = learn.getMapping(row);
        learn.setMappingKind(row, ccKeyToggle.getToggleState(), now.isToggle);
        if (list != nullptr)
            list->updateContent();
    };

    if (showCC)
    {
        ccCombo.setSelectedItemIndex(m.ccNumber == KXMidiLearnManager::unassigned ? 0 : m.ccNumber + 1,
                                     juce::dontSendNotification);
        ccCombo.setComponentID("CC" + juce::String(row));
    }
    else
    {
        keyCombo.setSelectedItemIndex(m.noteNumber == KXMidiLearnManager::unassigned ? 0 : m.noteNumber + 1,
                                      juce::dontSendNotification);
        keyCombo.setComponentID("KEY" + juce::String(row));
    }
    nameLabel.setText(name, juce::dontSendNotification);
}

void KXSettingsPanel::MidiMappingsListItem::resized()
{
    const int W = getWidth(), H = getHeight();
    const int c = (int)(W * 0.03f), d = juce::jmax(0, W - 2 * c);
    const int cw = juce::jmin(d, (int)(W * 0.127f));
    const int y = (int)(H * 0.25f), h = juce::jmax(0, H - 2 * y);
    ccCombo.setBounds(c + d - cw, y, cw, h);
    keyCombo.setBounds(c + d - cw, y, cw, h);
    nameLabel.setBounds(c, y, juce::jmax(0, d - cw - (int)(W * 0.10f)), h);
    nameLabel.setFont(getNexaBoldFont(h * 0.85f, 0.1f));
    int o = W - juce::jmin(W, cw);
    o -= juce::jmin(o, (int)(W * 0.03f));
    const int t1 = juce::jmin(o, (int)(W * 0.20f));
    o -= t1;
    ccKeyToggle.setBounds(o, 0, t1, H);
    o -= juce::jmin(o, (int)(W * 0.03f));
    const int t2 = juce::jmin(o, (int)(W * 0.29f));
    toggleModeToggle.setBounds(o - t2, 0, t2, H);
}

juce::Component* KXSettingsPanel::MidiMappingsListModel::refreshComponentForRow(int row, bool,
                                                                              juce::Component* existing)
{
    auto* item = rowFor<MidiMappingsListItem>(row, getNumRows(), existing,
                                              [this] { return new MidiMappingsListItem(*settingsPanel); });
    if (item != nullptr)
        item->refresh(row);
    return item;
}

//==============================================================================
// Linear group

KXSettingsPanel::LinearGroupItem::LinearGroupItem()
{
    setUpLabel(trackLabel, {}, juce::Justification::centredLeft);
    trackLabel.setColour(juce::Label::textColourId, bright);
    addAndMakeVisible(trackLabel);
    addAndMakeVisible(activeToggle);
}

void KXSettingsPanel::LinearGroupItem::resized()
{
    const int W = getWidth(), H = getHeight();
    const int m = juce::jmin(W, (int)(W * 0.02f)), b = W - m;
    const int tw = juce::jmin(b, (int)(W * 0.238f));
    activeToggle.setBounds(b - tw, 0, tw, H);
    trackLabel.setBounds(0, 0, b - tw, H);
    trackLabel.setFont(getNexaBoldFont(H * 0.45f, 0.1f));
}

juce::Component* KXSettingsPanel::KXLinearGroupListModel::refreshComponentForRow(int row, bool,
                                                                               juce::Component* existing)
{
    auto* item = rowFor<LinearGroupItem>(row, getNumRows(), existing, [] { return new LinearGroupItem(); });
    if (item == nullptr)
        return nullptr;
    auto* track = settingsPanel->getManager().getTrack(row);
    item->trackLabel.setText("Track " + juce::String(row + 1), juce::dontSendNotification);
    item->activeToggle.setToggleState(track->isLinearGroup(), juce::dontSendNotification);
    item->activeToggle.onClick = [track, item] { track->setLinearGroupActive(item->activeToggle.getToggleState()); };
    return item;
}

//==============================================================================
// Choke groups

KXSettingsPanel::ChokeGroupItem::ChokeGroupItem(KXSettingsPanel& panel)
{
    setUpLabel(trackLabel, {}, juce::Justification::centredLeft);
    trackLabel.setColour(juce::Label::textColourId, bright);
    groupCombo.addItem("-", 1);
    for (int g = 1; g <= 4; ++g)
        groupCombo.addItem(juce::String(g), g + 1);
    groupCombo.setJustificationType(juce::Justification::centred);
    groupCombo.setLookAndFeel(&panel.getMappingComboLook());
    addAndMakeVisible(trackLabel);
    addAndMakeVisible(groupCombo);
}

KXSettingsPanel::ChokeGroupItem::~ChokeGroupItem()
{
    groupCombo.setLookAndFeel(nullptr);
}

void KXSettingsPanel::ChokeGroupItem::resized()
{
    const int W = getWidth(), H = getHeight();
    const int cw = juce::jmin(W, (int)(W * 0.288f)), b = (int)(W * 0.025f), d = (int)(H * 0.10f);
    groupCombo.setBounds(W - cw + b, d, juce::jmax(0, cw - 2 * b), juce::jmax(0, H - 2 * d));
    trackLabel.setBounds(0, 0, W - cw, H);
    trackLabel.setFont(getNexaBoldFont(H * 0.45f, 0.1f));
}

juce::Component* KXSettingsPanel::KXChokeGroupListModel::refreshComponentForRow(int row, bool,
                                                                              juce::Component* existing)
{
    auto* item = rowFor<ChokeGroupItem>(row, getNumRows(), existing,
                                        [this] { return new ChokeGroupItem(*settingsPanel); });
    if (item == nullptr)
        return nullptr;
    auto* track = settingsPanel->getManager().getTrack(row);
    item->trackLabel.setText("Track " + juce::String(row + 1), juce::dontSendNotification);
    item->groupCombo.setSelectedId(track->getChokeGroup() + 1, juce::dontSendNotification);
    item->groupCombo.onChange = [track, item]
    {
        const int id = item->groupCombo.getSelectedId();
        if (id >= 1)
            track->setChokeGroup((uint8_t)(id - 1), false);
    };
    return item;
}
