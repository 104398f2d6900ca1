#include "engine/track/KXSample.h"

#include <optional>

#include "engine/KXEngineHost.h"
#include "engine/track/KXTrack.h"
#include "support/DecodedAudio.h"
#include "support/ThreadPool.h"

namespace
{
bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

// Only regular files: opening a named pipe would block the load job until someone writes to it.
bool isLoadable(const vek::File& f)
{
    return vek::isRegularFile(f.file);
}
} // namespace

struct KXSample::Link
{
    std::mutex mutex; // held while a job or a message works on the sample
    KXSample* sample = nullptr;
};

// Brings the end of a load to the message thread; harmless when the sample is gone or the load was
// superseded.
class KXSample::FileLoadMessage : public juce::CallbackMessage
{
public:
    FileLoadMessage(std::shared_ptr<Link> l, uint32_t r) : link(std::move(l)), request(r) {}

    void messageCallback() override
    {
        KXSample* sample = nullptr;
        {
            const std::lock_guard<std::mutex> l(link->mutex);
            sample = link->sample;
        }
        // Samples are destroyed on the message thread, so it cannot vanish while this runs.
        if (sample != nullptr)
            sample->fileLoadDelivered(request);
    }

private:
    const std::shared_ptr<Link> link;
    const uint32_t request;
};

// Opens and decodes a file on a pool thread and hands the result to the sample, which keeps it only
// when no newer load or clear has been asked for since. It shares the decoders and reaches the
// sample and the instrument only through the link, so it may be left running at teardown.
class KXSample::LoadFileJob : public vek::SelfContainedJob
{
public:
    LoadFileJob(const juce::String& jobName, std::shared_ptr<Link> l, std::shared_ptr<juce::AudioFormatManager> f,
                KXEngineHost& m, vek::File fileToLoad, bool userFile, uint32_t r)
        : vek::SelfContainedJob(jobName), link(std::move(l)), formats(std::move(f)), manager(m),
          file(std::move(fileToLoad)), isUserFile(userFile), request(r)
    {
    }

    JobStatus runJob() override
    {
        if (shouldExit())
            return jobHasFinished;

        auto loaded = KXSample::openSource(*formats, file.file, true, [this] { return shouldExit(); });
        if (shouldExit())
            return jobHasFinished;

        const bool failed = loaded.source == nullptr;
        // The report names why a readable file was refused.
        const auto reported = loaded.problem.isEmpty()
                                  ? file.file.getFullPathName()
                                  : file.file.getFullPathName() + " (" + loaded.problem + ")";
        {
            // A live sample means a live instrument: both are destroyed on the message thread,
            // the sample first.
            const std::lock_guard<std::mutex> l(link->mutex);
            if (link->sample == nullptr)
                return jobHasFinished;
            link->sample->installLoaded(request, file, isUserFile, std::move(loaded));
            if (failed)
                manager.addPopupMessage(KXPopupType::missingSamples, reported);
        }
        (new FileLoadMessage(link, request))->post();
        return jobHasFinished;
    }

    const std::shared_ptr<Link> link;
    const std::shared_ptr<juce::AudioFormatManager> formats;
    KXEngineHost& manager;
    const vek::File file;
    const bool isUserFile;
    const uint32_t request;
};

KXSample::KXSample(juce::AudioFormatManager& f, uint8_t index, KXTrack* t, KXEngineHost& m)
    : KXSampleBase(f), trackIndex(index), track(t), manager(m), waveform(f, m.getThumbnailCache(), index),
      link(std::make_shared<Link>())
{
    link->sample = this;
    pendingWork.add(this);
}

KXSample::~KXSample()
{
    pendingWork.remove(this);
    const std::lock_guard<std::mutex> l(link->mutex);
    link->sample = nullptr;
}

// --- Requests ---------------------------------------------------------------------------------

uint32_t KXSample::beginRequest()
{
    const std::lock_guard<VoiceLock> lock(voiceLock);
    return ++currentRequest;
}

bool KXSample::isCurrentRequest(uint32_t request) const
{
    return currentRequest.load() == request;
}

bool KXSample::hasLoadInFlight() const
{
    return deliveredRequest.load() != currentRequest.load();
}

vek::File KXSample::getRequestedFile() const
{
    // Copies, never builds, a location: the snapshot keys capture on the audio thread.
    const auto request = currentRequest.load();
    std::optional<vek::File> asked;
    {
        const juce::SpinLock::ScopedLockType sl(pendingLock);
        if (pending.load && pending.request == request)
            asked.emplace(pending.file); // still waiting for the message thread
        else if (queuedRequest == request && deliveredRequest.load() != request)
            asked.emplace(queuedFile); // on the pool
    }
    if (!asked || asked->isEmpty())
        return getFile();
    return std::move(*asked);
}

