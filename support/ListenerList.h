#pragma once

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/RealtimeThread.h"
#include "support/WakeSignal.h"

namespace vek
{
namespace detail
{
// One deferred notification: a callable applied to each listener in turn. It lives inline so that
// queueing it from the audio thread never touches the heap.
class DeferredCall
{
public:
    static constexpr std::size_t inlineCapacity = 64;

    DeferredCall() noexcept = default;
    ~DeferredCall() { reset(); }

    DeferredCall(const DeferredCall&) = delete;
    DeferredCall& operator=(const DeferredCall&) = delete;

    template <class ListenerType, class Fn>
    void emplace(Fn&& fn)
    {
        using Stored = std::decay_t<Fn>;
        static_assert(sizeof(Stored) <= inlineCapacity,
                      "a listener call queued off the message thread must capture at most 64 bytes");
        static_assert(alignof(Stored) <= alignof(std::max_align_t), "over-aligned listener call");
        static_assert(std::is_nothrow_destructible_v<Stored>, "listener call with a throwing destructor");

        jassert(ops == nullptr);
        ::new (static_cast<void*>(storage)) Stored(std::forward<Fn>(fn));
        ops = &opsFor<ListenerType, Stored>;
    }

    void invoke(void* listener) { ops->invoke(storage, listener); }

    void reset() noexcept
    {
        if (ops != nullptr)
        {
            ops->destroy(storage);
            ops = nullptr;
        }
    }

private:
    struct Ops
    {
        void (*invoke)(void* storage, void* listener);
        void (*destroy)(void* storage) noexcept;
    };

    template <class ListenerType, class Stored>
    static void invokeAs(void* s, void* listener)
    {
        (*static_cast<Stored*>(s))(*static_cast<ListenerType*>(listener));
    }

    template <class Stored>
    static void destroyAs(void* s) noexcept
    {
        static_cast<Stored*>(s)->~Stored();
    }

    template <class ListenerType, class Stored>
    static constexpr Ops opsFor{&invokeAs<ListenerType, Stored>, &destroyAs<Stored>};

    alignas(std::max_align_t) unsigned char storage[inlineCapacity];
    const Ops* ops = nullptr;
};

// A fixed block of deferred calls; the queue is a chain of these, so it grows without moving calls.
struct CallSegment
{
    static constexpr int capacity = 32;

    DeferredCall calls[capacity];
    int used = 0;
    CallSegment* next = nullptr;
};

inline void deleteSegments(CallSegment* chain) noexcept
{
    while (chain != nullptr)
        delete std::exchange(chain, chain->next);
}

// Calls taken out of the queue for one delivery. Whatever is left when it goes (the list died during
// the delivery) is destroyed unrun.
class CallBatch
{
public:
    explicit CallBatch(CallSegment* chain) noexcept : head(chain), segment(chain) {}
    ~CallBatch()
    {
        for (auto* s = head; s != nullptr; s = s->next)
            for (int i = 0; i < s->used; ++i)
                s->calls[i].reset();
        deleteSegments(head);
    }

    CallBatch(const CallBatch&) = delete;
    CallBatch& operator=(const CallBatch&) = delete;

    DeferredCall* next() noexcept
    {
        while (segment != nullptr && index == segment->used)
        {
            segment = segment->next;
            index = 0;
        }
        return segment != nullptr ? &segment->calls[index++] : nullptr;
    }

    // Hands the emptied segments back for reuse; every call must have been run and reset.
    CallSegment* release() noexcept
    {
        for (auto* s = head; s != nullptr; s = s->next)
            s->used = 0;
        segment = nullptr;
        return std::exchange(head, nullptr);
    }

private:
    CallSegment* head;
    CallSegment* segment;
    int index = 0;
};

// The queue of deferred calls: appended from any thread under a spin lock, taken whole by the message
// thread. Its segments are allocated up front and recycled after each delivery; when callers run
// ahead of the message thread, the relay thread adds spare segments so that the caller still finds
// one ready, up to a maximum. A real-time caller that finds none ready drops its call.
class DeferredCallQueue
{
public:
    // The most the relay grows a queue to, in multiples of its initial capacity.
    static constexpr int maximumGrowth = 32;

    explicit DeferredCallQueue(int minimumCapacity)
        : spareTarget(juce::jmax(1, (minimumCapacity - 1) / CallSegment::capacity)),
          maxSegments(maximumGrowth * (spareTarget + 1))
    {
        for (int i = 0; i <= spareTarget; ++i)
            pushSpare(new CallSegment());
    }

    ~DeferredCallQueue()
    {
        dropAll();
        deleteSegments(spares);
    }

    DeferredCallQueue(const DeferredCallQueue&) = delete;
    DeferredCallQueue& operator=(const DeferredCallQueue&) = delete;

