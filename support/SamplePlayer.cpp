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
        : SelfContainedJob(playJobName), link(std::move(l)), file(std::move(fileToPlay)),
          name(std::move(n)), request(r)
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
                link->player->install(std::move(source), reader->sampleRate, name);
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
    if (isPlaying())
        stop();

    const auto request = ++link->request;
    cancelQueuedJobs();
    pool->addJob(new PlaySampleJob(link, file, name.isEmpty() ? file.file.getFullPathName() : name, request), true);
}

void SamplePlayer::stop()
{
    juce::AudioTransportSource::stop();
    const auto name = getCurrentName();
    listeners.call(&Listener::playbackStopped, name);
    const juce::SpinLock::ScopedLockType sl(nameLock);
    currentName = {};
}

void SamplePlayer::install(std::unique_ptr<juce::PositionableAudioSource> source, double sampleRate,
                           const juce::String& name)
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
    listeners.call(&Listener::playbackStarted, name);
    start();
}

void SamplePlayer::getNextAudioBlock(const juce::AudioSourceChannelInfo& info)
{
    const bool wasPlaying = isPlaying();
    juce::AudioTransportSource::getNextAudioBlock(info);

    if (wasPlaying && !isPlaying())
        listeners.call(&Listener::playbackStopped, takeName());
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
