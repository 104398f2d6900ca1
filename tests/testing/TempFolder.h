#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <unistd.h>

namespace testing_support
{
// A fresh folder under the system temp directory, unique across the test processes that CTest runs
// side by side (getNonexistentChildFile alone races between processes).
inline juce::File makeUniqueTempFolder(const juce::String& prefix)
{
    static std::atomic<int> counter{0};
    const auto base = juce::File::getSpecialLocation(juce::File::tempDirectory);
    for (;;)
    {
        auto name = prefix + "-" + juce::String((int)::getpid()) + "-" + juce::String(counter++) + "-" +
                    juce::String::toHexString(juce::Random::getSystemRandom().nextInt());
        auto dir = base.getChildFile(name);
        if (!dir.exists() && dir.createDirectory())
            return dir;
    }
}
} // namespace testing_support
