#pragma once

#include <juce_core/juce_core.h>

// The folder names below; included here so that they are ready for any caller, even a global's initialiser.
#include "support/tables/KXTextTables.h"

// The per-user folder of settings, indexes, mappings and presets, shared by the standalone program and
// the plug-ins of one user. Every per-user path starts here, so a test can move all of them at once.

namespace vek
{
// The folder as a path; nothing on disk is created or opened. Safe to call from any thread.
// An empty juce::File means the platform reported no application-data base: nothing may be written then.
juce::File applicationDataFolder();

// The platform's folder below a given base, without the override: on macOS base/"Application Support",
// then "Halvorsteen"/"Brevonix 4"; elsewhere base/"Halvorsteen"/"Brevonix 4". An empty base gives an
// empty File rather than a path below the file-system root.
juce::File applicationDataFolderBelow(const juce::File& platformBase);

// Redirects applicationDataFolder() for its lifetime (tests); nests, restoring the previous folder.
class ScopedApplicationDataFolderOverride
{
public:
    explicit ScopedApplicationDataFolderOverride(const juce::File& folder);
    ~ScopedApplicationDataFolderOverride();

    ScopedApplicationDataFolderOverride(const ScopedApplicationDataFolderOverride&) = delete;
    ScopedApplicationDataFolderOverride& operator=(const ScopedApplicationDataFolderOverride&) = delete;

private:
    juce::File previous;
    bool hadPrevious = false;
};
} // namespace vek
