/*
 * Checks who receives a call on the listener list, on which thread and in what order. The test
 * body has to run on JUCE's message thread: calls it makes itself are compared at once, while
 * calls from short-lived threads arrive only once the dispatch loop runs. Recorders append to one
 * shared log, so a single comparison covers events and their order across listeners. Later tests
 * destroy lists before or during a delivery, and the last ones count allocations.
 */
#include "support/ListenerList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/AllocationCounter.h"

namespace
{
struct Listener
{
    virtual ~Listener() = default;
    virtual void ping() {}
    virtual void flag(bool) {}
    virtual void text(juce::String) {}
    virtual void trackFlag(uint8_t, bool) {}
};

using List = vek::ListenerList<Listener>;

bool onMessageThread()
{
    return juce::MessageManager::getInstance()->isThisTheMessageThread();
}

// Runs the message loop until pred holds (or a generous limit passes).
template <typename Pred>
bool pumpUntil(Pred pred, int limitMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)limitMs;
    // A predicate that already holds returns without dispatching anything. It is tested again
    // after each slice of 2 ms, so it must have no side effects.
    while (!pred() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    return pred();
}

// Joins before it returns, so fn has finished by then and may capture the caller's locals by
// reference. A message thread calling this is blocked meanwhile and delivers nothing until it runs
// the loop again.
void onOtherThread(std::function<void()> fn)
{
    std::thread(std::move(fn)).join();
}

// Writes "name:event" into a shared log; an optional hook runs inside each callback.
struct Recorder : Listener
{
    Recorder(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}

    void ping() override { note("ping"); }
    void flag(bool b) override { note(b ? "flag=1" : "flag=0"); }
    void text(juce::String s) override { note("text=" + s.toStdString()); }
    void trackFlag(uint8_t t, bool b) override { note("track" + std::to_string(t) + "=" + (b ? "1" : "0")); }

    void note(const std::string& event)
    {
        EXPECT_TRUE(onMessageThread()) << name << " called off the message thread";
        log.push_back(name + ":" + event);
        // Runs after the event is logged, so whatever the hook triggers shows up behind it.
        if (hook)
            hook();
    }

    std::string name;
    std::vector<std::string>& log;
    std::function<void()> hook;
};

using Log = std::vector<std::string>;

struct ListenerListTest : ::testing::Test
{
    // Members are destroyed in reverse: the list goes first, while the recorders it points to
    // still exist, and the log they refer to goes last.
    Log log;
    Recorder a{"A", log}, b{"B", log}, c{"C", log};
    List list;

