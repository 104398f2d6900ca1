/*
 * Keeps the user's sample files, favorites, folders and library path in an index file that several
 * instances share, and loads samples into tracks. The constructor reads the index, and what was
 * read becomes the base for later comparisons. Methods that add or remove entries change the lists
 * in memory and queue a write, which reads the file again and merges it with the base and a
 * snapshot of the lists. The base is shared with the queued writes and guarded by the mutex in
 * sync. Random loads asked for off the message thread are left as bits in pendingRandomTracks,
 * which runPendingWork later turns into loads.
 */
#include "library/KXSampleManager.h"

#include "library/KXIndexDocument.h"
#include "library/KXLibraryLocations.h"
#include "state/KXManager.h"
#include "support/ApplicationDataFolder.h"
#include "support/DecodedAudio.h"
#include "support/ThreeWayMerge.h"
#include "support/documents/Documents.h"
#include "support/tables/KXTextTables.h"

#include <memory>
#include <optional>

using Snapshot = KXSampleManager::IndexSnapshot;

namespace
{
using namespace vek::literals;

constexpr uint32_t stateVersionKey = "stateVersion"_key;
constexpr uint32_t pathKey = "path"_key;
constexpr uint32_t userKey = "user"_key;
constexpr uint32_t favoritesKey = "favorites"_key;
constexpr uint32_t directoriesKey = "directories"_key;
// Pins the hashed names to the values by which the parts are found in an index file. An edit to a
// literal or to the hash then fails to compile instead of leaving stored lists unfound.
static_assert(pathKey == 0x84874D36u && userKey == 0x60785EF2u && favoritesKey == 0xFFC79A1Au &&
                  directoriesKey == 0x7F74529Cu,
              "sample library index keys");

// Written at the head of the index; readIndex requires the property to be present but does not
// compare its value.
constexpr uint8_t currentVersion = 1;

// True for files and folders alike, as the directories list goes through it too. The absolute-path
// test comes first because juce::File expects a full path.
bool existsOnDisk(const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath(path) && juce::File(path).exists();
}

// Writes only the paths that still exist, so vanished entries drop out of the index. Each callback
// must say whether another string follows, so next always rests on the next existing path. With A,
// a missing B, and C, the first call gives A and true, the second C and false.
void writeExisting(vek::Writer& w, uint32_t key, const std::vector<juce::String>& paths)
{
    size_t next = 0;
    auto advance = [&]
    {
        while (next < paths.size() && !existsOnDisk(paths[next]))
            ++next;
    };
    // Skips missing paths at the front, so that a list with none left reports its end on the first
    // callback.
    advance();
    w.writeStringSetArray(key,
                          [&](juce::String& s)
                          {
                              if (next >= paths.size())
                                  return std::make_pair(false, false);
                              s = paths[next++];
                              advance();
                              return std::make_pair(true, next < paths.size());
                          });
}

bool writeIndex(juce::OutputStream& out, const Snapshot& s)
{
    vek::Writer w(out);
    w.writeByteProperty(stateVersionKey, currentVersion);
    // The path is left out when empty, which reads back as empty and selects the default library
    // folder.
    if (s.path.isNotEmpty())
        w.writeStringProperty(pathKey, s.path);
    writeExisting(w, userKey, s.user);
    writeExisting(w, favoritesKey, s.favorites);
    writeExisting(w, directoriesKey, s.directories);
    return w.finish();
}

// What a read of the index recovered: a part after the first damaged element stays unset.
struct Stored
{
    // Set only once both the version and the path have been read; until then nothing in this
    // struct is used.
    bool headerRead = false;
    juce::String path;
    std::optional<std::vector<juce::String>> user, favorites, directories;
};

Stored readIndex(juce::MemoryBlock bytes)
{
    Stored stored;
    KXIndexDocument::trimToWholeElements(bytes);
    try
    {
        // The stream refers to bytes without copying them, so the block must be trimmed before
        // this and stay unchanged while the reader is in use.
        juce::MemoryInputStream in(bytes, false);
        const vek::Reader r(in, vek::Reader::CachingPolicy::none);
        r.requireByteProperty(stateVersionKey);
        stored.path = r.readStringProperty(pathKey, {}, vek::maxPathBytes);
        stored.headerRead = true;
        for (auto [key, part] :
             {std::make_pair(userKey, &stored.user), std::make_pair(favoritesKey, &stored.favorites),
              std::make_pair(directoriesKey, &stored.directories)})
        {
            // Created before its elements are read, so those read ahead of an exception are kept.
            // Damage inside favorites leaves user complete, favorites partly filled and
            // directories unset.
            auto& paths = part->emplace();
            r.readObjectArray(
                key, [&paths](const juce::String& p) { paths.push_back(p); }, vek::maxPathBytes);
        }
    }
    catch (const std::exception&)
    {
        // What was read before the damage stays.
    }
    return stored;
}

// What to write over a file holding onDisk: what another instance wrote there since base, with this
// instance's own changes since base. Parts the file lacks or has damaged are mine.
Snapshot merge(const Snapshot& base, const Snapshot& mine, const Stored& onDisk)
{
    // Starting from mine means that a part skipped below keeps this instance's value.
    Snapshot result = mine;
    if (onDisk.headerRead)
        result.path = vek::merge::value(base.path, mine.path, onDisk.path);
    // With a base of A and B, C added here and D added by another instance, the result holds all
    // four.
    for (auto [part, theirs] : {std::make_pair(&Snapshot::user, &onDisk.user),
                                std::make_pair(&Snapshot::favorites, &onDisk.favorites),
                                std::make_pair(&Snapshot::directories, &onDisk.directories)})
        if (*theirs)
            result.*part = vek::merge::list(base.*part, mine.*part, **theirs);
    return result;
}

bool startsWithPath(const juce::File& file, const juce::File& folder)
{
    // An empty folder path must match nothing; as a prefix it would match every file.
    const auto prefix = folder.getFullPathName();
    return prefix.isNotEmpty() && file.getFullPathName().startsWith(prefix);
}
} // namespace

