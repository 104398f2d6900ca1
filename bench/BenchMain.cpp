/*
 * Runs the registered benchmarks with JUCE initialised for the whole run; an unrecognised argument
 * ends the program with exit code 1 before any benchmark starts.
 */
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

#include "WindowManagerAtoms.h"

int main(int argc, char** argv)
{
    // Before the framework connects and looks the atoms up.
    if (std::getenv("BREVONIX_BENCH_WINDOW") != nullptr)
        bench::internWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
