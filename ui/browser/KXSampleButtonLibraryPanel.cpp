/*
 * Turns presses on a library lane's sample button into either a click or one outgoing sample drag.
 * pressCount and halfOpacity carry the gesture from press to release, and the primary pointer's
 * release resets both.
 */
#include "ui/browser/KXSampleButtonLibraryPanel.h"

#include "ui/browser/KXSampleDrag.h"

KXSampleButtonLibraryPanel::KXSampleButtonLibraryPanel(KXManager& m, uint8_t trackIndex,
                                                       const juce::File::NaturalFileComparator& comparator)
    : KXSampleButton(m, trackIndex, comparator, false, false)
{
    cornerPercent = 5.0f;
    textHeightPercent = 35.0f;
}

void KXSampleButtonLibraryPanel::mouseDown(const juce::MouseEvent&)
{
    if (halfOpacity)
        return;
    if (++pressCount >= 2)
    {
        halfOpacity = true;
        repaint();
    }
}

void KXSampleButtonLibraryPanel::mouseDrag(const juce::MouseEvent& e)
{
    if (e.source.getIndex() != 0 || pressCount != 1 || halfOpacity)
        return;
    // Set before the drag starts, so the moves that follow fail the test above.
    halfOpacity = true; // one drag per press
    repaint();
    // A track without a sample drags a bare "sf", which the lanes refuse.
    kxsampledrag::start(*this, sample.getFile().file.getFullPathName(), sample.getName(), e.getPosition(),
                        juce::Justification::centred);
}

void KXSampleButtonLibraryPanel::mouseUp(const juce::MouseEvent& e)
{
    if (e.source.getIndex() == 0)
    {
        if (halfOpacity)
            repaint();
        halfOpacity = false;
        pressCount = 0;
    }
    // Only a release exactly on the press point clicks; an offset of one pixel is enough to
    // prevent it.
    if (e.getOffsetFromDragStart().isOrigin() && onClick)
        onClick();
}