KXSampleManager::KXSampleManager(KXManager& m) : manager(m), indexWriter(m.getPool())
{
    // Without an application data folder contentFile stays empty, and then updateContent and
    // saveContent both return early.
    const auto appData = vek::applicationDataFolder();
    if (appData.getFullPathName().isNotEmpty())
        contentFile = appData.getChildFile(kx::SampleLibraryIndexFileName);
    audioWildcard = manager.getFormats().getWildcardForAllFormats();
    pendingWork.add(this);

    // These callbacks hold this, so the destructor has to clear them.
    for (int t = 0; t < NumTracks; ++t)
        manager.getTrack(t)->getSample().onUserFileLoaded = [this](const vek::File& f)
        { addToUserSamples(f); };

    // Taken under the folder known now, before the index may name another.
    const auto& locations = KXLibraryLocations::get();
    for (const auto& folder : {locations.getImportedSamplesFolder(), locations.getExportedLoopsFolder()})
        if (folder.getFullPathName().isNotEmpty() && !folder.isDirectory())
            folder.createDirectory();

    updateContent();
}

// Undoes what the constructor registered, so that neither pending work nor a track's file callback
// reaches this object once it is gone.
KXSampleManager::~KXSampleManager()
{
    detachJobs();
    pendingWork.remove(this);
    for (int t = 0; t < NumTracks; ++t)
        if (auto* track = manager.getTrack(t))
            track->getSample().onUserFileLoaded = nullptr;
}

//==============================================================================
// Index

