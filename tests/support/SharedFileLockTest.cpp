// The lock around a write of a file that other instances of the program also write: it keeps out a
// second writer of this process and one of another process, and lets it in once released.

#include "support/SharedFileLock.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
// A holder of the lock elsewhere: it takes the lock, says so, and lets it go when told.
class Holder
{
public:
    virtual ~Holder() = default;
    virtual void take(const juce::File& file) = 0;
    virtual void release() = 0;
};

class ThreadHolder : public Holder
{
public:
    void take(const juce::File& file) override
    {
        thread = std::thread(
            [this, file]
            {
                const vek::SharedFileLock lock(file);
                taken.signal();
                letGo.wait();
            });
        taken.wait();
    }

    void release() override
    {
        letGo.signal();
        thread.join();
    }

private:
    std::thread thread;
    juce::WaitableEvent taken, letGo;
};

class ProcessHolder : public Holder
{
public:
    void take(const juce::File& file) override
    {
        ASSERT_EQ(::pipe(toParent), 0);
        ASSERT_EQ(::pipe(toChild), 0);
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            char c = 0;
            {
                const vek::SharedFileLock lock(file);
                c = lock.isHeld() ? 'y' : 'n';
                (void)!::write(toParent[1], &c, 1);
                (void)!::read(toChild[0], &c, 1);
            }
            ::_exit(0);
        }
        char c = 0;
        ASSERT_EQ(::read(toParent[0], &c, 1), 1);
        ASSERT_EQ(c, 'y');
    }

    void release() override
    {
        const char c = 'x';
        ASSERT_EQ(::write(toChild[1], &c, 1), 1);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        for (const int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
            ::close(fd);
    }

private:
    pid_t child = -1;
    int toParent[2]{-1, -1}, toChild[2]{-1, -1};
};
} // namespace

TEST(SharedFileLock, KeepsOutAnotherWriterOfThisOrAnotherProcessUntilReleased)
{
    const auto folder = testing_support::makeUniqueTempFolder("SharedFileLock");
    const auto file = folder.getChildFile("shared-lock-test.kxb");

    const std::pair<const char*, std::function<std::unique_ptr<Holder>()>> holders[] = {
        {"another thread of this process", [] { return std::make_unique<ThreadHolder>(); }},
        {"another process", [] { return std::make_unique<ProcessHolder>(); }},
    };
    for (const auto& [where, make] : holders)
    {
        SCOPED_TRACE(where);
        auto holder = make();
        holder->take(file);
        {
            const vek::SharedFileLock contender(file, 0);
            EXPECT_FALSE(contender.isHeld());
        }
        holder->release();
        const vek::SharedFileLock after(file, 0);
        EXPECT_TRUE(after.isHeld());
    }
    folder.deleteRecursively();
}
