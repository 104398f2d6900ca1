// The repeating timer given no calls, or fewer than none, still comes to an end.
#include <gtest/gtest.h>

#include "testing/MessageLoop.h"
#include "ui/controls/KXMultiCallAfterDelay.h"

TEST(MultiCallAfterDelay, NoOrNegativeCountsCallOnceAndStop)
{
    for (const int count : {0, -1, -100})
    {
        KXMultiCallAfterDelay multi;
        int calls = 0;
        multi.call([&] { ++calls; }, 2, count);
        ASSERT_TRUE(testing_support::runMessagesUntil([&] { return !multi.isRunning(); }, 1000)) << count;
        EXPECT_EQ(calls, 1) << count;
    }
}