void KXSampleManager::updateContent()
{
    juce::MemoryBlock bytes;
    if (!contentFile.existsAsFile() || !contentFile.loadFileAsData(bytes))
        return;

    const auto stored = readIndex(std::move(bytes));
    // Returns before any member is changed, so an unreadable index leaves the lists and the base
    // as they were.
    if (!stored.headerRead)
        return;

    auto& locations = KXLibraryLocations::get();
    // An empty or relative stored path selects the default library folder.
    locations.setLibraryFolder(juce::File::isAbsolutePath(stored.path) ? juce::File(stored.path)
                                                                       : locations.getDefaultLibraryFolder());
    // An unset part leaves the set in memory alone, while a stored one replaces it, even when
    // empty. Entries whose file is gone are left out.
    const auto takeFiles = [](FileSet& set, const std::optional<std::vector<juce::String>>& paths)
    {
        if (!paths)
            return;
        set.clear();
        for (const auto& p : *paths)
            if (juce::File::isAbsolutePath(p) && juce::File(p).existsAsFile())
                set.insert(vek::File(juce::File(p)));
    };
    takeFiles(userSamples, stored.user);
    takeFiles(favorites, stored.favorites);
    if (stored.directories)
    {
        directories.clear();
        for (const auto& p : *stored.directories)
            if (juce::File::isAbsolutePath(p) && juce::File(p).isDirectory())
                directories.push_back(vek::File(juce::File(p)));
    }

    // What was read is what the next save compares its changes with.
    const auto read = std::make_shared<Snapshot>(takeSnapshot());
    // The snapshot was built before locking, so the mutex is held only for the pointer change. It
    // was also taken after missing files were left out, so those do not count as removals made by
    // this instance.
    const std::lock_guard<std::mutex> l(sync->mutex);
    sync->base = std::move(read);
}

Snapshot KXSampleManager::takeSnapshot() const
{
    Snapshot snapshot;
    const auto& locations = KXLibraryLocations::get();
    const auto library = locations.getLibraryFolder().getFullPathName();
    // The path stays empty for the default folder, so the index names a folder only when the
    // user's differs from it. Letter case is ignored in the comparison.
    if (!library.equalsIgnoreCase(locations.getDefaultLibraryFolder().getFullPathName()))
        snapshot.path = library;

    for (const auto& f : userSamples)
        snapshot.user.push_back(f.file.getFullPathName());
    for (const auto& f : favorites)
        snapshot.favorites.push_back(f.file.getFullPathName());
    for (const auto& f : directories)
        snapshot.directories.push_back(f.file.getFullPathName());
    return snapshot;
}

void KXSampleManager::saveContent()
{
    if (contentFile.getFullPathName().isEmpty())
        return;

    // Other instances share the index: the write, under the file's shared lock, keeps what they wrote
    // since this one read or wrote it.
    const auto snapshot = std::make_shared<const Snapshot>(takeSnapshot());
    // Both callbacks capture copies and not this, so the write works on the lists as they were
    // when the save was asked for.
    indexWriter.write(
        contentFile,
        [snapshot, s = sync, file = contentFile](juce::OutputStream& out)
        {
            juce::MemoryBlock bytes;
            std::shared_ptr<const Snapshot> base;
            {
                // The base is fetched when the write runs, not when it is queued, so it includes
                // what an earlier queued save has recorded by then.
                const std::lock_guard<std::mutex> l(s->mutex);
                base = s->base;
            }
            // With no readable file there is nothing to merge, and the snapshot is written as it
            // is.
            if (!vek::isRegularFile(file) || !file.loadFileAsData(bytes))
                return writeIndex(out, *snapshot);
            return writeIndex(out, merge(*base, *snapshot, readIndex(std::move(bytes))));
        },
        [snapshot, s = sync]
        {
            // The base becomes this instance's own snapshot, not the merged result. An entry D
            // merged in from another instance is not in this instance's lists; if the base held
            // it, the next save would take D for something removed here.
            const std::lock_guard<std::mutex> l(s->mutex);
            s->base = snapshot;
        });
}

bool KXSampleManager::waitForSaves()
{
    return indexWriter.flush();
}

//==============================================================================
// Collections

void KXSampleManager::addToUserSamples(const vek::File& file)
{
    if (userSamples.count(file) != 0)
        return;
    // Files under an added folder or the library folder are not listed one by one. The test is
    // made only on adding: addDirectory does not take out files already listed.
    for (const auto& folder : directories)
        if (startsWithPath(file.file, folder.file))
            return;
    if (startsWithPath(file.file, KXLibraryLocations::get().getLibraryFolder()))
        return;

    userSamples.insert(file);
    saveContent();
    listeners.call([](Listener& l) { l.userSamplesChanged(); });
}

