#pragma once

#include <gtest/gtest.h>

#include <array>
#include <set>

#include "library/LibraryTestSupport.h"
#include "support/tables/KXTextTables.h"

namespace factory_testing
{
// The factory set the build made.
inline juce::File builtFactoryFolder()
{
    return juce::File(BREVONIX_FACTORY_DIR);
}

inline juce::File builtSamplesFolder()
{
    return builtFactoryFolder().getChildFile(kx::FactorySamplesFolderName);
}

inline juce::File builtPresetsFolder()
{
    return builtFactoryFolder().getChildFile(kx::FactoryPresetsFolderName);
}

// An instrument whose library holds the factory set, put in place by copying the built files.
class FactoryLibraryFixture : public library_testing::LibraryFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(builtSamplesFolder().isDirectory()) << "the build makes the factory set first";
        ASSERT_TRUE(builtSamplesFolder().copyDirectoryTo(music.getChildFile(kx::FactorySamplesFolderName)));
        ASSERT_TRUE(builtPresetsFolder().copyDirectoryTo(presetsFolder().getChildFile(kx::FactoryPresetsFolderName)));
        build();
    }
};

// The steps of a track that are on.
inline std::set<int> activeSteps(KXTrack& track)
{
    std::set<int> on;
    for (int i = 0; i < NumSteps; ++i)
        if (track.getStep(i).active)
            on.insert(i);
    return on;
}

inline std::set<int> stepsEvery(int first, int spacing)
{
    std::set<int> s;
    for (int i = first; i < NumSteps; i += spacing)
        s.insert(i);
    return s;
}

inline bool containsAll(const std::set<int>& steps, const std::set<int>& wanted)
{
    for (int s : wanted)
        if (steps.count(s) == 0)
            return false;
    return true;
}

inline bool containsNone(const std::set<int>& steps, const std::set<int>& unwanted)
{
    for (int s : unwanted)
        if (steps.count(s) != 0)
            return false;
    return true;
}
} // namespace factory_testing