void KXSample::loadFile(const vek::File& f, bool userFile)
{
    {
        const std::lock_guard<VoiceLock> lock(voiceLock);
        if (isLoaded() && file == f)
            return;
    }

    if (!onMessageThread())
    {
        deferLoad(f, userFile);
        return;
    }

    if (!isLoadable(f))
    {
        reportMissing(f);
        return;
    }

    const auto request = beginRequest();
    {
        const juce::SpinLock::ScopedLockType sl(pendingLock);
        queuedFile = vek::File(f);
        queuedRequest = request;
    }
    const bool wasLoaded = isLoaded();
    bool wasRequested = false;
    {
        const std::lock_guard<VoiceLock> lock(voiceLock);
        wasRequested = loadRequested;
        loadRequested = true;
    }
    if (wasLoaded || wasRequested)
        releaseSource();

    cancelStaleJobs();
    Pending work;
    work.load = true;
    work.file = f;
    work.isUserFile = userFile;
    work.request = request;
    queueLoad(work);
}

void KXSample::deferLoad(const vek::File& f, bool userFile)
{
    // The sound resets at once, so that what the caller sets next stays; the source plays on until
    // the message thread has checked the new file.
    const auto request = beginRequest();
    bool release = false;
    bool regionReset = false;
    Sound before;
    {
        const std::lock_guard<VoiceLock> lock(voiceLock);
        release = isLoaded() || loadRequested;
        if (release)
            regionReset = resetRegionLocked(&before);
    }
    if (regionReset)
        resetTrackSound(&before);

    {
        const juce::SpinLock::ScopedLockType sl(pendingLock);
        // The first of several loads waiting holds the sound from before them all.
        if (!pending.load)
        {
            pending.soundReset = regionReset;
            pending.before = before;
        }
        pending.load = true;
        pending.file = f;
        pending.isUserFile = userFile;
        pending.request = request;
        pending.release = pending.release || release;
    }
    requestPendingWork();
}

void KXSample::clearFile()
{
    const bool inFlight = hasLoadInFlight();
    const auto request = beginRequest();
    deliveredRequest = request; // nothing of what came before is to be delivered

    if (isLoaded() || inFlight)
    {
        resetParams();
        releaseSource();
        notifyFileChanged();
    }

    if (onMessageThread())
    {
        cancelStaleJobs();
        return;
    }

    {
        const juce::SpinLock::ScopedLockType sl(pendingLock);
        pending.load = false; // a clear supersedes a load that is still waiting
        pending.release = false;
        pending.soundReset = false;
    }
    requestPendingWork();
}

void KXSample::releaseSource()
{
    const bool messageThread = onMessageThread();
    Retired old;
    bool resetSound = false;
    {
        const std::lock_guard<VoiceLock> lock(voiceLock);
        old = detachLocked();
        resetSound = resetRegionLocked(nullptr);
    }
    // The track's own setters take its lock, which comes before the voice lock.
    if (resetSound)
        resetTrackSound();
    retire(std::move(old), messageThread);
}

KXSample::Retired KXSample::detachLocked()
{
    Retired old;
    old.source = detachSource();
    old.file = std::exchange(file, vek::File());
    old.name = std::exchange(name, juce::String());
    return old;
}

bool KXSample::resetRegionLocked(Sound* before)
{
    if (lockParams)
        return false;
    if (before != nullptr)
    {
        before->regionStart = regionStart;
        before->regionEnd = regionEnd;
        before->fadeIn = fadeIn;
        before->fadeOut = fadeOut;
    }
    regionStart = 0.0;
    regionEnd = 1.0;
    fadeIn = 0.0;
    fadeOut = 0.0;
    return true;
}

void KXSample::restoreSound(const Sound& before)
{
    const Sound reset;
    {
        const std::lock_guard<VoiceLock> lock(voiceLock);
        if (regionStart == reset.regionStart && regionEnd == reset.regionEnd)
        {
            regionStart = before.regionStart;
            regionEnd = before.regionEnd;
        }
        if (fadeIn == reset.fadeIn && fadeOut == reset.fadeOut)
        {
            fadeIn = before.fadeIn;
            fadeOut = before.fadeOut;
        }
    }
    if (track == nullptr)
        return;
    if (track->getTune() == reset.tune)
        track->setTune(before.tune);
    if (track->isFilterActive() == reset.filterActive)
        track->setFilterActive(before.filterActive, true, true);
    if (track->getFilterFrequency() == reset.filterFrequency)
        track->setFilterFrequency(before.filterFrequency, true, true);
    if (track->getFilterResonance() == reset.filterResonance)
        track->setFilterResonance(before.filterResonance, true, true);
    if (track->getFilterType() == reset.filterType)
        track->setFilterType(before.filterType, true);
    // Not the host's doing, though the host is not told: its next repeats override it.
    KXTrack::hostValuesChanged();
}

