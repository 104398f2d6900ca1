#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <functional>
#include <memory>

#include "engine/track/KXSampleBase.h"
#include "engine/track/KXTrackFilter.h"
#include "engine/track/KXWaveform.h"
#include "support/ListenerList.h"
#include "support/VekFile.h"

class KXTrack;
class KXEngineHost;

// The sound of one live track: loads its file in the background and installs it, holds region,
// fades, reverse and the parameter lock, and owns the waveform.
//
// loadFile and clearFile may be called from any thread, the audio thread included. What callers can
// observe (parameters, notifications) changes at once and in call order; the work that may block or
// allocate (the existence check, the pool, freeing the old audio, the waveform) is done on the
// message thread. A load asked for elsewhere keeps the current sound playing until the message
// thread has found the new file usable; a missing file leaves it in place with its parameters.
// The message thread's share of requests made elsewhere. It is reached through a listener list, whose
// queue takes a call from the audio thread without allocating.
struct KXSamplePendingWork
{
    virtual ~KXSamplePendingWork() = default;
    virtual void runPendingWork() = 0;
};

class KXSample : public KXSampleBase, private KXSamplePendingWork
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void sampleFileChanged(KXSample&) {}
        virtual void startPositionChanged(KXSample&) {}
        virtual void endPositionChanged(KXSample&) {}
        virtual void fadeInChanged(KXSample&) {}
        virtual void fadeOutChanged(KXSample&) {}
        virtual void lockParamsChanged(KXSample&) {}
        virtual void reverseChanged(KXSample&) {}
    };

    class LoadFileJob;
    class FileLoadMessage;

    KXSample(juce::AudioFormatManager& formats, uint8_t trackIndex, KXTrack* track, KXEngineHost& manager);
    ~KXSample() override;

    void loadFile(const vek::File& file, bool isUserFile);
    // The loaded file now lies at another path (its folder was moved): the sound stays as it is, the
    // file it names and saves follows. Notifies sampleFileChanged. Message thread.
    void setMovedFile(const vek::File& movedFile);
    void clearFile();
    void releaseSource();
    void resetParams();

    void setStartPosition(double position, juce::NotificationType notification);
    void setEndPosition(double position, juce::NotificationType notification);
    void setFadeIn(double fraction);
    void setFadeOut(double fraction);
    void setReverse(bool shouldReverse);
    void setLockParams(bool shouldLock);

    bool isParamsLocked() const;
    bool getIsUserFile() const;
    juce::String getName() const;
    uint8_t getTrackIndex() const { return trackIndex; }
    // The owning track moved to another slot (track swap); notifies nobody.
    void setTrackIndex(uint8_t newIndex) { trackIndex = newIndex; }
    KXWaveform& getWaveform() { return waveform; }

    // Name of this track's load jobs on the model's pool.
    juce::String getJobName() const { return "LoadFileJob" + juce::String(trackIndex); }
    // Grows with every load or clear asked of the sample: tells a caller whether anything was asked since.
    uint32_t getRequestCount() const { return currentRequest.load(); }
    // The file the sample holds once the loads asked of it have ended: the one a load still under
    // way was asked for, else the loaded one. What saved states and undo steps name, so that one
    // taken while the sample loads keeps it. Any thread; copies without allocating.
    vek::File getRequestedFile() const;

    std::function<void(const vek::File&)> onUserFileLoaded;
    vek::ListenerList<Listener> listeners;

private:
    // Shared by the sample, its jobs and their messages, so that none acts on a destroyed sample.
    struct Link;

    // Work that calls made off the message thread leave for it.
    // The sound a release resets: region and fades of the sample, tune and filter of the track.
    struct Sound
    {
        double regionStart = 0.0, regionEnd = 1.0, fadeIn = 0.0, fadeOut = 0.0;
        int32_t tune = 0;
        bool filterActive = false;
        float filterFrequency = 150.0f, filterResonance = 1.0f;
        KXFilterType filterType = FilterLowPass;
    };

    struct Pending
    {
        bool load = false;
        vek::File file;
        bool isUserFile = false;
        uint32_t request = 0;
        bool release = false;    // the current source goes once the file is found usable
        bool soundReset = false; // the load reset `before`; a missing file puts it back
        Sound before;
        bool resetWaveform = false;
    };

    // What a release takes out of the voice; freed on the message thread.
    struct Retired
    {
        std::unique_ptr<juce::PositionableAudioSource> source;
        vek::File file;
        juce::String name;
    };

    static constexpr size_t maxRetired = 4;

    uint32_t beginRequest();
    bool isCurrentRequest(uint32_t request) const;
    bool hasLoadInFlight() const;
    void retire(Retired&& r, bool onMessageThread);
    // Takes the source out of the voice (caller holds the voice lock).
    Retired detachLocked();
    // Resets region and fades (caller holds the voice lock) unless locked; true when it did.
    bool resetRegionLocked(Sound* before);
    void resetTrackSound(Sound* before = nullptr);
    // Puts back what a reset changed, where nothing has changed it since.
    void restoreSound(const Sound& before);
    void deferLoad(const vek::File& f, bool userFile);
    void notifyFileChanged();
    void reportMissing(const vek::File& f);
    void cancelStaleJobs();
    void queueLoad(const Pending& work);
    void requestPendingWork();
    void runPendingWork() override;

    // The load job's result (pool thread) and its message (message thread).
    void installLoaded(uint32_t request, const vek::File& loadedFile, bool userFile,
                       LoadedSource&& loadedSource);
    void fileLoadDelivered(uint32_t request);

    bool isUserFile = false;
    uint8_t trackIndex;
    KXTrack* track;
    KXEngineHost& manager;
    juce::String name;
    KXWaveform waveform;
    bool lockParams = false;

    std::shared_ptr<Link> link;
    std::atomic<uint32_t> currentRequest{0};
    std::atomic<uint32_t> deliveredRequest{0};

    juce::SpinLock pendingLock;
    Pending pending;
    std::array<Retired, maxRetired> retired;
    // The file of the newest load handed to the pool and its request (under pendingLock).
    vek::File queuedFile;
    uint32_t queuedRequest = 0;
    std::atomic<bool> pendingWorkQueued{false};
    vek::ListenerList<KXSamplePendingWork> pendingWork{8};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KXSample)
};
