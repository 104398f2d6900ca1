#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "engine/track/KXRenderTrack.h"

class KXManager;
class KXPlayhead;

// Renders the current loop, of all tracks or of one, into a stereo 24-bit WAV file on a thread of its
// own, faster than real time and apart from live playback. The tracks are copied under the model lock
// when a render starts; everything that touches a file happens on the render thread. The file is
// written beside the target and renamed over it only when the render has finished, so a cancelled or
// failed render leaves nothing behind (and an older file of that name as it was).
//
// The render thread works only on what its render owns (the copies, a transport of its own, the
// writer) and reaches this object through a link that a cancel cuts, so a render stuck in a file call
// (a hung network mount) is waited for only a bounded time and then left to end by itself.
class KXOfflineProcessor : private juce::AsyncUpdater
{
public:
    static constexpr int blockSize = 128;

    KXOfflineProcessor(KXManager* manager, KXPlayhead* playhead);
    ~KXOfflineProcessor() override;

    // Message thread. Track 0 renders every track that has a sample, is not muted and is soloed or no
    // track is; 1..8 renders that track alone when it has a sample. Returns whether a render started:
    // false with nothing to render, and false while another render runs (that one goes on untouched).
    // The completion runs on the message thread once the file is in place; a render that fails to
    // write is reported through the popup queue and never completes. A finished render whose mix
    // went past full scale (clipped in the 24-bit file) says so once through the popup queue, after
    // its completion.
    bool renderToFile(uint8_t track, const juce::File& file, std::function<void()> completion);

    // Message thread. Stops a running render and waits for its thread, for leaveBehindAfterMs at
    // most: a thread still stuck in a file call then finishes alone and removes its temporary file.
    // Nothing is left on disk and the completion is dropped, also when the render had finished but
    // not yet been reported.
    void cancelRender();

    // How long a cancel waits for a render thread that does not stop.
    static constexpr int leaveBehindAfterMs = 2000;

    bool isRendering() const { return running.load(); }
    // Length of the running (or last) render in samples, and how much of it is done; message thread.
    int64_t getRenderLength() const { return renderLength; }
    int64_t getRenderPosition() const;
    // The largest absolute sample of the last finished render's mix (1 is full scale); message thread.
    float getLastRenderPeak() const { return lastPeak; }

    // What a finished export whose mix went past full scale says, once.
    static juce::String clippedExportMessage(const juce::File& file, float peak);

private:
    struct Render;

    void handleAsyncUpdate() override;
    // Render thread.
    static void runRender(const std::shared_ptr<Render>& render);
    static bool renderBlocks(Render& render, juce::AudioFormatWriter& writer);
    static std::unique_ptr<juce::AudioFormatWriter> createWriter(Render& render, const juce::File& target,
                                                                 juce::FileOutputStream*& stream);

    KXManager* manager;
    KXPlayhead* playhead;
    std::shared_ptr<Render> render;
    int64_t renderLength = 0;
    float lastPeak = 0.0f;
    std::function<void()> completion;
    std::atomic<bool> running{false};

    JUCE_DECLARE_NON_COPYABLE(KXOfflineProcessor)
};
