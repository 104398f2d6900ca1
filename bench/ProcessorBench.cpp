// One audio block of the whole instrument, with and without host automation. The host keeps the
// value of every parameter in its own array, as a host reads its automation lanes, and sends all
// 84 with setValue before each block; sending nothing is the baseline. Arguments: busy 0 plays
// nothing, busy 1 plays the eight busy tracks of the playback bench, as in a session; block is the
// block size in samples.
//
// BM_ProcessorBlock — every parameter at its default:
//   automation 0  nothing sent (baseline);
//   automation 1  all 84 re-sent unchanged every block, as many hosts do;
//   automation 2  full sweep, for information only: every parameter ramps from 0 to 1 over 1000
//                 blocks, again and again, the switches off below the middle and on above it, so
//                 filters switch on, notes go to 1/64, mutes and solos toggle and the randomize
//                 triggers ask for generations. That is different music, not overhead.
// BM_AutomationOverhead — the fair comparison, at a fixed operating point (mixed volumes, pans
// spread, filters on at about 1.6 to 2.3 kHz with a little resonance, 1/16 notes, complexity 40 %,
// no mute, solo or randomisation):
//   automation 0  the point held, nothing sent (baseline);
//   automation 1  all 84 re-sent unchanged every block;
//   automation 2  all 84 sent every block; every continuous one (master volume, volumes, pans,
//                 filter frequencies and resonances) moves every block within +-1 % of its range
//                 around the point, the discrete and boolean ones are re-sent unchanged. This
//                 includes what following the values costs the sound: the moving filters take new
//                 coefficients every 16 samples and the moving volumes ramp over each block.
//   automation 3  as 1, delivered as JUCE's VST3 wrapper delivers a block's parameter changes:
//                 it asks getValue first and calls setValueNotifyingHost only for a value that
//                 differs from what the parameter shows. Ours show the host's own value while the
//                 model holds what it means, so an unchanged lane is asked and not set;
//   automation 4  as 2, delivered that way.
//   Their counter "set" is how many of the 84 went through setValueNotifyingHost in a block, on
//   average.
//   automation 5  the reference: as 1, but the 84 calls go to parameters of the framework's class
//                 that ignore what they are sent (one heap object each, as ours). What this adds
//                 to automation 0 is the host's own loop and calls, the least any plug-in's
//                 parameters can cost; what 1 adds beyond it is ours.
//   automation 6  the reference for 3: the framework's stock parameters over the same table (a
//                 float over 0..1 for each continuous value, an int for the quantisation and the
//                 complexity, a bool for each switch), re-sent unchanged the wrapper's way.
// Overhead is automation 1 to 5 set against automation 0 of the same benchmark and arguments.
// BM_HostParameterWrites — the host's 84 writes of one block alone, without the block:
//   automation 0  the host's own loop over its lanes, reading each value without sending it;
//   automation 1  defaults re-sent unchanged; 2 the full sweep; 3 the moving operating point;
//   automation 4  defaults re-sent unchanged as JUCE's VST3 wrapper delivers them;
//   automation 5  the moving operating point delivered that way; "set" as above.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "BusyTracks.h"
#include "state/KXExposedParameter.h"
#include "state/KXProcessor.h"
#include "support/KXExposedParameterId.h"

namespace
{
using Parameters = std::array<juce::AudioProcessorParameter*, NumExposedParameters>;

// The host's side: one value per parameter in its own memory, sent with every block.
struct HostLanes
{
    Parameters parameters{};
    std::array<float, NumExposedParameters> values{};
    // Where each continuous lane moves around, and whether it moves at all.
    std::array<float, NumExposedParameters> centre{};
    std::array<bool, NumExposedParameters> moves{};
    float phase = 0.0f;

    explicit HostLanes(KXProcessor& processor)
    {
        const auto& all = processor.getParameters();
        for (int id = 0; id < NumExposedParameters; ++id)
        {
            parameters[(size_t)id] = all[id];
            values[(size_t)id] = all[id]->getDefaultValue();
        }
    }

    void send() const
    {
        for (size_t id = 0; id < parameters.size(); ++id)
            parameters[id]->setValue(values[id]);
    }

