#pragma once

#include "ui/sequencer/KXRangeBar.h"

class KXManager;

// Writes what the user does on the sequencer's range bar into the tracks: the selected track, or with
// the ALL tab every track that is not locked, a triplet track taking the range scaled to its 24 steps
// (and a straight one the range of a triplet first track scaled to 32). The bar brackets the undo step.
class KXTrackRangeLink : public KXRangeBar::Listener
{
public:
    explicit KXTrackRangeLink(KXManager& manager) : manager(manager) {}

    void rangeStartChanged(uint8_t start) override;
    void rangeEndChanged(uint8_t end) override;
    void rangeBoundsChanged(uint8_t start, uint8_t end) override;

private:
    KXManager& manager;
};
