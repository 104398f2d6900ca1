// The track filter on its own: the core at rest (fixed coefficients, one 64-sample block per
// iteration, stereo or mono, each type; also its four-lane step alone) and the whole filter with
// its cutoff always ramping, where the coefficients change every 16-sample sub-block. items/s
// counts sample frames.
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/track/KXTrackFilter.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

juce::AudioBuffer<float> noise(int channels, int length)
{
    juce::AudioBuffer<float> buffer(channels, length);
    juce::Random random(11);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample(ch, i, random.nextFloat() - 0.5f);
    return buffer;
}
} // namespace

template <void (KXTrackFilter::Core::*process)(KXFilterType, float*, float*, int)>
static void filterCoreAtRest(benchmark::State& state)
{
    const auto type = (KXFilterType)state.range(0);
    const int channels = (int)state.range(1);
    const auto source = noise(channels, blockSize);
    juce::AudioBuffer<float> buffer(channels, blockSize);

    KXTrackFilter::Core core;
    core.reset();
    core.setParameters(1800.0f, 2.0f, sampleRate);
    for (auto _ : state)
    {
        for (int ch = 0; ch < channels; ++ch)
            std::memcpy(buffer.getWritePointer(ch), source.getReadPointer(ch), sizeof(float) * blockSize);
        (core.*process)(type, buffer.getWritePointer(0), channels > 1 ? buffer.getWritePointer(1) : nullptr,
                        blockSize);
        core.snapToZero();
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

static void BM_FilterCoreAtRest(benchmark::State& state)
{
    filterCoreAtRest<&KXTrackFilter::Core::process>(state);
    state.SetLabel(KXTrackFilter::Core::hasWideStep() ? "eight lanes" : "four lanes");
}
BENCHMARK(BM_FilterCoreAtRest)
    ->ArgNames({"type", "channels"})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Args({2, 2})
    ->Args({0, 1});

// The four-lane step alone: what processors without AVX2 and FMA run.
static void BM_FilterCoreFourLaneAtRest(benchmark::State& state)
{
    filterCoreAtRest<&KXTrackFilter::Core::processFourLane>(state);
}
BENCHMARK(BM_FilterCoreFourLaneAtRest)->ArgNames({"type", "channels"})->Args({0, 2})->Args({0, 1});

// The cutoff is moved every block, so it never settles: every sub-block takes new coefficients.
static void BM_FilterCutoffRamping(benchmark::State& state)
{
    const auto source = noise(2, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);

    KXTrackFilter filter;
    filter.setType((KXFilterType)state.range(0));
    filter.setFrequency(800.0f);
    filter.setResonance(3.0f);
    filter.setActive(true);
    filter.prepare(sampleRate, blockSize);
    bool up = false;
    for (auto _ : state)
    {
        up = !up;
        filter.setFrequency(up ? 4000.0f : 600.0f);
        buffer.makeCopyOf(source, true);
        filter.process(buffer);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_FilterCutoffRamping)->ArgName("type")->Arg(0)->Arg(2);
