#pragma once

#include <cstdint>

// Told when the performance keys change the processor's cue and solo states.
class KXProcessorListener
{
public:
    virtual ~KXProcessorListener() = default;

    virtual void cueChanged(uint8_t /*track*/, bool /*on*/) {}
    // index 0 is the all-tracks key, 1..8 tracks 1..8.
    virtual void soloChanged(uint8_t /*index*/, bool /*on*/) {}
};
