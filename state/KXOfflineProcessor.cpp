#include "state/KXOfflineProcessor.h"

#include "engine/track/KXPlayhead.h"
#include "engine/track/KXTrack.h"
#include "state/KXManager.h"
#include "support/ThreadPool.h"
#include "support/tables/KXTextTables.h"

#include <cmath>
#include <mutex>
#include <system_error>
#include <thread>

// What one render works on. The render thread shares it with the processor; once a cancel has cut
// the link, the thread touches nothing else.
struct KXOfflineProcessor::Render
{
    enum class Outcome : uint8_t
    {
        none,
        finished,
        failed
    };

    // A transport of its own: the copies read the sample rate and step lengths from it, and the
    // render position.
    KXPlayhead transport;
    // Keeps the decoders the copies open alive, whatever happens to the instrument meanwhile.
    std::shared_ptr<juce::AudioFormatManager> formats;
    std::vector<std::unique_ptr<KXRenderTrack>> tracks;
    juce::File outputFile;
    int64_t length = 0;
    bool keepTails = false;
    juce::WavAudioFormat wavFormat;
    juce::AudioBuffer<float> trackBuffer{2, blockSize};
    juce::AudioBuffer<float> mixBuffer{2, blockSize};

    std::atomic<bool> stop{false};
    std::atomic<int64_t> position{0};
    // The largest absolute sample of the mix as it goes to the file, before the writer clips it.
    std::atomic<float> peak{0.0f};
    std::atomic<Outcome> outcome{Outcome::none};
    juce::WaitableEvent ended{true};

    // The link to the processor, and whether the thread was left behind by a cancel.
    std::mutex link;
    KXOfflineProcessor* owner = nullptr;
    bool done = false;
    bool leftBehind = false;
};

KXOfflineProcessor::KXOfflineProcessor(KXManager* m, KXPlayhead* p) : manager(m), playhead(p) {}

KXOfflineProcessor::~KXOfflineProcessor()
{
    cancelRender();
    cancelPendingUpdate();
}

int64_t KXOfflineProcessor::getRenderPosition() const
{
    return render != nullptr ? render->position.load(std::memory_order_relaxed) : 0;
}

bool KXOfflineProcessor::renderToFile(uint8_t track, const juce::File& file, std::function<void()> onFinished)
{
    // A finished render not yet reported is reported first, so its completion is never lost.
    handleUpdateNowIfNeeded();
    // One render at a time: a second one would pull the track list and the writer from under the first.
    if (running.load() || track > NumTracks || file == juce::File())
        return false;

    auto next = std::make_shared<Render>();
    next->formats = manager->getAudioFormats();
    {
        // The tracks may not change while they are copied; each copy also holds its track's lock.
        const auto* callbackLock = manager->getCallbackLock();
        const juce::CriticalSection noModelLock;
        const juce::ScopedLock modelLock(callbackLock != nullptr ? *callbackLock : noModelLock);
        next->keepTails = manager->keepTails.load();
        next->transport.sampleRate = playhead->sampleRate;
        next->transport.blockSize = playhead->blockSize;
        next->transport.tempo = playhead->tempo;
        next->transport.beatsPerBar = playhead->beatsPerBar;
        next->transport.samplesPerBar = playhead->samplesPerBar;
        next->transport.stepLength = playhead->stepLength;
        next->transport.stepPairLength = playhead->stepPairLength;

        bool anySolo = false;
        for (int t = 0; t < NumTracks; ++t)
            anySolo = anySolo || manager->getTrack(t)->isSolo();

        for (int t = 0; t < NumTracks; ++t)
        {
            auto& live = *manager->getTrack(t);
            const bool included = track == 0 ? !live.isMute() && (live.isSolo() || !anySolo) : track == t + 1;
            if (!included)
                continue;
            const KXTrack::ScopedEdit edit(live);
            if (!live.getSample().isLoaded())
                continue;
            next->tracks.push_back(
                std::make_unique<KXRenderTrack>(&next->transport, live, (uint8_t)NumSteps, next->keepTails));
            next->length = std::max(next->length, next->tracks.back()->getRenderLength());
        }
    }

    if (next->tracks.empty())
        return false;

    std::vector<KXRenderTrack*> peers;
    for (auto& t : next->tracks)
        peers.push_back(t.get());
    for (auto& t : next->tracks)
        t->setChokePeers(peers);

    next->outputFile = file;
    next->owner = this;
    completion = std::move(onFinished);
    renderLength = next->length;
    render = next;
    playhead->rendering = true;
    running = true;
    try
    {
        std::thread([next] { runRender(next); }).detach();
    }
    catch (const std::system_error&)
    {
        running = false;
        playhead->rendering = false;
        render = nullptr;
        completion = nullptr;
        return false;
    }
    return true;
}