    void addAll()
    {
        list.add(&a);
        list.add(&b);
        list.add(&c);
    }
};

// No dispatch loop runs in this test, so the filled log shows that each call had delivered before
// it returned.
TEST_F(ListenerListTest, MessageThreadDeliversAtOnceInOrderWithoutDuplicates)
{
    addAll();
    list.add(&a);
    EXPECT_EQ(list.size(), 3);

    list.call(&Listener::flag, true);
    list.call([](Listener& l) { l.text("now"); });
    list.call(&Listener::ping);

    EXPECT_EQ(log, (Log{"A:flag=1", "B:flag=1", "C:flag=1", "A:text=now", "B:text=now", "C:text=now",
                        "A:ping", "B:ping", "C:ping"}));

    list.remove(&b);
    list.remove(&b);
    EXPECT_EQ(list.size(), 2);
    list.remove(&a);
    list.remove(&c);
    EXPECT_TRUE(list.isEmpty());
    list.call(&Listener::ping);
    EXPECT_EQ(log.size(), 9u);
}

TEST_F(ListenerListTest, OtherThreadQueuesUntilTheDispatchLoopRuns)
{
    addAll();
    const juce::String word("word");

    onOtherThread(
        [&]
        {
            list.call(&Listener::ping);
            list.call(&Listener::text, word);
            list.call(&Listener::trackFlag, uint8_t{3}, true);
            list.call([](Listener& l) { l.flag(false); });
        });
    EXPECT_TRUE(log.empty());

    ASSERT_TRUE(pumpUntil([&] { return log.size() == 12; }));
    EXPECT_EQ(log, (Log{"A:ping", "B:ping", "C:ping", "A:text=word", "B:text=word", "C:text=word",
                        "A:track3=1", "B:track3=1", "C:track3=1", "A:flag=0", "B:flag=0", "C:flag=0"}));
}

TEST_F(ListenerListTest, ArgumentsAreCopiedWhenTheCallIsMade)
{
    addAll();
    juce::String value("before");
    bool on = true;

    onOtherThread(
        [&]
        {
            list.call(&Listener::text, value);
            list.call(&Listener::flag, on);
        });
    // Changed after the calls were queued but before the loop runs; a queue that kept references
    // would deliver "after" and flag=0.
    value = "after";
    on = false;

    ASSERT_TRUE(pumpUntil([&] { return log.size() == 6; }));
    EXPECT_EQ(log[0], "A:text=before");
    EXPECT_EQ(log[5], "C:flag=1");

    // On the message thread too: the first listener changing the source does not reach the others.
    log.clear();
    // A logs first and then alters the source, so B and C would report "changed" if the argument
    // were read anew for each listener.
    a.hook = [&] { value = "changed"; };
    list.call(&Listener::text, value);
    EXPECT_EQ(log, (Log{"A:text=after", "B:text=after", "C:text=after"}));
}

// One row of the removal test; 0, 1 and 2 stand for A, B and C. A listener removing itself is
// still in the expected log, because a Recorder logs before it runs its hook.
struct RemovalCase
{
    const char* what;
    int remover;  // index of the listener whose callback removes
    int removed;  // index of the listener it removes
    Log expected; // of one delivery to A, B, C
};

TEST_F(ListenerListTest, RemovalDuringDeliverySkipsNoOneAndCallsNoOneTwice)
{
    const std::vector<RemovalCase> cases{
        {"self, first", 0, 0, {"A:ping", "B:ping", "C:ping"}},
        {"self, middle", 1, 1, {"A:ping", "B:ping", "C:ping"}},
        {"self, last", 2, 2, {"A:ping", "B:ping", "C:ping"}},
        {"one not yet called", 0, 1, {"A:ping", "C:ping"}},
        {"the last, not yet called", 0, 2, {"A:ping", "B:ping"}},
        {"one already called", 1, 0, {"A:ping", "B:ping", "C:ping"}},
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.what);
        Log caseLog;
        Recorder r[3]{{"A", caseLog}, {"B", caseLog}, {"C", caseLog}};
        List l;
        for (auto& x : r)
            l.add(&x);
        // Guards against shifting positions. If A at index 0 removes itself from a plain array, B
        // moves to 0 and C to 1, and a delivery that simply went on to index 1 would skip B. When
        // B removes A, C moves from 2 to 1 in the same way.
        r[tc.remover].hook = [&] { l.remove(&r[tc.removed]); };

        l.call(&Listener::ping);
        EXPECT_EQ(caseLog, tc.expected);
        EXPECT_EQ(l.size(), 2);
    }
}

TEST_F(ListenerListTest, AddedDuringDeliveryIsCalledFromTheNextDeliveryOn)
{
    list.add(&a);
    list.add(&b);
    // C joins at the end while ping is being delivered, so a delivery that kept checking the
    // current size would reach it too early.
    a.hook = [&] { list.add(&c); };

    list.call(&Listener::ping);
    EXPECT_EQ(log, (Log{"A:ping", "B:ping"}));

    a.hook = nullptr;
    list.call(&Listener::flag, true);
    EXPECT_EQ(log, (Log{"A:ping", "B:ping", "A:flag=1", "B:flag=1", "C:flag=1"}));
}

TEST_F(ListenerListTest, RegistrationBetweenQueueingAndDeliveryCounts)
{
    list.add(&a);
    list.add(&b);

    onOtherThread([&] { list.call(&Listener::ping); });
    // The ping is already queued here, but its listeners are looked up at delivery: A gets nothing
    // although it was registered when the call was made, and C is reached although it was not.
    list.remove(&a);
    list.add(&c);

    ASSERT_TRUE(pumpUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (Log{"B:ping", "C:ping"}));
}

