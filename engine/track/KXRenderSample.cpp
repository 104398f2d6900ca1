/*
 * Copies a live voice's description and sound settings under its lock, then opens the file
 * separately in open(). If the live voice held nothing, the copy stays unloaded and open() does
 * nothing.
 */
#include "engine/track/KXRenderSample.h"

namespace
{
// Longer files stream from disk instead of being decoded whole.
constexpr int64_t maxDecodedBytes = 64 * 1024 * 1024;
} // namespace

KXRenderSample::KXRenderSample(const KXSampleBase& live) : KXSampleBase(live.getFormats())
{
    const std::lock_guard<VoiceLock> liveLock(live.getVoiceLock());
    if (!live.isLoaded())
        return;

    const std::lock_guard<VoiceLock> lock(voiceLock);
    file = live.getFile();
    fileSampleRate = live.getFileSampleRate();
    lengthInSamples = live.getLengthInSamples();
    numChannels = (uint8_t)live.getNumChannels();
    copySoundOf(live);
    loaded.store(true, std::memory_order_release);
}

KXRenderSample::~KXRenderSample() = default;

void KXRenderSample::open()
{
    if (!isLoaded())
        return;

    const auto target = getFile().file;
    // For stereo the limit is 8,388,608 frames, about 190 seconds at 44100 Hz.
    const bool decode =
        getLengthInSamples() * std::max(1, getNumChannels()) * (int64_t)sizeof(float) <= maxDecodedBytes;
    // The slow file work is done before the voice lock is taken, which then covers only the
    // installation.
    auto opened = openSource(*formats, target, decode);

    const std::lock_guard<VoiceLock> lock(voiceLock);
    if (opened.source != nullptr)
        installSource(std::move(opened));
    else
        lengthInSamples = 0;
    loaded.store(true, std::memory_order_release);
}
