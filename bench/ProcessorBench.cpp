// One audio block of the whole instrument; automation 1: the host sends all 84 parameters before
// every block with the values they hold (as many hosts do); automation 2: every parameter moves
// with every block, a slow ramp (the generation triggers then fire now and then). busy 1: the eight
// busy tracks of the playback bench play meanwhile, as in a session. BM_HostParameterWrites: the
// host's writes of one block alone, the same two patterns, to set against the block's time; its
// automation 0 runs the same loop over the parameters reading each default without writing it, the
// cost of the host's own calls.
#include <benchmark/benchmark.h>

#include "BusyTracks.h"
#include "state/KXProcessor.h"

namespace
{
void setAllToDefaults(const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    for (auto* p : parameters)
        p->setValue(p->getDefaultValue());
}

// Every parameter at its default, and what that set off handled, before the timing starts.
const juce::Array<juce::AudioProcessorParameter*>& startFromDefaults(KXProcessor& processor)
{
    const auto& parameters = processor.getParameters();
    setAllToDefaults(parameters);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    return parameters;
}

// What the host sends before a block (see above).
void automate(const juce::Array<juce::AudioProcessorParameter*>& parameters, int64_t automation, float& phase)
{
    if (automation == 1)
        setAllToDefaults(parameters);
    else if (automation == 2)
    {
        phase = phase >= 1.0f ? 0.0f : phase + 0.001f;
        for (auto* p : parameters)
            p->setValue(p->isBoolean() ? (phase > 0.5f ? 1.0f : 0.0f) : phase);
    }
}
} // namespace

static void BM_ProcessorBlock(benchmark::State& state)
{
    const auto automation = state.range(0);
    const bool busy = state.range(1) != 0;
    KXProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("brevonix-bench", "");
    if (busy)
    {
        folder.createDirectory();
        bench::setUpBusyTracks(processor.getManager(), folder, 48000.0, 64, false);
        auto& transport = processor.getManager().getTransport();
        transport.setSyncToHost(false, false);
        transport.setPlaying(true, false, true);
    }
    juce::AudioBuffer<float> buffer(processor.getTotalNumOutputChannels(), 64);
    juce::MidiBuffer midi;
    const auto& parameters = startFromDefaults(processor);

    float phase = 0.0f;
    for (auto _ : state)
    {
        automate(parameters, automation, phase);
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    folder.deleteRecursively();
}
BENCHMARK(BM_ProcessorBlock)->ArgNames({"automation", "busy"})->ArgsProduct({{0, 1, 2}, {0, 1}});

static void BM_HostParameterWrites(benchmark::State& state)
{
    const auto automation = state.range(0);
    KXProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    const auto& parameters = startFromDefaults(processor);

    float phase = 0.0f;
    for (auto _ : state)
    {
        if (automation == 0)
            for (auto* p : parameters)
                benchmark::DoNotOptimize(p->getDefaultValue());
        automate(parameters, automation, phase);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}
BENCHMARK(BM_HostParameterWrites)->ArgName("automation")->DenseRange(0, 2);
