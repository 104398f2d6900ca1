#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "engine/dice/KXPatternSource.h"
#include "library/KXGeneratorIndex.h"
#include "library/KXIndexWriter.h"
#include "library/KXLibraryIndexSync.h"
#include "library/KXPackRecord.h"
#include "library/KXPresetKeys.h"
#include "support/KXTypes.h"
#include "support/ListenerList.h"
#include "support/OwnerLink.h"
#include "support/RecursiveMutex.h"
#include "support/VekFile.h"

class KXFolderFileCount;
class KXManager;

// The preset library of one instrument: the preset folders and their index "library.kxb", the keys
// of every preset with their favourite and SMART marks and the packs, the generator index that the
// pattern generator draws source presets from, the preset browser's filter, and the current,
// previewed and preloaded preset. Preset files are written through a temporary file, so a failed
// save never costs the preset that was there. It is the library the pattern generator picks from.
class KXPresetManager : public KXPatternSource
{
public:
    // What the preset browser shows.
    enum FolderId : uint8_t
    {
        All = 0,
        Factory = 1,
        User = 2,
        Favorite = 3,
        Smart = 4,
        Pack = 5
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void currentPresetChanged(juce::String /*key*/) {}
        virtual void previewedPresetChanged(juce::String /*key: empty = none*/) {}
        virtual void preloadedPresetChanged(juce::String /*key*/) {}
        virtual void browserFolderChanged() {}
        virtual void favoritesChanged() {}
        virtual void smartChanged() {}
        virtual void presetFilterChanged() {}
        virtual void packsChanged() {}
        virtual void packImageChanged(int16_t /*packIndex*/) {}
        virtual void contentUpdated() {}
        // The library was read again because its files changed behind its back (refreshContent).
        virtual void contentRescanned() {}
        virtual void genreRandomTagChanged(uint8_t /*genreId*/, bool /*selected*/) {}
        virtual void genreRandomTagsReset() {}
    };

    // What the index knows of a preset file: its genre tags and complexity level.
    struct PresetInfo
    {
        KXGenreTags genreTags{};
        uint8_t complexity = 0;

        bool operator==(const PresetInfo& o) const
        {
            return genreTags == o.genreTags && complexity == o.complexity;
        }
        bool operator!=(const PresetInfo& o) const { return !(*this == o); }
    };

    // Creates the preset folders, writes the factory default preset and reads the library.
    explicit KXPresetManager(KXManager& manager);
    // Writes a library index save that is still queued; no other file.
    ~KXPresetManager() override;

    // The largest width and height of a stored pack image.
    static constexpr float packImageSize = 200.0f;

    void addListener(Listener* l) { listeners.add(l); }
    void removeListener(Listener* l) { listeners.remove(l); }

    //==============================================================================
    // Library and index

    // Rebuilds the key sets, marks, packs and the generator index from "library.kxb" and the preset
    // folders. The index is built anew from the files that exist, so presets deleted behind the
    // library's back are never drawn. Message thread, or a pool job (pack import).
    void updateContent();
    // The factory folder's scan on its own (after a factory pack import); no notification.
    void rescanFactoryPresets();
    // What opening the browser asks for: a pool job reads the preset folders and "library.kxb" and
    // compares them with the library. Only when they differ is the library rebuilt (message thread,
    // updateContent), followed by contentRescanned. Meanwhile the library stays as it is. A request
    // while a check runs is checked again after it. Message thread.
    void refreshContent();
    // Whether a check asked for by refreshContent is queued, running or not yet answered.
    bool isRefreshPending() const { return refreshState != RefreshState::idle; }
    // The plain files directly in the factory preset folder (hidden ones too), counted again only
    // when the folder's entries may have changed.
    int countFactoryFiles() const;

    // Queues a rewrite of the index into file from a snapshot taken now. Writes run one at a time.
    // onWritten (may be empty) runs once that snapshot, or a newer one, is on the disk.
    void saveContent(const juce::File& file, std::function<void()> onWritten = {});
    void saveLibrary();
    // Blocks until every queued index save is written; false when one failed since the last call.
    bool waitForLibrarySaves();

    // The preset file of a key; an empty File for a key whose name is not one path component.
    juce::File getPresetFile(const juce::String& key) const override;
    juce::String getPresetDisplayName(const juce::String& key) const override;

    // Generator index upkeep; level and tags as stored in the preset file.
    void addPresetToIndex(const juce::String& key, uint8_t level, KXGenreTags tags);
    void removePresetFromIndex(const juce::String& key, uint8_t level, KXGenreTags tags);

    //==============================================================================
    // Browser

