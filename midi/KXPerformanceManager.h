#pragma once

#include <atomic>

class KXManager;

// The performance keys: cue, solo and snapshot keys with their hold switches. For now it holds
// what track playback reads: whether cue keys latch.
class KXPerformanceManager
{
public:
    explicit KXPerformanceManager(KXManager& owner) : manager(owner) { (void)manager; }

    // Read by the tracks on the audio thread; written without a lock.
    bool isHoldCue() const { return holdCue.load(std::memory_order_relaxed); }

    std::atomic<bool> holdCue{false};

private:
    KXManager& manager;

    KXPerformanceManager(const KXPerformanceManager&) = delete;
    KXPerformanceManager& operator=(const KXPerformanceManager&) = delete;
};
