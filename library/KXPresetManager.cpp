/*
 * Keeps the preset library in memory in step with the preset folders and the library index file,
 * and serves it to the browser and the generator. A ContentScan reads the disk into a
 * ScannedContent held apart from the library; applyContent then swaps the result in under
 * contentLock, or matchesContent merely compares it. changeLock spans a whole rebuild, rescan or
 * preset edit and is taken before contentLock, which covers short accesses to the lists and the
 * index. keysMutex guards the current, previewed and preloaded preset. Favourite and SMART edits
 * change memory, tell the listeners once the locks are released, and then save the index.
 */
#include "library/KXPresetManager.h"

#include "library/KXFolderFileCount.h"
#include "library/KXLibraryIndexFile.h"
#include "library/KXLibraryLocations.h"
#include "library/KXPackImportJournal.h"
#include "state/KXManager.h"
#include "support/AtomicFileWriter.h"
#include "support/DecodedAudio.h"
#include "support/ThreadPool.h"
#include "support/documents/Documents.h"
#include "support/tables/KXTextTables.h"

#include <algorithm>
#include <cstring>

namespace
{
using namespace vek::literals;

// Property keys computed from their names. readPresetHead compares raw bytes against the same two
// values written out by hand, so the assertion below stops the build if the literal ever yields
// something else; otherwise the quick read would silently stop matching.
constexpr uint32_t genreTagsKey = "genreTags"_key;
constexpr uint32_t complexityKey = "complexity"_key;
static_assert(genreTagsKey == 0x0630D5C9u && complexityKey == 0xE3BEF409u, "preset metadata keys");

// Upper bound put on a level read from a preset, so a stored 9 is taken as 5.
constexpr uint8_t maxComplexity = 5;

using ContentLock = std::lock_guard<vek::RecursiveMutex>;

// Where the preset of that key lives, given the three preset folders.
juce::File presetFileIn(const juce::File& factoryFolder, const juce::File& userFolder,
                        const juce::File& importedFolder, const juce::String& key)
{
    // Invalid keys end here with an empty File, which callers take as no preset.
    const auto path = KXPresetKeys::relativePathOf(key);
    if (path.isEmpty())
        return {};

    // Whatever is neither imported nor factory is looked for in the user folder.
    const auto& folder = KXPresetKeys::isImportedKey(key)  ? importedFolder
                         : KXPresetKeys::isFactoryKey(key) ? factoryFolder
                                                           : userFolder;
    if (folder.getFullPathName().isEmpty())
        return {};
    // The extension is appended to the path rather than set on the File, so a name with a dot in
    // it, such as "Bass 1.2", keeps its ".2".
    return folder.getChildFile(path + kx::PresetFileExtension);
}
} // namespace

// The order of the calls at the end matters: the folders must exist before the default preset is
// written, that preset must be on disk before updateContent scans the factory folder, and
// unfinished imports are judged by the pack list that updateContent has just read. All of them
// need the paths set first.
KXPresetManager::KXPresetManager(KXManager& m)
    : factoryFileCounter(std::make_unique<KXFolderFileCount>()), manager(m), indexWriter(m.getPool())
{
    const auto& locations = KXLibraryLocations::get();
    factoryFolder = locations.getFactoryPresetsFolder();
    userFolder = locations.getUserPresetsFolder();
    importedFolder = locations.getImportedPresetsFolder();
    imageCacheFolder = locations.getImageCacheFolder();
    libraryFile = locations.getPresetLibraryIndexFile();
    currentPresetKey = juce::String::charToString(KXPresetKeys::factoryPrefix) + kx::EmptyPresetName;

    createFolders();
    saveDefaultPreset();
    updateContent();
    reclaimUnfinishedImports();
}

void KXPresetManager::reclaimUnfinishedImports()
{
    // A pack is named by the index just read when a record has its folder's name, or, renamed since,
    // still keys presets in that folder.
    KXPackImportJournal::reclaimUnfinished(
        importedFolder, KXLibraryLocations::get().getImportedSamplesFolder(), imageCacheFolder,
        [this](const juce::String& folder)
        {
            // The closing slash keeps folders whose names begin alike apart: "Bass" gives
            // "IBass/", which does not match the key "IBass 2/Deep".
            const auto prefix = juce::String::charToString(KXPresetKeys::importedPrefix) + folder + "/";
            const ContentLock l(contentLock);
            for (const auto& pack : packList)
            {
                if (pack->folderName == folder)
                    return true;
                for (const auto& key : pack->presets)
                    if (key.startsWith(prefix))
                        return true;
            }
            return false;
        });
}

// The jobs share ownership of the pointer behind self, so it outlives this object. Clearing what
// it points to, rather than just releasing it, is what tells a late result that the manager has
// gone.
KXPresetManager::~KXPresetManager()
{
    // Results still posted by pool jobs find no manager, nor do jobs left behind.
    detachJobs();
    *self = nullptr;
}

// Stops at the first folder that has no path or cannot be created, so one cause gives one popup. A
// folder that already exists counts as created.
void KXPresetManager::createFolders()
{
    for (const auto* folder : {&factoryFolder, &userFolder, &imageCacheFolder, &importedFolder})
    {
        if (folder->getFullPathName().isEmpty() || !folder->createDirectory())
        {
            manager.getPopupController().addPopupMessage(KXPopupType::presetSystemError, {});
            return;
        }
    }
}

void KXPresetManager::saveDefaultPreset()
{
    const auto key = juce::String::charToString(KXPresetKeys::factoryPrefix) + kx::EmptyPresetName;
    if (savePreset(key, {0, 0, 0}, false))
    {
        const ContentLock l(contentLock);
        factoryPresets.insert(key);
    }
    else
    {
        manager.getPopupController().addPopupMessage(KXPopupType::presetSystemError, {});
    }
}

//==============================================================================
// Keys and files

