/*
 * Turns a web address or a path into an xdg-open argument list and starts it as a child process on
 * Linux and BSD. Other platforms use the same list only as a check, then leave the opening to
 * JUCE. An empty list means the target was refused, and both open functions then return false.
 */
#include "ui/shell/KXSystemOpener.h"

#include <memory>
#include <vector>

namespace kxopen
{
namespace
{
bool isWebAddress(const juce::String& address)
{
    const auto scheme = address.upToFirstOccurrenceOf(":", false, false).toLowerCase();
    return (scheme == "http" || scheme == "https") && address.containsNonWhitespaceChars() &&
           juce::URL(address).getDomain().isNotEmpty();
}
} // namespace

juce::StringArray commandForWebPage(const juce::String& address)
{
    const auto trimmed = address.trim();
    if (!isWebAddress(trimmed))
        return {};
    return {"xdg-open", trimmed};
}

juce::StringArray commandForFolder(const juce::File& target)
{
    if (target == juce::File() || !juce::File::isAbsolutePath(target.getFullPathName()))
        return {};
    // A path that is not an existing directory counts as a file, so its parent is opened instead.
    const auto folder = target.isDirectory() ? target : target.getParentDirectory();
    return {"xdg-open", folder.getFullPathName()};
}

bool startDetached(const juce::StringArray& arguments)
{
    if (arguments.isEmpty())
        return false;
    // Kept until they end, so that they are reaped and leave no zombies.
    static std::vector<std::unique_ptr<juce::ChildProcess>> running;
    // Runs before the new start, so the list holds only children not yet seen to end. It is static
    // and has no lock, hence the single calling thread.
    running.erase(std::remove_if(running.begin(), running.end(), [](auto& p) { return !p->isRunning(); }),
                  running.end());
    auto process = std::make_unique<juce::ChildProcess>();
    if (!process->start(arguments, 0))
        return false;
    running.push_back(std::move(process));
    return true;
}

bool openWebPage(const juce::String& address)
{
#if JUCE_LINUX || JUCE_BSD
    return startDetached(commandForWebPage(address));
#else
    return !commandForWebPage(address).isEmpty() && juce::URL(address.trim()).launchInDefaultBrowser();
#endif
}

bool revealFolder(const juce::File& folder)
{
#if JUCE_LINUX || JUCE_BSD
    return startDetached(commandForFolder(folder));
#else
    if (commandForFolder(folder).isEmpty())
        return false;
    folder.revealToUser();
    return true;
#endif
}
} // namespace kxopen
