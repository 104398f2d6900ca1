// How the sequencer panel follows the model: listener callbacks and the playing-step highlight.
#include "ui/sequencer/KXSequencerPanel.h"

#include "support/tables/KXColourTables.h"
#include "ui/sequencer/KXSequencerConversions.h"

namespace
{
const juce::Colour idleSelectorColour{0xff5a5c7c};
const juce::Colour idleSelectorDownColour{0xff343548};

size_t colourIndexOf(const KXTrack& track)
{
    // Both colour tables are indexed with this result, so an index beyond the end falls back to
    // the last entry.
    return (size_t)juce::jmin((int)track.getColourIndex(), kx::NumTrackColours - 1);
}

// Each of red, green and blue at 5/7, truncated; alpha kept.
juce::Colour dimmed(juce::Colour c)
{
    const auto scale = [](juce::uint8 v) { return (juce::uint8)((float)v * 0.71428573f); };
    return juce::Colour(scale(c.getRed()), scale(c.getGreen()), scale(c.getBlue()), c.getAlpha());
}
} // namespace

void KXSequencerPanel::showShownTrackSettings(const KXTrack& track)
{
    // Combo IDs start at 1 because JUCE uses 0 for no selection, hence the enum value plus one. No
    // notification is sent, since the value comes from the model.
    rateCombo->setSelectedId((int)track.getQuantization() + 1, juce::dontSendNotification);
    swingSlider->stepper->setValue((int)track.getShuffle());
    delaySlider->stepper->setValue(kxseq::percentFromDelay(track.getDelay()));
}

void KXSequencerPanel::showLockState(bool locked)
{
    // The range bar and its children stop taking the mouse but stay enabled, while the controls
    // below are disabled outright.
    rangeBar->setInterceptsMouseClicks(!locked, !locked);
    for (juce::Component* c : {(juce::Component*)rateCombo.get(), (juce::Component*)swingSlider.get(),
                               (juce::Component*)delaySlider.get(), (juce::Component*)shiftComponent.get()})
        c->setEnabled(!locked);
}

void KXSequencerPanel::showSelectorColours(int k)
{
    auto& selector = *iconSelectors[(size_t)k];
    // The model counts selected tracks from 1 and keeps 0 for ALL, while k counts from 0. With ALL
    // selected no row matches, so every selector gets the idle colours.
    if (manager.getSelectedTrack() != k + 1)
    {
        selector.setColours(idleSelectorColour, idleSelectorColour, idleSelectorDownColour);
        return;
    }
    const auto c = colourIndexOf(*manager.getTrack(k));
    selector.setColours(kx::trackColours[c], kx::trackColours[c], dimmed(kx::trackColoursDark[c]));
}

void KXSequencerPanel::sequencerModeChanged(KXSequencerMode mode)
{
    for (auto& lane : trackViews)
        lane->setSequencerMode(mode);
    // The pitch controls lie over the columns of the step controls, so one set must be hidden
    // whenever the other shows. shiftComponent serves both modes; setting its flag does not redraw
    // it, hence the explicit repaint.
    const bool pitch = mode == KXSequencerMode::Pitch;
    pitchScaleComponent->setVisible(pitch);
    fixedPitchRangeComponent->setVisible(pitch);
    for (juce::Component* c : {(juce::Component*)delaySlider.get(), (juce::Component*)swingSlider.get(),
                               (juce::Component*)rateCombo.get(),
                               (juce::Component*)fixedStepsComponent.get(), (juce::Component*)customStepsButton.get()})
        c->setVisible(!pitch);
    shiftComponent->transposeMode = pitch;
    shiftComponent->repaint();
}

void KXSequencerPanel::flamViewActiveChanged(bool on)
{
    // When the click on the button started the change, it already has the right state and only the
    // lanes need to follow.
    if (flamButton->getToggleState() != on)
        flamButton->setToggleState(on, juce::dontSendNotification);
    for (auto& lane : trackViews)
        lane->setFlamViewActive(on);
}

