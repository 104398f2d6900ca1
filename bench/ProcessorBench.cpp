// One audio block of the whole instrument; automation 1: the host sends all 84 parameters before
// every block with the values they hold (as many hosts do); automation 2: every parameter moves
// with every block, a slow ramp (the generation triggers then fire now and then). busy 1: the eight
// busy tracks of the playback bench play meanwhile, as in a session.
#include <benchmark/benchmark.h>

#include "BusyTracks.h"
#include "state/KXProcessor.h"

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
    const auto& parameters = processor.getParameters();
    for (auto* p : parameters)
        p->setValue(p->getDefaultValue());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);

    float phase = 0.0f;
    for (auto _ : state)
    {
        if (automation == 1)
            for (auto* p : parameters)
                p->setValue(p->getDefaultValue());
        else if (automation == 2)
        {
            phase = phase >= 1.0f ? 0.0f : phase + 0.001f;
            for (auto* p : parameters)
                p->setValue(p->isBoolean() ? (phase > 0.5f ? 1.0f : 0.0f) : phase);
        }
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    folder.deleteRecursively();
}
BENCHMARK(BM_ProcessorBlock)->ArgNames({"automation", "busy"})->ArgsProduct({{0, 1, 2}, {0, 1}});
