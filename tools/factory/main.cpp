// Makes the factory sound set: brevonix_factory <output folder> [--seed <number>] [--work <folder>]
// [--keep-work]. The work folder holds the set as installed ("AppData" and "Library"); --keep-work
// leaves it in place, for checks in a host with a throw-away home.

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
        std::cerr
            << "usage: brevonix_factory <output folder> [--seed <number>] [--work <folder>] [--keep-work]\n";
        return 2;
    }

    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile(args[0]);
    auto seed = KXFactorySoundset::defaultSeed;
    auto work = output.getSiblingFile(output.getFileName() + "-work");
    bool keepWork = false;
    for (int i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--keep-work")
            keepWork = true;
        else if (args[i] == "--seed" && i + 1 < args.size())
            seed = (uint64_t)args[++i].getLargeIntValue();
        else if (args[i] == "--work" && i + 1 < args.size())
            work = juce::File::getCurrentWorkingDirectory().getChildFile(args[++i]);
    }

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto result = KXFactorySoundset::build(work, output, seed);
    if (!keepWork || !result.ok)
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
