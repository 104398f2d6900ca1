/*
 * Each started tick is registered in one shared listener list, and a single timer calls the whole
 * list on each wake-up. The first registration starts that timer and the last removal stops it.
 */
#include "support/gui/DisplayTick.h"

#include <utility>

namespace vek
{
class DisplayTick::Clock : private juce::Timer
{
public:
    ~Clock() override { stopTimer(); }

    void add(DisplayTick& tick)
    {
        ticks.add(&tick);
        if (!isTimerRunning())
            startTimer(intervalMs);
    }
    void remove(DisplayTick& tick)
    {
        ticks.remove(&tick);
        if (ticks.isEmpty())
            stopTimer();
    }

private:
    // A tick may stop itself or others, or delete their views: the list copes with removals.
    void timerCallback() override
    {
        ticks.call([](DisplayTick& t) { t.onTick(); });
    }

    juce::ListenerList<DisplayTick> ticks;
};

DisplayTick::DisplayTick(std::function<void()> callback) : onTick(std::move(callback)) {}

DisplayTick::~DisplayTick()
{
    // Leaves the shared list before this object goes, or the clock would call a destroyed tick.
    stop();
}

void DisplayTick::start()
{
    // The exchange makes repeated starts harmless: the clock is reached just on the change from
    // stopped to running.
    if (!std::exchange(running, true))
        clock->add(*this);
}

void DisplayTick::stop()
{
    if (std::exchange(running, false))
        clock->remove(*this);
}
} // namespace vek
