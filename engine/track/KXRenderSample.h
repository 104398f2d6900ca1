#pragma once

#include "engine/track/KXSampleBase.h"

// The voice of an offline render copy: reopens the live sample's file for streaming on the render
// thread and takes over its region, fades and reverse. Built under the processor's callback lock.
class KXRenderSample : public KXSampleBase
{
public:
    explicit KXRenderSample(const KXSampleBase& live);
    ~KXRenderSample() override;
};
