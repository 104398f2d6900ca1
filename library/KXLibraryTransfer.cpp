// Moving the sample library to another folder: the question, the copy job under its progress popup,
// and the switch that follows only a complete copy.

#include "library/KXSampleManager.h"

#include "library/KXLibraryLocations.h"
#include "state/KXManager.h"
#include "support/OwnerLink.h"
#include "support/ThreadPool.h"
#include "support/tables/KXTextTables.h"

#include <unordered_set>
#include <utility>
#include <vector>

// What one transfer did. The job writes it while it runs; the message thread reads it only once the
// job has finished copying (it has claimed the end before the user's cancel could claim the job).
struct KXSampleManager::Transfer
{
    juce::File from, to;
    // Copies this transfer made, with their sources.
    std::vector<std::pair<juce::File, juce::File>> copied;
    // Sources whose identical copy was at the target already.
    std::vector<juce::File> alreadyThere;
    bool complete = false;

    // Who owns the record's ending: the job, once it is done copying, or a cancel that came first,
    // after which the job takes its copies back itself.
    enum class Stage
    {
        copying,
        copied,
        cancelled
    };
    std::atomic<Stage> stage{Stage::copying};

    bool claim(Stage to)
    {
        auto expected = Stage::copying;
        return stage.compare_exchange_strong(expected, to);
    }
};

// Self-contained: it copies on its own data and reaches the sample manager only through the link, so
// teardown leaves it behind when a copy hangs on a stale mount.
class KXSampleManager::LibraryTransferJob : public vek::SelfContainedJob
{
public:
    LibraryTransferJob(KXSampleManager& owner, std::shared_ptr<Transfer> t)
        : vek::SelfContainedJob(transferJobName), link(owner.jobLink), transfer(std::move(t)),
          wildcard(owner.audioWildcard)
    {
    }

    // A job removed from the queue by a cancel before it ran still ends the transfer.
    ~LibraryTransferJob() override
    {
        if (!ran)
            link->use([](KXSampleManager& owner) { owner.transferRunning = false; });
    }

    JobStatus runJob() override
    {
        ran = true;
        setProgress(0.0);
        auto& t = *transfer;
        auto files = t.from.findChildFiles(juce::File::findFiles, true, wildcard, juce::File::FollowSymlinks::yes);
        // A new folder inside the old one holds nothing to move.
        files.removeIf([&t](const juce::File& f) { return f.isAChildOf(t.to); });

        const double step = files.isEmpty() ? 0.0 : 1.0 / files.size();
        double done = 0.0;
        bool failed = false;
        for (const auto& source : files)
        {
            if (shouldExit())
                break;
            if (!copy(source, t.to.getChildFile(source.getRelativePathFrom(t.from))))
            {
                failed = true;
                break;
            }
            setProgress(done += step);
        }
        // Stopped by the user's cancel or by teardown: no one else will read the record.
        if (shouldExit() || !t.claim(Transfer::Stage::copied))
        {
            takeCopiesBack();
            link->use([](KXSampleManager& owner) { owner.transferRunning = false; });
            return jobHasFinished;
        }

        setProgress(1.0);
        t.complete = !failed;
        link->use([&t](KXSampleManager& owner)
                  { owner.manager.getPopupController().removePopupMessage(KXPopupType::transferringLibrary,
                                                                          t.complete ? 1 : 0); });
        return jobHasFinished;
    }

private:
    void setProgress(double value)
    {
        link->use([value](KXSampleManager& owner) { owner.transferProgress.store(value); });
    }

    void takeCopiesBack()
    {
        for (const auto& [source, copy] : transfer->copied)
            copy.deleteFile();
        transfer->copied.clear();
    }

    // A file that is already at its target is never overwritten: the same bytes count as moved,
    // different ones stop the transfer.
    bool copy(const juce::File& source, const juce::File& target)
    {
        if (target.exists())
        {
            if (!target.existsAsFile() || !target.hasIdenticalContentTo(source))
                return false;
            transfer->alreadyThere.push_back(source);
            return true;
        }
        if (!target.getParentDirectory().createDirectory())
            return false;
        if (!source.copyFileTo(target))
        {
            target.deleteFile();
            return false;
        }
        transfer->copied.emplace_back(source, target);
        return true;
    }

    const std::shared_ptr<vek::OwnerLink<KXSampleManager>> link;
    const std::shared_ptr<Transfer> transfer;
    const juce::String wildcard;
    bool ran = false;
};

namespace
{
// Deletes files on the pool; it owns its list, so teardown may leave it behind.
class DeleteFilesJob : public vek::SelfContainedJob
{
public:
    explicit DeleteFilesJob(std::vector<juce::File> f) : vek::SelfContainedJob("delete-files"), files(std::move(f)) {}

    JobStatus runJob() override
    {
        for (const auto& f : files)
        {
            if (shouldExit())
                break;
            f.deleteFile();
        }
        return jobHasFinished;
    }

private:
    const std::vector<juce::File> files;
};
} // namespace

namespace
{
bool ensureFolder(const juce::File& folder)
{
    return folder.isDirectory() || folder.createDirectory().wasOk();
}

// The path a file inside the old library has in the new one, when something is there.
juce::File moved(const juce::File& file, const juce::File& from, const juce::File& to)
{
    if (!file.isAChildOf(from))
        return file;
    const auto target = to.getChildFile(file.getRelativePathFrom(from));
    return target.exists() ? target : file;
}

void deleteInBackground(juce::ThreadPool& pool, std::vector<juce::File> files)
{
    if (!files.empty())
        pool.addJob(new DeleteFilesJob(std::move(files)), true);
}
} // namespace