juce::File KXPresetManager::getPresetFile(const juce::String& key) const
{
    return presetFileIn(factoryFolder, userFolder, importedFolder, key);
}

juce::String KXPresetManager::getPresetDisplayName(const juce::String& key) const
{
    return KXPresetKeys::displayNameOf(key);
}

// Takes the metadata from the fixed first 39 bytes: 0 to 17 are the root header, 18 to 27 the
// header of the tags, 28 to 30 the tags, 31 to 37 the header of the level, and 38 the level. A
// mismatch gives nullopt, which says only that this layout was not found, not that the preset is
// damaged; the caller then tries the document reader. The stream is left where reading stopped.
std::optional<KXPresetManager::PresetInfo> KXPresetManager::readPresetHead(juce::InputStream& in)
{
    using namespace vek::SerializationV2Detail;

    // Root header, then "genreTags" (raw bytes, 3) and "complexity" (unsigned byte), as savePreset
    // writes them.
    constexpr uint8_t tagsHeader[] = {0xC9, 0xD5, 0x30, 0x06, 17, 3, 0, 0, 0, 19};
    // Both headers start with their property key, lowest byte first: 0xE3BEF409 becomes 09 F4 BE
    // E3.
    constexpr uint8_t levelHeader[] = {0x09, 0xF4, 0xBE, 0xE3, 16, 1, 2};
    uint8_t h[39];

    const auto length = in.getTotalLength();
    if (in.read(h, (int)sizeof(h)) != (int)sizeof(h))
        return std::nullopt;
    if (std::memcmp(h, magic, 4) != 0 || loadLE(h + 4, 4) != 0 || h[8] != 0)
        return std::nullopt;
    // The stored size must equal the stream's length less the root header, so a file cut short or
    // with bytes added at its end is not accepted here. A negative length is ruled out before the
    // cast to unsigned, which would turn -1 into a huge number.
    const auto size = loadLE(h + 9, 8);
    if (h[17] != headerChecksum(0, 0, size) || length < 0 || size != (uint64_t)length - rootHeaderLength)
        return std::nullopt;
    if (std::memcmp(h + 18, tagsHeader, sizeof(tagsHeader)) != 0 ||
        std::memcmp(h + 31, levelHeader, sizeof(levelHeader)) != 0)
        return std::nullopt;

    PresetInfo info;
    info.genreTags = KXPresetKeys::indexGenres({h[28], h[29], h[30]});
    info.complexity = std::min(h[38], maxComplexity);
    return info;
}

// For callers that do not care why a result is missing, such as passesFilter.
std::optional<KXPresetManager::PresetInfo> KXPresetManager::readPresetInfo(const juce::File& file)
{
    bool damaged = false;
    return readPresetInfo(file, damaged);
}

// Nullopt has two meanings, which damaged tells apart: when false, the file is missing, not a
// regular file, or could not be opened or rewound; when true, it was opened but the document
// reader threw on its contents. The scans report only the second kind to the user.
std::optional<KXPresetManager::PresetInfo> KXPresetManager::readPresetInfo(const juce::File& file,
                                                                           bool& damaged)
{
    damaged = false;
    // A named pipe or device would hold the open until something writes to it.
    if (file.getFullPathName().isEmpty() || !vek::isRegularFile(file))
        return std::nullopt;

    juce::FileInputStream stream(file);
    if (!stream.openedOk())
        return std::nullopt;

    // A rebuild reads thousands of presets: one that starts as this program writes them, and whose
    // length matches its header, is taken from its first bytes; the patterns and snapshots behind
    // them stay on disk. Anything else is read through the document reader.
    if (const auto info = readPresetHead(stream))
        return info;
    // readPresetHead has moved the stream forward, and the document has to be read from its start.
    // The rewind comes before the buffered stream is built, because that one begins at the
    // position it finds.
    if (!stream.setPosition(0))
        return std::nullopt;
    juce::BufferedInputStream in(stream, 4096);

    try
    {
        const vek::Reader r(static_cast<juce::InputStream&>(in));

        PresetInfo info;
        r.readBytes3Property(genreTagsKey, info.genreTags);
        info.genreTags = KXPresetKeys::indexGenres(info.genreTags);
        info.complexity = std::min(r.readByteProperty(complexityKey, maxComplexity), maxComplexity);

        // A preset lacking one of its tracks is damaged, as loading it would find.
        for (unsigned t = 0; t < 8; ++t)
        {
            // Each track must be there and be an object. The throw lands in the catch below, so a
            // missing track is treated just like contents that cannot be parsed.
            const auto e = r.findElement(vek::indexedKey("track", t));
            if (!e || !e->is(vek::SerializationV2Detail::ElementType::object))
                throw vek::SerializationElementNotFoundError();
        }
        return info;
    }
    catch (const std::exception&)
    {
        damaged = true;
        return std::nullopt;
    }
}

//==============================================================================
// Rebuilding the library

class KXPresetManager::ContentScan
{
public:
    // Copies of the manager's paths, so a scan can run on a pool thread without reaching into the
    // manager. The cache is shared and has its own mutex. onDamaged may be set only where the
    // manager outlasts the scan, as in scanContent and rescanFactoryPresets, whose callbacks hold
    // a pointer to it.
    juce::File factoryFolder, userFolder, importedFolder, imageCacheFolder, libraryFile;
    std::shared_ptr<ScanCache> cache;
    // The presets of the packs in memory, for a library file that names no packs.
    std::vector<juce::String> packKeys;
    // Told of each damaged preset; none: damaged presets pass silently.
    std::function<void(const juce::String& key)> onDamaged;

