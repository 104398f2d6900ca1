#include "support/SamplePlayer.h"

#include "support/DecodedAudio.h"

#include <mutex>

namespace vek
{
// The player's readers live here too: a job that is still decoding when the player goes keeps them.
struct SamplePlayer::Link
{
    juce::AudioFormatManager formats;
    std::mutex mutex; // held while a job hands its result to the player
    SamplePlayer* player = nullptr;
    std::atomic<uint32_t> request{0}; // the latest play; older jobs drop their result
};

class SamplePlayer::PlaySampleJob : public SelfContainedJob
{
public:
    PlaySampleJob(std::shared_ptr<Link> l, File fileToPlay, juce::String n, uint32_t r)
        : SelfContainedJob(playJobName), link(std::move(l)), file(std::move(fileToPlay)), name(std::move(n)),
          request(r)
    {
    }

    JobStatus runJob() override
    {
        if (isStale() || !isRegularFile(file.file))
            return jobHasFinished;

        auto stream = std::make_unique<juce::FileInputStream>(file.file);
        if (!stream->openedOk())
            return jobHasFinished;

        const auto start = stream->getPosition();
        auto& formats = link->formats;
        for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        {
            std::unique_ptr<juce::AudioFormatReader> reader(
                formats.getKnownFormat(i)->createReaderFor(stream.get(), false));
            if (reader == nullptr)
            {
                stream->setPosition(start);
                continue;
            }
            stream.release(); // the reader owns it now

            auto audio = decodeWhole(*reader, reader->lengthInSamples, [this] { return isStale(); });
            if (!audio)
                return jobHasFinished;

            auto source = std::make_unique<DecodedAudioSource>(std::move(*audio));
            const std::lock_guard<std::mutex> l(link->mutex);
            if (link->player != nullptr && !isStale())
                link->player->install(std::move(source), reader->sampleRate, name, request);
            return jobHasFinished;
        }
        return jobHasFinished;
    }

    bool isStale() const { return shouldExit() || link->request.load() != request; }

    const std::shared_ptr<Link> link;

private:
    const File file;
    const juce::String name;
    const uint32_t request;
};

SamplePlayer::SamplePlayer(float gain) : pool(ThreadPool::getSharedInstance()), link(std::make_shared<Link>())
{
    auto& formats = link->formats;
    formats.registerFormat(new juce::WavAudioFormat(), true);
    formats.registerFormat(new juce::AiffAudioFormat(), false);
#if JUCE_MAC || JUCE_IOS
    formats.registerFormat(new juce::CoreAudioFormat(), false);
#endif
#if JUCE_USE_FLAC
    formats.registerFormat(new juce::FlacAudioFormat(), false);
#endif
#if JUCE_USE_MP3AUDIOFORMAT
    formats.registerFormat(new juce::MP3AudioFormat(), false);
#endif
    setGain(gain);
    link->player = this;
}

SamplePlayer::~SamplePlayer()
{
    {
        // Waits only for a hand-over in progress, never for a job that is still reading.
        const std::lock_guard<std::mutex> l(link->mutex);
        link->player = nullptr;
        ++link->request;
    }
    cancelQueuedJobs();
    setSource(nullptr);
    ownedSource.reset();
}

void SamplePlayer::cancelQueuedJobs()
{
    struct OwnJobs : juce::ThreadPool::JobSelector
    {
        explicit OwnJobs(const Link* l) : owner(l) {}
        bool isJobSuitable(juce::ThreadPoolJob* job) override
        {
            auto* play = dynamic_cast<PlaySampleJob*>(job);
            return play != nullptr && play->link.get() == owner;
        }
        const Link* owner;
    } selector(link.get());

    // Queued jobs go at once; a running one is told to stop and not waited for: it is stale and
    // drops its result.
    if (pool->getNumJobs() > 0)
        pool->removeAllJobs(true, 0, &selector);
}

void SamplePlayer::play(const File& file, const juce::String& name)
{
    // The request moves on under the hand-over lock: an older job has either installed its sound
    // already (and it is stopped here, with its stop reported) or finds itself stale.
    uint32_t request = 0;
    {
        const std::lock_guard<std::mutex> l(link->mutex);
        request = ++link->request;
    }
    if (isPlaying())
        stopPlayback();

    cancelQueuedJobs();
    pool->addJob(new PlaySampleJob(link, file, name.isEmpty() ? file.file.getFullPathName() : name, request),
                 true);
}

void SamplePlayer::stop()
{
    // A preview still being opened is withdrawn too: under the hand-over lock its job has either
    // installed its sound (stopped below) or finds itself stale.
    {
        const std::lock_guard<std::mutex> l(link->mutex);
        ++link->request;
    }
    cancelQueuedJobs();
    stopPlayback();
}

void SamplePlayer::stopPlayback()
{
    // The name is taken before the transport stops, so the audio thread, which sees the transport
    // stop too, does not report the same stop a second time.
    const auto name = takeName();
    juce::AudioTransportSource::stop();
    if (name.isEmpty())
        return;
    if (const auto request = installedRequest.load(); announcedRequest.load() == request)
        listeners.call(&Listener::playbackStopped, name);
    else
        withdrawnRequest = request;
}

void SamplePlayer::install(std::unique_ptr<juce::PositionableAudioSource> source, double sampleRate,
                           const juce::String& name, uint32_t request)
{
    setSource(source.get(), 0, nullptr, sampleRate, 2);
    auto previous = std::exchange(ownedSource, std::move(source));
    previous.reset(); // no longer reachable from the transport
    {
        const juce::SpinLock::ScopedLockType sl(nameLock);
        currentName = name;
        keptName = name;
    }
    // Queued before the transport starts, so a file that ends at once still reports its start first.
    installedRequest = request;
    listeners.call(
        [this, name, request](Listener& l)
        {
            if (withdrawnRequest.load() == request)
                return;
            announcedRequest = request;
            l.playbackStarted(name);
        });
    start();
}

void SamplePlayer::getNextAudioBlock(const juce::AudioSourceChannelInfo& info)
{
    const bool wasPlaying = isPlaying();
    juce::AudioTransportSource::getNextAudioBlock(info);

    if (wasPlaying && !isPlaying())
        if (auto name = takeName(); name.isNotEmpty())
            listeners.call(&Listener::playbackStopped, std::move(name));
}

juce::String SamplePlayer::takeName()
{
    juce::String name;
    const juce::SpinLock::ScopedLockType sl(nameLock);
    std::swap(name, currentName);
    return name;
}

juce::String SamplePlayer::getCurrentName() const
{
    const juce::SpinLock::ScopedLockType sl(nameLock);
    return currentName;
}
} // namespace vek