void KXSampleManager::setLibraryPath(const juce::File& folder)
{
    const auto current = KXLibraryLocations::get().getLibraryFolder();
    if (folder.getFullPathName().equalsIgnoreCase(current.getFullPathName()) || transferRunning)
        return;

    const auto text = "Old sample library location:\r\n" + current.getFullPathName() +
                      "\r\n\r\nNew sample library location:\r\n" + folder.getFullPathName();
    manager.getPopupController().addPopupMessage(
        KXPopupType::confirmTransferLibrary, text,
        [this, folder](int answer)
        {
            if (answer == KXPopupResult::no)
                return;
            if (!ensureFolder(folder.getChildFile(kx::ImportedSamplesFolderName)) ||
                !ensureFolder(folder.getChildFile(kx::ExportedLoopsFolderName)))
            {
                manager.getPopupController().addPopupMessage(KXPopupType::libraryLocationError, {});
                return;
            }
            if (answer == KXPopupResult::yes)
                startTransfer(folder);
        });
}

void KXSampleManager::startTransfer(const juce::File& folder)
{
    auto transfer = std::make_shared<Transfer>();
    transfer->from = KXLibraryLocations::get().getLibraryFolder();
    transfer->to = folder;
    transferRunning = true;
    transferProgress = 0.0;

    manager.getPool().addJob(new LibraryTransferJob(*this, transfer), true);
    manager.getPopupController().addPopupMessage(
        KXPopupType::transferringLibrary, {}, [this, transfer](int result) { finishTransfer(transfer, result); },
        &transferProgress);
}

void KXSampleManager::finishTransfer(const std::shared_ptr<Transfer>& transfer, int result)
{
    // A cancel that comes while the job still copies only asks it to stop: the job takes its copies
    // back and ends the transfer itself, and the message thread does not wait for it.
    if (result != 1 && transfer->claim(Transfer::Stage::cancelled))
    {
        vek::stopJobsNamed(manager.getPool(), transferJobName);
        return;
    }
    // Otherwise the job is done copying, and the record is read here.
    transferRunning = false;

    auto& t = *transfer;
    if (result == 1 && t.complete)
    {
        switchLibraryFolder(t);
        // The old files go only now that the library lives at its new place.
        std::vector<juce::File> sources = t.alreadyThere;
        for (const auto& [source, copy] : t.copied)
            sources.push_back(source);
        deleteInBackground(manager.getPool(), std::move(sources));
        return;
    }

    std::vector<juce::File> copies;
    for (const auto& [source, copy] : t.copied)
        copies.push_back(copy);
    deleteInBackground(manager.getPool(), std::move(copies));
    if (result == 0)
        manager.getPopupController().addPopupMessage(KXPopupType::libraryLocationError, {});
}

void KXSampleManager::switchLibraryFolder(const Transfer& transfer)
{
    const auto& from = transfer.from;
    const auto& to = transfer.to;
    KXLibraryLocations::get().setLibraryFolder(to);

    // Stored paths into the old library follow the files.
    auto remap = [&](FileSet& set)
    {
        FileSet result;
        for (const auto& f : set)
            result.insert(vek::File(moved(f.file, from, to)));
        const bool changed = result.size() != set.size() || !std::equal(result.begin(), result.end(), set.begin());
        set = std::move(result);
        return changed;
    };
    const bool favouritesMoved = remap(favorites);
    const bool userSamplesMoved = remap(userSamples);
    bool directoriesMoved = false;
    for (auto& d : directories)
    {
        const auto target = moved(d.file, from, to);
        directoriesMoved = directoriesMoved || target != d.file;
        d = vek::File(target);
    }
    browserFolderFile = vek::File(moved(browserFolderFile.file, from, to));

    // The tracks keep their sounds; the files they name (and save) follow too.
    for (uint8_t t = 0; t < NumTracks; ++t)
        if (auto* track = manager.getTrack(t))
        {
            auto& sample = track->getSample();
            const auto file = sample.getFile().file;
            const auto target = moved(file, from, to);
            if (target != file)
                sample.setMovedFile(vek::File(target));
        }

    // Undo steps and snapshots name the files too: every file the transfer moved is named by its new
    // path, looked up in memory because the records change under the callback lock.
    std::unordered_set<juce::String> movedSources;
    for (const auto& [source, copy] : transfer.copied)
        movedSources.insert(source.getFullPathName());
    for (const auto& source : transfer.alreadyThere)
        movedSources.insert(source.getFullPathName());
    manager.getActionManager().relocateSampleFiles(
        [&](const juce::File& file)
        {
            return movedSources.count(file.getFullPathName()) != 0
                       ? to.getChildFile(file.getRelativePathFrom(from))
                       : file;
        });

    saveContent();
    if (favouritesMoved)
        listeners.call([](Listener& l) { l.favoritesChanged(); });
    if (userSamplesMoved)
        listeners.call([](Listener& l) { l.userSamplesChanged(); });
    if (directoriesMoved)
        listeners.call([](Listener& l) { l.directoriesChanged(); });
    if (onLibraryPathChanged)
        onLibraryPathChanged();
}
