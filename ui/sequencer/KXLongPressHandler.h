#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// Fires a callback once when a press lasts long enough. The owner starts it on mouse down and stops
// it on release; it reads the callback and the duration from the owner's fields, so later changes
// to them take effect at the next press. Message thread only.
class KXLongPressHandler : private juce::Timer
{
public:
    KXLongPressHandler(std::function<void()>& callback, int& durationMs)
        : callback(callback), durationMs(durationMs)
    {
    }
    ~KXLongPressHandler() override { stopTimer(); }

    void start() { startTimer(juce::jmax(durationMs, 1)); }
    void stop() { stopTimer(); }
    bool isTiming() const { return isTimerRunning(); }

private:
    void timerCallback() override
    {
        stopTimer();
        if (callback)
            callback();
    }

    std::function<void()>& callback;
    int& durationMs;
};
