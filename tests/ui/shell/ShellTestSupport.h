#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testing_support
{
// A mouse event on c at p, pressed at downAt.
inline juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> p, juce::Point<float> downAt)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &c, &c, now, downAt, now, 1, p != downAt);
}

inline juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> p)
{
    return mouseAt(c, p, p);
}
} // namespace testing_support
