/*
 * Drives vek::Animator through the real message loop and counts how often its step functions are
 * called. animate() only registers a step; the calls come from later ticks, so each test pumps
 * messages until a condition holds. A step is called again for as long as it returns true.
 */
#include "support/gui/Animator.h"

#include <gtest/gtest.h>

#include "testing/MessageLoop.h"

using testing_support::runMessagesUntil;

TEST(Animator, StepsUntilTheyAnswerFalseAndOnlyTheLatestPerComponentRuns)
{
    vek::Animator animator;
    juce::Component a, b;
    int first = 0, second = 0, counted = 0;

    animator.animate(&a, [&] { return ++first < 100; });
    // Answers true at 1 and 2 and false at 3, so it runs exactly three times.
    animator.animate(&a, [&] { return ++second < 3; }); // replaces the first before any tick
    animator.animate(&b, [&] { ++counted; return false; });
    EXPECT_TRUE(animator.isAnimating(&a));

    ASSERT_TRUE(runMessagesUntil([&] { return animator.getNumAnimations() == 0; }));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 3);
    EXPECT_EQ(counted, 1) << "a step answering false on its first call runs once";
    EXPECT_FALSE(animator.isAnimating(&a));
}

TEST(Animator, ADeletedComponentsStepIsNeverCalledAgain)
{
    vek::Animator animator;
    auto component = std::make_unique<juce::Component>();
    int calls = 0;
    animator.animate(component.get(), [&] { ++calls; return true; });
    ASSERT_TRUE(runMessagesUntil([&] { return calls > 0; }));

    component.reset();
    // The component is deleted between ticks, so from here on the count has to stand still while
    // the animator drops the entry by itself.
    const int before = calls;
    ASSERT_TRUE(runMessagesUntil([&] { return animator.getNumAnimations() == 0; }));
    EXPECT_EQ(calls, before);

    // A null component is dropped at the next tick without a call.
    animator.animate(nullptr, [&] { ++calls; return true; });
    ASSERT_TRUE(runMessagesUntil([&] { return animator.getNumAnimations() == 0; }));
    EXPECT_EQ(calls, before);
}

TEST(Animator, AStepMayStartAnotherAnimation)
{
    vek::Animator animator;
    std::vector<std::unique_ptr<juce::Component>> components;
    for (int i = 0; i < 64; ++i)
        components.push_back(std::make_unique<juce::Component>());
    int started = 0, ran = 0;
    animator.animate(components[0].get(),
                     [&]
                     {
                         // The animator gains 63 entries while it is inside a tick, so it can't
                         // rely on its list staying as it was across a step's call.
                         for (int i = 1; i < 64; ++i)
                             animator.animate(components[(size_t)i].get(), [&] { ++ran; return false; });
                         ++started;
                         return false;
                     });
    // 63 is every component but the first, whose own step did the starting.
    ASSERT_TRUE(runMessagesUntil([&] { return ran == 63; }));
    EXPECT_EQ(started, 1);
}

TEST(Animator, TicksOnlyWhileSomethingAnimates)
{
    vek::Animator animator;
    juce::Component a;
    EXPECT_FALSE(animator.isTicking()) << "an idle animator costs no timer ticks";

    int calls = 0;
    animator.animate(&a, [&] { return ++calls < 2; });
    EXPECT_TRUE(animator.isTicking());
    ASSERT_TRUE(runMessagesUntil([&] { return animator.getNumAnimations() == 0; }));
    EXPECT_FALSE(animator.isTicking());

    // A later animation wakes it again.
    animator.animate(&a, [&] { return ++calls < 4; });
    ASSERT_TRUE(runMessagesUntil([&] { return calls == 4; }));
    // The tick that made the last call must also have stopped the timer by the time it returns.
    EXPECT_FALSE(animator.isTicking());
}
