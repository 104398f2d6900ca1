// Test entry: JUCE's message manager lives on this (the main) thread, so tests run on the
// message thread and can drive queued deliveries with runDispatchLoopUntil.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

#include "testing/TempFolder.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);

    // Every folder the instrument derives from the home folder (settings, presets, the sample
    // library) lands in a throw-away home, never in the user's own.
    const auto home = testing_support::makeUniqueTempFolder("brevonix-test-home");
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv("XDG_CONFIG_HOME");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
