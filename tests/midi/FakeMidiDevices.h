#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "midi/KXMidiDevices.h"

namespace testing_support
{
// What the fake outputs received, kept beyond their lifetime.
struct MidiLog
{
    struct Event
    {
        std::vector<uint8_t> bytes;
        int position = 0; // sample position in its block; -1 for a message sent at once
        double startMillis = 0.0;
        double sampleRate = 0.0;
    };

    std::mutex lock;
    std::vector<Event> events;
    std::vector<juce::String> closed;

    std::vector<Event> take()
    {
        const std::lock_guard<std::mutex> l(lock);
        return std::exchange(events, {});
    }
};

// An output that records what it is sent. A block arriving after the output was deleted is caught
// by its guard word rather than going unnoticed.
class FakeMidiOutput final : public KXMidiOutput
{
public:
    FakeMidiOutput(juce::String deviceName, std::shared_ptr<MidiLog> l)
        : name(std::move(deviceName)), log(std::move(l))
    {
    }
    ~FakeMidiOutput() override
    {
        guard = 0;
        const std::lock_guard<std::mutex> l(log->lock);
        log->closed.push_back(name);
    }

    void sendBlockOfMessages(const juce::MidiBuffer& events, double startMillis, double sampleRate) override
    {
        if (guard.load() != alive)
            deadUse = true;
        if (!recordBlocks)
            return;
        const std::lock_guard<std::mutex> l(log->lock);
        for (const auto meta : events)
            log->events.push_back({std::vector<uint8_t>(meta.data, meta.data + meta.numBytes),
                                   meta.samplePosition, startMillis, sampleRate});
    }

    void sendMessageNow(const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> l(log->lock);
        log->events.push_back(
            {std::vector<uint8_t>(message.getRawData(), message.getRawData() + message.getRawDataSize()), -1,
             0.0, 0.0});
    }

    static constexpr uint32_t alive = 0x600DF00D;
    static inline std::atomic<bool> deadUse{false};
    // The stress test sends from the audio thread without recording (recording allocates).
    static inline std::atomic<bool> recordBlocks{true};

private:
    juce::String name;
    std::shared_ptr<MidiLog> log;
    std::atomic<uint32_t> guard{alive};
};

// Devices a test lists and changes; outputs named "broken" do not open.
class FakeMidiDevices final : public KXMidiDevices
{
public:
    struct State
    {
        juce::Array<juce::MidiDeviceInfo> inputs, outputs;
        std::shared_ptr<MidiLog> log = std::make_shared<MidiLog>();
        // False: the lists cannot be read (no sequencer that opens); each listing asked is counted.
        bool readable = true;
        int listings = 0;
    };

    explicit FakeMidiDevices(std::shared_ptr<State> s) : state(std::move(s)) {}

    bool canListDevices() override { return state->readable; }
    juce::Array<juce::MidiDeviceInfo> getInputs() override
    {
        ++state->listings;
        return state->readable ? state->inputs : juce::Array<juce::MidiDeviceInfo>();
    }
    juce::Array<juce::MidiDeviceInfo> getOutputs() override
    {
        ++state->listings;
        return state->readable ? state->outputs : juce::Array<juce::MidiDeviceInfo>();
    }
    std::unique_ptr<KXMidiOutput> openOutput(const juce::MidiDeviceInfo& device) override
    {
        if (device.name == "broken")
            return nullptr;
        return std::make_unique<FakeMidiOutput>(device.name, state->log);
    }

private:
    std::shared_ptr<State> state;
};

inline juce::MidiDeviceInfo device(const juce::String& name)
{
    return {name, "id-" + name};
}
} // namespace testing_support