    // As JUCE's VST3 wrapper does: only a value the parameter does not show already is set, and the
    // parameter's listeners hear of it. Returns how many were set.
    int sendAsVst3Wrapper() const
    {
        int set = 0;
        for (size_t id = 0; id < parameters.size(); ++id)
            if (parameters[id]->getValue() != values[id])
            {
                parameters[id]->setValueNotifyingHost(values[id]);
                ++set;
            }
        return set;
    }

    // The old full sweep: a slow ramp of every lane together, the switches following its half.
    void sweep()
    {
        phase = phase >= 1.0f ? 0.0f : phase + 0.001f;
        for (size_t id = 0; id < parameters.size(); ++id)
            values[id] = parameters[id]->isBoolean() ? (phase > 0.5f ? 1.0f : 0.0f) : phase;
    }

    // The operating point (see above); its continuous lanes move from here on.
    void holdOperatingPoint()
    {
        const auto set = [this](int id, float value, bool moving)
        {
            values[(size_t)id] = centre[(size_t)id] = value;
            moves[(size_t)id] = moving;
        };
        set(MasterVolumeParameter, 0.8f, true);
        for (int t = 0; t < NumTracks; ++t)
        {
            set(trackParameterId(TrackVolumeParameter, t), 0.6f + 0.04f * (float)t, true);
            set(trackParameterId(TrackPanParameter, t), 0.5f + 0.05f * (float)(t - 4), true); // -20..15
            set(trackParameterId(TrackQuantizationParameter, t), (float)NoteLength1_16 / 11.0f, false);
            set(trackParameterId(TrackFilterFrequencyParameter, t), 0.08f + 0.005f * (float)t, true); // ~1.6..2.3 kHz
            set(trackParameterId(TrackFilterResonanceParameter, t), 0.1f, true);
            set(trackParameterId(TrackMuteParameter, t), 0.0f, false);
            set(trackParameterId(TrackSoloParameter, t), 0.0f, false);
            set(trackParameterId(TrackFilterActiveParameter, t), 1.0f, false);
        }
        for (int i = 0; i <= NumTracks; ++i)
        {
            set(RandomizeAllParameter + i, 0.0f, false);
            set(TemporarilyRandomizeAllParameter + i, 0.0f, false);
        }
        set(ComplexityParameter, 0.4f, false);
    }

    // Every moving lane one step further along a triangle within +-1 % of the range around its
    // point, 40 blocks a cycle; neighbouring lanes move in opposite directions.
    void wobble()
    {
        phase = phase >= 4.0f ? phase - 4.0f + 0.1f : phase + 0.1f;
        const float offset = 0.01f * (phase < 2.0f ? phase - 1.0f : 3.0f - phase);
        for (size_t id = 0; id < parameters.size(); ++id)
            if (moves[id])
                values[id] = centre[id] + ((id & 1) != 0 ? offset : -offset);
    }
};

// A parameter that ignores what the host sends: the reference for what the host's calls cost.
struct IgnoringParameter final : juce::AudioProcessorParameter
{
    float getValue() const override { return 0.0f; }
    void setValue(float) override {}
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName(int) const override { return {}; }
    juce::String getLabel() const override { return {}; }
    float getValueForText(const juce::String&) const override { return 0.0f; }
};

// 84 of them, allocated one after another as the instrument's own.
struct IgnoringParameters
{
    std::array<std::unique_ptr<IgnoringParameter>, NumExposedParameters> owned;
    Parameters pointers{};

    IgnoringParameters()
    {
        for (size_t id = 0; id < owned.size(); ++id)
        {
            owned[id] = std::make_unique<IgnoringParameter>();
            pointers[id] = owned[id].get();
        }
    }
};

// The framework's stock parameters, one of the kind a plug-in would declare for each of ours.
struct StockParameters
{
    std::array<std::unique_ptr<juce::AudioProcessorParameter>, NumExposedParameters> owned;
    Parameters pointers{};