void KXSample::retire(Retired&& r, bool messageThread)
{
    if (messageThread)
    {
        waveform.reset();
        return; // freed here
    }

    {
        const juce::SpinLock::ScopedLockType sl(pendingLock);
        pending.resetWaveform = true;
        for (auto& slot : retired)
            if (slot.source == nullptr && slot.file.isEmpty() && slot.name.isEmpty())
            {
                slot = std::move(r);
                break;
            }
    }
    requestPendingWork();
}

void KXSample::requestPendingWork()
{
    // One queued call at a time is enough: it takes whatever has been left by then. Dropped while
    // the message thread stands still, the work waits for the next request.
    if (!pendingWorkQueued.exchange(true))
        if (!pendingWork.call([](KXSamplePendingWork& w) { w.runPendingWork(); }))
            pendingWorkQueued = false;
}

void KXSample::runPendingWork()
{
    pendingWorkQueued = false;
    Pending work;
    std::array<Retired, maxRetired> old;
    {
        const juce::SpinLock::ScopedLockType sl(pendingLock);
        std::swap(work, pending);
        std::swap(old, retired);
        if (work.load)
        {
            queuedFile = vek::File(work.file);
            queuedRequest = work.request;
        }
    }

    cancelStaleJobs();
    if (work.resetWaveform)
        waveform.reset();

    if (!work.load || !isCurrentRequest(work.request))
        return;
    if (!isLoadable(work.file))
    {
        // The current sound stays, as it does for a load asked for on the message thread.
        deliveredRequest = work.request;
        reportMissing(work.file);
        if (work.soundReset)
            restoreSound(work.before);
        return;
    }

    if (work.release)
    {
        Retired old;
        {
            const std::lock_guard<VoiceLock> lock(voiceLock);
            if (!isCurrentRequest(work.request))
                return;
            old = detachLocked();
            loadRequested = true;
        }
        retire(std::move(old), true);
    }
    else
    {
        const std::lock_guard<VoiceLock> lock(voiceLock);
        loadRequested = true;
    }
    queueLoad(work);
}

void KXSample::cancelStaleJobs()
{
    struct StaleJobs : juce::ThreadPool::JobSelector
    {
        explicit StaleJobs(const KXSample& s) : sample(s) {}
        bool isJobSuitable(juce::ThreadPoolJob* job) override
        {
            auto* load = dynamic_cast<LoadFileJob*>(job);
            return load != nullptr && load->link == sample.link && !sample.isCurrentRequest(load->request);
        }
        const KXSample& sample;
    } selector(*this);

    // Queued stale jobs go at once; a running one is not waited for: its result is discarded.
    manager.getPool().removeAllJobs(true, 0, &selector);
}

void KXSample::queueLoad(const Pending& work)
{
    manager.getPool().addJob(
        new LoadFileJob(getJobName(), link, manager.getAudioFormats(), manager, work.file, work.isUserFile, work.request),
        true);
}

void KXSample::reportMissing(const vek::File& f)
{
    manager.addPopupMessage(KXPopupType::missingSamples, f.file.getFullPathName());
}

// --- The load job's result ---------------------------------------------------------------------

void KXSample::installLoaded(uint32_t request, const vek::File& loadedFile, bool userFile,
                             LoadedSource&& loadedSource)
{
    std::unique_ptr<juce::PositionableAudioSource> previous;
    {
        const std::lock_guard<VoiceLock> lock(voiceLock);
        if (!isCurrentRequest(request))
            return;
        // A failed file stays in place until its notification has gone out.
        file = loadedFile;
        if (loadedSource.source != nullptr)
        {
            name = loadedFile.file.getFileNameWithoutExtension();
            previous = installSource(std::move(loadedSource));
            isUserFile = userFile;
        }
    }
}

void KXSample::fileLoadDelivered(uint32_t request)
{
    if (!isCurrentRequest(request))
        return;
    deliveredRequest = request;

    vek::File loadedFile;
    bool userFile = false;
    const bool ok = isLoaded();
    std::shared_ptr<const juce::AudioBuffer<float>> audio;
    double rate = 0.0;
    {
        const std::lock_guard<VoiceLock> lock(voiceLock);
        loadedFile = file;
        userFile = isUserFile;
        if (auto* decoded = dynamic_cast<vek::DecodedAudioSource*>(readerSource.get()))
            audio = decoded->getAudio();
        rate = fileSampleRate;
    }

    if (ok)
    {
        if (userFile && onUserFileLoaded)
            onUserFileLoaded(loadedFile);
        // Drawn from the decoded audio: the thumbnail's thread never reads the file, so it never
        // hangs on one, and tearing a track down never waits for it.
        if (audio != nullptr)
            waveform.setReader(new vek::DecodedAudioReader(std::move(audio), rate), loadedFile.file.hashCode64());
        else
            waveform.clear();
    }
    notifyFileChanged();

    if (!ok)
    {
        const std::lock_guard<VoiceLock> lock(voiceLock);
        if (isCurrentRequest(request) && !isLoaded())
            file = vek::File();
    }
}