TEST_F(ListenerListTest, NestedCallOnTheMessageThreadIsDeliveredAtOnce)
{
    list.add(&a);
    list.add(&b);
    a.hook = [&]
    {
        // Cleared first, because the nested flag reaches A as well and would run this hook again
        // without end.
        a.hook = nullptr;
        list.call(&Listener::flag, true);
    };

    list.call(&Listener::ping);
    // The nested call finishes for both listeners before the outer one goes on, so B sees the
    // later flag before the earlier ping.
    EXPECT_EQ(log, (Log{"A:ping", "A:flag=1", "B:flag=1", "B:ping"}));
}

TEST_F(ListenerListTest, MessageThreadCallOvertakesQueuedCalls)
{
    list.add(&a);
    onOtherThread([&] { list.call(&Listener::ping); });
    list.call(&Listener::flag, true);

    ASSERT_TRUE(pumpUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (Log{"A:flag=1", "A:ping"}));
}

// Sets a flag when the last copy of a queued capture goes, to see that calls are destroyed unrun.
struct Canary
{
    explicit Canary(std::shared_ptr<bool> f) : destroyed(std::move(f)) {}
    ~Canary() { *destroyed = true; }
    std::shared_ptr<bool> destroyed;
};

TEST(ListenerListLifetime, DestroyedListNeverRunsItsQueuedCalls)
{
    Log log;
    Recorder a{"A", log};
    auto destroyed = std::make_shared<bool>(false);

    {
        List list;
        list.add(&a);
        auto canary = std::make_shared<Canary>(destroyed);
        onOtherThread(
            [&]
            {
                list.call(&Listener::ping);
                list.call([canary](Listener& l) { l.flag(true); });
            });
        // Leaves the copy captured by the queued call as the last owner. The flag still unset
        // shows that the call is being held; the flag set after the block shows that destroying
        // the list freed it.
        canary.reset();
        EXPECT_FALSE(*destroyed);
    }
    EXPECT_TRUE(*destroyed);

    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    EXPECT_TRUE(log.empty());
}

TEST(ListenerListLifetime, DestroyedFromInsideADirectDeliveryStopsAfterTheCurrentListener)
{
    Log log;
    Recorder a{"A", log}, b{"B", log};
    auto list = std::make_unique<List>();
    list->add(&a);
    list->add(&b);
    // The list goes away inside its own call. The delivery has to notice this before moving on, so
    // B gets no ping.
    a.hook = [&] { list.reset(); };

    list->call(&Listener::ping);
    EXPECT_EQ(log, (Log{"A:ping"}));
}

TEST(ListenerListLifetime, DestroyedFromInsideAQueuedDeliveryDropsTheRest)
{
    Log log;
    Recorder a{"A", log}, b{"B", log};
    auto list = std::make_unique<List>();
    list->add(&a);
    list->add(&b);
    auto destroyed = std::make_shared<bool>(false);

    {
        auto canary = std::make_shared<Canary>(destroyed);
        onOtherThread(
            [&]
            {
                list->call(&Listener::ping);
                list->call([canary](Listener& l) { l.flag(true); });
            });
    }
    // Set once both calls are queued. The list then dies in the middle of the first: B loses its
    // ping, and the second call is freed unrun, which the Canary shows.
    a.hook = [&] { list.reset(); };

    ASSERT_TRUE(pumpUntil([&] { return list == nullptr; }));
    EXPECT_EQ(log, (Log{"A:ping"}));
    EXPECT_TRUE(*destroyed);

    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    EXPECT_EQ(log.size(), 1u);
}

TEST(ListenerListLifetime, WithoutListenersACallFromAnotherThreadLeavesNothingQueued)
{
    Log log;
    Recorder a{"A", log};
    List list;
    auto destroyed = std::make_shared<bool>(false);

    {
        auto canary = std::make_shared<Canary>(destroyed);
        // With no one registered the call is discarded at once, captures included. A call made
        // while someone listens is queued instead and does reach a listener added before its
        // delivery.
        onOtherThread([&] { list.call([canary](Listener& l) { l.ping(); }); });
    }
    EXPECT_TRUE(*destroyed) << "the call was kept although no one listens";

    list.add(&a);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    EXPECT_TRUE(log.empty());
}

