#pragma once

#include "library/KXPackArchive.h"
#include "library/KXPackImportJournal.h"
#include "library/KXPresetManager.h"
#include "support/AtomicFileWriter.h"
#include "support/OwnerLink.h"
#include "support/ThreadPool.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

enum class KXPopupType : uint8_t;

namespace vek
{
class ZipReader;
class TreeReader;
} // namespace vek

// Installs one pack archive into the library: samples into the sample library, presets into the
// preset folders with their sample references rewritten, the image into the image cache, and the
// pack record into the library. Everything a manifest names is checked before the first byte is
// written: a name that is not one path component, an entry larger than its archive allows, or an
// archive posing as the factory set outside the factory download fails the whole import.
//
// The job's name is "import-pack_" + jobName; jobName (or packName) "factory" marks the factory
// download's install, the only one that may install into the factory folders.
//
// Self-contained: it works on its own copies and reaches the preset manager only through the link,
// holding it for each short call, so teardown may leave it behind in a file call that hangs. Once
// it has been asked to stop it removes what it wrote and renames nothing into place.
class KXPresetManager::ImportPackJob : public vek::SelfContainedJob
{
public:
    ImportPackJob(KXPresetManager& owner, const juce::URL& packUrl, const juce::String& jobName,
                  const juce::String& packName, std::atomic<double>* progress);
    ~ImportPackJob() override;

    JobStatus runJob() override;

    // The whole import on the calling thread; true when a pack (or the factory set) was installed.
    // Failures have been reported through the popup queue by then. Call once.
    bool install();

    bool isFactoryInstall() const { return factoryInstall; }

protected:
    bool installArchive(vek::ZipReader& reader);
    bool installManifest(vek::ZipReader& reader, const KXPackArchive::Manifest& manifest);
    bool importLegacyManifest(vek::ZipReader& reader, int entryIndex);

    // Checks that nothing the manifest names could write outside its folder or blow up on disk;
    // false when it has refused the archive (and said why).
    bool isSafeToInstall(vek::ZipReader& reader, const KXPackArchive::Manifest& manifest);

    // The record, the name check, the folders, the image and the samples; false when the import
    // ended on the way (it has reported and reverted then). presetFolder receives the preset folder.
    bool installRecordAndSamples(vek::ZipReader& reader, const KXPackArchive::Manifest& manifest,
                                 juce::File& presetFolder);
    double presetStep(size_t count) const;

    bool checkPackNameConflict();
    juce::File createFolderInside(const juce::File& base, const juce::String& name);
    juce::File createPackPresetFolder(bool factory, const juce::String& name);
    juce::File createPackSampleFolder(bool factory, const juce::String& folderName);
    // The folder of "Imported Samples" this import's samples go to: the pack's name, or, when samples
    // an earlier import kept lie there, the first free name after it ("name (2)", ...).
    juce::String freeSampleFolderName(const juce::String& name) const;
    // A preset of this name has been installed by this import already (names compare like keys).
    bool isRepeatedPresetName(const juce::String& name) const;
    juce::String presetKey(const juce::String& name) const;
    // What became of one entry: installed, left out as unreadable (the import goes on), or not
    // written (the import fails).
    enum class Outcome
    {
        installed,
        unreadable,
        writeFailed
    };
    // False when the image could not be written (the import fails).
    bool importImage(vek::ZipReader& reader, const juce::String& image);
    // Installs sample index into folder as installed (left empty unless it was installed).
    Outcome importSample(vek::ZipReader& reader, int index, const juce::String& sampleName,
                         const juce::File& folder, juce::File& installed);
    // The first free name for a sample in folder, searched on from where the last sample of the
    // same name stopped, so that many samples of one name cost no more than as many names.
    juce::File nextFreeSampleFile(const juce::File& folder, const juce::String& name);
    // Installs the preset file at target from entry entryIndex (or from what target already holds
    // when entryIndex is negative).
    Outcome installPreset(vek::ZipReader* reader, int entryIndex, const juce::String& name,
                          const juce::File& target, const std::array<uint16_t, 8>& references,
                          std::optional<KXPresetManager::PresetInfo> info = std::nullopt);
    // The preset with its track samples rewritten; false when the document is faulty.
    bool rewriteTrackSamples(vek::TreeReader& tree, const std::array<uint16_t, 8>& references,
                             juce::MemoryOutputStream& document);
    // Counts one entry of the archive that could not be read (and was left out).
    void countUnreadable(Outcome outcome);
    // Refuses a pack that kept no preset, lands the staged files, registers the pack and tells what
    // was left out; false when it ended otherwise (reported, reverted).
    bool finishInstall(size_t presetsListed);
    // Moves the staged files into place; false (reported, reverted) when they could not be written.
    bool commitStagedFiles();
    // Reports that the library could not take a file of the pack, and takes the import back.
    void failWrite();
    // Reports that no index naming the pack could be written (with its cause), and takes the
    // import back.
    void failIndexWrite(const juce::String& cause);
    // Reports a refusal in the caller's words ("Failed to import pack ...:" and the cause).
    void failBecause(const juce::String& cause);
    void finalizePackImport();
    void revertImport();
    bool stopRequested();
    void fail(KXPopupType popup, const juce::String& text = {});
    void advanceProgress(double step);
    // Shows value on the progress bar while the manager is there.
    void setProgress(double value);

    const std::shared_ptr<vek::OwnerLink<KXPresetManager>> link;
    const juce::File factoryFolder, importedFolder, imageCacheFolder;
    std::unique_ptr<KXPackRecord> packRecord;
    juce::URL packUrl;
    juce::Array<juce::File> createdFiles;
    // A pack's samples and presets wait here until all are written, then land together.
    vek::AtomicFileBatch staging;
    // What landed without waiting for the disk; the index writer takes it over with the pack.
    vek::PendingDurability landed;
    juce::Array<juce::File> createdFolders;
    // On the disk from before the pack's first file until the index names the pack.
    std::shared_ptr<KXPackImportJournal> journal;
    // Per sample name, the number its next copy tries first.
    std::unordered_map<juce::String, int> nextFreeNumber;
    int unreadableEntries = 0;
    std::vector<std::pair<juce::String, KXPresetManager::PresetInfo>> indexedKeys;
    // Reads the samples' headers: a sample the tracks cannot play is left out.
    juce::AudioFormatManager formats;
    // The bar belongs to the manager: it is written only through the link.
    std::atomic<double>* const progress;
    double progressValue = 0.0;
    juce::String jobSuffix;
    juce::String packName;
    juce::String reservedName;
    bool factoryInstall = false;
    bool factoryPack = false;
    bool installed = false;
    bool finished = false;

    juce::File libraryFolder;
    // Each of the manifest's samples as its presets refer to it (relative to the library folder);
    // empty for a sample that was not installed.
    std::vector<juce::String> installedSamples;

    JUCE_DECLARE_NON_COPYABLE(ImportPackJob)
};
