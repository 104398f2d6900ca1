#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <limits>
#include <vector>

#include "engine/track/KXRenderSample.h"
#include "engine/track/KXTrackBase.h"

class KXTrack;

// A copy of a live track taken when an export starts, rendered block by block on the offline
// processor's thread against the transport's render position. It never touches the live track after
// its constructor, which runs under the processor's callback lock and the live track's own lock and
// opens no file: the render thread calls openSample before prepareToPlay.
class KXRenderTrack : public KXTrackBase
{
public:
    KXRenderTrack(KXPlayhead* transport, const KXTrack& live, uint8_t stepCount, bool keepTails);
    ~KXRenderTrack() override;

    // Render thread: opens the copied sample's file.
    void openSample() { sample.open(); }
    void prepareToPlay(int samplesPerBlockExpected) override;

    // Renders the next block into the first two channels; the buffer stays marked clear when silent.
    void renderNextBlock(const juce::AudioSourceChannelInfo& info);

    // Samples the export must render for this track.
    int64_t getRenderLength() const { return renderLength; }

    // The render tracks of the same export, among which a hit chokes the others of its group.
    void setChokePeers(std::vector<KXRenderTrack*> peers) { chokePeers = std::move(peers); }

    KXRenderSample sample;
    KXTrackFilter::Core filter;
    uint8_t index;
    int32_t delayCounter = 0;
    double stepLength = 0.0;
    double pairLength = 0.0;
    int64_t renderLength = 0;
    int64_t lastHitOffset = 0;
    bool keepTails;
    float renderVolume;
    bool tripletMode;
    std::array<uint8_t, 16> beatGroups;

private:
    void runStepClock(const juce::AudioSourceChannelInfo& info, int64_t renderPosition);
    // True, with the clock moved to lastSample, when nothing starts before it.
    bool quietUntilBlockEnd(int64_t lastSample, double swingShare, double sampleRate);
    void chokeOthers();

    std::vector<KXRenderTrack*> chokePeers;
    // Slot of the last sample the clock looked at.
    int64_t lastCounter = std::numeric_limits<int64_t>::min();
    bool filterPrepared = false;

    JUCE_DECLARE_NON_COPYABLE(KXRenderTrack)
};