    ScannedContent scan(bool withImages) const;
    void scanFolder(const juce::File& folder, juce::juce_wchar prefix, KXPresetKeySet& keys,
                    std::unordered_map<juce::String, PresetInfo>& infos, KXGeneratorIndex& index,
                    KXGenreRandomTags& genres) const;

private:
    juce::File presetFile(const juce::String& key) const;
    void indexScanned(const juce::String& key, const juce::File& file,
                      std::unordered_map<juce::String, PresetInfo>& infos, KXGeneratorIndex& index,
                      KXGenreRandomTags& genres) const;
    std::optional<PresetInfo> readScanned(const juce::File& file, juce::Time modified, int64_t size,
                                          bool& damaged) const;
};

juce::File KXPresetManager::ContentScan::presetFile(const juce::String& key) const
{
    return presetFileIn(factoryFolder, userFolder, importedFolder, key);
}

// Files one preset of a pack, whose key is already known. A preset that cannot be read gets
// neither info nor an index entry, so the generator cannot draw it, though the pack may still list
// its key.
void KXPresetManager::ContentScan::indexScanned(const juce::String& key, const juce::File& file,
                                                std::unordered_map<juce::String, PresetInfo>& infos,
                                                KXGeneratorIndex& index, KXGenreRandomTags& genres) const
{
    bool damaged = false;
    const auto info = readPresetInfo(file, damaged);
    if (!info)
    {
        if (damaged && onDamaged)
            onDamaged(key);
        return;
    }
    infos[key] = *info;
    KXGeneratorIndexing::add(index, genres, key, info->complexity, info->genreTags);
}

// Returns the cached info when path, time and size all match, and reads the file otherwise. Only
// successful reads are kept, so a damaged preset is read again by each scan and can be reported
// again; on a cache hit damaged keeps the caller's value. The mutex is not held while the file is
// read, so another scan need not wait for the disk.
std::optional<KXPresetManager::PresetInfo> KXPresetManager::ContentScan::readScanned(const juce::File& file,
                                                                                     juce::Time modified,
                                                                                     int64_t size,
                                                                                     bool& damaged) const
{
    const auto path = file.getFullPathName();
    {
        const std::lock_guard<std::mutex> l(cache->mutex);
        if (const auto it = cache->files.find(path);
            it != cache->files.end() && it->second.modified == modified && it->second.size == size)
            return it->second.info;
    }
    const auto info = readPresetInfo(file, damaged);
    // A file written within the last second may be written again within the same tick of the file
    // system's clock, keeping its time and size: it is read again next time.
    const bool settled = juce::Time::getCurrentTime() - modified > juce::RelativeTime::seconds(1.0);
    const std::lock_guard<std::mutex> l(cache->mutex);
    // Erasing covers a failed read and a too recent one alike. A file written at 12:00:00.0 and
    // read at 12:00:00.4 is 0.4 seconds old and is not kept; read again at 12:00:02 it is.
    if (info && settled)
        cache->files[path] = {modified, size, *info};
    else
        cache->files.erase(path);
    return info;
}

// For code about to rewrite a preset. New genre tags can leave the file's size as it was, so a
// rewrite within one clock tick would look unchanged to readScanned if the entry stayed.
void KXPresetManager::forgetScanned(const juce::File& file)
{
    const std::lock_guard<std::mutex> l(scanCache->mutex);
    scanCache->files.erase(file.getFullPathName());
}

// Lists one folder without its subfolders and adds to the containers passed in without clearing
// them, so scan can gather user and factory presets into the same infos, index and genres.
void KXPresetManager::ContentScan::scanFolder(const juce::File& folder, juce::juce_wchar prefix,
                                              KXPresetKeySet& keys,
                                              std::unordered_map<juce::String, PresetInfo>& infos,
                                              KXGeneratorIndex& index, KXGenreRandomTags& genres) const
{
    if (!folder.isDirectory())
        return;

    // Hidden files are left out: a save in progress writes its temporary file there.
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, false, "*" + kx::PresetFileExtension,
                                       juce::File::findFiles | juce::File::ignoreHiddenFiles))
    {
        const auto file = entry.getFile();
        const auto key = juce::String::charToString(prefix) + file.getFileNameWithoutExtension();
        // A file whose name makes no valid key could not be found again through that key, so it is
        // not listed.
        if (!KXPresetKeys::isValidKey(key))
            continue;
        // The key is listed before the file is read: a damaged preset still appears among the keys
        // but has no info and is not indexed.
        keys.insert(key);
        bool damaged = false;
        const auto info = readScanned(file, entry.getModificationTime(), entry.getFileSize(), damaged);
        if (!info)
        {
            if (damaged && onDamaged)
                onDamaged(key);
            continue;
        }
        infos[key] = *info;
        KXGeneratorIndexing::add(index, genres, key, info->complexity, info->genreTags);
    }
}

// What one scan found, held apart from the library until applyContent takes it or matchesContent
// compares it. When the index file names no packs, packs has no value, which means that the packs
// in memory stay; an empty list would instead replace them with nothing.
struct KXPresetManager::ScannedContent
{
    KXLibraryIndexFile::Contents stored;
    std::optional<std::vector<std::unique_ptr<KXPackRecord>>> packs;
    KXPresetKeySet users, factory;
    std::unordered_map<juce::String, PresetInfo> infos;
    KXGeneratorIndex index;
    KXGenreRandomTags genres;
};

