#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

#include "support/VekFile.h"

class KXTrack;
class KXManager;

// The playing voice shared by live tracks and offline render copies. (Filled in by the sound work.)
class KXSampleBase : public juce::AudioSource
{
public:
    explicit KXSampleBase(juce::AudioFormatManager& f) : formats(f) {}
    ~KXSampleBase() override = default;

    void prepareToPlay(int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override { info.clearActiveBufferRegion(); }

protected:
    juce::AudioFormatManager& formats;
};

// The sound of one live track: loads its file in the background, holds region, fades, reverse and
// the parameter lock.
class KXSample : public KXSampleBase
{
public:
    KXSample(juce::AudioFormatManager& formats, uint8_t trackIndex, KXTrack* track, KXManager& manager);
    ~KXSample() override;

    void loadFile(const vek::File& file, bool isUserFile);
    void clearFile();
    void resetParams();
    void setLockParams(bool b) { lockParams = b; }
    bool isParamsLocked() const { return lockParams; }

    std::function<void(const vek::File&)> onUserFileLoaded;

protected:
    uint8_t trackIndex;
    KXTrack* track;
    KXManager& manager;
    bool lockParams = false;
};
