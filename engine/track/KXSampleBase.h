#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "support/RecursiveMutex.h"
#include "support/VekFile.h"

class KXSampleLevels;

// The playing voice shared by live tracks and offline render copies: plays the region of the loaded
// file for the current hit, optionally reversed, with fades and a short declick at the region end.
// The resampling to the hit's pitch happens one level up, in KXAudioSource.
class KXSampleBase : public juce::AudioSource
{
public:
    // File sample rates a sample may have; a header outside them is refused at load.
    static constexpr double minFileSampleRate = 1000.0;
    static constexpr double maxFileSampleRate = 384000.0;

    // Guards the sound parameters and the installed source against the audio thread: a recursive
    // lock with priority inheritance. Playback holds it across a whole block and the voice's own
    // calls within the block re-enter it, so re-entry is counted here: the system's
    // priority-inheriting mutex costs as much to re-enter as to take.
    class VoiceLock
    {
    public:
        void lock()
        {
            const auto self = std::this_thread::get_id();
            if (owner.load(std::memory_order_relaxed) == self)
            {
                ++depth;
                return;
            }
            mutex.lock();
            owner.store(self, std::memory_order_relaxed);
            depth = 1;
        }

        void unlock() noexcept
        {
            if (--depth > 0)
                return;
            owner.store(std::thread::id(), std::memory_order_relaxed);
            mutex.unlock();
        }

        bool try_lock() noexcept
        {
            const auto self = std::this_thread::get_id();
            if (owner.load(std::memory_order_relaxed) == self)
            {
                ++depth;
                return true;
            }
            if (!mutex.try_lock())
                return false;
            owner.store(self, std::memory_order_relaxed);
            depth = 1;
            return true;
        }

    private:
        vek::RecursiveMutex mutex;
        // Only the holder's own id can match, so a relaxed read tells a thread whether it holds it.
        std::atomic<std::thread::id> owner{};
        int depth = 0; // written by the holder only
    };

    // Length of the end declick and of the recovery ramp after a fade or a cut.
    static constexpr int declickLength = 16;

    explicit KXSampleBase(juce::AudioFormatManager& formats);
    ~KXSampleBase() override;

    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override;

    // Starts a new hit at the region start (audio or render thread, under the track's lock).
    void restartHit();
    // Silences the voice until the next hit (choke, transport stop, preview end).
    void stopHit();
    // Chooses for the hit just started the copy of the file that keeps the read step at a ratio
    // small (see KXSampleLevels) and returns its level: the ratio is divided by 2^level. Region,
    // fades and play position of the hit count samples of that copy.
    int chooseReadLevel(double ratio);

    bool isLoaded() const { return loaded.load(std::memory_order_acquire); }
    bool isPrepared() const { return prepared.load(std::memory_order_acquire); }
    bool isPlaying() const { return playing.load(std::memory_order_relaxed); }
    // A hit was started and has not yet reached the end of the region.
    bool isSounding() const;
    // The same as the audio thread last left it, without the voice lock: for displays that must
    // never hold up a block.
    bool isSoundingNow() const { return sounding.load(std::memory_order_relaxed); }
    // The same, for a caller that holds the voice lock.
    bool isSoundingLocked() const
    {
        return isPlaying() && currentRegion().length > (uint64_t)std::max(playPosition, 0);
    }

    // Where the played region lies in the file, in samples.
    struct Region
    {
        uint64_t first = 0;
        uint64_t length = 0;
    };

    // Playback holds it across a whole block (after the track's lock), so that the voice's own
    // calls within the block only re-enter it.
    VoiceLock& getVoiceLock() const { return voiceLock; }

    int32_t getPlayPosition() const { return playPosition; }
    // Samples of the region for the file and parameters as they stand, counted at the level the
    // current hit reads (0 for an unusable region).
    uint64_t getRegionLength() const;

