#pragma once

#include "engine/track/KXSampleBase.h"

// The voice of an offline render copy. Built under the processor's callback lock, it only copies what
// the live voice holds (file, length, region, fades and reverse) under the live voice's lock; the file
// is opened later, by open() on the render thread.
class KXRenderSample : public KXSampleBase
{
public:
    explicit KXRenderSample(const KXSampleBase& live);
    ~KXRenderSample() override;

    // Render thread, before the copy is prepared: opens the file, decoded into memory unless it is very
    // long. A file that cannot be opened any more leaves a loaded voice without audio: it renders
    // silence.
    void open();
};
