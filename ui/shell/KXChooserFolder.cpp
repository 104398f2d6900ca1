/*
 * Returns the first candidate with a non-empty path that is a directory, then the home folder, and
 * "/" when that is missing too.
 */
#include "ui/shell/KXChooserFolder.h"

namespace kxshell
{
juce::File chooserFolder(std::initializer_list<juce::File> candidates)
{
    for (const auto& folder : candidates)
        if (folder.getFullPathName().isNotEmpty() && folder.isDirectory())
            return folder;
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    return home.isDirectory() ? home : juce::File("/");
}
} // namespace kxshell