    // Any thread. Returns false when the call was dropped: only a real-time thread drops, when no
    // segment is ready for it (the relay has not caught up, or the queue holds its maximum while
    // the message thread stands still); it never allocates. Any other thread allocates a segment
    // as a last resort and never loses a call. refill is set when spare segments ran low and
    // should be topped up (off this thread).
    template <class ListenerType, class Fn>
    bool push(Fn&& fn, bool& refill)
    {
        std::unique_ptr<CallSegment> extra;
        const bool realtime = ScopedRealtimeThread::isCurrentThreadRealtime();

        for (;;)
        {
            {
                const juce::SpinLock::ScopedLockType sl(lock);
                const bool tailFull = tail == nullptr || tail->used == CallSegment::capacity;

                if (!tailFull || spares != nullptr || extra != nullptr)
                {
                    if (tailFull)
                    {
                        auto* segment = spares != nullptr ? popSpare() : extra.release();
                        (tail == nullptr ? head : tail->next) = segment;
                        tail = segment;
                        ++numQueuedSegments;
                    }

                    tail->calls[tail->used].template emplace<ListenerType>(std::forward<Fn>(fn));
                    ++tail->used;

                    if (extra != nullptr)
                        pushSpare(extra.release());

                    refill = wantsRefill();
                    return true;
                }

                if (realtime)
                {
                    ++numDropped;
                    refill = wantsRefill();
                    return false;
                }
            }

            // Reached only when callers outran both the message thread and the relay's top-ups.
            extra.reset(new CallSegment());
        }
    }

    // Calls dropped so far (any thread).
    int droppedCalls() const noexcept { return numDropped.load(); }

    // Message thread: detaches every queued call, in queue order.
    CallSegment* takeAll() noexcept
    {
        const juce::SpinLock::ScopedLockType sl(lock);
        tail = nullptr;
        numQueuedSegments = 0;
        return std::exchange(head, nullptr);
    }

    // Message thread: keeps emptied segments for reuse (bounded, so one burst does not hold memory
    // for ever) and frees the rest.
    void recycle(CallSegment* chain) noexcept
    {
        CallSegment* surplus = nullptr;
        {
            const juce::SpinLock::ScopedLockType sl(lock);

            while (chain != nullptr)
            {
                auto* segment = std::exchange(chain, chain->next);

                if (numSpares < 2 * (spareTarget + 1))
                    pushSpare(segment);
                else
                    segment->next = std::exchange(surplus, segment);
            }
        }
        deleteSegments(surplus);
    }

    // Off the audio thread: allocates spare segments until the target is back, as long as the
    // queue stays within its maximum.
    void topUp()
    {
        int missing;
        {
            const juce::SpinLock::ScopedLockType sl(lock);
            missing = juce::jmin(spareTarget - numSpares, maxSegments - numQueuedSegments - numSpares);
        }

        for (; missing > 0; --missing)
        {
            auto* segment = new CallSegment();
            const juce::SpinLock::ScopedLockType sl(lock);
            pushSpare(segment);
        }
    }

    // Destroys every queued call unrun and releases its storage.
    void dropAll() noexcept { CallBatch dropped(takeAll()); }

private:
    // Under the lock.
    bool wantsRefill() const noexcept
    {
        return numSpares < spareTarget && numQueuedSegments + numSpares < maxSegments;
    }

    CallSegment* popSpare() noexcept
    {
        --numSpares;
        auto* segment = std::exchange(spares, spares->next);
        segment->next = nullptr;
        return segment;
    }

    void pushSpare(CallSegment* segment) noexcept
    {
        segment->next = std::exchange(spares, segment);
        ++numSpares;
    }

    const int spareTarget; // kept ready beyond the segment being filled
    // What the relay lets the queue grow to while the message thread stands still: a host that
    // never runs it must not make the queue grow for ever.
    const int maxSegments;
    juce::SpinLock lock;
    CallSegment* head = nullptr;
    CallSegment* tail = nullptr;
    CallSegment* spares = nullptr;
    int numSpares = 0;
    int numQueuedSegments = 0;
    std::atomic<int> numDropped{0};
};

class ListenerListCore;

// One process-wide thread that posts the message-thread deliveries of lists that queued calls off
// the message thread. Posting a message allocates inside the framework's message queue and takes its
// lock, which the audio thread must not do; the caller only wakes this thread instead, wait-free.
class ListenerListRelay : private juce::Thread
{
public:
    static std::shared_ptr<ListenerListRelay> getInstance()
    {
        static juce::SpinLock lock;
        static std::weak_ptr<ListenerListRelay> instance;

        const juce::SpinLock::ScopedLockType sl(lock);
        auto relay = instance.lock();

        if (relay == nullptr)
        {
            relay.reset(new ListenerListRelay());
            relay->startThread();
            instance = relay;
        }
        return relay;
    }

