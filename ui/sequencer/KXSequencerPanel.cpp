/*
 * Builds the sequencer panel, a header of shared controls above one row of controls per track, and
 * wires it to the manager and its tracks. Header handlers for delay, swing, rate and sample
 * randomizing go through forEachTargetTrack(), which follows the current selection, while row
 * handlers act on their own index. Edits such as solo, mute, erase, lock, rate and column paste
 * are wrapped in asOneUndoStep(). The constructor creates the header and rows before it registers
 * with the manager, tracks, dice and transport, and starts highlightTick last; the destructor
 * stops the tick first. Widgets are filled in without notifications, so showing a state doesn't
 * write it back.
 */
#include "ui/sequencer/KXSequencerPanel.h"

#include "state/KXActionManager.h"
#include "support/tables/KXColourTables.h"
#include "support/tables/KXMusicalTables.h"
#include "ui/resources/KXImageStore.h"
#include "ui/sequencer/KXSequencerConversions.h"
#include "ui/shell/KXPanelLook.h"

namespace
{
const juce::Colour panelColour{0xff343548};
const juce::Colour panelDownColour{0xff474963};
const juce::Colour rowColour{0xff3b3c53};
const juce::Colour idleSelectorColour{0xff5a5c7c};

juce::File::NaturalFileComparator fileOrder()
{
    // Natural order compares digits as numbers, so "kick2" comes before "kick10"; the false means
    // that folders are not put first.
    return juce::File::NaturalFileComparator(false);
}
} // namespace

KXSequencerPanel::KXSequencerPanel(KXManager& m) : manager(m)
{
    // An opaque component promises JUCE to paint its whole area, so nothing behind it is drawn.
    setOpaque(true);
    // The panel takes no clicks itself but lets its children have them.
    setInterceptsMouseClicks(false, true);

    buildHeader();
    for (int k = 0; k < NumTracks; ++k)
        buildRow(k);

    // Only the second filler is given a place (behind the header's lower band); the others stay
    // hidden rather than lie as empty components at the panel's corner.
    for (int i = 0; i < 3; ++i)
    {
        auto* spacer = spacers.add(new EmptyComponent(panelColour));
        addChildComponent(spacer);
        spacer->setVisible(i == 1);
        spacer->toBack();
    }

    // Registering after the header and rows are built means that a notification from these sources
    // finds the widgets in place.
    manager.addListener(this);
    for (int k = 0; k < NumTracks; ++k)
    {
        auto& track = *manager.getTrack(k);
        track.addListener(this);
        track.getDice().addListener(this);
    }
    manager.getTransport().listeners.add(this);

    // The columns are created hidden, and the copy button shows them. Coming after the rows and
    // going to the front, they lie over the lanes; the false keeps them from taking keyboard
    // focus.
    for (int c = 0; c < (int)columnComponents.size(); ++c)
    {
        auto& column = columnComponents[(size_t)c];
        column.setOpaque(false);
        column.active = false;
        column.onPress = [this, c] { columnPressed(c); };
        addChildComponent(column);
        column.toFront(false);
    }

    highlightTick.start();
}

KXSequencerPanel::~KXSequencerPanel()
{
    // The tick stops before anything is taken down, so it can't run on a half-dismantled panel.
    highlightTick.stop();
    for (int k = 0; k < NumTracks; ++k)
    {
        auto& track = *manager.getTrack(k);
        // This listener was added in buildRow(), apart from the others.
        track.getSample().listeners.remove(this);
        track.removeListener(this);
        track.getDice().removeListener(this);
    }
    manager.removeListener(this);
    manager.getTransport().listeners.remove(this);
    spacers.clear();
    // The buttons and the combo refer to look-and-feel members of this panel and must release them
    // before those are destroyed.
    for (auto& b : soloButtons)
        b->setLookAndFeel(nullptr);
    for (auto& b : muteButtons)
        b->setLookAndFeel(nullptr);
    rateCombo->setLookAndFeel(nullptr);
}

uint8_t KXSequencerPanel::shownTrack() const
{
    const auto selected = manager.getSelectedTrack();
    // Turns the 1-based selection into a track index: 3 gives 2. ALL (0) and values beyond the
    // last track fall back to the first.
    return selected == 0 || selected > NumTracks ? 0 : (uint8_t)(selected - 1);
}

