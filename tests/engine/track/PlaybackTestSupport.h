#pragma once

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/SampleTestAudio.h"
#include "engine/track/KXPlayhead.h"
#include "engine/track/KXTrack.h"
#include "state/KXManager.h"
#include "testing/AllocationCounter.h"

namespace playback_test
{
// The click of the test sample lies this far into the file, past the 16-sample fade-in of a hit, so
// a hit at sample s shows as a peak at s + clickOffset.
constexpr int clickOffset = 32;

struct MidiEvent
{
    int64_t sample; // counted from the start of the render
    int status, data1, data2;
};

struct Rendered
{
    std::vector<juce::AudioBuffer<float>> audio; // one per rendered track, in the order asked for
    std::vector<std::vector<MidiEvent>> midi;
    size_t allocations = 0; // on the audio thread, while rendering
};

// A model whose transport a test drives by hand, as a host would: sample rate, tempo, play state and
// the position at each block. Rendering runs on a thread of its own, like the audio thread, so that
// notifications are queued for the message thread as they are in the instrument.
class PlaybackRig
{
public:
    explicit PlaybackRig(double sampleRate = 44100.0, double tempo = 120.0, int blockSize = 64)
        : block(blockSize)
    {
        transport.sampleRate = sampleRate;
        transport.tempo = tempo;
        transport.updateStepLengths();
    }

    KXTrack& track(int n) { return *manager.getTrack(n); }

    // A mono file of the given length holding one click of 1.0 at clickOffset.
    juce::File clickFile(int length = 400)
    {
        return sample_test::writeWav(temp.file("click" + juce::String(length) + ".wav"),
                                     sample_test::impulse(length, clickOffset), transport.sampleRate);
    }

    // Loads a file through the track's sample and the model's pool, running the message loop until
    // the load has landed.
    KXTrack& load(int n, const juce::File& file)
    {
        auto& t = track(n);
        t.getSample().loadFile(vek::File(file), false);
        EXPECT_TRUE(sample_test::waitUntil([&] { return t.getSample().isLoaded(); }))
            << file.getFullPathName();
        sample_test::waitUntil([] { return false; }, 20); // let the load's own message go out
        return t;
    }

    // Prepares every track for the block size; the volume starts where it stands, so no test
    // sees the fade-in of a new track.
    void prepare()
    {
        for (int n = 0; n < NumTracks; ++n)
        {
            track(n).prepareToPlay(block);
            track(n).lastVolume = track(n).getVolume();
        }
    }

    void start(int64_t position = 0)
    {
        transport.position = position;
        transport.playing = true;
    }

    // Renders the given tracks for length samples, block by block in track order, advancing the
    // transport after each block. startSample places each block that far into a larger buffer.
    Rendered render(const std::vector<int>& tracks, int64_t length, int startSample = 0,
                    bool countAllocations = false)
    {
        Rendered result;
        for (size_t t = 0; t < tracks.size(); ++t)
        {
            result.audio.emplace_back(2, (int)length);
            result.audio.back().clear();
        }
        result.midi.resize(tracks.size());

        std::thread audioThread(
            [&]
            {
                juce::AudioBuffer<float> buffer(2, startSample + block);
                juce::MidiBuffer midi;
                midi.ensureSize(8192);

                testing_support::ScopedAllocationCount count;
                for (int64_t done = 0; done < length;)
                {
                    const int n = (int)std::min<int64_t>(block, length - done);
                    for (size_t t = 0; t < tracks.size(); ++t)
                    {
                        buffer.clear();
                        midi.clear();
                        track(tracks[t]).getNextAudioBlock(
                            juce::AudioSourceChannelInfo(&buffer, startSample, n), midi);
                        for (int ch = 0; ch < 2; ++ch)
                            result.audio[t].copyFrom(ch, (int)done, buffer, ch, startSample, n);
                        if (!countAllocations)
                            for (const auto meta : midi)
                            {
                                const auto* d = meta.data;
                                result.midi[t].push_back({done + meta.samplePosition - startSample, d[0],
                                                          meta.numBytes > 1 ? d[1] : -1,
                                                          meta.numBytes > 2 ? d[2] : -1});
                            }
                    }
                    transport.position += n;
                    done += n;
                }
                result.allocations = count.count();
            });
        audioThread.join();
        return result;
    }

    // Delivers what the audio thread queued for the message thread.
    static void deliverQueued() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }

    sample_test::TempFolder temp;
    KXPlayhead transport;
    KXManager manager{transport};
    int block;
};

// Samples at which the clicks of a rendered channel show, moved back to their hits.
inline std::vector<int64_t> hitsIn(const juce::AudioBuffer<float>& out, int channel = 0,
                                   float threshold = 0.02f)
{
    std::vector<int64_t> hits;
    const auto* d = out.getReadPointer(channel);
    for (int i = 1; i + 1 < out.getNumSamples(); ++i)
        if (std::abs(d[i]) > threshold && std::abs(d[i]) >= std::abs(d[i - 1]) &&
            std::abs(d[i]) > std::abs(d[i + 1]))
            hits.push_back(i - clickOffset);
    return hits;
}

inline std::vector<int64_t> noteOnsIn(const std::vector<MidiEvent>& events)
{
    std::vector<int64_t> at;
    for (const auto& e : events)
        if ((e.status & 0xF0) == 0x90)
            at.push_back(e.sample);
    return at;
}
} // namespace playback_test