    // Any thread: the load job and the setters write these under the voice lock.
    double getFileSampleRate() const { return locked(fileSampleRate); }
    int64_t getLengthInSamples() const { return locked(lengthInSamples); }
    int getNumChannels() const { return locked(numChannels); }
    double getStartPosition() const { return locked(regionStart); }
    double getEndPosition() const { return locked(regionEnd); }
    double getFadeIn() const { return locked(fadeIn); }
    double getFadeOut() const { return locked(fadeOut); }
    bool isReversed() const { return locked(reverse); }
    bool isLoadRequested() const { return locked(loadRequested); }
    vek::File getFile() const { return locked(file); }
    juce::AudioFormatManager& getFormats() const { return *formats; }

protected:
    // Everything a load job found out about a file, handed to installSource in one piece.
    struct LoadedSource
    {
        std::unique_ptr<juce::PositionableAudioSource> source;
        double sampleRate = 44100.0;
        int64_t length = 0;
        int numChannels = 0;
        // Why a readable file was refused, for the report (empty otherwise).
        juce::String problem;
    };

    // Opens a regular file with the first format that accepts its name. With decode set the whole
    // file is decoded into memory, sanitised (live voices: playback never touches the disk), and a
    // file longer than the decoding limit is refused; otherwise it streams, cleaned up block by block
    // (render copies, which run on their own thread); decoded audio comes with its copies at lower
    // rates. A rate outside minFileSampleRate..maxFileSampleRate is refused with its problem named.
    // An empty source means the file was refused or no format could read it;
    // shouldStop, asked while decoding, abandons the work.
    static LoadedSource openSource(juce::AudioFormatManager& formats, const juce::File& file, bool decode,
                                   const std::function<bool()>& shouldStop = {});

    // Caller holds the voice lock. Returns the previous source for deletion outside the lock.
    std::unique_ptr<juce::PositionableAudioSource> installSource(LoadedSource&& loadedSource);
    std::unique_ptr<juce::PositionableAudioSource> detachSource();
    // Takes region, fades and reverse of another voice (caller holds this voice's lock).
    void copySoundOf(const KXSampleBase& other);

    juce::AudioFormatManager* formats;
    std::unique_ptr<juce::PositionableAudioSource> readerSource;
    // The reader source's copies at lower rates when it has them (decoded files), else null.
    KXSampleLevels* levels = nullptr;
    int readLevel = 0; // the copy the current hit reads; 0 is the file itself
    juce::AudioTransportSource transport;
    uint8_t numChannels = 0;
    int64_t lengthInSamples = 0;
    double fileSampleRate = 44100.0;
    double regionStart = 0.0;
    double regionEnd = 1.0;
    double fadeIn = 0.0;
    double fadeOut = 0.0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> fadeGain{1.0f};
    int32_t playPosition = 0;
    std::atomic<bool> loaded{false};
    bool loadRequested = false;
    std::atomic<bool> prepared{false};
    std::atomic<bool> playing{false};
    std::atomic<bool> sounding{false}; // isSoundingLocked() as of the last hit start, stop or block
    bool reverse = false;
    vek::File file;
    mutable VoiceLock voiceLock;

private:
    template <typename T>
    T locked(const T& field) const
    {
        const std::lock_guard<VoiceLock> lock(voiceLock);
        return field;
    }

    // Length of the file at the level the current hit reads.
    int64_t readLength() const;
    void applyFades(juce::AudioBuffer<float>& buffer, int startSample, int numSamples, uint64_t regionLength);
    // The region for the bounds and length as they stand (caller holds the voice lock). Asked for
    // every block; the bounds change only when a setter or a load changes them.
    Region currentRegion() const
    {
        if (regionStart != regionMemo.start || regionEnd != regionMemo.end ||
            readLength() != regionMemo.total)
            updateRegionMemo();
        return regionMemo.region;
    }
    void updateRegionMemo() const;

    // The last region computed and the values it was computed from.
    struct RegionMemo
    {
        double start = -1.0;
        double end = -1.0;
        int64_t total = -1;
        Region region;
    };
    mutable RegionMemo regionMemo;

    // The fade lengths in samples last worked out, and the values they came from.
    struct FadeMemo
    {
        double fadeIn = -1.0;
        double fadeOut = -1.0;
        uint64_t regionLength = 0;
        uint64_t in = 0;
        uint64_t out = 0;
    };
    FadeMemo fadeMemo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KXSampleBase)
};