    void setBrowserFolder(FolderId folder, int16_t packIndex);
    void setPresetFilterWildcard(const juce::String& text);
    void setPresetFilterTags(const KXGenreTags& tags);
    // Whether the browser shows the preset: the search text is found in the key, and one of the
    // filter genres is among its tags. Genre tags come from the index, not from the file.
    bool passesFilter(const juce::String& key) const;

    //==============================================================================
    // Favourites, SMART marks and genres

    void setFavorite(const juce::String& key, bool on);
    void setSmart(const juce::String& key, bool on);
    // Rewrites the tags inside the preset file (nothing else of it changes). False, changing
    // nothing, when the file can't be read, is damaged or can't be written.
    bool setPresetGenreTags(const juce::String& key, const KXGenreTags& tags);

    bool hasGenreRandomTags() const;
    // At most three genres are selected; a fourth replaces the most recently selected one.
    void toggleGenreRandomTag(uint8_t genreId, bool selected);
    void resetGenreRandomTags();
    // The selected genres in ascending id order (saved with the instrument state).
    std::vector<uint8_t> getSelectedGenreRandomTags() const;
    // Replaces the selection by a stored one, by the same rule as selecting one after the other; the
    // A.I. switch and the generation mode stay as the restored state has them. Genres the library
    // doesn't hold select nothing.
    void restoreGenreRandomTags(const std::vector<uint8_t>& genres);

    //==============================================================================
    // Preset files

    // Writes the instrument as the preset key. False, with the old file intact, when the key is
    // empty or not a valid name, when it takes a factory preset's name, or when writing fails.
    bool savePreset(const juce::String& key, const KXGenreTags& genreTags, bool overwrite);
    // Applies a preset file: everything, sounds or pattern only, or as a preview. A preset of a newer
    // version is refused and changes nothing here.
    void loadPreset(const juce::String& key, LoadingMode mode);
    // Reads the tags, complexity and sample files of a preset without touching the instrument.
    void preloadPreset(const juce::String& key);
    // Starts, switches or (empty key) ends the audition of a preset; ending restores the state from
    // before the audition started.
    void previewPreset(const juce::String& key);
    // Ends a running preview for a load that replaces it: the state from before the preview comes
    // back first, so that the load's undo step holds the groove the musician had. The transport is
    // left as it is. Nothing when no preview runs.
    void endPreviewForLoad();
    // The instrument state named key as its preset: take it as the current one.
    void restoreLoadedPreset(const juce::String& key);
    // The same in two steps: the file work first, then, without touching any file, the taking over
    // (the instrument state applies it under the callback lock).
    struct LoadedPresetRestore
    {
        juce::String key;
        bool readable = false;
        bool hasTags = false;
        KXGenreTags tags{};
    };
    LoadedPresetRestore readLoadedPresetRestore(const juce::String& key) const;
    void applyLoadedPresetRestore(const LoadedPresetRestore& restore);

    // What the index knows of an indexed preset; nothing for a key it doesn't hold.
    std::optional<PresetInfo> getPresetInfo(const juce::String& key) const;
    // The tags and complexity stored in a preset file; nothing when it can't be read or is damaged.
    static std::optional<PresetInfo> readPresetInfo(const juce::File& file);

    //==============================================================================
    // Rename and removal

    // Gives a preset a new key, carrying it through the sets, the packs, the index and the current,
    // previewed and preloaded keys. False (popup 8 or 7) when the name is taken (letter case
    // ignored), invalid, or the file can't be moved.
    bool renamePreset(const juce::String& oldKey, const juce::String& newKey);
    // Deletes a preset's file and takes its key out of every set. keepPacks leaves the pack sets alone.
    void removePreset(const juce::String& key, bool keepPacks, bool saveIndex);
    // For an imported key, the index of the pack it names (exact name); -1 otherwise.
    int16_t getPackIndexOfKey(const juce::String& key) const;

    //==============================================================================
    // Packs (message thread)

    // Inserts a pack in name order and makes it the current one; false when the name is taken
    // exactly or is not a valid folder name (the record then stays with the caller).
    bool addPack(std::unique_ptr<KXPackRecord>&& pack);
    // Removes a pack with its imported presets, optionally with its user presets and its samples.
    void removePack(int16_t packIndex, bool deleteUserPresets, bool deleteImportedSamples);
    // Renames the current pack; its folder and the keys of its imported presets follow. False when
    // there is no current pack, the name is taken (letter case ignored) or invalid, or the folder
    // can't be moved.
    bool setCurrentPackName(const juce::String& name);
    void setCurrentPackAuthor(const juce::String& author);
    void setCurrentPackDescription(const juce::String& description);
    // Puts a preset into a pack (and out of every other). An imported preset moves into the pack's
    // folder and key is rewritten; every holder of the old key follows. False when it can't move
    // (the target pack already holds a preset of that name, or the file move failed).
    bool addPresetToPack(juce::String& key, int16_t packIndex);
    // Takes a preset out of a pack's set (the preset stays); false when the pack doesn't hold it.
    // The caller saves the index.
    bool removePresetFromPack(const juce::String& key, int16_t packIndex);