void KXSampleManager::removeFromUserSamples(const vek::File& file)
{
    // The erase doubles as the test for an unknown file. A favorite mark goes with the entry, and
    // one save covers both sets.
    if (userSamples.erase(file) == 0)
        return;
    favorites.erase(file);
    saveContent();
    listeners.call([](Listener& l) { l.userSamplesChanged(); });
}

void KXSampleManager::addDirectory(const vek::File& folder)
{
    if (std::find(directories.begin(), directories.end(), folder) != directories.end())
        return;

    directories.push_back(folder);
    saveContent();
    // The browser moves to the new folder before either listener call, so both see the final
    // state.
    browserFolder = UserFolder;
    browserFolderFile = folder;
    listeners.call([](Listener& l) { l.directoriesChanged(); });
    listeners.call([](Listener& l) { l.browserFolderChanged(); });
}

void KXSampleManager::removeDirectory(const vek::File& folder)
{
    const auto it = std::find(directories.begin(), directories.end(), folder);
    if (it == directories.end())
        return;

    directories.erase(it);
    saveContent();
    // The browser goes back to All whichever folder it was showing.
    browserFolder = All;
    browserFolderFile = vek::File();
    listeners.call([](Listener& l) { l.directoriesChanged(); });
    listeners.call([](Listener& l) { l.browserFolderChanged(); });
}

void KXSampleManager::setFavorite(const vek::File& file, bool on)
{
    // Nothing is saved or announced when the file already has the requested state.
    if ((favorites.count(file) != 0) == on)
        return;
    if (on)
        favorites.insert(file);
    else
        favorites.erase(file);
    listeners.call([](Listener& l) { l.favoritesChanged(); });
    saveContent();
}

void KXSampleManager::setBrowserFolder(FolderId folder, vek::File folderFile)
{
    if (folder == browserFolder && folderFile == browserFolderFile)
        return;
    browserFolder = folder;
    browserFolderFile = std::move(folderFile);
    listeners.call([](Listener& l) { l.browserFolderChanged(); });
}

vek::File KXSampleManager::getLibraryFile(const juce::String& reference)
{
    // An empty reference gives an empty file; getChildFile would otherwise return the library
    // folder itself.
    if (reference.isEmpty())
        return {};
    const auto library = KXLibraryLocations::get().getLibraryFolder();
    // References may be stored with either separator: "Kicks\a.wav" is looked up as "Kicks/a.wav".
    return vek::File(library.getChildFile(reference.replaceCharacter('\\', '/')));
}

//==============================================================================
// Loading samples into tracks

void KXSampleManager::waitForAudioBlock() const
{
    // Taking the callback lock waits for the block being rendered; the load then never lands in one.
    if (const auto* lock = manager.getCallbackLock())
    {
        const juce::ScopedLock sl(*lock);
    }
}

juce::Array<juce::File> KXSampleManager::listAudioFiles(const juce::File& folder) const
{
    // Subfolders are not searched, and the order of the result is not guaranteed, which is why
    // stepTrackSample sorts it.
    return folder.findChildFiles(juce::File::findFiles, false, audioWildcard);
}

// True means that the file existed and was handed to the track, not that its audio could be read.
// The retry loops below therefore go on only when a file is missing, not when it fails to decode.
bool KXSampleManager::loadSampleIntoTrack(const vek::File& file, uint8_t trackIndex, bool reportLoadedFile,
                                          bool alreadyLocked, bool showErrors)
{
    auto* track = manager.getTrack(trackIndex);
    const auto path = file.file.getFullPathName();

    if (track != nullptr && path.isNotEmpty() && file.file.exists() && !file.file.isDirectory())
    {
        if (!alreadyLocked)
            waitForAudioBlock();
        track->getSample().loadFile(file, reportLoadedFile);
        return true;
    }

    if (showErrors)
        manager.getPopupController().addPopupMessage(KXPopupType::missingSamples, path);
    return false;
}