TEST(ListenerListLifetime, DestroyedOnAnotherThreadWaitsOutTheDeliveryInProgress)
{
    struct Slow : Listener
    {
        void ping() override
        {
            started = true;
            juce::Thread::sleep(150);
            finished = true;
        }
        std::atomic<bool> started{false}, finished{false};
    } slow;

    auto list = std::make_unique<List>();
    list->add(&slow);
    std::atomic<bool> finishedWhenDestroyed{false}, done{false};

    std::thread other(
        [&]
        {
            list->call(&Listener::ping);
            while (!slow.started)
                juce::Thread::sleep(1);
            // Has to block until ping has returned. The next line reads finished right away, so a
            // reset that came back early would find it false.
            list.reset();
            finishedWhenDestroyed = slow.finished.load();
            done = true;
        });

    // The loop must run before the join: otherwise ping is never delivered and the other thread
    // waits for started forever.
    EXPECT_TRUE(pumpUntil([&] { return done.load(); }));
    other.join();
    EXPECT_TRUE(finishedWhenDestroyed);
}

TEST(ListenerListLifetime, ListsDyingOnAnotherThreadWhileTheMessageLoopRunsAreNeverReached)
{
    // Short-lived observed objects made and destroyed off the message thread, as a state load on a
    // host's thread does, while the message thread delivers what they queued.
    constexpr int rounds = 400;
    struct Counter : Listener
    {
        void ping() override { ++count; }
        int count = 0;
    } counter;

    std::vector<std::unique_ptr<List>> lists;
    for (int i = 0; i < rounds; ++i)
    {
        lists.push_back(std::make_unique<List>());
        lists.back()->add(&counter);
    }

    std::atomic<bool> done{false};
    std::thread other(
        [&]
        {
            for (auto& l : lists)
            {
                l->call(&Listener::ping);
                // Indexes 0, 3, 6 and so on destroy the list straight after the call; the others
                // yield first, so that a delivery may already be under way.
                if ((&l - lists.data()) % 3 != 0)
                    juce::Thread::yield();
                l.reset();
            }
            done = true;
        });

    EXPECT_TRUE(pumpUntil([&] { return done.load(); }, 20000));
    other.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    // An upper bound only, since timing decides how many pings arrive before their list dies. Each
    // list queued one, so more than 400 would mean a duplicate.
    EXPECT_LE(counter.count, rounds);
}

TEST(ListenerListOrder, CallsFromTwoThreadsKeepEachThreadsOrderBeyondTheInitialCapacity)
{
    // Far more calls than the queue starts with, while the message thread is not draining it.
    constexpr int perThread = 1000;
    std::vector<std::pair<int, int>> received;

    struct Sink : Listener
    {
        std::vector<std::pair<int, int>>* out;
    } sink;
    sink.out = &received;

    List list(32);
    list.add(&sink);

    auto producer = [&](int thread)
    {
        return std::thread(
            [&list, thread]
            {
                for (int i = 0; i < perThread; ++i)
                    list.call([thread, i](Listener& l)
                              { static_cast<Sink&>(l).out->emplace_back(thread, i); });
            });
    };
    auto t1 = producer(1), t2 = producer(2);
    // Both producers finish before the loop runs, so a list created for 32 calls has to hold all
    // 2000 and may drop none.
    t1.join();
    t2.join();

    ASSERT_TRUE(pumpUntil([&] { return received.size() == 2 * perThread; }));
    // The next number expected from thread 1 or 2. The threads may interleave freely: (1,0),
    // (2,0), (1,1) passes, while (1,1) before (1,0) fails.
    int next[3] = {0, 0, 0};
    for (auto [thread, i] : received)
        ASSERT_EQ(i, next[thread]++) << "thread " << thread;
}