    //==============================================================================
    // Pack archives

    class ImportPackJob;
    class ExportPackJob;
    class CreatePackImageJob;

    // Queues the import of a pack archive. packName only seeds the name of a clash report.
    void importPack(const juce::URL& packUrl, const juce::String& jobName, const juce::String& packName);
    // Queues the export of pack packIndex into target; onDone (may be empty) is called on the pool
    // thread with the outcome. Samples are re-encoded as FLAC when convertToFlac.
    void exportPack(int16_t packIndex, const juce::File& target, std::function<void(bool)> onDone,
                    bool convertToFlac);
    // The same for a record that need not be in the library (the factory set's generator). With
    // undated the archive's entries carry no file times, so the same files give the same bytes.
    void exportPackRecord(const KXPackRecord& pack, const juce::File& target,
                          std::function<void(bool)> onDone, bool convertToFlac, bool undated = false);

    // Sets (or, with no file and a null image, clears) the image of pack packIndex; a negative index
    // means the pack being created, whose image the manager keeps in newPackImage until the record
    // is made. The image is scaled and stored on the pool; the result lands on the message thread
    // (and only while the pack still exists), followed by packImageChanged.
    void setPackImage(int16_t packIndex, const juce::File& imageFile, const juce::Image& image);
    const std::pair<juce::String, juce::Image>& getNewPackImage() const { return newPackImage; }

    //==============================================================================
    // Factory content

    class ImportFactoryJob;
    static constexpr const char* factoryJobName = "import-pack_factory";

    // Where the factory sound set is fetched from and what the download must be (size 0 and an
    // empty SHA-256 are not checked).
    struct FactorySource
    {
        juce::URL url;
        juce::int64 size = 0;
        juce::String sha256; // lower-case hex
    };
    // The settings' source (message thread): their host, or else the pack shipped with the program.
    static FactorySource getFactorySource();
    // The pack shipped beside the standalone program or in the plug-in bundle's resources; an empty
    // File when there is none.
    static juce::File findShippedFactoryPack();

    // Downloads the factory sound set from the settings' source and installs it, on the pool.
    // progress goes from 0 to 0.8 while downloading (-1 while the server gives no length) and on to
    // 1 while installing. The download is checked (size and SHA-256 when the settings give them, and
    // a pack that names the factory set) before the old factory content is touched; the old content
    // comes back when the install fails. onFactoryImportFinished tells the outcome. False, starting
    // nothing, while a factory download runs already. Message thread.
    bool importFactory(std::atomic<double>* progress);
    bool importFactory(const FactorySource& source, std::atomic<double>* progress);
    // Ends a factory download. userCancelled (the panel's skip or cancel, message thread): asks a
    // running download to stop and returns at once, stops offering the download and saves that; the
    // job brings the old content back and posts onFactoryImportFinished with false once it has gone
    // (posted here when none runs). Otherwise (the download failed): reports it with popup 17 and
    // posts onFactoryImportFinished with false.
    void cancelFactoryImport(bool userCancelled);
    // Whether the factory preset folder holds the files the last factory install left there; the
    // first-run prompt is offered otherwise.
    bool isFactoryContentInstalled() const;
    bool isFactoryImportRunning() const { return factoryImportRunning.load(); }

    //==============================================================================
    // Keys; any thread.

    juce::String getCurrentPresetKey() const;
    juce::String getCurrentPreset() const { return getCurrentPresetKey(); }
    juce::String getPreviewedPresetKey() const;
    juce::String getPreloadedPresetKey() const;
    KXGenreTags getCurrentGenreTags() const;
    KXGenreTags getPreloadedGenreTags() const;
    uint8_t getPreloadedComplexity() const;
    std::array<vek::File, 8> getPreloadedSampleFiles() const;

    // Audio thread: whether a preview runs (the transport then runs by itself). Lock-free.
    bool isPreviewing() const noexcept { return previewActive.load(std::memory_order_acquire); }

