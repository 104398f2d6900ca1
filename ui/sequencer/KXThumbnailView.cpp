/*
 * Draws the selected track's waveform with its playable region, fades and play line, and lets the
 * region's ends be dragged. Selection and preview callbacks choose the track and run the timer for
 * the play line. paint works out the waveform area, the zoom window and the handle positions and
 * stores them; the mouse handlers hit-test and convert against those stored numbers, so they rely
 * on an earlier paint. Drags write straight to the sample inside an undo step, and a dropped file
 * goes to the sample manager.
 */
#include "ui/sequencer/KXThumbnailView.h"

#include "ui/sequencer/KXFileDrop.h"

namespace
{
// x -> W - x
juce::AffineTransform mirror(float width)
{
    return juce::AffineTransform(-1.0f, 0.0f, width, 0.0f, 1.0f, 0.0f);
}

juce::Path quad(juce::Point<float> a, juce::Point<float> b, juce::Point<float> c, juce::Point<float> d)
{
    juce::Path p;
    p.startNewSubPath(a);
    p.lineTo(b);
    p.lineTo(c);
    p.lineTo(d);
    p.closeSubPath();
    return p;
}
} // namespace

KXThumbnailView::KXThumbnailView(KXManager& m) : manager(m)
{
    // The drawing is cached as an image, so a state change becomes visible only after a repaint.
    setBufferedToImage(true);
    manager.addListener(this);
    for (int t = 0; t < NumTracks; ++t)
    {
        // Every track is observed, not just the selected one, so changing the selection needs no
        // re-registering. The destructor must undo each of these registrations.
        auto& track = *manager.getTrack(t);
        track.addListener(this);
        track.getSample().listeners.add(this);
        auto& w = track.getSample().getWaveform();
        w.listeners.add(this);
        w.addChangeListener(this); // the thumbnail filling in as its file is read
    }
    // Running the selection handler once sets up the track number, waveform and timer for the
    // current selection.
    selectedTrackChanged(manager.getSelectedTrack());
}

KXThumbnailView::~KXThumbnailView()
{
    stopTimer();
    manager.removeListener(this);
    for (int t = 0; t < NumTracks; ++t)
    {
        auto& track = *manager.getTrack(t);
        track.removeListener(this);
        track.getSample().listeners.remove(this);
        auto& w = track.getSample().getWaveform();
        w.listeners.remove(this);
        w.removeChangeListener(this);
    }
}

KXTrack* KXThumbnailView::shownTrack() const
{
    // trackNumber counts from 1, with 0 for no track, while getTrack counts from 0.
    return trackNumber == 0 ? nullptr : manager.getTrack(trackNumber - 1);
}

void KXThumbnailView::selectedTrackChanged(uint8_t selected)
{
    trackNumber = selected <= NumTracks ? selected : 0;
    auto* track = shownTrack();
    waveform = track != nullptr ? &track->getSample().getWaveform() : nullptr;
    // The play line runs only while the shown track is previewed.
    previewing = track != nullptr && track->previewing.load();
    if (previewing)
        startTimer(playLineIntervalMs);
    else
        stopTimer();
    repaint();
}

void KXThumbnailView::previewedChanged(uint8_t track, bool previewed)
{
    // The callback's track counts from 0: track 2 matches trackNumber 3. The sum is an int, so 255
    // cannot wrap round to 0.
    if (track + 1 != trackNumber)
        return;
    previewing = previewed;
    if (previewed)
        startTimer(playLineIntervalMs);
    else
    {
        stopTimer();
        // One more repaint removes the play line, since the timer no longer runs.
        repaint();
    }
}

float KXThumbnailView::timeToX(float seconds) const
{
    // Needs a zoom window that is not empty, as it divides by its length. With an area at x = 4,
    // 392 wide, and a window of 1 to 3 seconds, 2 seconds lands at 200.
    return waveformArea.getX() +
           (seconds - zoomStartSeconds) * waveformArea.getWidth() / (zoomEndSeconds - zoomStartSeconds);
}