    StockParameters()
    {
        using Kind = KXControlsManager::ExposedParameter::Kind;
        for (int id = 0; id < NumExposedParameters; ++id)
        {
            const juce::ParameterID parameterId{juce::String(id), 1};
            const auto name = KXControlsManager::ExposedParameter::nameOf(id);
            const float value = KXControlsManager::ExposedParameter::defaultValueOf(id);
            auto& p = owned[(size_t)id];
            switch (KXControlsManager::ExposedParameter::kindOf(id))
            {
            case Kind::Quantization:
                p = std::make_unique<juce::AudioParameterInt>(parameterId, name, 0, 11, juce::roundToInt(value * 11));
                break;
            case Kind::Complexity:
                p = std::make_unique<juce::AudioParameterInt>(parameterId, name, 0, 100, juce::roundToInt(value * 100));
                break;
            case Kind::Mute:
            case Kind::Solo:
            case Kind::Randomize:
            case Kind::TemporarilyRandomize:
            case Kind::FilterActive:
                p = std::make_unique<juce::AudioParameterBool>(parameterId, name, value != 0.0f);
                break;
            default:
                p = std::make_unique<juce::AudioParameterFloat>(parameterId, name, juce::NormalisableRange<float>(0.0f, 1.0f), value);
                break;
            }
            pointers[(size_t)id] = p.get();
        }
    }
};

// What the host's lanes hold sent, and what that set off handled, before the timing starts.
void settle(const HostLanes& host)
{
    host.send();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

// One processor with the tracks the busy argument asks for, its parameters at their defaults.
struct Session
{
    KXProcessor processor;
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("brevonix-bench", "");
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    HostLanes host{processor};

    Session(bool busy, int blockSize) : buffer(processor.getTotalNumOutputChannels(), blockSize)
    {
        processor.prepareToPlay(48000.0, blockSize);
        if (busy)
        {
            folder.createDirectory();
            bench::setUpBusyTracks(processor.getManager(), folder, 48000.0, blockSize, false);
            auto& transport = processor.getManager().getTransport();
            transport.setSyncToHost(false, false);
            transport.setPlaying(true, false, true);
        }
        settle(host);
    }

    ~Session()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        folder.deleteRecursively();
    }

    void processBlock()
    {
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
};

void blockArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"automation", "busy", "block"})->ArgsProduct({{0, 1, 2}, {0, 1}, {64, 512}});
}

void overheadArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"automation", "busy", "block"})->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1}, {64, 512}});
}
} // namespace

static void BM_ProcessorBlock(benchmark::State& state)
{
    const auto automation = state.range(0);
    Session session(state.range(1) != 0, (int)state.range(2));
    auto& host = session.host;

    for (auto _ : state)
    {
        if (automation == 2)
            host.sweep();
        if (automation != 0)
            host.send();
        session.processBlock();
    }
}
BENCHMARK(BM_ProcessorBlock)->Apply(blockArguments);

static void BM_AutomationOverhead(benchmark::State& state)
{
    const auto automation = state.range(0);
    Session session(state.range(1) != 0, (int)state.range(2));
    auto& host = session.host;
    host.holdOperatingPoint();
    settle(host);
    IgnoringParameters ignoring;
    HostLanes reference = host;
    reference.parameters = ignoring.pointers;
    StockParameters stock;
    HostLanes stockHost = host;
    stockHost.parameters = stock.pointers;
    stockHost.send();

    int64_t set = 0;
    for (auto _ : state)
    {
        if (automation == 2 || automation == 4)
            host.wobble();
        if (automation == 5)
            reference.send();
        else if (automation == 6)
            set += stockHost.sendAsVst3Wrapper();
        else if (automation >= 3)
            set += host.sendAsVst3Wrapper();
        else if (automation != 0)
            host.send();
        session.processBlock();
    }
    if (automation == 3 || automation == 4 || automation == 6)
        state.counters["set"] = benchmark::Counter((double)set, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AutomationOverhead)->Apply(overheadArguments);

static void BM_HostParameterWrites(benchmark::State& state)
{
    const auto automation = state.range(0);
    KXProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    HostLanes host(processor);
    if (automation == 3 || automation == 5)
        host.holdOperatingPoint();
    settle(host);

    int64_t set = 0;
    for (auto _ : state)
    {
        if (automation == 0)
            for (const float value : host.values)
                benchmark::DoNotOptimize(value);
        else
        {
            if (automation == 2)
                host.sweep();
            else if (automation == 3 || automation == 5)
                host.wobble();
            if (automation >= 4)
                set += host.sendAsVst3Wrapper();
            else
                host.send();
        }
    }
    if (automation >= 4)
        state.counters["set"] = benchmark::Counter((double)set, benchmark::Counter::kAvgIterations);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}
BENCHMARK(BM_HostParameterWrites)->ArgName("automation")->DenseRange(0, 5);
