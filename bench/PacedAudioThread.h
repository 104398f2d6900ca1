#pragma once

// A sound card's callback in a thread of its own: it calls the processor's block at the pace of a
// clock, one block per block length of real time, under the processor's callback lock as JUCE's
// audio player does. It measures the CPU time it takes itself. stop() (also the destructor) ends
// and joins the thread; nothing it does waits on the message thread.
#include <juce_audio_processors/juce_audio_processors.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace bench
{
class PacedAudioThread
{
public:
    PacedAudioThread(juce::AudioProcessor& p, double rate, int samplesPerBlock)
        : processor(p), sampleRate(rate), blockSize(samplesPerBlock),
          buffer(p.getTotalNumOutputChannels(), samplesPerBlock)
    {
        midi.ensureSize(4096);
    }
    ~PacedAudioThread() { stop(); }

    void start()
    {
        stop();
        running = true;
        thread = std::thread([this] { run(); });
    }
    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    // CPU time the thread has taken (its sleeps and wake-ups included) and the blocks it has
    // played since it started; readable from another thread while it runs.
    double cpuSeconds() const { return (double)cpuNanos.load() * 1e-9; }
    int64_t playedBlocks() const { return blocks.load(); }
    // Blocks that ended later than a sound card would have needed them.
    int64_t lateBlocks() const { return late.load(); }

private:
    static int64_t threadCpuNanos()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
    }

    void run()
    {
        using clock = std::chrono::steady_clock;
        const auto period = std::chrono::duration_cast<clock::duration>(
            std::chrono::duration<double>((double)blockSize / sampleRate));
        const auto start = threadCpuNanos();
        auto due = clock::now() + period;
        while (running)
        {
            {
                const juce::ScopedLock lock(processor.getCallbackLock());
                midi.clear();
                processor.processBlock(buffer, midi);
            }
            cpuNanos = threadCpuNanos() - start;
            ++blocks;
            if (clock::now() > due)
            {
                ++late;
                due = clock::now(); // a sound card drops the block and goes on
            }
            std::this_thread::sleep_until(due);
            due += period;
        }
    }

    juce::AudioProcessor& processor;
    const double sampleRate;
    const int blockSize;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::atomic<bool> running{false};
    std::atomic<int64_t> cpuNanos{0}, blocks{0}, late{0};
    std::thread thread;
};
} // namespace bench
