/*
 * Sets up a track's default pattern and prepares and frees what its playback needs. The
 * constructor fills the steps and sets the choke gain to 1. prepareToPlay then sizes the declick
 * buffer and the choke ramp, and releaseResources drops the voice and empties that buffer, so the
 * track must be prepared again before its next hit.
 */
#include "engine/track/KXTrackBase.h"

#include <cmath>

#include "engine/track/KXPlayhead.h"
#include "engine/track/KXSample.h"

KXTrackBase::Step KXTrackBase::Step::defaultAt(uint8_t index)
{
    Step step;
    // Equal ends mean no join, so step 5 holds 5..5.
    step.joinStart = index;
    step.joinEnd = index;
    return step;
}

bool KXTrackBase::Step::hasSameValues(const Step& other) const
{
    return active == other.active && density == other.density && pitch == other.pitch && flam == other.flam &&
           volume == other.volume && pan == other.pan && lock == other.lock;
}

KXTrackBase::Steps KXTrackBase::defaultSteps()
{
    Steps result;
    for (int k = 0; k < NumSteps; ++k)
        result[(size_t)k] = Step::defaultAt((uint8_t)k);
    return result;
}

KXTrackBase::KXTrackBase(KXPlayhead* t) : transport(t), steps(defaultSteps())
{
    chokeGain.reset(0);
    chokeGain.setCurrentAndTargetValue(1.0f);
}

KXTrackBase::~KXTrackBase() = default;

void KXTrackBase::prepareToPlay(int samplesPerBlockExpected)
{
    blockSize = samplesPerBlockExpected;

    // Sized here so that no hit ever allocates; the voice source itself is built over a loaded
    // sample by playback.
    if (declickBuffer.getNumChannels() != 2 || declickBuffer.getNumSamples() != declickLength)
        declickBuffer.setSize(2, declickLength);
    declickBuffer.clear();
    // A position at the buffer's end means no tail is left to mix.
    declickPosition = declickLength;

    const double sampleRate = transport != nullptr ? transport->sampleRate : 44100.0;
    // The choke ramp lasts 50 ms, 2205 samples at 44100 Hz.
    chokeGain.reset((int)std::floor(0.05 * sampleRate));
    chokeGain.setCurrentAndTargetValue(chokeGain.getTargetValue());
}

void KXTrackBase::releaseResources()
{
    if (voiceSource != nullptr)
    {
        // Releasing through the sample clears its prepared flag, so playback builds a new voice.
        if (sampleBase != nullptr)
            sampleBase->releaseResources();
        voiceSource.reset();
    }
    if (declickBuffer.getNumChannels() > 0 || declickBuffer.getNumSamples() > 0)
        declickBuffer.setSize(0, 0);
}