void KXSequencerPanel::selectedTrackChanged(uint8_t selected)
{
    // 0 means ALL and 1 to NumTracks a single track, so selecting 3 shows row 2. The model must
    // have stored the selection before calling, because showSelectorColours reads it back from
    // there.
    if (selected > NumTracks)
        return;
    if (selected != 0)
    {
        const int t = selected - 1;
        const auto& track = *manager.getTrack(t);
        for (int k = 0; k < NumTracks; ++k)
        {
            auto& tab = *trackTabs[(size_t)k];
            // The ALL branch takes the tabs out of their radio group, so they rejoin it here
            // before one of them is switched on.
            if (tab.getRadioGroupId() != trackTabsRadioGroup)
                tab.setRadioGroupId(trackTabsRadioGroup, juce::dontSendNotification);
            tab.setToggleState(k == t, juce::dontSendNotification);
            showSelectorColours(k);
            sampleButtons[(size_t)k]->setVisible(k == t);
        }
        pitchScaleComponent->showTargetTrack();
        // The listener callback is reused to fill the range bar, including its check that the
        // track is the shown one.
        rangeChanged((uint8_t)t, track.getRange());
        showShownTrackSettings(track);
        allTab->setRadioGroupId(0, juce::dontSendNotification);
        allTab->setToggleState(false, juce::dontSendNotification);
        showLockState(track.isLockTrack());
        sampleEditButton->setEnabled(manager.getTrack(t)->getSample().isLoaded());
    }
    else
    {
        for (int k = 0; k < NumTracks; ++k)
        {
            // Group 0 means no radio group in JUCE. While ALL is selected no tab is on, so the
            // tabs leave their group until a track is chosen again.
            trackTabs[(size_t)k]->setRadioGroupId(0, juce::dontSendNotification);
            trackTabs[(size_t)k]->setToggleState(false, juce::dontSendNotification);
            iconSelectors[(size_t)k]->setColours(idleSelectorColour, idleSelectorColour, idleSelectorDownColour);
            sampleButtons[(size_t)k]->setVisible(false);
        }
        // Track 0 stands in for the range while ALL is selected.
        rangeChanged(0, manager.getTrack(0)->getRange());
        allTab->setToggleState(true, juce::dontSendNotification);
        allTab->setRadioGroupId(allTracksRadioGroup, juce::dontSendNotification);
        // No single track's lock applies to ALL, so the header controls stay usable; there is no
        // single sample to edit either.
        showLockState(false);
        sampleEditButton->setEnabled(false);
    }
    // Reads the tab's state, so it must come after both branches. The button shares its place with
    // the per-track sample buttons, which are all hidden while ALL is on.
    allSampleButton->setVisible(allTab->getToggleState());
    // The newly shown track may differ in triplet mode, which calls for the same two steps as in
    // tripletModeChanged.
    rangeBar->resized();
    rangeBar->repaint();
    repaint();
}

void KXSequencerPanel::tracksSwapped(uint8_t a, uint8_t b)
{
    if (a >= NumTracks || b >= NumTracks || a == b)
        return;
    // The moved tracks' own views move with them; the rows keep their handles' names and IDs.
    std::swap(trackViews[a], trackViews[b]);
    // Only the pointers change places here. The components stay where they are on screen until
    // resized() at the end lays them out by their new index.
    std::swap(sampleButtons[a], sampleButtons[b]);
    std::swap(swapHandles[a], swapHandles[b]);
    std::swap(copyHandles[a], copyHandles[b]);
    for (const auto row : {a, b})
    {
        // The component ID counts from 1 and the handle names from 0: row 2 gets "s3", "ts2" and
        // "td2". Without the renaming, a later drag would name the row the handle came from.
        sampleButtons[row]->setComponentID("s" + juce::String(row + 1));
        swapHandles[row]->setName("ts" + juce::String(row));
        copyHandles[row]->setName("td" + juce::String(row));
        sampleButtons[row]->setVisible(manager.getSelectedTrack() == row + 1);
        // Solo, mute and lock are the moved track's: read them back from the model.
        refreshRowToggles(row);
    }
    // After a drop the target's lit lane may now sit in row a, while itemDragExit clears only the
    // hovered row, so the highlight is put out here.
    if (std::exchange(trackViews[a]->dropHighlight, false))
        trackViews[a]->repaint();
    // iconChanged goes on to colourChanged, so one call per row renews the icon as well as the tab
    // and selector colours.
    iconChanged(a, manager.getTrack(a)->getIconName());
    iconChanged(b, manager.getTrack(b)->getIconName());
    if (isShownTrack(a) || isShownTrack(b))
        showShownTrackSettings(*manager.getTrack(shownTrack()));
    // Also realigns the range bar and the beat columns, which take their position from whichever
    // lane is now first.
    resized();
}

void KXSequencerPanel::rangeChanged(uint8_t track, const KXTrackRange& range)
{
    if (!isShownTrack(track))
        return;
    const auto oldStart = rangeBar->getStart(), oldEnd = rangeBar->getEnd();
    // Sent without notification so that rangeLink does not write the model's own value back into
    // the tracks. The bar is compared before and after, and repainted only if its range really
    // moved.
    rangeBar->setRange(range.start, range.end, juce::dontSendNotification);
    if (rangeBar->getStart() != oldStart || rangeBar->getEnd() != oldEnd)
        rangeBar->repaint();
}

void KXSequencerPanel::quantizationChanged(uint8_t track, KXNoteLength noteLength)
{
    if (isShownTrack(track))
        rateCombo->setSelectedId((int)noteLength + 1, juce::dontSendNotification);
}

void KXSequencerPanel::shuffleChanged(uint8_t track, double shuffle)
{
    if (isShownTrack(track))
        swingSlider->stepper->setValue((int)shuffle);
}

