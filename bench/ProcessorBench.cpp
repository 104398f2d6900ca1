#include <benchmark/benchmark.h>

#include "state/KXProcessor.h"

static void BM_ProcessorBlock(benchmark::State& state)
{
    KXProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(processor.getTotalNumOutputChannels(), 64);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
}
BENCHMARK(BM_ProcessorBlock);