    ~ListenerListRelay() override
    {
        signalThreadShouldExit();
        signal.signal();
        stopThread(-1);
    }

    void add(ListenerListCore* list)
    {
        const std::lock_guard<std::mutex> l(registryLock);
        lists.push_back(list);
    }

    // After this returns the relay no longer touches the list.
    void remove(ListenerListCore* list) noexcept
    {
        const std::lock_guard<std::mutex> l(registryLock);
        lists.erase(std::remove(lists.begin(), lists.end(), list), lists.end());
    }

    // Any thread, the audio thread included: no lock, no allocation.
    void wake() noexcept { signal.signal(); }

private:
    ListenerListRelay() : juce::Thread("Listener relay") {}

    void run() override;

    WakeSignal signal;
    std::mutex registryLock;
    std::vector<ListenerListCore*> lists;
};

// What a posted delivery knows of its list. The list detaches itself when it dies, under the lock
// that a delivery holds while it runs, so a dying list waits out a delivery in progress on the
// message thread and no later message reaches it. Recursive: a list destroyed from inside its own
// delivery detaches on the thread that already holds it.
struct DeliveryGate
{
    std::recursive_mutex lock;
    ListenerListCore* list = nullptr;
    std::atomic<bool> posted{false};
};

// The part of a listener list that does not depend on the listener type: the queue and its way onto
// the message thread.
class ListenerListCore
{
protected:
    explicit ListenerListCore(int queueCapacity)
        : queue(queueCapacity), gate(std::make_shared<DeliveryGate>()),
          relay(ListenerListRelay::getInstance())
    {
        gate->list = this;
        relay->add(this);
    }

    virtual ~ListenerListCore() { stopQueuedDelivery(); }

    // Any thread other than the message thread. A list without listeners queues nothing, so an object
    // that nobody observes (a scratch copy) never leaves a delivery behind. Returns false when the
    // call was dropped (see DeferredCallQueue::push).
    template <class ListenerType, class Fn>
    bool enqueue(Fn&& fn)
    {
        if (numListeners.load() == 0)
            return true;

        bool reserveLow = false;
        const bool queued = queue.template push<ListenerType>(std::forward<Fn>(fn), reserveLow);

        bool wake = reserveLow && !refillWanted.exchange(true);

        // A delivery already posted will take this call too: it detaches the queue only after
        // clearing its posted flag. A dropped call still wakes one, for what is queued already.
        if (!gate->posted.exchange(true))
        {
            deliveryWanted = true;
            wake = true;
        }

        if (wake)
            relay->wake();
        return queued;
    }

    // Destruction: no relay pass reaches the list afterwards, a delivery running on the message
    // thread is waited out, no posted one reaches the list later, and queued calls are destroyed
    // unrun. Idempotent.
    void stopQueuedDelivery() noexcept
    {
        relay->remove(this);
        {
            const std::lock_guard<std::recursive_mutex> l(gate->lock);
            gate->list = nullptr;
        }
        queue.dropAll();
    }

    // Message thread, holding the gate: runs the queued calls.
    virtual void deliverQueued() = 0;

    DeferredCallQueue queue;
    std::atomic<int> numListeners{0};

private:
    friend class ListenerListRelay;

    struct DeliveryMessage : juce::MessageManager::MessageBase
    {
        explicit DeliveryMessage(std::shared_ptr<DeliveryGate> g) : gate(std::move(g)) {}

        void messageCallback() override
        {
            const std::lock_guard<std::recursive_mutex> l(gate->lock);
            gate->posted = false;

            if (gate->list != nullptr)
                gate->list->deliverQueued();
        }

        const std::shared_ptr<DeliveryGate> gate;
    };

    // Relay thread, with the list registered.
    void service()
    {
        if (refillWanted.exchange(false))
            queue.topUp();

        // When the message cannot be posted (no message loop), the calls stay queued for the next one.
        if (deliveryWanted.exchange(false))
            if (!(new DeliveryMessage(gate))->post())
                gate->posted = false;
    }

    std::atomic<bool> deliveryWanted{false};
    std::atomic<bool> refillWanted{false};
    const std::shared_ptr<DeliveryGate> gate;
    const std::shared_ptr<ListenerListRelay> relay;
};

inline void ListenerListRelay::run()
{
    for (;;)
    {
        signal.wait();

        if (threadShouldExit())
            return;

        const std::lock_guard<std::mutex> l(registryLock);
        for (auto* list : lists)
            list->service();
    }
}
} // namespace detail

// The notification channel of an observable class. Listeners are only ever called on the message
// thread: a call made there is delivered at once; a call made on any other thread is queued (without
// allocating) and delivered later on the message thread, in the order the calls were made. A call
// made off the message thread while no listener is registered is dropped. So is a call made on a
// real-time thread (the audio block) while the queue is full because the message thread stands
// still: the listeners miss that change, and whoever coalesces posts must not wait for it. A list destroyed
// on another thread while the message thread delivers its queued calls waits for that delivery to end.
template <class ListenerType>
class ListenerList : private detail::ListenerListCore
{
public:
    static constexpr int defaultQueueCapacity = 128;