KXPresetManager::ScannedContent KXPresetManager::ContentScan::scan(bool withImages) const
{
    ScannedContent scanned;
    auto& stored = scanned.stored;
    {
        // A named pipe or device in its place would hold the read until something writes to it.
        juce::MemoryBlock bytes;
        // If the file cannot be read, stored stays as constructed, and applyContent replaces only
        // the members for which it holds a value.
        if (vek::isRegularFile(libraryFile) && libraryFile.loadFileAsData(bytes))
            stored = KXLibraryIndexFile::read(bytes.getData(), bytes.getSize());
    }

    auto& infos = scanned.infos;
    auto& index = scanned.index;
    auto& genres = scanned.genres;
    if (stored.packs)
    {
        auto& packs = scanned.packs.emplace();
        for (auto& p : *stored.packs)
        {
            if (p.name.isEmpty())
                continue;

            auto record = std::make_unique<KXPackRecord>();
            record->name = p.name;
            record->author = p.author;
            record->description = p.description;
            record->folderName = p.name;
            record->importedSamples = p.samples;

            const auto imageFile = KXPresetKeys::isValidName(p.image)
                                       ? imageCacheFolder.getChildFile(p.image + ".png")
                                       : juce::File();
            // Without withImages the picture is not decoded, but its name is still recorded,
            // because that name is what matchesContent compares.
            if (vek::isRegularFile(imageFile))
                record->image = {p.image,
                                 withImages ? juce::ImageFileFormat::loadFrom(imageFile) : juce::Image()};

            for (const auto& key : p.presets)
            {
                // An invalid key gives an empty File, which does not exist, so it is passed over
                // just like a preset whose file has gone.
                const auto file = presetFile(key);
                if (!file.existsAsFile())
                    continue;
                record->presets.insert(key);
                indexScanned(key, file, infos, index, genres);
            }

            // A pack with none of its files left drops out of the list.
            if (record->presets.empty())
                continue;

            // Keeps the packs sorted by name, ignoring case, while they are added. upper_bound
            // puts a name behind an equal one already there, so equal names keep their order from
            // the index file. matchesContent compares packs by position and depends on this order
            // being repeatable.
            const auto position = std::upper_bound(packs.begin(), packs.end(), record->name,
                                                   [](const juce::String& name, const auto& other)
                                                   { return name.compareIgnoreCase(other->name) < 0; });
            packs.insert(position, std::move(record));
        }
    }
    else
    {
        // The packs in memory stay; their presets are indexed again.
        for (const auto& key : packKeys)
            indexScanned(key, presetFile(key), infos, index, genres);
    }

    scanFolder(userFolder, KXPresetKeys::userPrefix, scanned.users, infos, index, genres);
    scanFolder(factoryFolder, KXPresetKeys::factoryPrefix, scanned.factory, infos, index, genres);
    return scanned;
}

KXPresetManager::ContentScan KXPresetManager::makeContentScan() const
{
    ContentScan scan;
    scan.factoryFolder = factoryFolder;
    scan.userFolder = userFolder;
    scan.importedFolder = importedFolder;
    scan.imageCacheFolder = imageCacheFolder;
    scan.libraryFile = libraryFile;
    scan.cache = scanCache;
    // The pack keys are copied under contentLock, because applyContent replaces packList under it.
    // The scan can then run without holding the lock.
    const ContentLock l(contentLock);
    for (const auto& pack : packList)
        scan.packKeys.insert(scan.packKeys.end(), pack->presets.begin(), pack->presets.end());
    return scan;
}

KXPresetManager::ScannedContent KXPresetManager::scanContent(bool withImages, bool withReports)
{
    auto scan = makeContentScan();
    if (withReports)
        scan.onDamaged = [this](const juce::String& key) { reportLoadError(key); };
    return scan.scan(withImages);
}

// Takes over a finished scan in one step under contentLock, so code holding that lock sees either
// the old library or the new one. Values the index file did not contain keep what is in memory.
// The result tells whether the genres or their selections changed, which decides whether
// updateContent sends contentUpdated.
bool KXPresetManager::applyContent(ScannedContent&& scanned)
{
    auto& stored = scanned.stored;
    const ContentLock l(contentLock);
    // Has to see stored before the favourites and SMART marks are moved out of it below.
    indexSync.read(stored);
    if (stored.shouldDownloadFactory)
        shouldDownloadFactory = *stored.shouldDownloadFactory;
    if (stored.factoryFileCount)
        factoryFileCount = *stored.factoryFileCount;
    if (stored.favorites)
        favoritePresets = std::move(*stored.favorites);
    if (stored.smart)
        smartPresets = std::move(*stored.smart);
    if (scanned.packs)
        packList = std::move(*scanned.packs);

    userPresets = std::move(scanned.users);
    factoryPresets = std::move(scanned.factory);
    generatorIndex = std::move(scanned.index);
    presetInfos = std::move(scanned.infos);

    // Selections survive for the genres that are still there.
    auto& genres = scanned.genres;
    for (auto& [genre, selected] : genres)
    {
        // A genre that was not there before starts unselected.
        const auto previous = genreRandomTags.find(genre);
        selected = previous != genreRandomTags.end() && previous->second;
    }
    // Worked out before the move, which overwrites the old map.
    const bool genresChanged = genres != genreRandomTags;
    genreRandomTags = std::move(genres);
    indexChanged();
    return genresChanged;
}

// Tells whether applying this scan would change the library. The index and the genres are not
// compared, since they are built from the same infos that are. A value missing from the index file
// counts as equal, because applyContent would leave the member alone as well.
bool KXPresetManager::matchesContent(const ScannedContent& scanned) const
{
    const auto& stored = scanned.stored;
    const ContentLock l(contentLock);
    if (scanned.users != userPresets || scanned.factory != factoryPresets || scanned.infos != presetInfos)
        return false;
    if ((stored.shouldDownloadFactory && *stored.shouldDownloadFactory != shouldDownloadFactory) ||
        (stored.factoryFileCount && *stored.factoryFileCount != factoryFileCount) ||
        (stored.favorites && *stored.favorites != favoritePresets) ||
        (stored.smart && *stored.smart != smartPresets))
        return false;
    if (!scanned.packs)
        return true;
    const auto& packs = *scanned.packs;
    if (packs.size() != packList.size())
        return false;
    for (size_t i = 0; i < packs.size(); ++i)
    {
        // Packs are compared position by position, and images by name only, because a background
        // check does not decode them.
        const auto &a = *packs[i], &b = *packList[i];
        if (a.name != b.name || a.author != b.author || a.description != b.description ||
            a.image.first != b.image.first || a.presets != b.presets ||
            a.importedSamples != b.importedSamples)
            return false;
    }
    return true;
}

