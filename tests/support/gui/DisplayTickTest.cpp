#include "support/gui/DisplayTick.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "testing/MessageLoop.h"

using testing_support::runMessagesFor;
using testing_support::runMessagesUntil;

// Ticks started 7 and 13 ms apart still run back to back in one wake-up of the message thread.
TEST(DisplayTick, TicksStartedApartRunInTheSameWakeUp)
{
    std::array<std::vector<double>, 3> times;
    std::vector<std::unique_ptr<vek::DisplayTick>> ticks;
    for (size_t i = 0; i < times.size(); ++i)
    {
        ticks.push_back(std::make_unique<vek::DisplayTick>(
            [&times, i] { times[i].push_back(juce::Time::getMillisecondCounterHiRes()); }));
        ticks.back()->start();
        runMessagesFor(i == 0 ? 7 : 6);
    }
    const auto rounds = [&] { return juce::jmin(times[0].size(), times[1].size(), times[2].size()); };
    ASSERT_TRUE(runMessagesUntil([&] { return rounds() >= 6; }));

    // Every call of the last tick has a call of each earlier one beside it (separate timers would
    // keep them 6 ms or more apart).
    const auto gapToNearest = [](const std::vector<double>& calls, double t)
    {
        double gap = 1.0e9;
        for (const auto c : calls)
            gap = juce::jmin(gap, std::abs(c - t));
        return gap;
    };
    for (size_t r = 0; r < 4; ++r)
        for (size_t i = 0; i < 2; ++i)
            EXPECT_LT(gapToNearest(times[i], times[2][r]), 3.0) << "round " << r << ", tick " << i;
}

// A tick may stop itself, or stop or delete another, in its call; the others go on.
TEST(DisplayTick, ATickMayStopOrDeleteTicksInItsCall)
{
    int selfCalls = 0, deletedCalls = 0, stayingCalls = 0;
    auto deleted = std::make_unique<vek::DisplayTick>([&] { ++deletedCalls; });
    vek::DisplayTick staying([&] { ++stayingCalls; });
    std::unique_ptr<vek::DisplayTick> self;
    self = std::make_unique<vek::DisplayTick>(
        [&]
        {
            ++selfCalls;
            deleted.reset();
            self->stop();
        });
    self->start();
    deleted->start();
    staying.start();

    ASSERT_TRUE(runMessagesUntil([&] { return stayingCalls >= 3; }));
    EXPECT_EQ(selfCalls, 1);
    EXPECT_LE(deletedCalls, 1) << "at most the call of the same round before the deletion";
    EXPECT_FALSE(self->isRunning());
    EXPECT_TRUE(staying.isRunning());

    self->start(); // started again, it runs again
    ASSERT_TRUE(runMessagesUntil([&] { return selfCalls == 2; }));
}