void KXSequencerPanel::delayChanged(uint8_t track, double delay)
{
    if (isShownTrack(track))
        delaySlider->stepper->setValue(kxseq::percentFromDelay((int32_t)delay));
}

void KXSequencerPanel::soloChanged(uint8_t track, bool on)
{
    // Row buttons follow their own track whether or not it is shown, so only the index is checked.
    if (track < NumTracks)
        soloButtons[track]->setToggleState(on, juce::dontSendNotification);
}

void KXSequencerPanel::muteChanged(uint8_t track, bool on)
{
    if (track < NumTracks)
        muteButtons[track]->setToggleState(on, juce::dontSendNotification);
}

void KXSequencerPanel::lockTrackChanged(uint8_t track, bool locked)
{
    if (track >= NumTracks)
        return;
    lockButtons[track]->setToggleState(locked, juce::dontSendNotification);
    // Compares with the selection itself, not with isShownTrack: while ALL is selected, locking
    // track 1 must not disable the header.
    if (manager.getSelectedTrack() == track + 1)
        showLockState(locked);
}

void KXSequencerPanel::tripletModeChanged(uint8_t track, bool)
{
    if (!isShownTrack(track))
        return;
    rangeBar->resized();
    rangeBar->repaint();
}

void KXSequencerPanel::iconChanged(uint8_t track, const juce::String&)
{
    if (track >= NumTracks)
        return;
    setTabIcon(track);
    // The 0 is a placeholder; colourChanged ignores both of its colour arguments.
    colourChanged(track, manager.getTrack(track)->getColourIndex(), 0);
}

void KXSequencerPanel::colourChanged(uint8_t track, uint8_t, uint8_t)
{
    if (track >= NumTracks)
        return;
    // The icon is drawn again in the current colour rather than recoloured from the previous one,
    // which could also be a colour of the icon itself.
    setTabIcon(track);
    // The colour is read from the track, so the model must have stored it before calling.
    trackTabs[track]->backgroundOnColour = kx::trackColoursDark[colourIndexOf(*manager.getTrack(track))];
    if (manager.getSelectedTrack() == track + 1)
        showSelectorColours(track);
    // The coloured strip above the tab is drawn by the panel in paintOverChildren, so repainting
    // the tab alone would leave it in the old colour.
    repaint();
}

void KXSequencerPanel::pitchScaleChanged(uint8_t track, kx::KXScale scale)
{
    if (!isShownTrack(track))
        return;
    auto& button = *pitchScaleComponent->scaleButton;
    if (button.getButtonText() != scale.name)
        button.setButtonText(scale.name);
}

void KXSequencerPanel::scaleRootChanged(uint8_t track, uint8_t root)
{
    // Brings any root into one octave and shifts it to IDs 1 to 12: root 14 selects ID 3.
    if (isShownTrack(track))
        pitchScaleComponent->rootCombo->setSelectedId(root % 12 + 1, juce::dontSendNotification);
}

void KXSequencerPanel::sampleFileChanged(KXSample& sample)
{
    // A cleared or failed sample leaves nothing to edit.
    if (manager.getSelectedTrack() == sample.getTrackIndex() + 1)
        sampleEditButton->setEnabled(sample.isLoaded());
}

void KXSequencerPanel::playingChanged(bool playing)
{
    // Starting needs nothing here, as the next tick lights the first cells. On stop, 255 records
    // that no step is lit, so the next run has no old cell to put out.
    if (playing)
        return;
    for (auto& lane : trackViews)
    {
        lane->clearStepHighlights();
        lane->playingStep = 255;
    }
}

void KXSequencerPanel::updateStepHighlights()
{
    for (auto& lanePtr : trackViews)
    {
        auto& lane = *lanePtr;
        const auto& track = lane.getTrack();
        if (!track.displayRunning.load(std::memory_order_relaxed))
            continue;
        // Relaxed loads suffice, since each value is used alone and only for display; a stale one
        // merely shows the step a little late.
        const auto step = track.displayedStep.load(std::memory_order_relaxed);
        if (step >= NumSteps)
            continue;
        auto& cell = lane.getStepView(step);
        // The cell's flag is tested as well as the step, so a cell whose highlight was cleared
        // meanwhile is lit again even if the step has not moved.
        if (step == lane.playingStep && cell.highlighted)
            continue;
        if (lane.playingStep < NumSteps && lane.playingStep != step)
        {
            auto& old = lane.getStepView(lane.playingStep);
            if (std::exchange(old.highlighted, false))
                old.repaint();
        }
        // Going from step 3 to 4 repaints just those two cells. The step is recorded even if the
        // new cell was already lit, so the next tick knows which one to put out.
        lane.playingStep = step;
        if (!std::exchange(cell.highlighted, true))
            cell.repaint();
    }
}