// changeLock is held from the first file read until the result is applied, so a favourite, a tag
// edit or a factory rescan cannot fall in between and be overwritten by what was read earlier.
void KXPresetManager::updateContent()
{
    const ContentLock change(changeLock);
    // A save of this library still queued would otherwise be read back as it was before.
    indexWriter.writePending();

    // Read without contentLock: the generator keeps drawing from the old index until the new one is
    // complete.
    if (applyContent(scanContent(true, true)))
        notify([](Listener& l) { l.contentUpdated(); });
}

//==============================================================================
// Checking the library against its files

// Self-contained: it scans copies of the folders and of the pack list and shares only the scan
// cache, so teardown may leave it behind in a file call that hangs. Its result goes to the message
// thread, where it is dropped when the manager has gone.
class KXPresetManager::RefreshContentJob : public vek::SelfContainedJob
{
public:
    // The job reaches the manager only through alive, which the destructor sets to null, and looks
    // through it on the message thread.
    RefreshContentJob(ContentScan s, std::function<void()> pending, std::shared_ptr<KXPresetManager*> a)
        : vek::SelfContainedJob("preset-library-check"), scan(std::move(s)), writePending(std::move(pending)),
          alive(std::move(a))
    {
    }

    JobStatus runJob() override
    {
        // A save of this library still queued would otherwise be read back as it was before.
        writePending();
        // Runs without images and without onDamaged: the result is only compared, and if it
        // differs updateContent scans again with both. It is held by a shared_ptr because the
        // posted function must be copyable, which ScannedContent, with its unique_ptrs, is not.
        auto scanned = std::make_shared<ScannedContent>(scan.scan(false));
        if (shouldExit())
            return jobHasFinished;
        juce::MessageManager::callAsync(
            [alive = alive, scanned]
            {
                if (auto* presets = *alive)
                    presets->contentChecked(*scanned);
            });
        return jobHasFinished;
    }

private:
    const ContentScan scan;
    const std::function<void()> writePending;
    const std::shared_ptr<KXPresetManager*> alive;
};

// Lets one check run at a time. The first call moves idle to checking and queues a job; calls made
// meanwhile only set checkingAgain, so three of them during one check lead to a single further
// check, which contentChecked starts.
void KXPresetManager::refreshContent()
{
    auto expected = RefreshState::idle;
    if (refreshState.compare_exchange_strong(expected, RefreshState::checking))
        manager.getPool().addJob(new RefreshContentJob(makeContentScan(), indexWriter.pendingWriter(), self),
                                 true);
    else
        refreshState = RefreshState::checkingAgain;
}

void KXPresetManager::contentChecked(const ScannedContent& scanned)
{
    // The state returns to idle before anything else, so that the refreshContent call at the end
    // can queue a new job.
    const bool again = refreshState.exchange(RefreshState::idle) == RefreshState::checkingAgain;
    bool importing = false;
    {
        const std::lock_guard<std::mutex> l(importBatch.mutex);
        importing = importBatch.running > 0;
    }
    // A running import adds its pack after its files; the index it saves at its end is read then.
    if (!importing && !matchesContent(scanned))
    {
        // The scan just compared has no pack images and was made without changeLock, so the
        // library is read afresh instead of being taken from it.
        updateContent();
        notify([](Listener& l) { l.packsChanged(); });
        notify([](Listener& l) { l.contentRescanned(); });
    }
    if (again)
        refreshContent();
}

// Asks the counter about the folder itself, whereas the member factoryFileCount is the number kept
// in the index file.
int KXPresetManager::countFactoryFiles() const
{
    return factoryFileCounter->get(factoryFolder);
}

// Refreshes the factory presets alone and leaves user presets, packs and favourites as they are.
// The old entries are removed with the level and tags that presetInfos holds for them, then the
// folder is scanned and its presets are filed through addPresetToIndex.
void KXPresetManager::rescanFactoryPresets()
{
    const ContentLock change(changeLock);

    // Take the factory presets out of the index, then file what the folder holds now.
    std::vector<std::pair<juce::String, PresetInfo>> previous;
    {
        // The pairs are copied because removePresetFromIndex erases the very entries of
        // presetInfos they come from.
        const ContentLock l(contentLock);
        for (const auto& key : factoryPresets)
            if (const auto it = presetInfos.find(key); it != presetInfos.end())
                previous.emplace_back(key, it->second);
    }
    for (const auto& [key, info] : previous)
        removePresetFromIndex(key, info.complexity, info.genreTags);

    KXPresetKeySet factory;
    std::unordered_map<juce::String, PresetInfo> infos;
    // scanFolder fills an index and a genre map as it goes. These two are thrown away, since the
    // presets are filed in the members below.
    KXGeneratorIndex unused;
    KXGenreRandomTags unusedGenres;
    auto scan = makeContentScan();
    scan.onDamaged = [this](const juce::String& key) { reportLoadError(key); };
    scan.scanFolder(factoryFolder, KXPresetKeys::factoryPrefix, factory, infos, unused, unusedGenres);

    {
        const ContentLock l(contentLock);
        factoryPresets = std::move(factory);
    }
    // infos has no entry for a preset that could not be read, so such a preset stays listed in
    // factoryPresets without being indexed.
    for (const auto& [key, info] : infos)
        addPresetToIndex(key, info.complexity, info.genreTags);
}

//==============================================================================
// Index file