void KXSequencerPanel::forEachTargetTrack(const std::function<void(KXTrack&)>& fn)
{
    // The selection is read again for every track: a handler may change it.
    for (int i = 0; i < NumTracks; ++i)
    {
        // Selection 0 matches every index, selection 3 only i = 2. A track's lock is not looked at
        // here; buildHeader() disables controls through its editable flag instead.
        const auto selected = manager.getSelectedTrack();
        if (selected == 0 || selected == i + 1)
            fn(*manager.getTrack(i));
    }
}

void KXSequencerPanel::buildHeader()
{
    // These values are read once, at construction, and only give the widgets their first state.
    // The handlers below read the manager again when they run.
    const auto selected = manager.getSelectedTrack();
    auto& shown = *manager.getTrack(shownTrack());
    // The lock counts only while a single track is selected; under ALL the controls stay enabled
    // even if the first track is locked.
    const bool editable = selected == 0 || !shown.isLockTrack();
    // Pitch mode swaps part of the header: the pitch scale and pitch range components show in it,
    // and the custom steps, delay, swing, rate and fixed steps controls show outside it. Both sets
    // are created, so a later switch only has to change visibility.
    const bool pitchMode = manager.sequencerMode.load() == KXSequencerMode::Pitch;

    randomSampleButton = std::make_unique<KXDrawableButton>(juce::Colours::transparentBlack);
    randomSampleButton->imageMargin = 38.6f;
    randomSampleButton->backgroundColour = panelColour;
    randomSampleButton->backgroundDownColour = juce::Colour(0xff3b3c53);
    kxshell::setButtonImages(*randomSampleButton, "dicewhite", nullptr, "dicered");
    randomSampleButton->setTooltip("This will randomize all the loaded samples.");
    randomSampleButton->setComponentID("Random Sample");
    randomSampleButton->onClick = [this]
    { forEachTargetTrack([this](KXTrack& t) { manager.getSampleManager().randomizeTrackSample(t.getIndex(), false); }); };
    randomSampleButton->addListener(this);
    addAndMakeVisible(*randomSampleButton);

    sampleEditButton = std::make_unique<KXDrawableButton>(juce::Colours::transparentBlack);
    sampleEditButton->imageMargin = 20.0f;
    sampleEditButton->backgroundColour = panelColour;
    sampleEditButton->backgroundDownColour = panelDownColour;
    sampleEditButton->backgroundOnColour = panelDownColour;
    kxshell::setButtonImages(*sampleEditButton, "Sample_Edit_off", "Sample_Edit_on");
    sampleEditButton->setTooltip("This will open the audio editor for the selected sequencer");
    sampleEditButton->setComponentID("Sample Editor");
    // The editor works on one sample, so ALL or a track without a loaded sample leaves the button
    // disabled.
    sampleEditButton->setEnabled(selected != 0 && shown.getSample().isLoaded());
    // This button isn't set to toggle on a click, unlike its neighbours. Its toggle state
    // therefore tells what is open before the click: on closes the editor, off opens it.
    sampleEditButton->onClick = [this]
    {
        manager.setCurrentEditorPanel(sampleEditButton->getToggleState() ? KXEditorPanel::None
                                                                          : KXEditorPanel::SampleEditor);
    };
    sampleEditButton->addListener(this);
    addAndMakeVisible(*sampleEditButton);

    customStepsButton = std::make_unique<KXDrawableButton>(juce::Colours::transparentBlack);
    customStepsButton->setClickingTogglesState(true);
    customStepsButton->backgroundColour = panelColour;
    customStepsButton->backgroundDownColour = panelDownColour;
    customStepsButton->backgroundOnColour = panelDownColour;
    kxshell::setButtonImages(*customStepsButton, "customstepsoff", "customstepson");
    customStepsButton->setTooltip("Activating this feature allows you to merge notes within a specific section. You "
                                  "can tap repeatedly to cycle through options for 1, 2, 3, or 4 notes.");
    customStepsButton->setToggleState(manager.customStepsModeActive.load(), juce::dontSendNotification);
    // The mode is the lanes' business; no setter, no notification.
    customStepsButton->onClick = [this] { manager.customStepsModeActive = customStepsButton->getToggleState(); };
    addChildComponent(*customStepsButton);
    customStepsButton->setVisible(!pitchMode);

    shiftComponent = std::make_unique<KXShiftComponent>(manager);
    shiftComponent->transposeMode = pitchMode;
    shiftComponent->setEnabled(editable);
    addAndMakeVisible(*shiftComponent);

    // Both sliders show whole percentages from 0 to 100 and start with the same lock and mode
    // state. The child is registered before the pointer is returned, which is fine because moving
    // a unique_ptr leaves the object where it is.
    const auto makeSlider = [this, editable, pitchMode](const char* caption, const char* id)
    {
        auto slider = std::make_unique<KXSequencerSlider>(manager, caption, juce::Range<int>(0, 100), false, true);
        slider->stepper->valueToText = [](int n) { return juce::String(n) + "%"; };
        slider->setComponentID(id);
        slider->setEnabled(editable);
        addChildComponent(*slider);
        slider->setVisible(!pitchMode);
        return slider;
    };
    delaySlider = makeSlider("Delay", "Track Delay");
    // The percentage is converted to the stored delay range first: 30 % is written as 75.
    delaySlider->stepper->onValueChange = [this](int n)
    { forEachTargetTrack([n](KXTrack& t) { t.setDelay((double)kxseq::delayFromPercent(n)); }); };
    swingSlider = makeSlider("Swing", "Shuffle");
    // Swing is stored as the percentage itself, with no conversion.
    swingSlider->stepper->onValueChange = [this](int n)
    { forEachTargetTrack([n](KXTrack& t) { t.setShuffle((double)n); }); };

    rateCombo = std::make_unique<juce::ComboBox>("quantizationCombo");
    // The menu aims at an area three quarters as wide as the combo, and the negative height
    // percentage draws that area in from its top and bottom edges. These must be set before the
    // menu opens.
    rateLookAndFeel.menuWidthPercent = 75.0f;
    rateLookAndFeel.menuHeightPercent = -10.0f;
    rateCombo->setLookAndFeel(&rateLookAndFeel);
    // Item ids start at 1 because JUCE uses 0 for no selection; onChange takes the 1 off again to
    // get the note length.
    for (int i = 0; i < NumNoteLengths; ++i)
        rateCombo->addItem(kx::NoteLengthNames[i], i + 1);
    rateCombo->setComponentID("Quantization");
    rateCombo->setEnabled(editable);

    rateCombo->onChange = [this]
    {
        const int id = rateCombo->getSelectedId();
        // An empty selection reports id 0, which would wrap to 255 once 1 is subtracted and cast
        // to uint8_t.
        if (id < 1 || id > NumNoteLengths)
            return;
        // Under ALL one choice changes several tracks; the wrapper lies outside the loop so that a
        // single undo takes them all back.
        asOneUndoStep(manager.getActionManager(),
                      [&]
                      {
                          forEachTargetTrack(
                              [id](KXTrack& t)
                              { t.setQuantization((KXNoteLength)(uint8_t)(id - 1), false, false); });
                      });
    };
    addChildComponent(*rateCombo);
    rateCombo->setVisible(!pitchMode);

    copyColumnsButton = std::make_unique<KXDrawableButton>(juce::Colours::transparentBlack);
    copyColumnsButton->setClickingTogglesState(true);
    copyColumnsButton->shapeVisible = true;
    copyColumnsButton->shapeColour = panelColour;
    copyColumnsButton->shapeOnColour = panelDownColour;
    copyColumnsButton->shapeDownColour = panelDownColour;
    copyColumnsButton->cornerRadius = 15.0f;
    copyColumnsButton->roundTopLeft = copyColumnsButton->roundBottomLeft = copyColumnsButton->roundBottomRight = false;
    copyColumnsButton->imageMargin = 35.0f;
    kxshell::setButtonImages(*copyColumnsButton, "copy_off", "copy_on");
    copyColumnsButton->setTooltip("This enables copy/paste mode, allowing you to copy any section to another within "
                                  "the pattern once activated.");
    copyColumnsButton->setComponentID("Toggle Copy Columns");
    copyColumnsButton->setToggleState(copyColumnsActive, juce::dontSendNotification);
    // The button has already flipped when this runs, so its toggle state is the new mode. Raising
    // the columns again puts them over anything brought to the front since.
    copyColumnsButton->onClick = [this]
    {
        copyColumnsActive = copyColumnsButton->getToggleState();
        for (auto& column : columnComponents)
        {
            column.setVisible(copyColumnsActive);
            column.toFront(false);
        }
    };
    addAndMakeVisible(*copyColumnsButton);

    fixedStepsComponent = std::make_unique<KXFixedStepsComponent>(manager);
    addChildComponent(*fixedStepsComponent);
    fixedStepsComponent->setVisible(!pitchMode);

    allTab = std::make_unique<KXTextButton>(juce::Colours::transparentBlack);
    allTab->setClickingTogglesState(true);
    // In JUCE group 0 means no group, and a lit button inside a group can't be turned off by
    // clicking it. So ALL stays lit when pressed again while selected. The track tabs do the
    // reverse: buildRow() groups them only while a single track is selected, which lets all of
    // them be off under ALL.
    allTab->setRadioGroupId(selected == 0 ? allTracksRadioGroup : 0, juce::dontSendNotification);
    allTab->setButtonText("  ALL");
    allTab->textHeight = 22.0f;
    allTab->backgroundColour = rowColour;
    allTab->backgroundDownColour = allTab->backgroundOnColour = juce::Colour(0xff62465c);
    allTab->textColour = juce::Colour(0xffebebeb);
    allTab->textOnColour = juce::Colour(0xffff6e81);
    allTab->setComponentID("Select All Tracks");
    allTab->setToggleState(selected == 0, juce::dontSendNotification);
    allTab->onClick = [this] { manager.setSelectedTrack(0); };
    allTab->addListener(this);
    addAndMakeVisible(*allTab);
    allTab->toFront(false);

    flamButton = std::make_unique<KXTextButton>(juce::Colours::transparentBlack);
    flamButton->setClickingTogglesState(true);
    flamButton->setButtonText("FLAM");
    flamButton->textHeight = 25.0f;
    flamButton->backgroundColour = panelColour;
    flamButton->backgroundDownColour = panelDownColour;
    flamButton->setTooltip("This activates the flam controls, allowing you to set a flam amount for each step.");
    flamButton->setComponentID("Flam Editor");
    flamButton->setToggleState(manager.flamViewActive.load(), juce::dontSendNotification);
    // The flam view goes through the manager's setter, whereas the custom steps button writes its
    // flag directly.
    flamButton->onClick = [this] { manager.setFlamViewActive(flamButton->getToggleState()); };
    addAndMakeVisible(*flamButton);

    pitchScaleComponent = std::make_unique<KXPitchScaleComponent>(manager);
    addChildComponent(*pitchScaleComponent);
    pitchScaleComponent->setVisible(pitchMode);
    fixedPitchRangeComponent = std::make_unique<KXFixedPitchRangeComponent>(manager);
    addChildComponent(*fixedPitchRangeComponent);
    fixedPitchRangeComponent->setVisible(pitchMode);

    allSampleButton = std::make_unique<KXSampleButtonMainPanel>(manager, (uint8_t)0, fileOrder(), true);
    addAndMakeVisible(*allSampleButton);
    // The sample button for all tracks shares its turn with those of the rows: it shows under ALL,
    // and buildRow() shows only the one of the selected track.
    allSampleButton->setVisible(allTab->getToggleState());

    rangeBar = std::make_unique<KXRangeBar>(manager, false);
    rangeBar->setRange(shown.getRange().start, shown.getRange().end, juce::dontSendNotification);
    // The link is added after the first range is set, so filling the bar can't reach the tracks
    // through it.
    rangeBar->addListener(&rangeLink);
    // For a locked track neither the bar nor its children take the mouse, while the range stays on
    // view.
    rangeBar->setInterceptsMouseClicks(editable, editable);
    addAndMakeVisible(*rangeBar);

    // The callback reads trackIconPopup only when it runs, by which time the assignment is done.
    trackIconPopup = std::make_unique<KXTrackIconPopup>(manager, [this] { trackIconPopup->setVisible(false); });
    addChildComponent(*trackIconPopup);

    // Shown values of the shown track.
    showShownTrackSettings(shown);
}

