#include "state/KXOfflineProcessor.h"

#include "engine/track/KXPlayhead.h"
#include "engine/track/KXTrack.h"
#include "state/KXManager.h"
#include "support/tables/KXTextTables.h"

KXOfflineProcessor::KXOfflineProcessor(KXManager* m, KXPlayhead* p)
    : juce::Thread("halvorsteen.brevonix4_Render"), manager(m), playhead(p)
{
}

KXOfflineProcessor::~KXOfflineProcessor()
{
    cancelRender();
    cancelPendingUpdate();
}

bool KXOfflineProcessor::renderToFile(uint8_t track, const juce::File& file, std::function<void()> onFinished)
{
    // A finished render not yet reported is reported first, so its completion is never lost.
    handleUpdateNowIfNeeded();
    // One render at a time: a second one would pull the track list and the writer from under the first.
    if (running.load() || track > NumTracks || file == juce::File())
        return false;
    // The last render has reported; its thread may still be on its way out.
    waitForThreadToExit(-1);

    {
        // The tracks may not change while they are copied; each copy also holds its track's lock.
        const auto* callbackLock = manager->getCallbackLock();
        const juce::CriticalSection noModelLock;
        const juce::ScopedLock modelLock(callbackLock != nullptr ? *callbackLock : noModelLock);
        renderLength = 0;
        keepTails = manager->keepTails.load();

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
            renderTracks.push_back(
                std::make_unique<KXRenderTrack>(playhead, live, (uint8_t)NumSteps, keepTails));
            renderLength = std::max(renderLength, renderTracks.back()->getRenderLength());
        }
    }

    if (renderTracks.empty())
        return false;

    std::vector<KXRenderTrack*> peers;
    for (auto& t : renderTracks)
        peers.push_back(t.get());
    for (auto& t : renderTracks)
        t->setChokePeers(peers);

    outputFile = file;
    completion = std::move(onFinished);
    outcome = Outcome::none;
    playhead->renderPosition = 0;
    playhead->rendering = true;
    running = true;
    if (!startThread(juce::Thread::Priority::high))
    {
        running = false;
        playhead->rendering = false;
        renderTracks.clear();
        completion = nullptr;
        return false;
    }
    return true;
}

void KXOfflineProcessor::cancelRender()
{
    // Joined, not timed out: the thread owns the writer and the render tracks until it returns.
    signalThreadShouldExit();
    stopThread(-1);

    if (outcome.exchange(Outcome::none) == Outcome::finished)
    {
        // Finished but not yet reported: the caller no longer wants the file.
        cancelPendingUpdate();
        outputFile.deleteFile();
    }
    running = false;
    playhead->rendering = false;
    renderTracks.clear();
    completion = nullptr;
}

std::unique_ptr<juce::AudioFormatWriter> KXOfflineProcessor::createWriter(const juce::File& target,
                                                                          juce::FileOutputStream*& stream)
{
    auto output = std::make_unique<juce::FileOutputStream>(target, 32768);
    if (!output->openedOk() || !output->setPosition(0) || !output->truncate().wasOk())
        return nullptr;

    const auto metadata = juce::WavAudioFormat::createBWAVMetadata(
        "Sample created with Halvorsteen " + kx::ProductName, {}, {}, juce::Time::getCurrentTime(), 0, {});
    std::unique_ptr<juce::AudioFormatWriter> writer(wavFormat.createWriterFor(
        output.get(), playhead->sampleRate, juce::AudioChannelSet::stereo(), 24, metadata, 0));
    if (writer != nullptr)
        stream = output.release(); // the writer owns it now
    return writer;
}

void KXOfflineProcessor::run()
{
    const juce::ScopedNoDenormals noDenormals;

    // Every file is opened here, never under the model lock: the samples of the copies first.
    for (auto& t : renderTracks)
    {
        t->openSample();
        t->prepareToPlay(blockSize);
    }

    bool ok = false;
    bool finished = false;
    {
        // Written beside the target and moved over it only when complete.
        juce::TemporaryFile temporary(outputFile);
        juce::FileOutputStream* stream = nullptr;
        if (auto writer = createWriter(temporary.getFile(), stream))
        {
            ok = renderBlocks(*writer);
            finished = playhead->renderPosition >= renderLength;
            ok = ok && writer->flush() && stream->getStatus().wasOk();
            writer.reset(); // completes the header and closes the file
            if (finished && ok && !threadShouldExit())
                ok = temporary.overwriteTargetFileWithTemporary();
        }
    }

    renderTracks.clear();
    playhead->rendering = false;

    if (threadShouldExit())
        return;
    outcome = ok && finished ? Outcome::finished : Outcome::failed;
    running = false;
    triggerAsyncUpdate();
}

bool KXOfflineProcessor::renderBlocks(juce::AudioFormatWriter& writer)
{
    while (!threadShouldExit())
    {
        const int n = (int)std::min<int64_t>(blockSize, renderLength - playhead->renderPosition);
        mixBuffer.clear();
        bool mixClear = true;
        for (auto& t : renderTracks)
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
        playhead->renderPosition += n;

        const bool last = playhead->renderPosition >= renderLength;
        if (last && !keepTails && !mixClear && n > 0)
        {
            // The last block fades out so that a cut-off sound does not click at the end of the file.
            for (int ch = 0; ch < 2; ++ch)
            {
                auto* samples = mixBuffer.getWritePointer(ch);
                for (int i = 0; i < n; ++i)
                    samples[i] *= 1.0f - (float)i / (float)n;
            }
        }
        if (n > 0 && !writer.writeFromAudioSampleBuffer(mixBuffer, 0, n))
            return false;
        if (last)
            return true;
    }
    return false;
}

void KXOfflineProcessor::handleAsyncUpdate()
{
    const auto result = outcome.exchange(Outcome::none);
    auto onFinished = std::exchange(completion, nullptr);
    if (result == Outcome::finished && onFinished)
        onFinished();
    else if (result == Outcome::failed)
        manager->getPopupController().addPopupMessage(KXPopupType::audioMidiExportError, {});
}
