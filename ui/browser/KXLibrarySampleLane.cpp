/*
 * Wires one track's lane to the managers and handles what is dragged onto it. Clicks write to the
 * track or call the sample manager, usually inside asOneUndoStep, and the listener callbacks bring
 * solo, mute and file changes back to the screen without sending them out again. The lane stays
 * bound to the track object given at construction and asks it for its current index whenever it
 * loads something, so a swap needs no rebinding. Highlighting during a drag is spread over the
 * panel's lanes, because a preset or several files affect more than the lane under the mouse.
 */
#include "ui/browser/KXLibrarySampleLane.h"

#include "state/KXActionManager.h"
#include "support/tables/KXColourTables.h"
#include "ui/sequencer/KXFileDrop.h"
#include "ui/shell/KXChooserFolder.h"
#include "ui/shell/KXPanelLook.h"

namespace
{
const juce::Colour controlFill{0xff3b3c53};
const juce::Colour controlHighlight{0xff4d4f6a};
const juce::Colour controlOn{0xff57344d};

// Pass nullptr for on or down where the button has no image for that state.
void styleImageButton(KXDrawableButton& b, const char* id, const char* normal, const char* on, const char* down)
{
    b.setComponentID(id);
    kxshell::setButtonImages(b, normal, on, down);
    b.imageMargin = 33.0f;
    b.shapeVisible = true;
    b.cornerRadius = 5.0f;
    b.shapeColour = controlFill;
    b.setWantsKeyboardFocus(false);
}

// The button flips its own toggle state on a click, so a handler reads the new value from the
// button instead of working it out.
void styleLetterButton(KXTextButton& b, const char* id, const char* letter, juce::Colour onFill, juce::Colour onText)
{
    b.setComponentID(id);
    b.setButtonText(letter);
    b.textHeight = 36.0f;
    b.setClickingTogglesState(true);
    b.shapeVisible = true;
    b.cornerRadius = 5.0f;
    b.shapeColour = controlFill;
    b.shapeOnColour = onFill;
    b.textColour = juce::Colour(0xff9398b7);
    b.textOnColour = onText;
    b.setWantsKeyboardFocus(false);
}
} // namespace