void KXPresetManager::saveContent(const juce::File& file, std::function<void()> onWritten)
{
    // Without a path nothing is written and onWritten is not called.
    if (file.getFullPathName().isEmpty())
        return;

    // The write may happen after this call has returned, so it works from its own copy of the
    // library, shared by the functions that need it. contentLock is held for the copying only, not
    // for any file work.
    auto snapshot = std::make_shared<KXLibraryIndexFile::Snapshot>();
    {
        const ContentLock l(contentLock);
        snapshot->shouldDownloadFactory = shouldDownloadFactory;
        snapshot->factoryFileCount = factoryFileCount;
        snapshot->favorites.assign(favoritePresets.begin(), favoritePresets.end());
        snapshot->smart.assign(smartPresets.begin(), smartPresets.end());
        for (const auto& pack : packList)
            snapshot->packs.push_back({pack->name, pack->author, pack->description, pack->image.first,
                                       std::vector<juce::String>(pack->presets.begin(), pack->presets.end()),
                                       pack->importedSamples});
    }

    // The shared index keeps what other instances wrote into it since this library read it.
    const bool shared = file == libraryFile;
    // A file other than the shared index gets the plain snapshot, and synced stays empty for it,
    // hence the test before the call. For the shared index, indexSync is told of the write before
    // the caller's onWritten runs.
    indexWriter.write(
        file,
        shared ? indexSync.content(file, snapshot)
               : [snapshot](juce::OutputStream& out) { return KXLibraryIndexFile::write(out, *snapshot); },
        [synced = shared ? indexSync.written(snapshot) : std::function<void()>(), onWritten = std::move(onWritten)]
        {
            if (synced)
                synced();
            if (onWritten)
                onWritten();
        });
}

void KXPresetManager::saveLibrary()
{
    saveContent(libraryFile);
}

bool KXPresetManager::waitForLibrarySaves()
{
    return indexWriter.flush();
}

//==============================================================================
// Generator index

void KXPresetManager::addPresetToIndex(const juce::String& key, uint8_t level, KXGenreTags tags)
{
    // Adding and removing clean the tags in the same way, so the same raw tags lead
    // removePresetFromIndex to the slots that were used here.
    tags = KXPresetKeys::indexGenres(tags);
    const ContentLock l(contentLock);
    presetInfos[key] = {tags, level};
    KXGeneratorIndexing::add(generatorIndex, genreRandomTags, key, level, tags);
    indexChanged();
}

// generatorIndex is arranged by level and then by genre, so the values passed in must be those the
// key was filed under. After an edit the new ones would point at other sets, which is why
// setPresetGenreTags removes with the old tags and adds with the new.
void KXPresetManager::removePresetFromIndex(const juce::String& key, uint8_t level, KXGenreTags tags)
{
    tags = KXPresetKeys::indexGenres(tags);
    const ContentLock l(contentLock);
    presetInfos.erase(key);
    KXGeneratorIndexing::remove(generatorIndex, genreRandomTags, key, level, tags);
    indexChanged();
}

// The index readers from here to appendLevelKeys take no lock, so a caller gathering a list has to
// hold contentLock across its calls: applyContent swaps the index under that lock, which would
// pull it away from the loops here. Results are appended, and what the vector already holds stays.
void KXPresetManager::getIndexLevels(std::vector<int>& levels) const
{
    for (const auto& level : generatorIndex)
        levels.push_back(level.first);
}

void KXPresetManager::getSelectedGenres(std::vector<uint8_t>& genres) const
{
    for (const auto& [genre, selected] : genreRandomTags)
        if (selected)
            genres.push_back(genre);
}

// False means that the level or the genre has no entry and that keys is unchanged.
bool KXPresetManager::appendGenreKeys(int level, uint8_t genre, std::vector<juce::String>& keys) const
{
    const auto l = generatorIndex.find(level);
    if (l == generatorIndex.end())
        return false;
    const auto g = l->second.find(genre);
    if (g == l->second.end())
        return false;
    keys.insert(keys.end(), g->second.begin(), g->second.end());
    return true;
}

void KXPresetManager::appendLevelKeys(int level, std::vector<juce::String>& keys) const
{
    const auto l = generatorIndex.find(level);
    if (l == generatorIndex.end())
        return;
    // Genre by genre in id order, so that a list gathered twice comes out the same.
    std::vector<uint32_t> genres;
    for (const auto& g : l->second)
        genres.push_back(g.first);
    std::sort(genres.begin(), genres.end());
    for (const auto g : genres)
    {
        // The ids come from this same map, so the lookup finds each of them. The sets are joined
        // without removing duplicates: a key filed under two genres of the level is appended
        // twice.
        const auto& set = l->second.at(g);
        keys.insert(keys.end(), set.begin(), set.end());
    }
}

// Nullopt for a key that is unknown or whose preset could not be read when it was scanned. The
// info is returned as a copy, so it stays usable after the lock is released.
std::optional<KXPresetManager::PresetInfo> KXPresetManager::getPresetInfo(const juce::String& key) const
{
    const ContentLock l(contentLock);
    const auto it = presetInfos.find(key);
    if (it == presetInfos.end())
        return std::nullopt;
    return it->second;
}

//==============================================================================
// Browser

void KXPresetManager::setBrowserFolder(FolderId folder, int16_t packIndex)
{
    browserFolder = folder;
    {
        const ContentLock l(contentLock);
        // A position outside the pack list becomes -1: with 3 packs, 2 is kept and 3 is not.
        browserPackIndex = packIndex >= 0 && packIndex < (int)packList.size() ? packIndex : int16_t(-1);
    }
    notify([](Listener& l) { l.browserFolderChanged(); });
}

void KXPresetManager::setPresetFilterWildcard(const juce::String& text)
{
    if (text == filterText)
        return;
    filterText = text;
    notify([](Listener& l) { l.presetFilterChanged(); });
}

void KXPresetManager::setPresetFilterTags(const KXGenreTags& tags)
{
    // Cleaned before the comparison, so {255, 0, 0} becomes {0, 0, 0} and counts as no genre
    // filter.
    const auto sanitized = KXPresetKeys::sanitizeGenres(tags);
    if (sanitized == filterTags)
        return;
    filterTags = sanitized;
    notify([](Listener& l) { l.presetFilterChanged(); });
}