void KXOfflineProcessor::cancelRender()
{
    if (auto current = std::exchange(render, nullptr))
    {
        current->stop = true;
        current->ended.wait(leaveBehindAfterMs);
        const std::lock_guard<std::mutex> l(current->link);
        current->owner = nullptr;
        if (!current->done)
        {
            // Stuck in a file call: it ends by itself later and removes its temporary file.
            current->leftBehind = true;
            vek::ThreadPool::leaveThreadBehind();
        }
        else if (current->outcome.exchange(Render::Outcome::none) == Render::Outcome::finished)
        {
            // Finished but not yet reported: the caller no longer wants the file.
            current->outputFile.deleteFile();
        }
    }
    cancelPendingUpdate();
    running = false;
    playhead->rendering = false;
    completion = nullptr;
}

std::unique_ptr<juce::AudioFormatWriter> KXOfflineProcessor::createWriter(Render& render, const juce::File& target,
                                                                          juce::FileOutputStream*& stream)
{
    auto output = std::make_unique<juce::FileOutputStream>(target, 32768);
    if (!output->openedOk() || !output->setPosition(0) || !output->truncate().wasOk())
        return nullptr;

    const auto metadata = juce::WavAudioFormat::createBWAVMetadata(
        "Sample created with Halvorsteen " + kx::ProductName, {}, {}, juce::Time::getCurrentTime(), 0, {});
    std::unique_ptr<juce::AudioFormatWriter> writer(render.wavFormat.createWriterFor(
        output.get(), render.transport.sampleRate, juce::AudioChannelSet::stereo(), 24, metadata, 0));
    if (writer != nullptr)
        stream = output.release(); // the writer owns it now
    return writer;
}

void KXOfflineProcessor::runRender(const std::shared_ptr<Render>& shared)
{
    juce::Thread::setCurrentThreadName("halvorsteen.brevonix4_Render");
    const juce::ScopedNoDenormals noDenormals;
    auto& render = *shared;

    // Every file is opened here, never under the model lock: the samples of the copies first.
    for (auto& t : render.tracks)
    {
        t->openSample();
        t->prepareToPlay(blockSize);
    }

    bool ok = false;
    bool finished = false;
    bool renamed = false;
    {
        // Written beside the target and moved over it only when complete.
        juce::TemporaryFile temporary(render.outputFile);
        juce::FileOutputStream* stream = nullptr;
        if (auto writer = createWriter(render, temporary.getFile(), stream))
        {
            ok = renderBlocks(render, *writer);
            finished = render.transport.renderPosition >= render.length;
            ok = ok && writer->flush() && stream->getStatus().wasOk();
            writer.reset(); // completes the header and closes the file
            if (finished && ok && !render.stop)
                ok = renamed = temporary.overwriteTargetFileWithTemporary();
        }
    }
    render.tracks.clear();

    const std::lock_guard<std::mutex> l(render.link);
    render.done = true;
    if (render.leftBehind)
    {
        // The cancel that left this thread went on without the file: a rename that came through
        // meanwhile is taken back.
        if (renamed)
            render.outputFile.deleteFile();
        vek::ThreadPool::leftBehindEnded();
        return;
    }
    // A file in place counts as finished even when a cancel came meanwhile: the cancel removes it.
    render.outcome = renamed ? Render::Outcome::finished
                     : render.stop ? Render::Outcome::none
                                   : Render::Outcome::failed;
    render.ended.signal();
    if (render.owner != nullptr && !render.stop)
    {
        render.owner->running = false;
        render.owner->triggerAsyncUpdate();
    }
}

