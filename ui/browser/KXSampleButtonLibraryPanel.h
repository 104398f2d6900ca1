#pragma once

#include "ui/sequencer/KXSampleButton.h"

// The sample button of a library lane: the track's sample with its arrows, which can also be dragged
// out ("sf" + the sample's path) onto another lane. A press and a release without movement is a
// click; a move while pressed starts one drag; a second press while the first is held blocks the
// drag until the primary pointer is released.
class KXSampleButtonLibraryPanel : public KXSampleButton
{
public:
    KXSampleButtonLibraryPanel(KXManager& manager, uint8_t trackIndex,
                               const juce::File::NaturalFileComparator& comparator);

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;

    uint8_t pressCount = 0;
};