// Buttons take their first state from the track without notification, so building a lane changes
// nothing in the track and opens no undo step.
KXLibraryPanel::SampleLane::SampleLane(uint8_t index, KXLibraryPanel& p)
    : trackIndex(index), panel(p), track(*p.manager.getTrack(index))
{
    setComponentID("sLComponent");
    setOpaque(true);

    trackButton.setComponentID("sLTrack");
    trackButton.setLookAndFeel(&panel.trackButtonLook);
    trackButton.setButtonText(juce::String(index + 1));
    trackButton.setWantsKeyboardFocus(false);
    // Held down, the button previews the track's sample; any other state stops the preview.
    trackButton.onStateChange = [this]
    {
        auto& player = panel.manager.getSamplePlayer();
        if (trackButton.getState() == juce::Button::buttonDown)
            player.play(track.getSample().getFile(), {});
        else
            player.stop(); // also a preview still being opened
    };
    addAndMakeVisible(trackButton);

    styleLetterButton(soloButton, "sLSolo", "S", controlOn, juce::Colour(0xffe33161));
    soloButton.roundTopRight = soloButton.roundBottomRight = false;
    soloButton.setToggleState(track.isSolo(), juce::dontSendNotification);
    soloButton.onClick = [this]
    {
        // The button has already flipped when onClick runs, so its toggle state is the value to
        // store.
        asOneUndoStep(panel.manager.getActionManager(),
                      [this] { track.setSolo(soloButton.getToggleState(), true, false, false); });
    };
    addAndMakeVisible(soloButton);

    styleLetterButton(muteButton, "sLMute", "M", juce::Colour(0xff61615b), juce::Colour(0xffccdb9b));
    muteButton.setToggleState(track.isMute(), juce::dontSendNotification);
    muteButton.onClick = [this]
    {
        asOneUndoStep(panel.manager.getActionManager(),
                      [this] { track.setMute(muteButton.getToggleState(), true, false, false); });
    };
    addAndMakeVisible(muteButton);

    styleImageButton(diceButton, "sLDice", "dicegrey", nullptr, "dicebright");
    diceButton.shapeDownColour = controlHighlight;
    diceButton.onClick = [this]
    {
        // The index is read from the track at the moment of the click, so after a swap the dice
        // still acts on the track this lane shows.
        asOneUndoStep(panel.manager.getActionManager(),
                      [this] { panel.sampleManager->randomizeTrackSample(track.getIndex(), false); });
    };
    addAndMakeVisible(diceButton);

    styleImageButton(lockButton, "sLDice", "lockinactivelibrary", "locktrackactive", nullptr);
    lockButton.setClickingTogglesState(true);
    lockButton.shapeOnColour = controlOn;
    lockButton.setToggleState(track.sampleLock, juce::dontSendNotification);
    // Only a switch for generation: no undo step, nothing stored.
    lockButton.onClick = [this] { track.sampleLock = lockButton.getToggleState(); };
    addAndMakeVisible(lockButton);

    styleImageButton(clearButton, "sLClear", "backspace", nullptr, "backspacedown");
    clearButton.shapeDownColour = controlHighlight;
    clearButton.roundTopLeft = clearButton.roundBottomLeft = false;
    clearButton.onClick = [this]
    {
        auto& sample = track.getSample();
        // Returning before asOneUndoStep keeps a click on an empty lane from starting an undo step
        // that changes nothing.
        if (!sample.isLoaded())
            return;
        asOneUndoStep(panel.manager.getActionManager(), [&sample] { sample.clearFile(); });
        repaint();
    };
    addAndMakeVisible(clearButton);

    sampleButton = std::make_unique<KXSampleButtonLibraryPanel>(panel.manager, index, panel.fileComparator);
    sampleButton->setComponentID("sLSample");
    sampleButton->setWantsKeyboardFocus(false);
    sampleButton->onClick = [this] { chooseSample(); };
    addAndMakeVisible(*sampleButton);

    // Two registrations are needed: the track reports solo and mute, its sample reports a new
    // file, which repaints the lane.
    track.addListener(this);
    track.getSample().listeners.add(this);
}

// The lane only borrows the track and its sample, so it must leave both listener lists or they
// would later call a destroyed object.
KXLibraryPanel::SampleLane::~SampleLane()
{
    track.removeListener(this);
    track.getSample().listeners.remove(this);
    // The look belongs to the panel; JUCE wants a component to let go of a look and feel before
    // that object is deleted.
    trackButton.setLookAndFeel(nullptr);
    sampleButton.reset();
}

// Changes only the number shown and the stored index. The track reference stays the same.
void KXLibraryPanel::SampleLane::setTrackIndex(uint8_t index)
{
    trackIndex = index;
    const auto text = juce::String(index + 1);
    if (trackButton.getButtonText() != text)
        trackButton.setButtonText(text);
}

// Reports about other tracks are ignored. Setting the button silently matters: a notification
// would run onClick and write back a value the track already has.
void KXLibraryPanel::SampleLane::soloChanged(uint8_t t, bool on)
{
    if (t == track.getIndex())
        soloButton.setToggleState(on, juce::dontSendNotification);
}

void KXLibraryPanel::SampleLane::muteChanged(uint8_t t, bool on)
{
    if (t == track.getIndex())
        muteButton.setToggleState(on, juce::dontSendNotification);
}

//==============================================================================
// The sample chooser

void KXLibraryPanel::SampleLane::chooseSample()
{
    // The chooser opens at the track's present file if that still exists, otherwise at a folder
    // derived from the last one a sample was chosen from.
    const auto current = track.getSample().getFile().file;
    const auto start = current.getFullPathName().isNotEmpty() && current.exists()
                           ? current
                           : kxshell::chooserFolder({panel.sampleFolder});
    // The panel owns the chooser because it must outlive this call: launchAsync returns at once
    // and the answer comes later. Starting another chooser replaces this one.
    panel.fileChooser = std::make_unique<juce::FileChooser>(
        "Load audio file [Track " + juce::String(track.getIndex() + 1) + "]..", start,
        panel.sampleManager->audioWildcard, true, false, this);
    panel.fileChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                   [safe = juce::Component::SafePointer<SampleLane>(this)](const juce::FileChooser& c)
                                   {
                                       // The lane may be gone by the time the user answers, hence
                                       // the safe pointer. A cancelled chooser gives no results
                                       // and changes nothing.
                                       if (safe != nullptr && c.getURLResults().size() > 0 &&
                                           c.getURLResults()[0].isLocalFile())
                                           safe->chosenSample(c.getURLResults()[0].getLocalFile());
                                   });
}