    const juce::File& getFactoryFolder() const { return factoryFolder; }
    const juce::File& getUserFolder() const { return userFolder; }
    const juce::File& getImportedFolder() const { return importedFolder; }
    const juce::File& getImageCacheFolder() const { return imageCacheFolder; }
    const juce::File& getLibraryFile() const { return libraryFile; }
    KXManager& getManager() { return manager; }

    vek::RecursiveMutex& getContentLock() const { return contentLock; }

    //==============================================================================
    // The pattern generator's view of the index; it holds getIndexLock() (contentLock) while it reads.

    vek::RecursiveMutex& getIndexLock() const override { return contentLock; }
    bool isIndexEmpty() const override { return generatorIndex.empty(); }
    uint64_t getIndexVersion() const override { return indexVersion.load(std::memory_order_acquire); }
    void getIndexLevels(std::vector<int>& levels) const override;
    void getSelectedGenres(std::vector<uint8_t>& genres) const override;
    bool appendGenreKeys(int level, uint8_t genre, std::vector<juce::String>& keys) const override;
    void appendLevelKeys(int level, std::vector<juce::String>& keys) const override;
    void appendSmartPresets(std::vector<juce::String>& keys) const override
    {
        keys.insert(keys.end(), smartPresets.begin(), smartPresets.end());
    }

    //==============================================================================
    // Shared with the browsers and the pattern generator. The containers change on the message
    // thread and, during a pack import, on a pool thread: hold getContentLock() while reading them
    // off the message thread, or while a pool job may rebuild the library.

    std::function<void()> onPackImportStarted;
    std::function<void()> onPackImportFinished;
    std::function<void(bool)> onFactoryImportFinished;
    // The import jobs run the two callbacks above on their pool threads: an owner that may go away
    // while a job runs sets and clears them here, under the lock the jobs read them with.
    void setPackImportCallbacks(std::function<void()> started, std::function<void()> finished);
    void clearImportCallbacks();
    bool shouldDownloadFactory = true;
    // Files the factory preset folder held after the last factory install (0: none so far); stored
    // in "library.kxb".
    uint32_t factoryFileCount = 0;

    KXPresetKeySet factoryPresets;
    KXPresetKeySet userPresets;
    KXPresetKeySet favoritePresets;
    KXPresetKeySet smartPresets;
    KXGeneratorIndex generatorIndex;
    KXGenreRandomTags genreRandomTags;
    uint8_t lastSelectedGenre = 0;
    std::vector<std::unique_ptr<KXPackRecord>> packList;

    // Browser state; message thread.
    juce::String filterText;
    KXGenreTags filterTags{};
    FolderId browserFolder = All;
    int16_t browserPackIndex = -1;

    // Written by pool jobs, read by progress bars. An export job shares its bar, so that one left
    // behind at teardown still writes into memory of its own.
    std::atomic<double> importProgress{0.0};
    const std::shared_ptr<std::atomic<double>> exportProgress = std::make_shared<std::atomic<double>>(0.0);

    // Teardown, before anything the jobs reach goes: the library's jobs no longer reach this manager
    // (a job stuck in a file call is left behind by the pool).
    void detachJobs() { jobLink->cut(); }

private:
    // Imports running or queued: only the last one to end saves the index and reports, so packs of
    // a batch never miss the save, and no import rebuilds the library under another.
    struct ImportBatch
    {
        std::mutex mutex;
        int running = 0;
        bool installedSinceSave = false;
        std::set<juce::String> reservedNames; // pack names being installed now
    };
    // Posts onFactoryImportFinished to the message thread, where it runs while this manager lives.
    void postFactoryImportFinished(bool success);
    std::atomic<bool> factoryImportRunning{false};
    // A pool job's copy of an import callback, taken under importCallbackMutex.
    std::function<void()> getImportCallback(bool started) const;
    mutable std::mutex importCallbackMutex;

    void enterImport();
    void leaveImport(bool installedPack);
    bool reservePackName(const juce::String& name);
    void releasePackName(const juce::String& name);

    // The sample folders whose files a pack export may carry: the library and the user's own.
    struct SampleRoots
    {
        juce::File library;
        std::vector<juce::File> folders;
        std::vector<juce::File> files;
        bool contains(const juce::File& file) const;
    };
    SampleRoots getSampleRoots() const;

    // Message thread: a finished pack image for the pack record (null: the pack being created).
    void packImageCreated(int16_t packIndex, const KXPackRecord* record,
                          const std::pair<juce::String, juce::Image>& result);

    // Replaces oldKey by newKey in every set and key that holds it; true when a stored set changed.
    bool replaceKeyEverywhere(const juce::String& oldKey, const juce::String& newKey);