    ListenerList() : ListenerList(defaultQueueCapacity) {}

    // queueCapacity: calls that can wait for the message thread before the queue needs to grow.
    explicit ListenerList(int queueCapacity) : detail::ListenerListCore(queueCapacity) {}

    ~ListenerList() override
    {
        stopQueuedDelivery();
        listeners.clear();
        numListeners = 0;

        // A delivery in progress (the list destroyed from inside a callback) stops after the
        // current listener.
        for (auto* d = activeDeliveries; d != nullptr; d = d->outer)
            d->listGone = true;
    }

    // Message thread only.
    void add(ListenerType* listener)
    {
        jassert(listener != nullptr);
        if (listener != nullptr)
        {
            listeners.addIfNotAlreadyThere(listener);
            numListeners = listeners.size();
        }
    }

    // Message thread only; safe during a delivery.
    void remove(ListenerType* listener)
    {
        const int index = listeners.indexOf(listener);
        if (index < 0)
            return;

        listeners.remove(index);
        numListeners = listeners.size();

        for (auto* d = activeDeliveries; d != nullptr; d = d->outer)
        {
            if (index < d->end)
                --d->end;
            if (index < d->next)
                --d->next;
        }
    }

    int size() const noexcept { return listeners.size(); }
    // Calls dropped on a real-time thread so far.
    int droppedCalls() const noexcept { return queue.droppedCalls(); }
    bool isEmpty() const noexcept { return listeners.isEmpty(); }

    // cb(ListenerType&) for every listener. Off the message thread cb is copied into the queue.
    // Returns false when the call was dropped: only on a real-time thread (ScopedRealtimeThread),
    // when the queue has no room ready because the message thread stands still.
    template <class Callback>
    bool call(Callback&& cb)
    {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            deliverNow(cb);
            return true;
        }
        return enqueue<ListenerType>(std::forward<Callback>(cb));
    }

    // Calls fn on every listener with copies of args taken now.
    template <class... MethodArgs, class... Args>
    bool call(void (ListenerType::*fn)(MethodArgs...), Args&&... args)
    {
        static_assert(sizeof...(MethodArgs) == sizeof...(Args), "wrong number of arguments");
        return call(BoundCall<void (ListenerType::*)(MethodArgs...), std::decay_t<MethodArgs>...>{
            fn, std::tuple<std::decay_t<MethodArgs>...>(std::forward<Args>(args)...)});
    }

private:
    template <class Fn, class... Values>
    struct BoundCall
    {
        Fn fn;
        std::tuple<Values...> args;

        void operator()(ListenerType& l)
        {
            std::apply([&](auto&... a) { (l.*fn)(a...); }, args);
        }
    };

    // One delivery in progress; deliveries nest when a callback makes a call of its own.
    struct Delivery
    {
        int next;
        int end;
        Delivery* outer;
        bool listGone = false;
    };

    struct DeliveryScope
    {
        DeliveryScope(ListenerList& l, int end) : list(l), delivery{0, end, l.activeDeliveries}
        {
            list.activeDeliveries = &delivery;
        }

        ~DeliveryScope()
        {
            if (!delivery.listGone)
                list.activeDeliveries = delivery.outer;
        }

        ListenerList& list;
        Delivery delivery;
    };

    // Message thread. Returns false when a callback destroyed the list.
    template <class Fn>
    bool deliverNow(Fn& fn)
    {
        DeliveryScope scope(*this, listeners.size());
        auto& d = scope.delivery;

        while (d.next < d.end)
        {
            auto* listener = listeners.getUnchecked(d.next++);
            fn(*listener);

            if (d.listGone)
                return false;
        }
        return true;
    }

    void deliverQueued() override
    {
        detail::CallBatch batch(queue.takeAll());

        while (auto* deferred = batch.next())
        {
            auto apply = [deferred](ListenerType& l) { deferred->invoke(&l); };
            const bool alive = deliverNow(apply);
            deferred->reset();

            if (!alive)
                return; // the batch destroys the remaining calls unrun
        }

        queue.recycle(batch.release());
    }

    juce::Array<ListenerType*> listeners;
    Delivery* activeDeliveries = nullptr;

    JUCE_DECLARE_NON_COPYABLE(ListenerList)
};
} // namespace vek
