#pragma once

#include <juce_core/juce_core.h>

// Opens web pages and folders with the desktop's default application. On Linux the opener is started
// with an argument list, never through a shell, so nothing in an address or a path can run as a
// command. Message thread.
namespace kxopen
{
// The argument list that opens target on Linux; empty when target may not be opened: a web address
// must be http or https, a folder or file must be an absolute path.
juce::StringArray commandForWebPage(const juce::String& address);
juce::StringArray commandForFolder(const juce::File& folder);

// Starts the opener; false when there is nothing to open or it could not be started. The result of
// the opening itself is not awaited.
bool openWebPage(const juce::String& address);
// Shows a folder (or the folder of a file) in the file manager.
bool revealFolder(const juce::File& folder);

// Starts a program with an argument list, without a shell, its output discarded; false when it
// could not be started. Finished programs are reaped on the next call.
bool startDetached(const juce::StringArray& arguments);
} // namespace kxopen
