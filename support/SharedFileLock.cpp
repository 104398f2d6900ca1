#include "support/SharedFileLock.h"

#include <chrono>
#include <map>
#include <mutex>

namespace vek
{
// The system's lock belongs to the process, not to the thread or the object: a mutex per name keeps
// two holders of this process apart, and only its holder takes the system's lock.
struct SharedFileLock::Entry
{
    explicit Entry(const juce::String& name) : processes(name) {}

    std::timed_mutex threads;
    juce::InterProcessLock processes;
};

SharedFileLock::SharedFileLock(const juce::File& file, int timeoutMs)
{
    // Named after the file's name alone: the few shared files each get a lock file of their own in
    // the system's lock folder, however many folders hold one.
    static std::mutex registryLock;
    static std::map<juce::String, std::shared_ptr<Entry>> registry;
    {
        const std::lock_guard<std::mutex> l(registryLock);
        const auto fileName = file.getFileName();
        const auto name =
            "Brevonix4-" +
            (fileName.length() <= 64 ? fileName : juce::String::toHexString(fileName.hashCode64())) + ".lock";
        auto& e = registry[name];
        if (e == nullptr)
            e = std::make_shared<Entry>(name);
        entry = e;
    }

    const auto start = juce::Time::getMillisecondCounter();
    if (!entry->threads.try_lock_for(std::chrono::milliseconds(timeoutMs)))
    {
        entry.reset();
        return;
    }
    const auto waited = (int)(juce::Time::getMillisecondCounter() - start);
    held = entry->processes.enter(juce::jmax(0, timeoutMs - waited));
    if (!held)
    {
        entry->threads.unlock();
        entry.reset();
    }
}

SharedFileLock::~SharedFileLock()
{
    if (!held)
        return;
    entry->processes.exit();
    entry->threads.unlock();
}
} // namespace vek
