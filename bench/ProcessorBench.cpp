// One audio block of the whole instrument, and the same block with the host automating all 84
// parameters before it (the generation triggers held, so they start nothing).
#include <benchmark/benchmark.h>

#include "state/KXProcessor.h"

static void BM_ProcessorBlock(benchmark::State& state)
{
    const bool automated = state.range(0) != 0;
    KXProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(processor.getTotalNumOutputChannels(), 64);
    juce::MidiBuffer midi;
    const auto& parameters = processor.getParameters();
    for (auto* p : parameters)
        p->setValue(p->getDefaultValue());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);

    float phase = 0.0f;
    for (auto _ : state)
    {
        if (automated)
        {
            // A slow ramp on every parameter, as a host replays drawn automation.
            phase = phase >= 1.0f ? 0.0f : phase + 0.001f;
            for (auto* p : parameters)
                p->setValue(p->isBoolean() ? (phase > 0.5f ? 1.0f : 0.0f) : phase);
        }
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}
BENCHMARK(BM_ProcessorBlock)->ArgName("automated")->Arg(0)->Arg(1);
