#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace vek
{
// One 20 ms clock for the views that follow the audio thread (level meters, step highlights, lit
// buttons). Every started tick runs in the same wake-up of the message thread instead of in one
// wake-up of its own: with a handful of views, those wake-ups are most of what an idle editor costs.
// The shared timer runs while any tick is started. Message thread only.
class DisplayTick
{
public:
    static constexpr int intervalMs = 20;

    explicit DisplayTick(std::function<void()> onTick);
    ~DisplayTick();

    void start();
    void stop();
    bool isRunning() const { return running; }

private:
    class Clock;

    juce::SharedResourcePointer<Clock> clock;
    std::function<void()> onTick;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE(DisplayTick)
};
} // namespace vek