void KXSequencerPanel::buildRow(int k)
{
    const auto selected = manager.getSelectedTrack();
    // Component ids, like the selection, count from 1 while k counts from 0: row 0 is "s1" and
    // belongs to selection 1.
    const auto n = juce::String(k + 1);
    auto& track = *manager.getTrack(k);

    auto& sample = sampleButtons[(size_t)k];
    sample = std::make_unique<KXSampleButtonMainPanel>(manager, (uint8_t)k, fileOrder(), false);
    sample->setComponentID("s" + n);
    addAndMakeVisible(*sample);
    sample->setVisible(selected == k + 1);
    // The destructor removes this listener again, for every track.
    track.getSample().listeners.add(this);

    auto& lane = trackViews[(size_t)k];
    lane = std::make_unique<KXTrackView>(manager, track);
    lane->setSequencerMode(manager.sequencerMode.load());
    lane->setFlamViewActive(manager.flamViewActive.load());
    // The copy columns follow the first row's cells (their joins and triplet mode).
    lane->onCellsLaidOut = [this, l = lane.get()]
    {
        // The check is made when the callback runs and compares the lane itself, not k, so the
        // columns follow whichever lane is in the first slot at that time.
        if (trackViews[0].get() == l)
            placeColumns();
    };
    addAndMakeVisible(*lane);

    const auto makeToggle = [this](KXSoloMuteButtonLAF& look, const char* text, const char* tip, juce::String id)
    {
        auto b = std::make_unique<juce::TextButton>(text);
        b->setLookAndFeel(&look);
        b->setClickingTogglesState(true);
        b->setTooltip(tip);
        b->setComponentID(id);
        addAndMakeVisible(*b);
        return b;
    };
    soloButtons[(size_t)k] = makeToggle(soloLookAndFeel, "S", "Solo Track", "Track Solo " + n);
    soloButtons[(size_t)k]->onClick = [this, k]
    {
        // The new state is read before the step begins, so a refresh of the button during the
        // change can't alter the value passed on.
        const bool on = soloButtons[(size_t)k]->getToggleState();
        asOneUndoStep(manager.getActionManager(),
                      [&] { manager.getTrack(k)->setSolo(on, true, false, false); });
    };
    muteButtons[(size_t)k] = makeToggle(muteLookAndFeel, "M", "Mute Track", "Track Mute " + n);
    muteButtons[(size_t)k]->onClick = [this, k]
    {
        const bool on = muteButtons[(size_t)k]->getToggleState();
        asOneUndoStep(manager.getActionManager(),
                      [&] { manager.getTrack(k)->setMute(on, true, false, false); });
    };

    auto& clear = clearButtons[(size_t)k];
    clear = std::make_unique<KXDrawableButton>(juce::Colours::transparentBlack);
    clear->imageMargin = 20.0f;
    clear->backgroundColour = clear->backgroundDownColour = rowColour;
    kxshell::setButtonImages(*clear, "clear_off", nullptr, "clear_on");
    clear->setTooltip("Clear Track");
    clear->setComponentID("Erase Track " + n);
    clear->onClick = [this, k] {
        asOneUndoStep(manager.getActionManager(),
                      [&] { manager.getControlsManager().eraseTrack((uint8_t)k); });
    };
    addAndMakeVisible(*clear);

    // The swap and copy handles are the same class, told apart by the last argument, and both need
    // the lane created above.
    swapHandles[(size_t)k] = std::make_unique<KXDragSwapButton>(*lane, (uint8_t)k, true);
    swapHandles[(size_t)k]->setTooltip("Swap Track");
    addAndMakeVisible(*swapHandles[(size_t)k]);
    copyHandles[(size_t)k] = std::make_unique<KXDragSwapButton>(*lane, (uint8_t)k, false);
    copyHandles[(size_t)k]->setTooltip("Copy Track");
    addAndMakeVisible(*copyHandles[(size_t)k]);

    auto& lock = lockButtons[(size_t)k];
    lock = std::make_unique<KXDrawableButton>(juce::Colours::transparentBlack);
    lock->setClickingTogglesState(true);
    lock->imageMargin = 25.0f;
    lock->backgroundColour = rowColour;
    lock->backgroundDownColour = lock->backgroundOnColour = juce::Colour(0xff57344d);
    kxshell::setButtonImages(*lock, "lockinactive", "locktrackactive");
    lock->setTooltip("Lock Track");
    lock->setComponentID("Lock Track " + n);
    lock->onClick = [this, k]
    {
        const bool on = lockButtons[(size_t)k]->getToggleState();
        asOneUndoStep(manager.getActionManager(), [&] { manager.getTrack(k)->setLockTrack(on); });
    };
    addAndMakeVisible(*lock);
    // This has to wait for the lock button, since it writes to the row's solo, mute and lock
    // buttons without checking for null.
    refreshRowToggles(k);

    auto& tab = trackTabs[(size_t)k];
    tab = std::make_unique<KXDrawableButton>(juce::Colours::transparentBlack);
    tab->setClickingTogglesState(true);
    tab->setRadioGroupId(selected != 0 ? trackTabsRadioGroup : 0, juce::dontSendNotification);
    tab->imageMargin = 27.0f;
    tab->backgroundColour = rowColour;
    // Holding the tab opens the same icon picker as the small selector button below.
    tab->setOnLongPress([this, k] { openIconPicker(k); });
    tab->setComponentID("Select Track " + n);
    tab->setToggleState(selected == k + 1, juce::dontSendNotification);
    tab->onClick = [this, k] { manager.setSelectedTrack((uint8_t)(k + 1)); };
    tab->addListener(this);
    // The icon is set on trackTabs[k], so the tab must already be in its slot.
    setTabIcon(k);
    // An index past the table's end takes the last colour.
    tab->backgroundOnColour = kx::trackColoursTab[(size_t)juce::jmin((int)track.getColourIndex(), kx::NumTrackColours - 1)];
    addAndMakeVisible(*tab);

    auto& selector = iconSelectors[(size_t)k];
    selector = std::make_unique<juce::ShapeButton>("icon_selector_" + juce::String(k), idleSelectorColour,
                                                   idleSelectorColour, panelColour);
    // Always on top keeps the selector above the row's ordinary children whatever order they are
    // added or raised in.
    selector->setAlwaysOnTop(true);
    selector->onClick = [this, k] { openIconPicker(k); };
    addAndMakeVisible(*selector);

    levelMeters[(size_t)k] = std::make_unique<KXVolumeMeterView>(manager, (uint8_t)k, false);
    addAndMakeVisible(*levelMeters[(size_t)k]);
}