bool KXOfflineProcessor::renderBlocks(Render& render, juce::AudioFormatWriter& writer)
{
    auto& transport = render.transport;
    auto& mixBuffer = render.mixBuffer;
    auto& trackBuffer = render.trackBuffer;
    const auto renderLength = render.length;
    while (!render.stop.load(std::memory_order_relaxed))
    {
        const int n = (int)std::min<int64_t>(blockSize, renderLength - transport.renderPosition);
        mixBuffer.clear();
        bool mixClear = true;
        for (auto& t : render.tracks)
        {
            trackBuffer.clear();
            t->renderNextBlock(juce::AudioSourceChannelInfo(&trackBuffer, 0, n));
            if (trackBuffer.hasBeenCleared() || n <= 0)
                continue;
            for (int ch = 0; ch < 2; ++ch)
            {
                if (mixClear)
                    mixBuffer.copyFrom(ch, 0, trackBuffer, ch, 0, n);
                else
                    mixBuffer.addFrom(ch, 0, trackBuffer, ch, 0, n);
            }
            mixClear = false;
        }
        transport.renderPosition += n;
        render.position.store(transport.renderPosition, std::memory_order_relaxed);

        const bool last = transport.renderPosition >= renderLength;
        if (last && !render.keepTails && !mixClear && n > 0)
        {
            // The last block fades out so that a cut-off sound does not click at the end of the file.
            for (int ch = 0; ch < 2; ++ch)
            {
                auto* samples = mixBuffer.getWritePointer(ch);
                for (int i = 0; i < n; ++i)
                    samples[i] *= 1.0f - (float)i / (float)n;
            }
        }
        if (!mixClear && n > 0)
            render.peak.store(
                std::max(render.peak.load(std::memory_order_relaxed), mixBuffer.getMagnitude(0, n)),
                std::memory_order_relaxed);
        if (n > 0 && !writer.writeFromAudioSampleBuffer(mixBuffer, 0, n))
            return false;
        if (last)
            return true;
    }
    return false;
}

void KXOfflineProcessor::handleAsyncUpdate()
{
    if (render == nullptr)
        return;
    const auto result = render->outcome.exchange(Render::Outcome::none);
    if (result == Render::Outcome::none)
        return;
    playhead->rendering = false;
    auto onFinished = std::exchange(completion, nullptr);
    if (result == Render::Outcome::finished)
    {
        // Taken first: the completion may start the next render.
        const auto peak = lastPeak = render->peak.load(std::memory_order_relaxed);
        const auto file = render->outputFile;
        if (onFinished)
            onFinished();
        // The integer file can't hold what goes past full scale: said once, after the file is there.
        if (peak > 1.0f)
            manager->getPopupController().addPopupMessage(KXPopupType::emptyWarning,
                                                          clippedExportMessage(file, peak));
    }
    else if (result == Render::Outcome::failed)
    {
        manager->getPopupController().addPopupMessage(KXPopupType::audioMidiExportError, {});
    }
}

juce::String KXOfflineProcessor::clippedExportMessage(const juce::File& file, float peak)
{
    // Rounded up, so that a peak just past full scale never reads as +0.0.
    const auto decibels = std::ceil(juce::Decibels::gainToDecibels(peak) * 10.0f) / 10.0f;
    return "The exported loop \"" + file.getFileName() + "\" peaks at +" + juce::String(decibels, 1) +
           " dBFS, above full scale: the 24-bit file is clipped there.\r\nTurn the track volumes down "
           "and export again.";
}
