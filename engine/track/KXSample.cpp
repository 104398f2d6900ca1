#include "engine/track/KXSample.h"

KXSample::KXSample(juce::AudioFormatManager& f, uint8_t index, KXTrack* t, KXManager& m)
    : KXSampleBase(f), trackIndex(index), track(t), manager(m)
{
}

KXSample::~KXSample() = default;

void KXSample::loadFile(const vek::File&, bool) {}

void KXSample::clearFile() {}

void KXSample::resetParams() {}
