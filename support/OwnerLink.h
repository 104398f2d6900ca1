#pragma once

#include <memory>
#include <mutex>

namespace vek
{
// How a pool job that teardown may leave behind (a SelfContainedJob stuck in a file call on a hung
// mount) reaches the object it works for. Every use holds the link's lock; once the owner has cut the
// link, before it goes, a use does nothing. Uses are short and never block on files: the blocking
// work stays outside them, so cutting the link never waits for a stuck call.
template <typename Owner>
class OwnerLink
{
public:
    explicit OwnerLink(Owner& o) : owner(&o) {}

    static std::shared_ptr<OwnerLink> to(Owner& o) { return std::make_shared<OwnerLink>(o); }

    // Runs use(owner) while the owner exists; false when the link has been cut.
    template <typename Use>
    bool use(Use&& useOwner)
    {
        const std::lock_guard<std::recursive_mutex> l(mutex);
        if (owner == nullptr)
            return false;
        useOwner(*owner);
        return true;
    }

    // Waits for a use in progress; no use runs after it.
    void cut()
    {
        const std::lock_guard<std::recursive_mutex> l(mutex);
        owner = nullptr;
    }

private:
    std::recursive_mutex mutex;
    Owner* owner;
};
} // namespace vek