bool KXPresetManager::passesFilter(const juce::String& key) const
{
    if (filterText.isNotEmpty() && !key.containsIgnoreCase(filterText))
        return false;
    if (filterTags == KXGenreTags{0, 0, 0})
        return true;

    // A preset without an entry in memory is read from its file, which happens only while a genre
    // filter is set. If that fails too, the preset does not pass.
    auto info = getPresetInfo(key);
    if (!info)
        info = readPresetInfo(getPresetFile(key));
    if (!info)
        return false;

    // One shared genre is enough, in any slot: a filter of {5, 0, 7} lets {7, 2, 0} through. Zeros
    // in the filter are free slots and are skipped, or every preset with a free slot of its own
    // would match.
    for (const auto tag : filterTags)
        if (tag != 0 &&
            std::find(info->genreTags.begin(), info->genreTags.end(), tag) != info->genreTags.end())
            return true;
    return false;
}

//==============================================================================
// Favourites, SMART marks and genres

void KXPresetManager::setFavorite(const juce::String& key, bool on)
{
    {
        // changeLock keeps this change out of a running updateContent, which would replace
        // favoritePresets with the set it had read before. It is taken before contentLock, as
        // updateContent does; the opposite order could deadlock.
        const ContentLock change(changeLock);
        const ContentLock l(contentLock);
        // Setting the state a preset already has sends no notification and starts no save.
        if ((favoritePresets.count(key) != 0) == on)
            return;
        if (on)
            favoritePresets.insert(key);
        else
            favoritePresets.erase(key);
    }
    notify([](Listener& l) { l.favoritesChanged(); });
    saveLibrary();
}

void KXPresetManager::setSmart(const juce::String& key, bool on)
{
    {
        // The same locks in the same order as in setFavorite, since updateContent replaces
        // smartPresets too.
        const ContentLock change(changeLock);
        const ContentLock l(contentLock);
        if ((smartPresets.count(key) != 0) == on)
            return;
        if (on)
            smartPresets.insert(key);
        else
            smartPresets.erase(key);
    }
    notify([](Listener& l) { l.smartChanged(); });
    saveLibrary();
}

// Memory follows only after the file has been replaced, so when the file cannot be read, parsed or
// written the result is false and the tags and index in memory are unchanged. changeLock keeps
// updateContent from running between the two steps.
bool KXPresetManager::setPresetGenreTags(const juce::String& key, const KXGenreTags& newTags)
{
    const auto tags = KXPresetKeys::sanitizeGenres(newTags);
    const ContentLock change(changeLock);

    const auto file = getPresetFile(key);
    juce::MemoryBlock data;
    if (!vek::isRegularFile(file) || !file.loadFileAsData(data))
        return false;

    KXGenreTags oldTags{};
    uint8_t level = 0;
    try
    {
        juce::MemoryInputStream in(data, false);
        vek::TreeReader tree(in, nullptr);
        // The old tags and level are cleaned exactly as readPresetInfo does it, so they name the
        // slots under which a scan files this document.
        oldTags = KXPresetKeys::indexGenres(tree.requireBytes3Property(genreTagsKey));
        level = std::min(tree.requireByteProperty(complexityKey), maxComplexity);
        tree.setBytes3Property(genreTagsKey, tags);

        // The new document replaces the file only once it is whole on disk.
        forgetScanned(file);
        if (!vek::AtomicFileWriter::write(file, [&tree](juce::OutputStream& out)
                                          { return tree.writeDocument(out); }))
            return false;
    }
    catch (const std::exception&)
    {
        return false;
    }

    bool preloaded = false;
    {
        // One preset can be preloaded and current at the same time, so both keys are tested.
        const std::lock_guard<std::mutex> l(keysMutex);
        if (key == preloadedPresetKey)
        {
            preloadedGenreTags = tags;
            preloaded = true;
        }
        if (key == currentPresetKey)
            currentGenreTags = tags;
    }
    // Sent after keysMutex is released: getPreloadedPresetKey locks it again, and a std::mutex
    // must not be locked twice by one thread.
    if (preloaded)
        notify([this](Listener& l) { l.preloadedPresetChanged(getPreloadedPresetKey()); });

    // The order of the ids does not matter to the index, so going from {3, 7, 0} to {7, 0, 3} only
    // updates the stored triple. The never-filed marker is a real difference: {255, 0, 0} to {0,
    // 0, 0} files the key anew.
    if (!KXPresetKeys::isRearrangement(tags, oldTags))
    {
        removePresetFromIndex(key, level, oldTags);
        addPresetToIndex(key, level, tags);
    }
    else
    {
        const ContentLock l(contentLock);
        presetInfos[key] = {tags, level};
    }
    return true;
}

bool KXPresetManager::hasGenreRandomTags() const
{
    const ContentLock l(contentLock);
    return std::any_of(genreRandomTags.begin(), genreRandomTags.end(),
                       [](const auto& g) { return g.second; });
}

