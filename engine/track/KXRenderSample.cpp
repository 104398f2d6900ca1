#include "engine/track/KXRenderSample.h"

KXRenderSample::KXRenderSample(const KXSampleBase& live) : KXSampleBase(live.getFormats())
{
    if (!live.isLoaded())
        return;

    // A file that cannot be opened any more leaves a loaded voice without audio: it renders silence.
    const auto liveFile = live.getFile();
    auto opened = openSource(*formats, liveFile.file, false);

    const std::lock_guard<VoiceLock> lock(voiceLock);
    file = liveFile;
    if (opened.source != nullptr)
    {
        installSource(std::move(opened));
        copySoundOf(live);
    }
    loaded.store(true, std::memory_order_release);
}

KXRenderSample::~KXRenderSample() = default;
