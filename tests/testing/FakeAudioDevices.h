/*
 * Stands in for sound hardware with two JUCE device types. One merely reports a list of names,
 * while the other creates an output device that pulls audio from a callback on its own thread.
 * After start, that thread renders a block, folds its level into a single peak for both channels
 * and counts it, until stop clears the running flag and joins it. Peak, count and flag are atomics
 * because the test reads or changes them while the thread runs.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace testing_support
{
// An audio device type that only lists names and opens nothing: what a settings page shows of a
// machine's devices.
class ListedDeviceType final : public juce::AudioIODeviceType
{
public:
    ListedDeviceType(const juce::String& name, juce::StringArray names)
        : juce::AudioIODeviceType(name), deviceNames(std::move(names))
    {
    }
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool) const override { return deviceNames; }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    // No device ever comes from this type, so none has an index.
    int getIndexOfDevice(juce::AudioIODevice*, bool) const override { return -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice(const juce::String&, const juce::String&) override { return nullptr; }

    juce::StringArray deviceNames;
};

// A stereo output that plays into nothing: a thread of its own asks the callback for blocks at the
// pace of a sound card and keeps the loudest sample of each channel since the last reset, so a test
// hears what a user would.
class TestOutputDevice final : public juce::AudioIODevice
{
public:
    static constexpr const char* typeName = "Test Output";

    explicit TestOutputDevice(const juce::String& name) : juce::AudioIODevice(name, typeName) {}
    // Closing joins the thread; destroying a std::thread that is still joinable would end the
    // process.
    ~TestOutputDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return {"Left", "Right"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {44100.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {blockSize}; }
    int getDefaultBufferSize() override { return blockSize; }

    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }

    void start(juce::AudioIODeviceCallback* newCallback) override
    {
        // A restart must first join the old thread, since assigning to a joinable std::thread
        // terminates. A null callback therefore just stops playback.
        stop();
        if (newCallback == nullptr)
            return;
        callback = newCallback;
        // The callback prepares itself before the thread can ask it for a block.
        callback->audioDeviceAboutToStart(this);
        // Set before the thread exists, because run() leaves its loop as soon as it reads false.
        running = true;
        thread = std::thread([this] { run(); });
    }
    void stop() override
    {
        // The exchange lets only the first stop after a start go on, so close() and the destructor
        // can call it again without effect.
        if (!running.exchange(false))
            return;
        // Joining first means no block is still being rendered when the callback hears that the
        // device stopped.
        thread.join();
        if (callback != nullptr)
            callback->audioDeviceStopped();
        callback = nullptr;
    }
    bool isPlaying() override { return running.load(); }
    juce::String getLastError() override { return {}; }

    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return 44100.0; }
    int getCurrentBitDepth() override { return 32; }
    // Binary 11: bits 0 and 1 mark the left and right channels as active.
    juce::BigInteger getActiveOutputChannels() const override { return juce::BigInteger(3); }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // The loudest sample on either channel since the last reset, and the blocks played so far.
    float getPeak() const { return peak.load(); }
    // Neither start nor stop clears the peak or the block count, so both carry over a restart.
    void resetPeak() { peak = 0.0f; }
    int64_t getBlocksPlayed() const { return blocksPlayed.load(); }

    static constexpr int blockSize = 512;

private:
    void run()
    {
        juce::AudioBuffer<float> out(2, blockSize);
        const auto start = std::chrono::steady_clock::now();
        // Integer division drops the fraction: 512 * 1000000 / 44100 gives 11609 microseconds a
        // block.
        const auto blockTime = std::chrono::microseconds(blockSize * 1000000 / 44100);
        for (int64_t block = 0; running.load(); ++block)
        {
            // Due times count from the start, not from the previous block, so time spent in the
            // callback adds no drift: block 3 is due at 34827 microseconds, and a late one runs at
            // once.
            std::this_thread::sleep_until(start + block * blockTime);
            // Without clearing, a callback that writes nothing would replay the previous block and
            // count as sound.
            out.clear();
            juce::AudioIODeviceCallbackContext context;
            callback->audioDeviceIOCallbackWithContext(nullptr, 0, out.getArrayOfWritePointers(), 2, blockSize,
                                                       context);
            // Magnitudes are absolute, so 0.2 on the left and -0.5 on the right give 0.5.
            const float loudest = std::max(out.getMagnitude(0, 0, blockSize), out.getMagnitude(1, 0, blockSize));
            if (loudest > peak.load())
                peak = loudest;
            ++blocksPlayed;
        }
    }

    // Not atomic: it is set before the thread starts and cleared only after the join.
    juce::AudioIODeviceCallback* callback = nullptr;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<float> peak{0.0f};
    std::atomic<int64_t> blocksPlayed{0};
    bool opened = false;
};

// The device type of the one test output; the device it creates is reachable for listening.
class TestOutputDeviceType final : public juce::AudioIODeviceType
{
public:
    TestOutputDeviceType() : juce::AudioIODeviceType(TestOutputDevice::typeName) {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool wantInputs) const override
    {
        return wantInputs ? juce::StringArray() : juce::StringArray(deviceName);
    }
    int getDefaultDeviceIndex(bool wantInputs) const override { return wantInputs ? -1 : 0; }
    int getIndexOfDevice(juce::AudioIODevice* d, bool wantInputs) const override
    {
        // Devices match by name, not by pointer; an input query or a null device gives -1.
        return !wantInputs && d != nullptr && d->getName() == deviceName ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice(const juce::String& outputName, const juce::String&) override
    {
        // An empty output name also gets the device, while an unknown one gets null. Each
        // successful call makes a new object.
        return outputName == deviceName || outputName.isEmpty() ? new TestOutputDevice(deviceName) : nullptr;
    }

    static constexpr const char* deviceName = "Test Speakers";
};
} // namespace testing_support