void KXLibraryPanel::SampleLane::chosenSample(const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || !file.exists())
        return;
    // Only a plain file updates the remembered folder; the next chooser can then start beside it.
    if (file.existsAsFile())
        panel.sampleFolder = file.getParentDirectory();
    asOneUndoStep(
        panel.manager.getActionManager(), [&]
        { panel.sampleManager->loadSampleIntoTrack(vek::File(file), track.getIndex(), true, false, true); });
}

//==============================================================================
// Layout and painting

juce::Rectangle<int> KXLibraryPanel::SampleLane::getCell(int column, int row) const
{
    // Six equal columns and two equal rows, 1.5 px and 2 px apart, inside a margin of 4 % of the height.
    const auto area = getLocalBounds().reduced(getHeight() * 4 / 100).toFloat();
    // In a lane of 300 by 100 the margin is 4, leaving 292 by 92, so w is (292 - 7.5) / 6 = 47.4
    // and h is 45. Cell (1, 1) then starts at 52.9, 51 and rounds to x 53, y 51, 47 wide and 45
    // high. The clamps keep a tiny lane from giving negative sizes.
    const float w = juce::jmax(0.0f, (area.getWidth() - 5 * 1.5f) / 6.0f);
    const float h = juce::jmax(0.0f, (area.getHeight() - 2.0f) / 2.0f);
    return juce::Rectangle<float>(area.getX() + (float)column * (w + 1.5f), area.getY() + (float)row * (h + 2.0f), w, h)
        .toNearestInt();
}

void KXLibraryPanel::SampleLane::resized()
{
    trackButton.setBounds(getCell(0, 0).getUnion(getCell(0, 1)));
    soloButton.setBounds(getCell(1, 0));
    muteButton.setBounds(getCell(2, 0));
    diceButton.setBounds(getCell(3, 0));
    lockButton.setBounds(getCell(4, 0));
    clearButton.setBounds(getCell(5, 0));
    sampleButton->setBounds(getCell(1, 1).getUnion(getCell(5, 1)));
}

void KXLibraryPanel::SampleLane::paint(juce::Graphics& g)
{
    // The colour index is limited to the table, so an out-of-range value picks the first or last
    // colour instead of reading past the array.
    const auto colourIndex = (size_t)juce::jlimit<int>(0, kx::NumTrackColours - 1, track.getColourIndex());
    // The selected track is counted from 1 here, the track's own index from 0.
    const bool selected = panel.manager.getSelectedTrack() == track.getIndex() + 1;
    g.fillAll(highlighted ? kx::trackColours[colourIndex]
              : selected  ? kx::trackColoursTab[colourIndex]
                          : juce::Colour(0xff1c1c26));
    if (track.getSample().isLoaded())
    {
        // The stripe that marks a loaded sample scales with the lane: 500 px wide gives 3 px.
        // Integer division makes it vanish below 167 px.
        const int W = getWidth(), H = getHeight(), m = H / 100;
        g.setColour(kx::trackColours[colourIndex]);
        g.fillRect(0, m, juce::jmin(W * 6 / 1000, W), H - 2 * m);
    }
}

//==============================================================================
// Drops from inside the window

juce::String KXLibraryPanel::SampleLane::sampleDropPath(const juce::var& description)
{
    // With slash paths, "sf/kits/kick.wav" yields "/kits/kick.wav", while "sfkick.wav" yields an
    // empty string because the rest is not absolute. Arrays are preset drags and never count as a
    // sample.
    if (description.isArray())
        return {};
    const auto text = description.toString();
    if (!text.startsWith("sf"))
        return {};
    const auto path = text.substring(2);
    return juce::File::isAbsolutePath(path) ? path : juce::String();
}