// Keeps at most three genres selected: a fourth pushes out the one selected last, so with 1, 2 and
// 3 chosen in that order, choosing 4 leaves 1, 2 and 4. Selecting a known genre switches A.I. on
// if it is off, and deselecting the last one switches it off.
void KXPresetManager::toggleGenreRandomTag(uint8_t genreId, bool selected)
{
    // An id the library does not know selects nothing, so it must not switch A.I. on either.
    {
        const ContentLock l(contentLock);
        if (genreRandomTags.count(genreId) == 0)
            return;
    }

    if (selected)
    {
        std::optional<uint8_t> dropped;
        bool noneLeft = false;
        {
            const ContentLock l(contentLock);
            const auto count = std::count_if(genreRandomTags.begin(), genreRandomTags.end(),
                                             [](const auto& g) { return g.second; });
            if (count >= 3)
            {
                if (const auto it = genreRandomTags.find(lastSelectedGenre); it != genreRandomTags.end())
                    it->second = false;
                dropped = lastSelectedGenre;
                noneLeft = std::none_of(genreRandomTags.begin(), genreRandomTags.end(),
                                        [](const auto& g) { return g.second; });
            }
            lastSelectedGenre = genreId;
        }

        // setAiActive and the listeners are called without contentLock, so what they need was
        // noted in dropped and noneLeft while it was held.
        if (dropped)
        {
            if (noneLeft && manager.aiActive.load())
                manager.setAiActive(false);
            notify([g = *dropped](Listener& l) { l.genreRandomTagChanged(g, false); });
        }

        // Switching A.I. on also makes the generation mode Random.
        if (!manager.aiActive.load())
            manager.setAiActive(true);

        {
            const ContentLock l(contentLock);
            // Looked up again because the lock was released in the meantime and applyContent may
            // have put in a map without this genre, which operator[] would add back.
            if (const auto it = genreRandomTags.find(genreId); it != genreRandomTags.end())
                it->second = true;
            indexChanged();
        }
        notify([genreId](Listener& l) { l.genreRandomTagChanged(genreId, true); });
        return;
    }

    bool noneLeft = false;
    {
        const ContentLock l(contentLock);
        if (const auto it = genreRandomTags.find(genreId); it != genreRandomTags.end())
            it->second = false;
        indexChanged();
        noneLeft = std::none_of(genreRandomTags.begin(), genreRandomTags.end(),
                                [](const auto& g) { return g.second; });
    }
    if (noneLeft && manager.aiActive.load())
        manager.setAiActive(false);
    notify([genreId](Listener& l) { l.genreRandomTagChanged(genreId, false); });
}

void KXPresetManager::resetGenreRandomTags()
{
    {
        const ContentLock l(contentLock);
        for (auto& g : genreRandomTags)
            g.second = false;
        indexChanged();
    }
    if (manager.aiActive.load())
        manager.setAiActive(false);
    // One message stands for all genres, where toggleGenreRandomTag sends one for the genre it
    // changed.
    notify([](Listener& l) { l.genreRandomTagsReset(); });
}

std::vector<uint8_t> KXPresetManager::getSelectedGenreRandomTags() const
{
    const ContentLock l(contentLock);
    std::vector<uint8_t> selected;
    for (const auto& [genre, on] : genreRandomTags)
        if (on)
            selected.push_back(genre);
    return selected;
}

// Replaces the whole selection. Repeated ids and ids the library does not have are skipped, and
// the limit of three works as in toggleGenreRandomTag: {1, 2, 3, 4} turns 3 off again and ends
// with 1, 2 and 4. A.I. is not switched here, whatever the outcome.
void KXPresetManager::restoreGenreRandomTags(const std::vector<uint8_t>& genres)
{
    std::vector<uint8_t> selected;
    {
        const ContentLock l(contentLock);
        for (auto& g : genreRandomTags)
            g.second = false;

        int count = 0;
        for (const auto genre : genres)
        {
            const auto it = genreRandomTags.find(genre);
            if (it == genreRandomTags.end() || it->second)
                continue;
            if (count == 3)
            {
                // Three genres of this map have been switched on by now, so lastSelectedGenre is
                // one of them and operator[] adds no entry.
                genreRandomTags[lastSelectedGenre] = false;
                --count;
            }
            it->second = true;
            lastSelectedGenre = genre;
            ++count;
        }
        // This locks contentLock a second time on the same thread, which works because the mutex
        // is recursive.
        selected = getSelectedGenreRandomTags();
        indexChanged();
    }

    // The reset goes out first, so a listener that clears its marks on it is then told of each
    // selected genre.
    notify([](Listener& l) { l.genreRandomTagsReset(); });
    for (const auto genre : selected)
        notify([genre](Listener& l) { l.genreRandomTagChanged(genre, true); });
}

//==============================================================================
// Keys

juce::String KXPresetManager::getCurrentPresetKey() const
{
    // The getters in this group return copies made under keysMutex. Two calls in a row lock it
    // twice, so a preset change can fall between them, and a key need not belong to the tags
    // fetched after it.
    const std::lock_guard<std::mutex> l(keysMutex);
    return currentPresetKey;
}

juce::String KXPresetManager::getPreviewedPresetKey() const
{
    const std::lock_guard<std::mutex> l(keysMutex);
    return previewedPresetKey;
}

juce::String KXPresetManager::getPreloadedPresetKey() const
{
    const std::lock_guard<std::mutex> l(keysMutex);
    return preloadedPresetKey;
}

KXGenreTags KXPresetManager::getCurrentGenreTags() const
{
    const std::lock_guard<std::mutex> l(keysMutex);
    return currentGenreTags;
}

KXGenreTags KXPresetManager::getPreloadedGenreTags() const
{
    const std::lock_guard<std::mutex> l(keysMutex);
    return preloadedGenreTags;
}

uint8_t KXPresetManager::getPreloadedComplexity() const
{
    const std::lock_guard<std::mutex> l(keysMutex);
    return preloadedComplexity;
}

std::array<vek::File, 8> KXPresetManager::getPreloadedSampleFiles() const
{
    const std::lock_guard<std::mutex> l(keysMutex);
    return preloadedSampleFiles;
}

void KXPresetManager::setPreviewedKey(const juce::String& key)
{
    const std::lock_guard<std::mutex> l(keysMutex);
    previewedPresetKey = key;
    // Stored while the mutex is held, so the flag and the key agree for code that holds it too. An
    // empty key means that no preview is active.
    previewActive.store(key.isNotEmpty(), std::memory_order_release);
}

// The popup gets the display name, so "IPack/Bass" is reported as "Bass".
void KXPresetManager::reportLoadError(const juce::String& key)
{
    manager.getPopupController().addPopupMessage(KXPopupType::presetLoadError, getPresetDisplayName(key));
}