void KXThumbnailView::paint(juce::Graphics& g)
{
    if (waveform == nullptr || !waveform->isFullyLoaded() || waveform->getNumChannels() == 0)
        return;
    auto& sample = shownTrack()->getSample();
    const float W = (float)getWidth(), H = (float)getHeight();
    // The side margins are equal, so mirroring about the view's centre maps this area onto itself.
    // A view of 400 by 100 gives x = 4 and a width of 392.
    waveformArea = {W / 100.0f, 0.092f * H, juce::jmax(0.0f, W - 2.0f * W / 100.0f), juce::jmax(0.0f, H - 0.25f * H)};

    const float L = (float)waveform->getTotalLength();
    // Zoom positions run from 0 to 99, where 99 is the end of the file.
    zoomStartSeconds = L * (float)waveform->getZoomLeft() / 99.0f;
    zoomEndSeconds = L * (float)waveform->getZoomRight() / 99.0f;
    // An empty file or an empty zoom window has no place for anything.
    if (!(L > 0.0f) || !(zoomEndSeconds > zoomStartSeconds) || waveformArea.isEmpty())
    {
        startX = endX = waveformArea.getX();
        return;
    }
    startX = timeToX(L * (float)sample.getStartPosition());
    endX = timeToX(L * (float)sample.getEndPosition());

    const bool reversed = sample.isReversed();
    // A reversed sample needs the opposite stretch of the file: with 10 seconds and a window of 2
    // to 5, seconds 5 to 8 are drawn and then mirrored, which puts second 8 at the left edge.
    const double t0 = reversed ? L - zoomEndSeconds : zoomStartSeconds;
    const double t1 = reversed ? L - zoomStartSeconds : zoomEndSeconds;
    const auto area = waveformArea.toNearestInt();

    {
        // The whole window dim, then the region bright; a reversed sample reads right to left.
        const juce::Graphics::ScopedSaveState dimPass(g);
        if (reversed)
            g.addTransform(mirror(W));
        g.setColour(juce::Colour(0xff5a5c7c));
        waveform->drawChannels(g, area, t0, t1, 1.0f);

        const juce::Graphics::ScopedSaveState brightPass(g);
        if (reversed)
            g.addTransform(mirror(W)); // the clip is laid in plain coordinates
        const float top = waveformArea.getY(), bottom = waveformArea.getBottom();
        const float fadeOut = (float)sample.getFadeOut(), fadeIn = (float)sample.getFadeIn();
        {
            // With the region from 100 to 300 and a fade-out of 0.25, b is 250 and a is 299, so
            // the clip's right edge slants from 250 at the top to 299 at the bottom. The jmin
            // keeps the edge upright when there is no fade.
            const float a = (float)((int)endX - 1), b = (float)(int)(endX + (startX - endX) * fadeOut);
            g.reduceClipRegion(quad({juce::jmin(a, b), top}, {a, bottom}, {startX, bottom}, {startX, top}));
        }
        {
            // The mirror image for the fade-in: a fade of 0.1 makes the left edge run from 101 at
            // the bottom to 120 at the top. Clips intersect, so both slopes apply.
            const float a = (float)((int)startX + 1), b = (float)(int)(startX + (endX - startX) * fadeIn);
            g.reduceClipRegion(quad({juce::jmin(a, b), bottom}, {b, top}, {endX, top}, {endX, bottom}));
        }
        // If the start lies right of the end the width becomes 0 and nothing bright is drawn.
        g.reduceClipRegion(juce::jmin((int)startX, (int)endX), 0, juce::jmax((int)endX - (int)startX, 0), (int)H);
        // This scope inherited the dim pass's mirror and cancelled it for the clip, so the
        // waveform needs it applied again.
        if (reversed)
            g.addTransform(mirror(W));
        g.setColour(juce::Colour(0xffc9ccdb));
        waveform->drawChannels(g, area, t0, t1, 1.0f);
    }

    {
        const juce::Graphics::ScopedSaveState handles(g);
        g.setColour(juce::Colour(0xffff6e81));
        juce::Path path;
        for (const float x : {startX, endX})
        {
            // A handle outside the zoom window is left out, not drawn at the edge.
            if (x < waveformArea.getX() || x > waveformArea.getRight())
                continue;
            path.addTriangle(x - 0.007f * W, 0.9f * H, x, 0.87f * H, x + 0.007f * W, 0.9f * H);
            juce::Path line;
            line.startNewSubPath(x, 0.88f * H);
            line.lineTo(x, waveformArea.getY());
            // Turns the line into an outline, so that one fill paints it together with the
            // triangles.
            juce::PathStrokeType(0.0018f * W).createStrokedPath(line, line);
            path.addPath(line);
        }
        g.fillPath(path);
    }

    if (!previewing)
        return;
    const auto length = sample.getLengthInSamples();
    if (length <= 0)
        return;
    // Progress through the region as played: forwards, or from the right when reversed.
    const double p = (sample.getStartPosition() * (double)length + (double)sample.getPlayPosition()) / (double)length;
    const double v = reversed ? 1.0 - p : p;
    if (v >= 1.0)
        return;
    const float x = timeToX(L * (float)v);
    g.setColour(juce::Colour(0xffebebeb).withAlpha((juce::uint8)0xb2));
    g.drawLine(x, waveformArea.getY(), x, waveformArea.getBottom(), 0.002f * W);
}

