#pragma once

#include <juce_events/juce_events.h>

#include "testing/Slowdown.h"

namespace testing_support
{
// Runs the message loop until pred holds or limitMs pass (longer in a sanitized build); answers pred.
template <typename Pred>
bool runMessagesUntil(Pred pred, int limitMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)(limitMs * slowdown);
    while (!pred() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    return pred();
}

inline void runMessagesFor(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}
} // namespace testing_support