void KXSampleManager::randomizeTrackSample(uint8_t trackIndex, bool alreadyLocked)
{
    // Also keeps the shift below within the track bits.
    if (trackIndex >= NumTracks)
        return;

    // Listing a folder and starting a load is message-thread work: a call from the audio thread
    // leaves a mark and one allocation-free message behind.
    if (!juce::MessageManager::existsAndIsCurrentThread())
    {
        // fetch_or returns the earlier bits, so only the first mark posts a message. Track 1 turns
        // 0 into 2 and posts; track 3 then turns 2 into 10 and does not, as the waiting message
        // will serve both.
        if (pendingRandomTracks.fetch_or(uint8_t(1u << trackIndex)) == 0)
            pendingWork.call([](KXSampleManagerPendingWork& w) { w.runPendingWork(); });
        return;
    }

    auto* track = manager.getTrack(trackIndex);
    if (track->sampleLock)
        return;

    const auto current = track->getSample().getFile();
    if (current.file.getFullPathName().isEmpty() || !current.file.exists())
        return;

    const auto files = listAudioFiles(current.file.getParentDirectory());
    const int count = files.size();
    if (count < 2)
        return;

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        // Drawn among the others: with the current file found, it is never picked again.
        const int r = manager.random.nextInt(count - 1);
        const int p = files.indexOf(current.file);
        // With 5 files and the current one at 3, r runs from 0 to 3 and gives 4, 0, 1 and 2. If
        // the current file is not in the list, p is -1 and the index is r itself.
        const int i = ((p + 1 + r) % count + count) % count;
        // A file can vanish between listing and loading, so up to three draws are made, and only
        // the last may show an error.
        if (loadSampleIntoTrack(vek::File(files[i]), trackIndex, false, alreadyLocked, attempt == 2))
            return;
    }
}

void KXSampleManager::runPendingWork()
{
    // Taking and clearing the bits in one step, before the loads, means that a request arriving
    // meanwhile finds 0 and posts a new message instead of being lost.
    const auto tracks = pendingRandomTracks.exchange(0);
    for (uint8_t t = 0; t < NumTracks; ++t)
        if ((tracks & (1u << t)) != 0)
            randomizeTrackSample(t, false);
}

void KXSampleManager::stepTrackSample(uint8_t trackIndex, int16_t direction)
{
    auto* track = manager.getTrack(trackIndex);
    if (track == nullptr)
        return;

    const auto current = track->getSample().getFile();
    if (current.file.getFullPathName().isEmpty() || !current.file.exists())
        return;

    auto files = listAudioFiles(current.file.getParentDirectory());
    const int count = files.size();
    if (count < 2)
        return;

    // Natural order without regard to case puts "Kick 2" before "Kick 10", so a step goes to the
    // neighbour a user would expect.
    std::sort(files.begin(), files.end(),
              [](const juce::File& a, const juce::File& b)
              { return a.getFullPathName().compareNatural(b.getFullPathName(), false) < 0; });

    // Each failed try goes one step further in the same direction, and only the third may show an
    // error.
    for (int k = 1; k <= 3; ++k)
    {
        const int p = files.indexOf(current.file);
        // In C++ the remainder keeps the sign, hence the added count: with 4 files, p at 0 and
        // direction -1, -1 becomes 3, the last file.
        const int i = ((p + k * direction) % count + count) % count;
        if (loadSampleIntoTrack(vek::File(files[i]), trackIndex, false, false, k == 3))
            return;
    }
}

void KXSampleManager::loadDroppedSamples(const juce::StringArray& paths, uint8_t firstTrack,
                                         bool reportLoadedFile)
{
    // No block is rendered while the voices drop their sounds and queue the new files.
    std::unique_ptr<juce::ScopedLock> blockLock;
    // Held through a pointer because there may be no callback lock; when there is one, it stays
    // taken until the method returns.
    if (const auto* lock = manager.getCallbackLock())
        blockLock = std::make_unique<juce::ScopedLock>(*lock);

    for (int n = 0; n < paths.size(); ++n)
    {
        // A path that is not absolute is skipped; the tracks after it keep their places.
        if (!juce::File::isAbsolutePath(paths[n]))
            continue;
        // Tracks wrap round, so with more paths than tracks a later file replaces an earlier one.
        // The sum is computed as int and cannot overflow uint8_t before the remainder is taken.
        const auto track = static_cast<uint8_t>((firstTrack + n) % NumTracks);
        manager.getTrack(track)->getSample().loadFile(vek::File(juce::File(paths[n])), reportLoadedFile);
    }
}
