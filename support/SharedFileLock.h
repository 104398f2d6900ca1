#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vek
{
// Held while a file that other instances also write (the plug-ins of one host, the standalone
// program) is read, merged and written back: one writer at a time, in this process and between
// processes. A holder that hangs is waited for only timeoutMs; the write then goes ahead unlocked,
// as it would without the lock. Not for the audio thread.
class SharedFileLock
{
public:
    static constexpr int defaultTimeoutMs = 3000;

    explicit SharedFileLock(const juce::File& file, int timeoutMs = defaultTimeoutMs);
    ~SharedFileLock();

    // False when the wait ran out (or the system gave no lock).
    bool isHeld() const { return held; }

private:
    struct Entry;
    std::shared_ptr<Entry> entry;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE(SharedFileLock)
};
} // namespace vek