    // damaged tells a damaged document from a file that can't be read at all.
    static std::optional<PresetInfo> readPresetInfo(const juce::File& file, bool& damaged);
    // The two values from the first bytes of a preset laid out as this program writes it.
    static std::optional<PresetInfo> readPresetHead(juce::InputStream& in);

    // What the last scans read from each preset file, by path, with the file's time and size then: a
    // rebuild opens only the files that changed since (opening the library page rescans thousands).
    // Shared with the library check, which may outlive the manager.
    struct ScannedFile
    {
        juce::Time modified;
        int64_t size = 0;
        PresetInfo info;
    };
    struct ScanCache
    {
        std::mutex mutex;
        std::unordered_map<juce::String, ScannedFile> files;
    };
    void forgetScanned(const juce::File& file);
    const std::shared_ptr<ScanCache> scanCache = std::make_shared<ScanCache>();

    // Everything a rebuild reads from disk, gathered without holding contentLock. Pack images are
    // decoded only withImages; damaged presets are reported only withReports.
    struct ScannedContent;
    // The reading side of a rebuild: works on copies of the folders and of the pack list, so that it
    // needs nothing of the manager while it runs. Opens only plain files.
    class ContentScan;
    ContentScan makeContentScan() const;
    ScannedContent scanContent(bool withImages, bool withReports);
    // Takes a scan over; true when the set of genres changed.
    bool applyContent(ScannedContent&& scanned);
    // Whether a scan finds what the library holds now.
    bool matchesContent(const ScannedContent& scanned) const;
    class RefreshContentJob;
    void contentChecked(const ScannedContent& scanned);
    enum class RefreshState
    {
        idle,
        checking,
        checkingAgain // asked again while checking: the answer may predate the change
    };
    std::atomic<RefreshState> refreshState{RefreshState::idle};
    std::unique_ptr<KXFolderFileCount> factoryFileCounter;

    void createFolders();
    void saveDefaultPreset();

    // Files the key under info, replacing what the index held for it.
    void refileInIndex(const juce::String& key, const std::optional<PresetInfo>& info);
    // Tells the generator that candidate lists drawn from the index before are out of date.
    void indexChanged() { ++indexVersion; }

    uint8_t computeInstrumentComplexity();
    bool writePresetFile(const juce::File& file, const KXGenreTags& genreTags, uint8_t complexity);
    bool isRefusedVersion(const void* data, size_t size) const;
    void setPreviewedKey(const juce::String& key);
    void restorePreviewBackup();
    void reportLoadError(const juce::String& key);

    template <typename Callback>
    void notify(Callback&& callback)
    {
        listeners.call(std::forward<Callback>(callback));
    }

    KXManager& manager;
    juce::File factoryFolder, userFolder, importedFolder, imageCacheFolder, libraryFile;

    // Current, previewed and preloaded preset; read from the host's thread (state chunk) too.
    mutable std::mutex keysMutex;
    juce::String currentPresetKey;
    juce::String previewedPresetKey;
    juce::String preloadedPresetKey;
    std::array<vek::File, 8> preloadedSampleFiles;
    KXGenreTags preloadedGenreTags{};
    uint8_t preloadedComplexity = 0;
    KXGenreTags currentGenreTags{};
    std::atomic<bool> previewActive{false};

    juce::MemoryBlock previewBackup;
    bool stopTransportAfterPreview = false;

    // Tags and level of every indexed preset: the filter and the index upkeep read them from here
    // instead of opening thousands of files.
    std::unordered_map<juce::String, PresetInfo> presetInfos;

    vek::ListenerList<Listener> listeners;

    // Guards the containers above; held briefly, never across file work.
    mutable vek::RecursiveMutex contentLock;
    std::atomic<uint64_t> indexVersion{1};
    // Orders every change of the library: a rebuild reading the folders on a pool thread and a save
    // on the message thread never interleave. Taken before contentLock.
    vek::RecursiveMutex changeLock;

    KXIndexWriter indexWriter;
    // Other instances share "library.kxb": its saves keep what they wrote.
    KXLibraryIndexSync indexSync;
    ImportBatch importBatch;
    // At start: takes back what imports that died on the way left in the library.
    void reclaimUnfinishedImports();
    std::pair<juce::String, juce::Image> newPackImage;
    juce::PNGImageFormat pngFormat;
    // Keeps posted results of image jobs away from a manager that has gone.
    std::shared_ptr<KXPresetManager*> self = std::make_shared<KXPresetManager*>(this);
    const std::shared_ptr<vek::OwnerLink<KXPresetManager>> jobLink =
        vek::OwnerLink<KXPresetManager>::to(*this);

    JUCE_DECLARE_NON_COPYABLE(KXPresetManager)
};