bool KXThumbnailView::canEdit() const
{
    auto* track = shownTrack();
    return track != nullptr && !track->getSample().isParamsLocked() && waveform != nullptr &&
           waveform->isFullyLoaded();
}

void KXThumbnailView::mouseDown(const juce::MouseEvent& e)
{
    if (!canEdit())
        return;
    const int px = juce::roundToInt(e.position.x);
    // The tolerance is 8 % of the width on each side: 32 pixels at 400. Handles at 100 and 140 are
    // therefore both caught by a press at 120, and mouseDrag decides between them.
    const float tol = 0.08f * (float)getWidth();
    draggingStart = startX - tol <= (float)px && (float)px < startX + tol;
    draggingEnd = endX - tol <= (float)px && (float)px < endX + tol;
}

void KXThumbnailView::mouseDrag(const juce::MouseEvent& e)
{
    if (!canEdit())
        return;
    manager.getActionManager().startAction(); // opens the drag's step once
    if (draggingStart && draggingEnd)
    {
        // With both handles caught, the side of the press point decides: left of it moves the
        // start, right of it the end. Both flags stay set, so crossing back over the press point
        // switches handles.
        const int dx = juce::roundToInt(e.position.x - e.mouseDownPosition.x);
        if (dx != 0)
            moveHandle(dx < 0, e);
    }
    else if (draggingStart || draggingEnd)
        moveHandle(draggingStart, e);
    // The positions are set with dontSendNotification, so the view asks for its own repaint, which
    // also refreshes startX and endX.
    repaint();
}

void KXThumbnailView::moveHandle(bool start, const juce::MouseEvent& e)
{
    const float L = (float)waveform->getTotalLength();
    const float span = zoomEndSeconds - zoomStartSeconds;
    // A sample without length, an empty zoom window or an unpainted view gives no position.
    if (!(L > 0.0f) || !(span > 0.0f) || !(waveformArea.getWidth() > 0.0f))
        return;
    // With a zoom of 2 to 6 seconds over an area at x = 4, 392 wide, x = 200 means 4 seconds, or
    // 0.4 of a 10 second file. A pointer beyond the area can leave the zoom window, but the clamp
    // keeps it within the file.
    const float seconds = zoomStartSeconds + span * ((float)e.x - waveformArea.getX()) / waveformArea.getWidth();
    const double fraction = juce::jlimit(0.0, 1.0, (double)(seconds / L));
    auto& sample = shownTrack()->getSample();
    if (start)
        sample.setStartPosition(fraction, juce::dontSendNotification);
    else
        sample.setEndPosition(fraction, juce::dontSendNotification);
}

void KXThumbnailView::mouseUp(const juce::MouseEvent&)
{
    auto* track = shownTrack();
    // Unlike canEdit this does not ask whether the waveform is loaded, so a drag's undo step also
    // ends if loading began meanwhile.
    if (track == nullptr || track->getSample().isParamsLocked())
        return;
    manager.getActionManager().endAction();
    draggingStart = draggingEnd = false;
}

bool KXThumbnailView::isInterestedInFileDrag(const juce::StringArray& files)
{
    // Only the first file is tested, and filesDropped loads only that one.
    return !files.isEmpty() && kxdrop::hasAudioExtension(files[0], manager.getSampleManager().audioWildcard);
}

void KXThumbnailView::filesDropped(const juce::StringArray& files, int, int)
{
    if (trackNumber == 0 || files.isEmpty())
        return;
    const vek::File file{juce::File(files[0])};
    auto& actions = manager.getActionManager();
    actions.startAction();
    // Not under the callback lock here: the sample manager takes it, as for the sample buttons.
    manager.getSampleManager().loadSampleIntoTrack(file, (uint8_t)(trackNumber - 1), true, false, true);
    actions.endAction();
    if (auto* parent = getParentComponent())
        parent->repaint();
}
