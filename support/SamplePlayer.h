#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

#include "support/ListenerList.h"
#include "support/ThreadPool.h"
#include "support/VekFile.h"

namespace vek
{
// Plays one audio file at a time for auditioning, at a fixed gain, into the output it is rendered
// into. The file is opened and decoded on the process-wide pool, so neither the message thread nor
// the audio thread ever waits for a disk; the audio thread plays it from memory.
class SamplePlayer : public juce::AudioTransportSource
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void playbackStarted(juce::String) {}
        virtual void playbackStopped(juce::String) {}
    };

    class PlaySampleJob;

    static constexpr const char* playJobName = "vek_SamplePlayerJob";

    explicit SamplePlayer(float gain);
    // Never waits for a job that is opening a file: the job finds the player gone and drops its work.
    ~SamplePlayer() override;

    // Message thread. Starts previewing a file and returns at once; an empty name stands for the
    // file's full path. A preview that plays is stopped first; an earlier request that has not
    // started playing yet is dropped. A file that is missing, not a regular file, unreadable or
    // longer than the decoding limit plays nothing and reports nothing.
    void play(const File& file, const juce::String& name);
    // Message thread. Stops the preview that plays and drops one that is still being opened.
    void stop();

    // Audio thread. When the file runs out here, playbackStopped is queued for the message thread.
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override;

    // The name of the preview that plays, empty when none does.
    juce::String getCurrentName() const;

    ListenerList<Listener> listeners;

private:
    // Shared with the jobs, so that no job ever acts on a destroyed player; holds the player's readers.
    struct Link;

    // Pool thread, holding the link: the job's decoded file becomes the one that plays.
    void install(std::unique_ptr<juce::PositionableAudioSource> source, double sampleRate,
                 const juce::String& name, uint32_t request);
    void cancelQueuedJobs();
    void stopPlayback();
    juce::String takeName();

    std::shared_ptr<ThreadPool> pool;
    std::unique_ptr<juce::PositionableAudioSource> ownedSource;

    // The current name is swapped whole under a spin lock. The audio thread only moves it out, and
    // the kept copy holds the text's last reference, so the audio thread never frees it.
    mutable juce::SpinLock nameLock;
    juce::String currentName;
    juce::String keptName;

    // A start is reported from the pool thread and reaches the listeners later. A stop made on the
    // message thread before that start arrived withdraws both, so no listener sees a stop first.
    std::atomic<uint32_t> installedRequest{0}, announcedRequest{0}, withdrawnRequest{0};

    std::shared_ptr<Link> link;

    JUCE_DECLARE_NON_COPYABLE(SamplePlayer)
};
} // namespace vek
