#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "library/KXIndexWriter.h"
#include "support/ListenerList.h"
#include "support/OwnerLink.h"
#include "support/VekFile.h"

class KXManager;

// Work that a call off the message thread leaves for it.
struct KXSampleManagerPendingWork
{
    virtual ~KXSampleManagerPendingWork() = default;
    virtual void runPendingWork() = 0;
};

// The user's view of the sample library: its folder, the loose files brought in from elsewhere (user
// samples), favourites, extra folders shown in the browser, and which collection the browser shows.
// The lists are kept in "slibrary.kxb" in the application-data folder. Also puts sample files into
// the tracks: a chosen file, a random or the next file of the same folder, and dropped files.
class KXSampleManager : private KXSampleManagerPendingWork
{
public:
    // What the sample browser lists.
    enum FolderId : uint8_t
    {
        All = 0,
        FactorySamples = 1,
        UserSamples = 2,
        Favorite = 3,
        ImportedSamples = 4,
        ExportedLoops = 5,
        UserFolder = 6
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void browserFolderChanged() {}
        virtual void userSamplesChanged() {}
        virtual void favoritesChanged() {}
        virtual void directoriesChanged() {}
    };

    // Natural order of the full paths, ignoring case; paths that differ only in case are one entry.
    struct FileOrder
    {
        bool operator()(const vek::File& a, const vek::File& b) const
        {
            return a.file.getFullPathName().compareNatural(b.file.getFullPathName(), false) < 0;
        }
    };
    using FileSet = std::set<vek::File, FileOrder>;

    explicit KXSampleManager(KXManager& manager);
    // Writes an index save that is still queued; no other file.
    ~KXSampleManager() override;

    // Reads "slibrary.kxb" into the library folder and the lists; no notification. A missing or
    // damaged index is read as far as it goes, silently.
    void updateContent();
    // Queues a rewrite of the index from the state as it is now; writes run one at a time.
    void saveContent();
    // Blocks until the queued index saves are written; false when one failed since the last call.
    bool waitForSaves();

    // What one write of the index stores, copied when the save is queued.
    struct IndexSnapshot
    {
        juce::String path; // empty while the library is in its default folder
        std::vector<juce::String> user, favorites, directories;
    };

    void addToUserSamples(const vek::File& file);
    void removeFromUserSamples(const vek::File& file);
    void addDirectory(const vek::File& folder);
    void removeDirectory(const vek::File& folder);
    void setFavorite(const vek::File& file, bool on);
    void setBrowserFolder(FolderId folder, vek::File folderFile);

    // A sample reference stored in a preset (relative to the library folder) as a file.
    static vek::File getLibraryFile(const juce::String& reference);

    //==============================================================================
    // Loading samples into tracks

    // Starts loading the file into the track; false (popup 12 when showErrors) when it is missing.
    bool loadSampleIntoTrack(const vek::File& file, uint8_t track, bool reportLoadedFile, bool alreadyLocked,
                             bool showErrors);
    // Another audio file of the same folder, at random. Off the message thread (a MIDI-learned
    // control on the audio thread) the work is handed to the message thread without allocating.
    void randomizeTrackSample(uint8_t track, bool alreadyLocked);
    // The previous (-1) or next (+1) audio file of the folder in natural order, wrapping around.
    void stepTrackSample(uint8_t track, int16_t direction);
    // Files onto consecutive tracks from firstTrack, wrapping after the eighth.
    void loadDroppedSamples(const juce::StringArray& paths, uint8_t firstTrack, bool reportLoadedFile);

    // The audio files directly in a folder, as the file system lists them.
    juce::Array<juce::File> listAudioFiles(const juce::File& folder) const;

    //==============================================================================
    // Moving the sample library (message thread)

    // Asks whether the library's audio files should move to folder; on YES copies them there under
    // a progress popup that can be cancelled. The location switches only once every file has been
    // copied; only then are the old files removed, and the stored paths of favourites, user samples
    // and folders inside the old library follow them. On any failure or cancel the copies go again
    // and everything stays where it was. A cancel never waits for the job: a job still copying
    // stops and takes its copies back by itself.
    void setLibraryPath(const juce::File& folder);

    // The pool job that copies the files; named "LibraryTransferJob".
    class LibraryTransferJob;
    static constexpr const char* transferJobName = "LibraryTransferJob";

    //==============================================================================
    // Read by the browsers and panels (message thread).

    std::function<void()> onLibraryPathChanged;
    FileSet favorites;
    FileSet userSamples;
    std::vector<vek::File> directories;
    FolderId browserFolder = All;
    vek::File browserFolderFile;
    juce::String audioWildcard;
    std::atomic<double> transferProgress{0.0}; // written by the transfer job, shown by its popup
    vek::ListenerList<Listener> listeners;

    // Teardown, before anything the jobs reach goes: the library's jobs no longer reach this manager
    // (a job stuck in a file call is left behind by the pool).
    void detachJobs() { jobLink->cut(); }

private:
    struct Transfer;
    void startTransfer(const juce::File& folder);
    void finishTransfer(const std::shared_ptr<Transfer>& transfer, int result);
    void switchLibraryFolder(const Transfer& transfer);

    void runPendingWork() override;
    void waitForAudioBlock() const;
    const juce::File& getContentFile() const { return contentFile; }

    KXManager& manager;
    juce::File contentFile;
    // A transfer's popup is up or its cancelled job is still taking its copies back; another move
    // waits until both have gone. Cleared by the job when it ends after a cancel.
    std::atomic<bool> transferRunning{false};
    KXIndexWriter indexWriter;
    // What this instance last read from the index or wrote into it; shared with the writes, which
    // may outlive the manager at teardown.
    struct IndexSync
    {
        std::mutex mutex;
        std::shared_ptr<const IndexSnapshot> base = std::make_shared<const IndexSnapshot>();
    };
    IndexSnapshot takeSnapshot() const;
    const std::shared_ptr<IndexSync> sync = std::make_shared<IndexSync>();
    const std::shared_ptr<vek::OwnerLink<KXSampleManager>> jobLink = vek::OwnerLink<KXSampleManager>::to(*this);

    // Tracks whose random sample was asked for off the message thread, one bit each.
    std::atomic<uint8_t> pendingRandomTracks{0};
    vek::ListenerList<KXSampleManagerPendingWork> pendingWork{8};

    JUCE_DECLARE_NON_COPYABLE(KXSampleManager)
};