// --- Parameters --------------------------------------------------------------------------------

void KXSample::setStartPosition(double position, juce::NotificationType notification)
{
    {
        const std::lock_guard<VoiceLock> lock(voiceLock);
        regionStart = position < 0.0 ? 0.0 : std::min(position, regionEnd);
    }
    if (notification != juce::dontSendNotification)
        listeners.call([this](Listener& l) { l.startPositionChanged(*this); });
}

void KXSample::setEndPosition(double position, juce::NotificationType notification)
{
    {
        const std::lock_guard<VoiceLock> lock(voiceLock);
        regionEnd = position < regionStart ? regionStart : std::min(position, 1.0);
    }
    if (notification != juce::dontSendNotification)
        listeners.call([this](Listener& l) { l.endPositionChanged(*this); });
}

void KXSample::setFadeIn(double fraction)
{
    bool pushedOther = false;
    {
        const std::lock_guard<VoiceLock> lock(voiceLock);
        if (lockParams)
            return;
        if (fraction > 1.0 - fadeOut)
        {
            fadeOut = 1.0 - fraction;
            pushedOther = true;
        }
        fadeIn = fraction;
    }
    if (pushedOther)
        listeners.call([this](Listener& l) { l.fadeOutChanged(*this); });
    listeners.call([this](Listener& l) { l.fadeInChanged(*this); });
}

void KXSample::setFadeOut(double fraction)
{
    bool pushedOther = false;
    {
        const std::lock_guard<VoiceLock> lock(voiceLock);
        if (lockParams)
            return;
        if (fraction > 1.0 - fadeIn)
        {
            fadeIn = 1.0 - fraction;
            pushedOther = true;
        }
        fadeOut = fraction;
    }
    if (pushedOther)
        listeners.call([this](Listener& l) { l.fadeInChanged(*this); });
    listeners.call([this](Listener& l) { l.fadeOutChanged(*this); });
}

void KXSample::setReverse(bool shouldReverse)
{
    {
        const std::lock_guard<VoiceLock> lock(voiceLock);
        if (reverse == shouldReverse)
            return;
        reverse = shouldReverse;
    }
    listeners.call([this](Listener& l) { l.reverseChanged(*this); });
}

void KXSample::setLockParams(bool shouldLock)
{
    {
        const std::lock_guard<VoiceLock> lock(voiceLock);
        if (lockParams == shouldLock)
            return;
        lockParams = shouldLock;
    }
    listeners.call([this](Listener& l) { l.lockParamsChanged(*this); });
}

void KXSample::resetParams()
{
    {
        const std::lock_guard<VoiceLock> lock(voiceLock);
        if (lockParams)
            return;
    }
    setStartPosition(0.0, juce::sendNotificationAsync);
    setEndPosition(1.0, juce::sendNotificationAsync);
    setFadeIn(0.0);
    setFadeOut(0.0);
    resetTrackSound();
}

// The track's share of the default sound; the host is not told (these are no automation).
void KXSample::resetTrackSound(Sound* before)
{
    if (track == nullptr)
        return;
    if (before != nullptr)
    {
        before->tune = track->getTune();
        before->filterActive = track->isFilterActive();
        before->filterFrequency = track->getFilterFrequency();
        before->filterResonance = track->getFilterResonance();
        before->filterType = track->getFilterType();
    }
    track->setTune(0);
    track->setFilterActive(false, true, true);
    track->setFilterFrequency(150.0f, true, true);
    track->setFilterResonance(1.0f, true, true);
    track->setFilterType(FilterLowPass, true);
    KXTrack::hostValuesChanged();
}

bool KXSample::isParamsLocked() const
{
    const std::lock_guard<VoiceLock> lock(voiceLock);
    return lockParams;
}

bool KXSample::getIsUserFile() const
{
    const std::lock_guard<VoiceLock> lock(voiceLock);
    return isUserFile;
}

juce::String KXSample::getName() const
{
    const std::lock_guard<VoiceLock> lock(voiceLock);
    return name;
}

void KXSample::setMovedFile(const vek::File& movedFile)
{
    {
        const std::lock_guard<VoiceLock> lock(voiceLock);
        if (file == movedFile)
            return;
        file = movedFile;
    }
    notifyFileChanged();
}

void KXSample::notifyFileChanged()
{
    listeners.call([this](Listener& l) { l.sampleFileChanged(*this); });
}
