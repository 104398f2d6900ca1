// The processor's transport takes the processor's callback lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/track/KXPlayhead.h"
#include "state/KXProcessor.h"

TEST(ProcessorTransport, SettersWaitForTheAudioBlock)
{
    KXProcessor processor;
    KXPlayhead& transport = processor.getTransport();
    std::atomic<bool> done{false};

    // The test thread holds the lock, so setTempo on the setter thread has to block until exit()
    // below.
    processor.getCallbackLock().enter(); // an audio block in progress
    std::thread setter(
        [&]
        {
            transport.setTempo(90.0, false);
            done = true;
        });
    // A setter that ignored the lock would normally finish within these 50 ms and make the next
    // check fail.
    juce::Thread::sleep(50);
    EXPECT_FALSE(done);
    processor.getCallbackLock().exit();
    setter.join();
    EXPECT_TRUE(done);
    EXPECT_DOUBLE_EQ(transport.tempo, 90.0);
}