bool KXLibraryPanel::SampleLane::isInterestedInDragSource(const SourceDetails& details)
{
    const auto& d = details.description;
    if (d.isArray())
    {
        // Presets travel as an array, and the first entry alone decides. An empty array gives an
        // empty string here and is refused.
        const auto first = d.size() > 0 ? d[0].toString() : juce::String();
        return first.startsWith("pF") || first.startsWith("pU") || first.startsWith("pI");
    }
    // A bare "sf" (a lane without a sample dragged) names nothing to load.
    return sampleDropPath(d).isNotEmpty();
}

void KXLibraryPanel::SampleLane::itemDragEnter(const SourceDetails& details)
{
    // A preset is loaded with LoadingMode::Everything, not into one track, so all lanes light up;
    // a sample lights only its target.
    if (details.description.isArray())
        for (auto& lane : panel.lanes)
            lane->setHighlighted(true);
    else
        setHighlighted(true);
}

void KXLibraryPanel::SampleLane::itemDragExit(const SourceDetails&)
{
    clearAllHighlights();
}

void KXLibraryPanel::SampleLane::itemDropped(const SourceDetails& details)
{
    const auto& d = details.description;
    if (d.isArray())
    {
        // JUCE may not send a drag exit after a drop, so the drop has to put the lights out
        // itself.
        clearAllHighlights();
        // Dropping the leading "p" leaves the key: "pUabc" is loaded as "Uabc". Further entries of
        // the array are ignored.
        if (d.size() > 0)
            panel.presetManager->loadPreset(d[0].toString().substring(1), LoadingMode::Everything);
        return;
    }
    setHighlighted(false);
    const auto path = sampleDropPath(d);
    if (path.isEmpty())
        return;
    asOneUndoStep(panel.manager.getActionManager(),
                  [&]
                  {
                      panel.sampleManager->loadSampleIntoTrack(vek::File(juce::File(path)), track.getIndex(),
                                                               false, false, true);
                  });
}

//==============================================================================
// Files from the desktop

bool KXLibraryPanel::SampleLane::isInterestedInFileDrag(const juce::StringArray& files)
{
    // Only the first file is asked: it decides for the whole drag.
    return !files.isEmpty() && kxdrop::hasAudioExtension(files[0], panel.sampleManager->audioWildcard);
}

void KXLibraryPanel::SampleLane::fileDragEnter(const juce::StringArray&, int, int)
{
    // Entering lights this lane only; the first move after it lights as many lanes as there are
    // files.
    setHighlighted(true);
}

void KXLibraryPanel::SampleLane::fileDragMove(const juce::StringArray& files, int, int)
{
    highlightLanesFrom(files.size());
}

void KXLibraryPanel::SampleLane::fileDragExit(const juce::StringArray&)
{
    clearAllHighlights();
}

void KXLibraryPanel::SampleLane::filesDropped(const juce::StringArray& files, int, int)
{
    // The whole list goes over in one call starting at this track, so a single undo step covers
    // all the files.
    asOneUndoStep(panel.manager.getActionManager(),
                  [&] { panel.sampleManager->loadDroppedSamples(files, track.getIndex(), true); });
    clearAllHighlights();
}

void KXLibraryPanel::SampleLane::setHighlighted(bool on)
{
    // Drag moves arrive continuously, so an unchanged state must not cause a repaint.
    if (highlighted == on)
        return;
    highlighted = on;
    repaint();
}

void KXLibraryPanel::SampleLane::clearAllHighlights()
{
    for (auto& lane : panel.lanes)
        if (lane != nullptr)
            lane->setHighlighted(false);
}

void KXLibraryPanel::SampleLane::highlightLanesFrom(int count)
{
    // The lanes the files will land on: this track's and the next ones, wrapping after the eighth.
    std::array<bool, NumTracks> lit{};
    // With eight tracks, three files dropped on track index 6 light 6, 7 and 0. The count is
    // capped, so twelve files light each lane once.
    for (int i = 0; i < juce::jmin(count, (int)NumTracks); ++i)
        lit[(size_t)((track.getIndex() + i) % NumTracks)] = true;
    // Lanes are matched by their track's index, not by their place in the array, and lanes outside
    // the range are switched off in the same pass.
    for (auto& lane : panel.lanes)
        if (lane != nullptr)
            lane->setHighlighted(lit[lane->getTrack().getIndex()]);
}
