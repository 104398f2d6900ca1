// Makes the factory sound set: brevonix_factory <output folder> [--seed <number>] [--work <folder>]

#include <juce_events/juce_events.h>

#include <iostream>

#include "tools/factory/KXFactorySoundset.h"

int main(int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(argv[i]);
    if (args.isEmpty())
    {
        std::cerr << "usage: brevonix_factory <output folder> [--seed <number>] [--work <folder>]\n";
        return 2;
    }

    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile(args[0]);
    auto seed = KXFactorySoundset::defaultSeed;
    auto work = output.getSiblingFile(output.getFileName() + "-work");
    for (int i = 1; i + 1 < args.size(); i += 2)
    {
        if (args[i] == "--seed")
            seed = (uint64_t)args[i + 1].getLargeIntValue();
        else if (args[i] == "--work")
            work = juce::File::getCurrentWorkingDirectory().getChildFile(args[i + 1]);
    }

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto result = KXFactorySoundset::build(work, output, seed);
    work.deleteRecursively();
    if (!result.ok)
    {
        std::cerr << "factory sound set: " << result.error << "\n";
        return 1;
    }
    std::cout << "factory sound set: " << result.samples << " samples, " << result.presets << " presets in "
              << juce::String((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, 1) << " s\n";
    return 0;
}
