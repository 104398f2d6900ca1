#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The well-known folders of the content library: where the sample library lives by default and now,
// and the folder of the presets and their index. It only computes paths; nothing on disk is created,
// opened or checked here.
//
// Readers take a copy of the folder they need when they need it and never keep a reference into the
// instance. The current sample-library folder is replaced as a whole, so a reader on another thread
// sees the old or the new folder, never a mixture.
class KXLibraryLocations
{
public:
    // The one instance of the program or loaded plug-in, built on first use (thread-safe).
    static KXLibraryLocations& get();

    // The user's music folder, "Halvorsteen", "Brevonix 4"; empty when the platform names no music folder.
    juce::File getDefaultLibraryFolder() const;
    // The current sample-library folder: the default until the sample library's index or a library
    // transfer sets another.
    juce::File getLibraryFolder() const;
    void setLibraryFolder(const juce::File& folder);

    // "Presets" in the application-data folder (it follows that folder's override too); empty when
    // the application-data folder is unknown.
    juce::File getPresetsFolder() const;
    juce::File getFactoryPresetsFolder() const;
    juce::File getUserPresetsFolder() const;
    juce::File getImportedPresetsFolder() const;
    juce::File getImageCacheFolder() const;
    juce::File getPresetLibraryIndexFile() const;

    // Sub-folders of the current sample library (never of the default one); empty while it is unknown.
    juce::File getFactorySamplesFolder() const;
    juce::File getImportedSamplesFolder() const;
    juce::File getExportedLoopsFolder() const;

    // The default library folder below a given music folder; an empty base gives an empty File rather
    // than a path below the file-system root.
    static juce::File defaultLibraryFolderBelow(const juce::File& musicFolder);

    // Redirects the default and the current sample-library folder for its lifetime (tests); nests,
    // restoring both folders as they were.
    class ScopedDefaultLibraryFolderOverride
    {
    public:
        explicit ScopedDefaultLibraryFolderOverride(const juce::File& folder);
        ~ScopedDefaultLibraryFolderOverride();

        ScopedDefaultLibraryFolderOverride(const ScopedDefaultLibraryFolderOverride&) = delete;
        ScopedDefaultLibraryFolderOverride& operator=(const ScopedDefaultLibraryFolderOverride&) = delete;

    private:
        juce::File previousDefault;
        juce::File previousCurrent;
    };

    KXLibraryLocations(const KXLibraryLocations&) = delete;
    KXLibraryLocations& operator=(const KXLibraryLocations&) = delete;

private:
    KXLibraryLocations();

    using SharedFile = std::shared_ptr<const juce::File>;
    static juce::File load(const SharedFile& field);
    static void store(SharedFile& field, const juce::File& folder);
    juce::File presetsChild(const juce::String& name) const;
    juce::File libraryChild(const juce::String& name) const;

    // Only the override replaces the default folder; the current one follows the library.
    SharedFile defaultLibraryFolder;
    SharedFile libraryFolder;
};
