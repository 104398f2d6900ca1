/*
 * Builds the paths of the sample library and the presets afresh on each call, so a change of
 * folder shows in the next path asked for. The sample paths hang below the current library folder
 * held here, the preset paths below the application data folder, which is looked up each time. An
 * empty base folder passes through the helpers as an empty File. The two stored folders are the
 * shared state, and both go through load and store so that threads can read them during a change.
 */
#include "library/KXLibraryLocations.h"

#include <atomic>

#include "support/ApplicationDataFolder.h"
#include "support/tables/KXTextTables.h"

KXLibraryLocations& KXLibraryLocations::get()
{
    static KXLibraryLocations instance;
    return instance;
}

KXLibraryLocations::KXLibraryLocations()
{
    // Both folders start out equal; they part when setLibraryFolder replaces the current one
    // alone.
    const auto folder =
        defaultLibraryFolderBelow(juce::File::getSpecialLocation(juce::File::userMusicDirectory));
    store(defaultLibraryFolder, folder);
    store(libraryFolder, folder);
}

juce::File KXLibraryLocations::defaultLibraryFolderBelow(const juce::File& musicFolder)
{
    if (musicFolder.getFullPathName().isEmpty())
        return {};
    return musicFolder.getChildFile(kx::CompanyFolderName).getChildFile(kx::ProductFolderName);
}

// The folder values are swapped whole through atomic access to a shared pointer, so that a reader on
// a pool thread never sees a path that is being replaced.
juce::File KXLibraryLocations::load(const SharedFile& field)
{
    // The local pointer keeps this value alive while it is copied out, even if a store replaces
    // the field meanwhile.
    const auto value = std::atomic_load(&field);
    return value != nullptr ? *value : juce::File();
}

void KXLibraryLocations::store(SharedFile& field, const juce::File& folder)
{
    // The new File is complete before its pointer is published.
    std::atomic_store(&field, SharedFile(std::make_shared<const juce::File>(folder)));
}

juce::File KXLibraryLocations::getDefaultLibraryFolder() const
{
    return load(defaultLibraryFolder);
}

juce::File KXLibraryLocations::getLibraryFolder() const
{
    return load(libraryFolder);
}

// Changes the stored path only. Moving files and remapping paths that point into the old folder is
// the caller's work, as in KXSampleManager::switchLibraryFolder.
void KXLibraryLocations::setLibraryFolder(const juce::File& folder)
{
    store(libraryFolder, folder);
}

juce::File KXLibraryLocations::getPresetsFolder() const
{
    const auto appData = vek::applicationDataFolder();
    if (appData.getFullPathName().isEmpty())
        return {};
    return appData.getChildFile(kx::PresetsFolderName);
}

juce::File KXLibraryLocations::presetsChild(const juce::String& name) const
{
    const auto presets = getPresetsFolder();
    return presets.getFullPathName().isEmpty() ? juce::File() : presets.getChildFile(name);
}

juce::File KXLibraryLocations::libraryChild(const juce::String& name) const
{
    // Taken once, so the emptiness test and the child path speak of the same folder even if
    // another thread swaps it in between.
    const auto library = getLibraryFolder();
    return library.getFullPathName().isEmpty() ? juce::File() : library.getChildFile(name);
}

juce::File KXLibraryLocations::getFactoryPresetsFolder() const
{
    return presetsChild(kx::FactoryPresetsFolderName);
}

juce::File KXLibraryLocations::getUserPresetsFolder() const
{
    return presetsChild(kx::UserPresetsFolderName);
}

juce::File KXLibraryLocations::getImportedPresetsFolder() const
{
    return presetsChild(kx::ImportedPresetsFolderName);
}

juce::File KXLibraryLocations::getImageCacheFolder() const
{
    return presetsChild(kx::ImageCacheFolderName);
}

juce::File KXLibraryLocations::getPresetLibraryIndexFile() const
{
    return presetsChild(kx::PresetLibraryIndexFileName);
}

juce::File KXLibraryLocations::getFactorySamplesFolder() const
{
    return libraryChild(kx::FactorySamplesFolderName);
}

juce::File KXLibraryLocations::getImportedSamplesFolder() const
{
    return libraryChild(kx::ImportedSamplesFolderName);
}

juce::File KXLibraryLocations::getExportedLoopsFolder() const
{
    return libraryChild(kx::ExportedLoopsFolderName);
}

KXLibraryLocations::ScopedDefaultLibraryFolderOverride::ScopedDefaultLibraryFolderOverride(
    const juce::File& folder)
{
    auto& locations = get();
    // Both values must be saved before the stores below. With default A and current B, an override
    // to X makes both X, and its end brings back A and B.
    previousDefault = locations.getDefaultLibraryFolder();
    previousCurrent = locations.getLibraryFolder();
    store(locations.defaultLibraryFolder, folder);
    store(locations.libraryFolder, folder);
}

KXLibraryLocations::ScopedDefaultLibraryFolderOverride::~ScopedDefaultLibraryFolderOverride()
{
    // Puts back what this object saw at its start, so nested overrides must end in reverse order.
    auto& locations = get();
    store(locations.defaultLibraryFolder, previousDefault);
    store(locations.libraryFolder, previousCurrent);
}
