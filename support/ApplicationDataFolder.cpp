#include "support/ApplicationDataFolder.h"

#include <mutex>
#include <optional>

namespace vek
{
namespace
{
// Built once; the platform is asked only on first use.
const juce::File& platformFolder()
{
    // On Windows the framework asks the shell for CSIDL_APPDATA and gives an empty File when that fails.
    static const juce::File folder =
        applicationDataFolderBelow(juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory));
    return folder;
}

struct Override
{
    std::mutex mutex;
    std::optional<juce::File> folder;
};

Override& overrideState()
{
    static Override state;
    return state;
}
} // namespace

juce::File applicationDataFolderBelow(const juce::File& platformBase)
{
    // getChildFile on an empty path would yield a folder at the file-system root.
    if (platformBase.getFullPathName().isEmpty())
        return {};

    auto base = platformBase;
#if JUCE_MAC
    base = base.getChildFile("Application Support");
#endif
    return base.getChildFile(kx::CompanyFolderName).getChildFile(kx::ProductFolderName);
}

juce::File applicationDataFolder()
{
    {
        auto& state = overrideState();
        const std::lock_guard<std::mutex> lock(state.mutex);
        if (state.folder.has_value())
            return *state.folder;
    }
    return platformFolder();
}

ScopedApplicationDataFolderOverride::ScopedApplicationDataFolderOverride(const juce::File& folder)
{
    auto& state = overrideState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    hadPrevious = state.folder.has_value();
    if (hadPrevious)
        previous = *state.folder;
    state.folder = folder;
}

ScopedApplicationDataFolderOverride::~ScopedApplicationDataFolderOverride()
{
    auto& state = overrideState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (hadPrevious)
        state.folder = previous;
    else
        state.folder.reset();
}
} // namespace vek