TEST(ListenerListRealTime, QueueingFromAnotherThreadAllocatesNothing)
{
    Log log;
    Recorder a{"A", log};
    List list;
    list.add(&a);
    const juce::String name("Kick 808");

    // Several rounds, so reused storage is covered as well as the first use.
    for (std::size_t round = 0; round < 4; ++round)
    {
        // Not 0, so the check below fails if the thread never stores its count.
        std::size_t allocations = 99;
        onOtherThread(
            [&]
            {
                testing_support::ScopedAllocationCount count;
                for (int i = 0; i < 20; ++i)
                {
                    list.call(&Listener::ping);
                    list.call(&Listener::flag, true);
                    list.call(&Listener::text, name);
                    list.call(&Listener::trackFlag, static_cast<uint8_t>(i % 8), false);
                    list.call([i](Listener& l) { l.trackFlag(static_cast<uint8_t>(i), true); });
                }
                allocations = count.count();
            });
        EXPECT_EQ(allocations, 0u) << "round " << round;

        // 20 passes of 5 calls with one listener give 100 entries per round. Waiting for them also
        // drains the queue before the next round fills it again.
        ASSERT_TRUE(pumpUntil([&] { return log.size() == 100 * (round + 1); }));
    }
    EXPECT_EQ(log[2], "A:text=Kick 808");
    EXPECT_EQ(log[99], "A:track19=1");
}

// The audio thread goes on notifying while the message thread stands still: the queue grows only
// through the relay and only up to its maximum; beyond what is ready the audio thread drops its calls
// rather than allocate. What was queued arrives in order once the message thread runs, and the queue
// takes calls again afterwards.
TEST(ListenerListRealTime, AStalledMessageThreadMakesTheAudioThreadDropInsteadOfAllocating)
{
    struct Sink : Listener
    {
        std::vector<int> received;
    } sink;
    List list(32);
    list.add(&sink);

    constexpr int calls = 20000;
    std::size_t allocations = 99;
    std::vector<int> accepted;
    // Reserved up front, as a growing vector would allocate inside the counted section.
    accepted.reserve(calls);
    onOtherThread(
        [&]
        {
            const vek::ScopedRealtimeThread realtime;
            testing_support::ScopedAllocationCount count;
            for (int i = 0; i < calls; ++i)
            {
                // The result tells whether the call was taken. Noting those numbers lets the test
                // compare exactly what arrives, gaps included.
                if (list.call([i](Listener& l) { static_cast<Sink&>(l).received.push_back(i); }))
                    accepted.push_back(i);
                if (i % 64 == 0)
                    std::this_thread::yield(); // room for the relay to top up
            }
            allocations = count.count();
        });

    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(list.droppedCalls(), 0);
    EXPECT_EQ((int)accepted.size() + list.droppedCalls(), calls);
    // A list made for 32 calls starts with two segments of 32 and grows to its maximum multiple of that.
    EXPECT_LE((int)accepted.size(),
              vek::detail::DeferredCallQueue::maximumGrowth * 2 * vek::detail::CallSegment::capacity);

    ASSERT_TRUE(pumpUntil([&] { return sink.received.size() == accepted.size(); }));
    EXPECT_EQ(sink.received, accepted);

    // With the queue drained, 20 more calls have to fit without a further drop.
    const int droppedBefore = list.droppedCalls();
    onOtherThread(
        [&]
        {
            const vek::ScopedRealtimeThread realtime;
            for (int i = 0; i < 20; ++i)
                list.call([](Listener& l) { static_cast<Sink&>(l).received.push_back(-1); });
        });
    EXPECT_EQ(list.droppedCalls(), droppedBefore);
    ASSERT_TRUE(pumpUntil([&] { return sink.received.size() == accepted.size() + 20; }));
}

TEST(ListenerListRealTime, CopyingAStringOnlyCountsAReference)
{
    const juce::String source("Snare");
    // Starts after the source exists, so only the copy is counted. Equal addresses show that both
    // share one text, which the allocation-free text calls above rely on.
    testing_support::ScopedAllocationCount count;
    juce::String copy(source);
    EXPECT_EQ(count.count(), 0u);
    EXPECT_EQ(copy.getCharPointer().getAddress(), source.getCharPointer().getAddress());
}
} // namespace
