/*
 * Lets the user take the loop or a single track out as audio or MIDI, by dragging a button to
 * another program or through a save dialog. Index 0 stands for the whole loop and 1 to NumTracks
 * for one track, in the buttons as in the calls to KXManager. An audio button starts its render on
 * the press and the system drag when the render reports back, while a MIDI button writes its file
 * once the pointer leaves it. The dialogs end in exportToFile, which uses the same two manager
 * calls with index 0.
 */
#include "ui/controls/KXExportPanel.h"

#include "engine/track/KXPlayhead.h"
#include "library/KXLibraryLocations.h"
#include "state/KXManager.h"
#include "state/KXOfflineProcessor.h"
#include "support/tables/KXColourTables.h"
#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"
#include "ui/shell/KXChooserFolder.h"
#include "ui/shell/KXPanelLook.h"

namespace
{
int share(int size, double percent)
{
    // Truncates to whole pixels, so neighbouring shares can add up to slightly less than the full
    // size.
    return (int)((double)size * percent / 100.0);
}

juce::Rectangle<float> insetBy(juce::Rectangle<float> r, float dx, float dy)
{
    // The size is clamped at zero, so a button not yet laid out gives an empty rectangle and not a
    // negative one.
    return {r.getX() + dx, r.getY() + dy, juce::jmax(r.getWidth() - 2.0f * dx, 0.0f),
            juce::jmax(r.getHeight() - 2.0f * dy, 0.0f)};
}

KXFileDragStarter systemDrag()
{
    // The false argument tells the drop target that it may not move the files, so the exported
    // original stays in its folder.
    return [](const juce::StringArray& files, juce::Component* source, std::function<void()> finished)
    { juce::DragAndDropContainer::performExternalDragDropOfFiles(files, false, source, std::move(finished)); };
}

juce::Colour colourOf(const kx::TrackColourTable& table, KXManager& manager, int track)
{
    // Takes a zero-based track, unlike the buttons' index. A colour index beyond the table falls
    // back to its last entry.
    return table[(size_t)juce::jmin<int>(manager.getTrack(track)->getColourIndex(), kx::NumTrackColours - 1)];
}

// The pill, the tinted image, the badge and the track number that both export buttons draw.
void paintExportButton(juce::Graphics& g, juce::Button& b, int index, juce::Colour colour, juce::Colour numberColour,
                       const char* image, juce::Rectangle<float> imageArea, float numberDx, float numberDy,
                       const std::function<void(juce::Rectangle<float>)>& progress, bool active)
{
    const float w = (float)b.getWidth(), h = (float)b.getHeight();
    // Both buttons are opaque, so JUCE draws nothing behind them and the corners outside the pill
    // must be filled here.
    g.fillAll(juce::Colour(0xff343548));
    const auto pill = insetBy(b.getLocalBounds().toFloat(), w * 0.054f, h * 0.067f);
    g.setColour(juce::Colour(0xff292a39));
    g.fillRoundedRectangle(pill, pill.getHeight() / 2.0f);
    // Drawn between the pill and the rest, so that the outline, image and number stay visible on
    // top of the progress bar.
    if (progress)
        progress(pill);
    if (active)
    {
        g.setColour(juce::Colour(0xffebebeb));
        g.drawRoundedRectangle(pill, pill.getHeight() / 2.0f, h * 0.026f);
    }
    drawImageTinted(g, KXImageStore::getImage(image), imageArea, colour, juce::RectanglePlacement::centred);

    // A disc in the background colour is cut out of the pill first, so the badge image drawn after
    // it stands apart from the pill.
    const int u = (int)(h * 0.32f);
    g.setColour(juce::Colour(0xff343548));
    g.fillEllipse((float)(int)(w * 0.89f), h / 100.0f + (float)(int)(h * 0.10f), (float)u,
                  juce::jmax((float)u - h * 0.02f, 0.0f));
    drawImageTinted(g, KXImageStore::getImage("redoOn"),
                    {(float)(int)(w * 0.89f) + (float)u / 2.0f, h * 0.03f, (float)u, (float)u}, colour,
                    juce::RectanglePlacement::centred);

    if (index == 0)
        return;
    // The number sits in a square at the left end of the pill. For a 300 by 100 button the pill is
    // 267.6 by 86.6 and m is 14.7, which leaves a box of 57.2 on each side; the two offsets then
    // shift it by a fraction of that size.
    const float m = h * 0.147f;
    juce::Rectangle<float> box(pill.getX() + m, pill.getY() + m,
                               juce::jmax(juce::jmin(pill.getWidth(), pill.getHeight()) - 2.0f * m, 0.0f),
                               juce::jmax(pill.getHeight() - 2.0f * m, 0.0f));
    box = box.translated(box.getWidth() * numberDx, box.getHeight() * numberDy).toNearestInt().toFloat();
    g.setFont(getNexaBoldFont(h * 0.30f, 0.1f));
    g.setColour(numberColour);
    g.drawText(juce::String(index), box, juce::Justification::centred, false);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Audio drag-out

KXAudioExportButton::KXAudioExportButton(KXManager& m, int i)
    : juce::Button({}), index((uint8_t)i), manager(m), offlineProcessor(m.getOfflineProcessor()),
      playhead(m.getTransport()), startDrag(systemDrag())
{
    setOpaque(true);
}

void KXAudioExportButton::mouseDown(const juce::MouseEvent& e)
{
    // The base class goes first because it sets the down state, which renderFinished tests through
    // isDown().
    juce::Button::mouseDown(e);
    const auto file = KXManager::nextExportedLoopFile();
    // A library folder that has lost its exports folder gets it back.
    file.getParentDirectory().createDirectory();
    // The render can outlast the button, so its callback holds a SafePointer and does nothing once
    // the button is gone.
    juce::Component::SafePointer<KXAudioExportButton> safe(this);
    if (!manager.exportAudio(index, file, [safe] { if (safe != nullptr) safe->renderFinished(); }))
        return; // nothing to render, or another export runs: no animation, no drag
    // Stored only for an accepted export. renderFinished reads it, so the callback has to arrive
    // after this handler has set it.
    lastFile = file;

    if (index == 0)
    {
        // Starting from an empty gradient drops the stops of the previous press. Track 0 gets its
        // stop at 0, track 1 at 0.125 and track 4 at 0.5; the end points follow in paintButton,
        // where the pill is known.
        loopGradient = juce::ColourGradient();
        for (int t = 0; t < NumTracks; ++t)
            loopGradient.addColour(t * 0.125, colourOf(kx::trackColoursDark, manager, t));
    }
    renderAnimating = true;
    startTimer(20);
}

void KXAudioExportButton::renderFinished()
{
    // The drag starts only while the button is still held.
    if (!isDown() || !lastFile.existsAsFile())
        return;
    // Set before the drag starts, so a finished callback that runs inside startDrag still has the
    // last word. Until then it keeps the active look.
    dragging = true;
    juce::Component::SafePointer<KXAudioExportButton> safe(this);
    startDrag(juce::StringArray(lastFile.getFullPathName()), this, [safe]
    {
        if (safe == nullptr)
            return;
        safe->dragging = false;
        safe->repaint();
    });
    repaint();
}

void KXAudioExportButton::timerCallback()
{
    // The end takes two ticks: the one that sees rendering turn false repaints the idle look, and
    // the next one stops the timer.
    if (!renderAnimating)
    {
        stopTimer();
        return;
    }
    renderAnimating = playhead.rendering;
    repaint();
}

void KXAudioExportButton::mouseUp(const juce::MouseEvent& e)
{
    // Only the render this button started is cancelled, never a dialog's export.
    if (renderAnimating && offlineProcessor.isRendering())
        offlineProcessor.cancelRender();
    // Ends the animation at once, without waiting for a tick. The dragging flag is left alone,
    // since the drag's own callback clears it.
    renderAnimating = false;
    stopTimer();
    juce::Button::mouseUp(e);
}

void KXAudioExportButton::paintButton(juce::Graphics& g, bool, bool down)
{
    const bool active = down || dragging || renderAnimating;
    // Index 0 has no track colour and must not reach colourOf, where index - 1 would be -1.
    const auto idle = index == 0 ? juce::Colour(0xffc9ccdb) : colourOf(kx::trackColours, manager, index - 1);
    const auto colour = active ? juce::Colour(0xffebebeb) : idle;
    const float w = (float)getWidth(), h = (float)getHeight();
    const auto pill = insetBy(getLocalBounds().toFloat(), w * 0.054f, h * 0.067f);

    // Stays empty when no render is being shown, which paintExportButton takes as no progress bar.
    std::function<void(juce::Rectangle<float>)> progress;
    if (renderAnimating)
        progress = [&](juce::Rectangle<float> p)
        {
            const auto length = offlineProcessor.getRenderLength();
            // A length of 0 counts as no progress and avoids the division. Otherwise position
            // 22050 of 88200 gives 0.25.
            const float done = length > 0 ? juce::jlimit(0.0f, 1.0f, (float)offlineProcessor.getRenderPosition() / (float)length) : 0.0f;
            // Restores the clip region on leaving; otherwise the outline and the badge would also
            // be clipped to the pill.
            juce::Graphics::ScopedSaveState save(g);
            juce::Path shape;
            shape.addRoundedRectangle(p, p.getHeight() / 2.0f);
            g.reduceClipRegion(shape);
            if (index == 0)
            {
                // The gradient spans the whole pill and not just the filled part, so growing
                // progress uncovers the colours without stretching them. At 0.25 a pill 200 wide
                // is filled for its first 50 pixels.
                auto gradient = loopGradient;
                gradient.point1 = {p.getX(), p.getY()};
                gradient.point2 = {p.getRight(), p.getY()};
                g.setGradientFill(gradient);
            }
            else
            {
                g.setColour(colourOf(kx::trackColoursDark, manager, index - 1));
            }
            g.fillRect(p.withWidth(done * p.getWidth()));
        };
    paintExportButton(g, *this, index, colour, colour, "dragaudioactive",
                      pill.withSizeKeepingCentre(w * 0.6f, h * 0.6f), 0.03f, 0.036f, progress, active);
}

// ---------------------------------------------------------------------------------------------
// MIDI drag-out

KXMidiExportButton::KXMidiExportButton(KXManager& m, int i)
    : juce::Button({}), manager(m), index((uint8_t)i), startDrag(systemDrag())
{
    setOpaque(true);
}

void KXMidiExportButton::mouseDown(const juce::MouseEvent& e)
{
    // Cleared on the press as well as on release, so a new gesture can export even if the last
    // release never reached this button.
    fileWritten = false;
    juce::Button::mouseDown(e);
}

void KXMidiExportButton::mouseDrag(const juce::MouseEvent& e)
{
    juce::Button::mouseDrag(e);
    const auto p = e.getPosition();
    // Nothing is written while the pointer stays within the button, so a plain click or a small
    // movement leaves no file behind.
    if (p.x >= 0 && p.x < getWidth() && p.y >= 0 && p.y < getHeight())
        return;
    // One file per drag, written completely before the drag hands it to the drop target.
    if (fileWritten)
        return;
    // Set before the export is tried, so a failed one is not repeated, and reported again, on each
    // further mouse move of the same gesture.
    fileWritten = true;
    const auto file = KXManager::nextExportedSequenceFile();
    if (!manager.exportMidi(file, index))
        return; // the model has reported it
    lastFile = file;
    startDrag(juce::StringArray(file.getFullPathName()), nullptr, {});
}

void KXMidiExportButton::mouseUp(const juce::MouseEvent& e)
{
    fileWritten = false;
    juce::Button::mouseUp(e);
}

void KXMidiExportButton::paintButton(juce::Graphics& g, bool, bool down)
{
    const auto idle = index == 0 ? juce::Colour(0xffc9ccdb) : colourOf(kx::trackColours, manager, index - 1);
    const float w = (float)getWidth(), h = (float)getHeight();
    const auto pill = insetBy(getLocalBounds().toFloat(), w * 0.054f, h * 0.067f);
    // Only the image lights up while pressed; the number keeps the idle colour. The empty function
    // means no progress, as the file is written in one call.
    paintExportButton(g, *this, index, down ? juce::Colour(0xffebebeb) : idle, idle, "DRAGMIDI_default",
                      insetBy(pill, w * 0.32f, h * 0.10f), 0.036f, 0.03f, {}, down);
}

// ---------------------------------------------------------------------------------------------
// The panel

KXExportPanel::KXExportPanel(KXManager& m) : manager(m)
{
    lastExportFolder = KXLibraryLocations::get().getExportedLoopsFolder();
    setOpaque(true);
    // The buttons count from 1 because 0 is taken by the whole loop, while the arrays count from
    // 0: track 1 lives in slot 0.
    for (int n = 1; n <= NumTracks; ++n)
    {
        audioButtons[(size_t)n - 1] = std::make_unique<KXAudioExportButton>(manager, n);
        addAndMakeVisible(*audioButtons[(size_t)n - 1]);
        midiButtons[(size_t)n - 1] = std::make_unique<KXMidiExportButton>(manager, n);
        addAndMakeVisible(*midiButtons[(size_t)n - 1]);
    }

    keepTailsToggle = std::make_unique<KXDrawableButton>(juce::Colour(0x00000000));
    kxshell::setButtonImages(*keepTailsToggle, "taboff", "tabon");
    keepTailsToggle->text = "Keep tails when exporting";
    keepTailsToggle->textColour = keepTailsToggle->textOnColour = juce::Colour(0xffb3b5c5);
    keepTailsToggle->textInset = 5.0f;
    keepTailsToggle->imageJustification = juce::Justification::left;
    keepTailsToggle->imageWidthForText = 12.0f;
    keepTailsToggle->textJustification = juce::Justification::centredLeft;
    keepTailsToggle->setClickingTogglesState(true);
    // Starts from the model's value without a notification; after that a click writes the new
    // state back.
    keepTailsToggle->setToggleState(manager.keepTails.load(), juce::dontSendNotification);
    keepTailsToggle->onClick = [this] { manager.keepTails = keepTailsToggle->getToggleState(); };
    addAndMakeVisible(*keepTailsToggle);

    loopAudioButton = std::make_unique<KXAudioExportButton>(manager, 0);
    addAndMakeVisible(*loopAudioButton);
    loopMidiButton = std::make_unique<KXMidiExportButton>(manager, 0);
    addAndMakeVisible(*loopMidiButton);

    exportAudioFileButton = std::make_unique<juce::TextButton>("Export as Audio file..");
    exportMidiFileButton = std::make_unique<juce::TextButton>("Export as MIDI file..");
    for (auto* b : {exportAudioFileButton.get(), exportMidiFileButton.get()})
    {
        b->setLookAndFeel(&buttonLookAndFeel);
        // Without focus of their own, the buttons leave the keyboard to the page, which needs it
        // for Escape.
        b->setWantsKeyboardFocus(false);
        addAndMakeVisible(*b);
    }
    exportAudioFileButton->onClick = [this] { openDialog(true); };
    exportMidiFileButton->onClick = [this] { openDialog(false); };

    closeTrigger = std::make_unique<KXDrawableButton>(juce::Colour(0x00000000));
    // Added but left invisible: it only serves as the signal that requestClose sends by clicking
    // it.
    addChildComponent(*closeTrigger);
    setWantsKeyboardFocus(true);

    // Registered last, because colourChanged repaints buttons that must exist by then.
    for (int t = 0; t < NumTracks; ++t)
        manager.getTrack(t)->addListener(this);
}

KXExportPanel::~KXExportPanel()
{
    for (int t = 0; t < NumTracks; ++t)
        manager.getTrack(t)->removeListener(this);
    // JUCE requires a look-and-feel to outlive its use by components, so the buttons let go of it
    // before the members are destroyed.
    exportAudioFileButton->setLookAndFeel(nullptr);
    exportMidiFileButton->setLookAndFeel(nullptr);
}

bool KXExportPanel::keyPressed(const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false; // the editor's own keys still reach it
    requestClose();
    return true;
}

void KXExportPanel::visibilityChanged()
{
    // So that Escape reaches the page it closes.
    if (isShowing())
        grabKeyboardFocus();
}

void KXExportPanel::requestClose()
{
    // The click is posted as a message, so its handlers run after keyPressed has returned.
    closeTrigger->triggerClick();
}

juce::File KXExportPanel::getDialogFolder() const
{
    return kxshell::chooserFolder({lastExportFolder, KXLibraryLocations::get().getExportedLoopsFolder()});
}

void KXExportPanel::openDialog(bool audio)
{
    const auto folder = getDialogFolder();
    // Dots replace the colons of a clock time, which Windows does not allow in file names. The
    // stamp stops at minutes, so two dialogs within a minute propose the same name and the
    // overwrite warning covers that case.
    const auto stamp = juce::Time::getCurrentTime().formatted("(%Y.%m.%d-%H.%M)");
    const auto name = (audio ? "Brevonix Loop " : "Brevonix Sequence ") + stamp + (audio ? ".wav" : ".mid");
    // Kept in a member because launchAsync returns at once and destroying the chooser would close
    // its dialog.
    fileChooser = std::make_unique<juce::FileChooser>(audio ? "Export loop as audio file.." : "Export sequence as MIDI file..",
                                                      folder.getChildFile(name), audio ? "*.wav" : "*.mid", true, false);
    juce::Component::SafePointer<KXExportPanel> safe(this);
    const int flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                      juce::FileBrowserComponent::warnAboutOverwriting |
                      juce::FileBrowserComponent::doNotClearFileNameOnRootChange;
    fileChooser->launchAsync(flags, [safe, audio](const juce::FileChooser& chooser)
    {
        if (safe == nullptr)
            return;
        const auto url = chooser.getURLResult();
        // A cancelled dialog gives an empty URL, which is not a local file, so nothing is
        // exported.
        if (url.isLocalFile())
            safe->exportToFile(audio, url.getLocalFile());
        safe->lastExportFolder = chooser.getResult().getParentDirectory();
    });
}

void KXExportPanel::exportToFile(bool audio, const juce::File& file)
{
    if (!audio)
    {
        manager.exportMidi(file, 0); // reports its own failure
        return;
    }
    // The render writes beside the file and replaces it only when complete; a failed write is
    // reported by the renderer. What never starts is reported here.
    const bool busy = manager.getOfflineProcessor().isRendering();
    // The callback is empty because no drag follows. The busy flag was read before this call, so
    // the message reflects the state in which the request was refused.
    if (!manager.exportAudio(0, file, {}))
        manager.getPopupController().addPopupMessage(
            KXPopupType::emptyError, busy ? "An export is still running. Please try again when it has finished."
                                          : "Nothing to export: no track with a sample is audible.");
}

void KXExportPanel::colourChanged(uint8_t track, uint8_t, uint8_t)
{
    // Tracks are zero-based here and match the array slots. The loop buttons need no repaint:
    // their idle colour is fixed and their gradient is rebuilt on the next press.
    if (track < NumTracks)
    {
        audioButtons[track]->repaint();
        midiButtons[track]->repaint();
    }
}

void KXExportPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // The two columns mirror each other: at W = 1000, B is 200, L is 60 + 150 = 210 and R is 440 +
    // 150 = 590, which leaves 210 free on either side.
    const int B = share(W, 20.0);
    const int half = juce::jmin(W, share(W, 50.0));
    const int L = share(W, 6.0) + (half - B) / 2;
    const int R = half - share(W, 6.0) + (W - half - B) / 2;
    const int column = share(H, 80.0);
    const int T = (H - column) / 2;
    const int rowH = share(H, 7.0);
    for (int n = 1; n <= NumTracks; ++n)
    {
        // At H = 1000 the column starts at T = 100 and rows are 70 high, so track 1 begins at 108
        // and track 2 at 178. The height is cut where a row would pass the column's end at 900.
        const int y = T + (n - 1) * rowH + share(H, 0.88);
        const int h = juce::jmax(0, juce::jmin(rowH, T + column - y));
        audioButtons[(size_t)n - 1]->setBounds(L, y, juce::jmax(B, 0), h);
        midiButtons[(size_t)n - 1]->setBounds(R, y, juce::jmax(B, 0), h);
    }
    loopAudioButton->setBounds(L, share(H, 75.0), juce::jmax(B, 0), rowH);
    loopMidiButton->setBounds(R, share(H, 75.0), juce::jmax(B, 0), rowH);
    const int dx = share(W, 1.0), dy = share(H, 0.8);
    // At H = 1000 the dialog buttons start at 825 + 8 = 833 and are 70 - 16 = 54 high, below the
    // loop row that ends at 820.
    const int dialogY = share(H, 82.5) + dy;
    exportAudioFileButton->setBounds(L + dx, dialogY, juce::jmax(B - 2 * dx, 0), juce::jmax(rowH - 2 * dy, 0));
    exportMidiFileButton->setBounds(R + dx, dialogY, juce::jmax(B - 2 * dx, 0), juce::jmax(rowH - 2 * dy, 0));
    const int ty = share(H, 1.5);
    keepTailsToggle->setBounds(L + dx - share(W, 2.45), share(H, 90.0) + ty, juce::jmax(B - 2 * dx, 0),
                               juce::jmax(rowH - 2 * ty, 0));
}

void KXExportPanel::paint(juce::Graphics& g)
{
    const float W = (float)getWidth(), H = (float)getHeight();
    // The page is opaque, so the corners that the rounded rectangle leaves out need this fill.
    g.fillAll(juce::Colour(0xff252533));
    g.setColour(juce::Colour(0xff343548));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), W * 0.004f);

    g.setColour(juce::Colour(0xff414367));
    g.fillRoundedRectangle(juce::Rectangle<float>(W * 0.0011f, H * 0.8f).withCentre({W / 2.0f, H / 2.0f}),
                           W * 0.01f / 100.0f);

    g.setColour(juce::Colour(0xffebebeb));
    g.setFont(getNexaBoldFont(H * 0.02f, 0.1f));
    // Each label reuses the bounds of the button below it, moved up by 9 % of the height, so it
    // follows the layout. At H = 1000 the loop row at 750 puts its labels in a box from 660 to
    // 730.
    const int up = share(getHeight(), 9.0);
    const struct
    {
        const char* text;
        juce::Component* under;
    } labels[] = {{"Stems", audioButtons[0].get()},
                  {"Pitch", midiButtons[0].get()},
                  {"All Stems", loopAudioButton.get()},
                  {"All Tracks", loopMidiButton.get()}};
    for (const auto& l : labels)
        g.drawText(l.text, l.under->getBounds().translated(0, -up), juce::Justification(20), true);
}