void KXSequencerPanel::setTabIcon(int k)
{
    const auto& track = *manager.getTrack(k);
    const auto colour = (size_t)juce::jmin((int)track.getColourIndex(), kx::NumTrackColours - 1);
    auto* icon = KXImageStore::getTrackIcon(track.getIconName());
    // A name without an icon leaves the tab's image as it was.
    if (icon == nullptr)
        return;
    // Recolouring works on a copy, so the icon in the store keeps the black that the next
    // replacement looks for. The copy is freed when this method returns.
    auto image = icon->createCopy();
    image->replaceColour(juce::Colours::black, kx::trackColours[colour]);
    trackTabs[(size_t)k]->setImages(image.get());
}

void KXSequencerPanel::refreshRowToggles(int k)
{
    const auto& track = *manager.getTrack(k);
    // Without dontSendNotification these calls would run the click handlers, which would set the
    // track again and open undo steps.
    soloButtons[(size_t)k]->setToggleState(track.isSolo(), juce::dontSendNotification);
    muteButtons[(size_t)k]->setToggleState(track.isMute(), juce::dontSendNotification);
    lockButtons[(size_t)k]->setToggleState(track.isLockTrack(), juce::dontSendNotification);
}

void KXSequencerPanel::columnPressed(int column)
{
    auto& pressed = columnComponents[(size_t)column];
    // -1 means that no source is chosen. The first press picks the source, pressing it again
    // releases it, and a press elsewhere pastes into that column. The source stays chosen after a
    // paste: pressing 0, 2, 3 copies column 0 to 2 and then to 3.
    if (selectedCopyColumn < 0)
    {
        selectedCopyColumn = (int8_t)column;
        // std::exchange returns the old flag, so the column is repainted only if it really
        // changed.
        if (!std::exchange(pressed.active, true))
            pressed.repaint();
    }
    else if (selectedCopyColumn == column)
    {
        if (std::exchange(pressed.active, false))
            pressed.repaint();
        selectedCopyColumn = -1;
    }
    else
    {
        // A paste rewrites a column of every track: one step to undo.
        asOneUndoStep(manager.getActionManager(),
                      [&] { manager.getControlsManager().copyColumns(selectedCopyColumn, column); });
    }
}

void KXSequencerPanel::openIconPicker(int k)
{
    if (!(trackIconPopup->getGrid().trackIndex == k && manager.getSelectedTrack() != 0))
        manager.setSelectedTrack((uint8_t)(k + 1));
    if (trackIconPopup->isVisible())
        return;
    // The sample editor is closed before the picker appears, so the two are not open together.
    if (manager.currentEditorPanel.load() == KXEditorPanel::SampleEditor)
        manager.setCurrentEditorPanel(KXEditorPanel::None);
    // The picker is filled before it is shown, so it never appears with another track's state.
    trackIconPopup->updateForTrack(k);
    trackIconPopup->setVisible(true);
}
