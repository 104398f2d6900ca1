// Test entry: JUCE's message manager lives on this (the main) thread, so tests run on the
// message thread and can drive queued deliveries with runDispatchLoopUntil.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
