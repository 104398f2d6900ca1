#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// Calls a function a fixed number of times at a fixed interval, then stops. Arming it again while it
// runs restarts the count and the period. Message thread only.
class KXMultiCallAfterDelay : private juce::Timer
{
public:
    KXMultiCallAfterDelay() = default;
    ~KXMultiCallAfterDelay() override { stopTimer(); }

    // Fewer than one call counts as one, so the timer always comes to an end.
    void call(std::function<void()> f, int intervalMs, int calls)
    {
        active = false;
        stopTimer();
        active = true;
        callback = std::move(f);
        callCount = 0;
        numberOfCalls = juce::jmax(1, calls);
        startTimer(intervalMs);
    }

    bool isRunning() const { return isTimerRunning(); }

private:
    void timerCallback() override
    {
        if (active)
        {
            if (callback)
                callback();
            else
            {
                active = false;
                stopTimer();
            }
        }
        if (++callCount >= numberOfCalls)
        {
            active = false;
            stopTimer();
        }
    }

    int callCount = 1;
    int numberOfCalls = 0;
    bool active = false;
    std::function<void()> callback;
};
