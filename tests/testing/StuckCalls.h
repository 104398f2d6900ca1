#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "testing/Slowdown.h"

namespace testing_support
{
// Lets a reader stuck in the open of the named pipe at file go on (it then reads an empty file);
// false while none waits. Never blocks.
inline bool releasePipe(const juce::File& file)
{
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// A named pipe standing for a file on a hung network mount: opening it for reading waits until
// someone opens its other end.
class NamedPipe
{
public:
    explicit NamedPipe(const juce::File& f) : file(f)
    {
        made =
            f.getParentDirectory().createDirectory() && ::mkfifo(f.getFullPathName().toRawUTF8(), 0600) == 0;
    }

    bool wasMade() const { return made; }

    bool release() const { return releasePipe(file); }

    const juce::File file;

private:
    bool made = false;
};

// Guards a call that must not wait for a stuck job: if the call has not returned within limitMs,
// unstick() runs, again and again until it has, so that the test fails instead of hanging.
class Watchdog
{
public:
    explicit Watchdog(std::function<void()> unstick, int limitMs = 3000)
        : thread(
              [this, u = std::move(unstick), limitMs]
              {
                  const auto end =
                      std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs * slowdown);
                  while (!done && std::chrono::steady_clock::now() < end)
                      std::this_thread::sleep_for(std::chrono::milliseconds(10));
                  while (!done)
                  {
                      fired = true;
                      u();
                      std::this_thread::sleep_for(std::chrono::milliseconds(10));
                  }
              })
    {
    }

    ~Watchdog() { returned(); }

    // The guarded call has returned: true when it did so before the watchdog had to step in.
    bool returned()
    {
        done = true;
        if (thread.joinable())
            thread.join();
        return !fired;
    }

private:
    std::atomic<bool> done{false}, fired{false};
    std::thread thread;
};
} // namespace testing_support
