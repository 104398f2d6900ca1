// The factory sound set's download and install: the pack is fetched into the application-data
// folder, checked, and only then swapped in for the old factory content, which comes back when the
// install fails.

#include "library/KXPackImportJob.h"

#include "library/KXLibraryLocations.h"
#include "state/KXAppSettings.h"
#include "state/KXManager.h"
#include "support/ApplicationDataFolder.h"
#include "support/DecodedAudio.h"
#include "support/ThreadPool.h"
#include "support/tables/KXTextTables.h"
#include "support/zip/ZipReader.h"

#include <nettle/sha2.h>

#include <vector>

namespace
{
constexpr int connectionTimeoutMs = 20000;
constexpr int maxRedirects = 5;
constexpr int downloadBufferBytes = 0x40000;
constexpr int targetBufferBytes = 16384;
constexpr double downloadShare = 0.8;
constexpr juce::int64 maxManifestBytes = 16 << 20;

// Plain HTTP only to this machine: anything else must come over HTTPS or from a local file.
bool isAllowedSource(const juce::URL& url)
{
    if (url.isLocalFile())
        return true;
    const auto scheme = url.getScheme().toLowerCase();
    if (scheme == "https")
        return true;
    const auto host = url.getDomain().upToFirstOccurrenceOf(":", false, false).toLowerCase();
    return scheme == "http" && (host == "127.0.0.1" || host == "localhost" || host == "[::1]");
}

juce::String sha256Of(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return {};
    sha256_ctx context;
    sha256_init(&context);
    std::vector<uint8_t> buffer(downloadBufferBytes);
    for (;;)
    {
        const int n = in.read(buffer.data(), (int)buffer.size());
        if (n < 0)
            return {};
        if (n == 0)
            break;
        sha256_update(&context, (size_t)n, buffer.data());
    }
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, SHA256_DIGEST_SIZE, digest);
    return juce::String::toHexString(digest, SHA256_DIGEST_SIZE, 0);
}

// A folder put aside while its replacement is installed.
struct SetAside
{
    juce::File original, aside;

    bool putAside(const juce::File& folder)
    {
        original = folder;
        aside = folder.getSiblingFile("." + folder.getFileName() + " (previous)");
        if (aside.exists() && !aside.deleteRecursively())
            return false;
        if (!folder.exists())
            return true;
        if (!folder.moveFileTo(aside))
            return false;
        return true;
    }

    // The replacement failed: what it left goes, the old folder comes back.
    bool restore() const
    {
        if (original == juce::File())
            return true;
        if (original.exists() && !original.deleteRecursively())
            return false;
        return !aside.exists() || aside.moveFileTo(original);
    }

    void discard() const
    {
        if (aside != juce::File() && aside.exists())
            aside.deleteRecursively();
    }
};
} // namespace

// The factory download: a pack import of the downloaded file, preceded by the download and its
// checks, and followed by the swap of the old content for the new one.
class KXPresetManager::ImportFactoryJob : public KXPresetManager::ImportPackJob
{
public:
    ImportFactoryJob(KXPresetManager& o, const FactorySource& s, std::atomic<double>* p)
        : ImportPackJob(o, juce::URL(downloadTarget()), "factory", "factory", p), source(s),
          target(downloadTarget())
    {
    }

    // One that a cancel took off the queue before it ran reports as a stopped one does.
    ~ImportFactoryJob() override
    {
        if (!ran)
            report(Outcome::stopped);
    }

    static juce::File downloadTarget()
    {
        const auto folder = vek::applicationDataFolder();
        return folder == juce::File() ? juce::File() : folder.getChildFile(kx::FactoryPackFileName);
    }

    JobStatus runJob() override
    {
        ran = true;
        const auto outcome = downloadAndInstall();
        target.deleteFile();
        // Stopped: the bar is back at its start.
        if (outcome == Outcome::stopped)
            setProgress(0.0);
        report(outcome);
        return jobHasFinished;
    }

private:
    enum class Outcome
    {
        installed,
        failed,
        stopped
    };

    // Tells the panel once the job is over, so that a new download may start when it hears.
    void report(Outcome outcome)
    {
        link->use(
            [outcome](KXPresetManager& owner)
            {
                owner.factoryImportRunning = false;
                if (outcome == Outcome::failed)
                    owner.cancelFactoryImport(false);
                else
                    owner.postFactoryImportFinished(outcome == Outcome::installed);
            });
    }

    Outcome downloadAndInstall()
    {
        if (target == juce::File() || !isAllowedSource(source.url))
            return Outcome::failed;
        const auto downloaded = download();
        if (downloaded != Outcome::installed)
            return downloaded;
        // A stop while the source was opening or answering is no failed download.
        if (shouldExit())
            return Outcome::stopped;
        if (!isFactoryPack())
            return Outcome::failed;
        if (shouldExit())
            return Outcome::stopped;
        return swapAndInstall();
    }

    std::unique_ptr<juce::InputStream> openSource(int& status) const
    {
        if (source.url.isLocalFile())
        {
            auto in = std::make_unique<juce::FileInputStream>(source.url.getLocalFile());
            return in->openedOk() ? std::move(in) : nullptr;
        }
        auto in = source.url.createInputStream(
            juce::URL::InputStreamOptions(juce::URL::ParameterHandling::inAddress)
                .withConnectionTimeoutMs(connectionTimeoutMs)
                .withNumRedirectsToFollow(maxRedirects)
                .withStatusCode(&status));
        return status == 200 ? std::move(in) : nullptr;
    }

    // Fetches the pack into the download target; installed here means "downloaded whole".
    Outcome download()
    {
        int status = 0;
        auto in = openSource(status);
        if (in == nullptr)
            return Outcome::failed;

        const auto total = in->getTotalLength();
        if (source.size > 0 && total >= 0 && total != source.size)
            return Outcome::failed;
        // A server that gives no length gets an indeterminate progress bar.
        setProgress(total > 0 ? 0.0 : -1.0);

        target.deleteFile();
        juce::FileOutputStream out(target, targetBufferBytes);
        if (!out.openedOk())
            return Outcome::failed;

        std::vector<char> buffer(downloadBufferBytes);
        juce::int64 written = 0;
        while (!in->isExhausted())
        {
            if (shouldExit())
                return Outcome::stopped;
            const int n = in->read(buffer.data(), (int)buffer.size());
            if (n < 0)
                return Outcome::failed;
            if (n == 0)
                break;
            if (!out.write(buffer.data(), (size_t)n))
                return Outcome::failed;
            written += n;
            // Never more than the settings allow.
            if (source.size > 0 && written > source.size)
                return Outcome::failed;
            if (total > 0)
                setProgress(downloadShare * (double)written / (double)total);
        }
        out.flush();
        if (out.getStatus().failed() || (total >= 0 && written != total))
            return Outcome::failed;
        if (source.size > 0 && written != source.size)
            return Outcome::failed;
        if (source.sha256.isNotEmpty() && sha256Of(target) != source.sha256)
            return Outcome::failed;
        setProgress(downloadShare);
        return Outcome::installed;
    }

    // The download opens as a pack archive whose manifest names the factory set.
    bool isFactoryPack() const
    {
        vek::ZipReader reader(new juce::FileInputStream(target), true);
        const int index = reader.findEntry(KXPackArchive::manifestEntry);
        juce::MemoryBlock bytes;
        if (index < 0 || !reader.readEntry(index, bytes, maxManifestBytes))
            return false;
        const auto manifest = KXPackArchive::readManifest(bytes);
        return manifest && manifest->namesFactoryPack();
    }

    Outcome swapAndInstall()
    {
        const auto samplesFolder =
            KXLibraryLocations::get().getLibraryFolder().getChildFile(kx::FactorySamplesFolderName);
        const auto presetsFolder = factoryFolder;
        SetAside oldSamples, oldPresets;
        if (!oldSamples.putAside(samplesFolder) || !oldPresets.putAside(presetsFolder))
        {
            oldSamples.restore();
            oldPresets.restore();
            return Outcome::failed;
        }

        // Every installation keeps its own default preset. Only a plain file is copied: a named pipe
        // or device in its place would hold the copy for good.
        const auto emptyPreset = juce::String(kx::EmptyPresetName) + kx::PresetFileExtension;
        const auto oldEmpty = oldPresets.aside.getChildFile(emptyPreset);
        const bool emptyKept = vek::isRegularFile(oldEmpty) && presetsFolder.createDirectory() &&
                               oldEmpty.copyFileTo(presetsFolder.getChildFile(emptyPreset));

        // A stop that came while the new set was written brings the old one back too.
        if (!install() || shouldExit())
        {
            oldSamples.restore();
            oldPresets.restore();
            link->use([](KXPresetManager& owner) { owner.rescanFactoryPresets(); });
            return shouldExit() ? Outcome::stopped : Outcome::failed;
        }
        if (!emptyKept)
        {
            // As at start-up: the instrument's state as it is now becomes the default preset.
            const auto key = juce::String::charToString(KXPresetKeys::factoryPrefix) + kx::EmptyPresetName;
            link->use(
                [&key](KXPresetManager& owner)
                {
                    if (owner.savePreset(key, {0, 0, 0}, false))
                        owner.rescanFactoryPresets();
                    else
                        owner.manager.getPopupController().addPopupMessage(KXPopupType::presetSystemError,
                                                                           {});
                });
        }

        oldSamples.discard();
        oldPresets.discard();
        const auto fileCount = (uint32_t)presetsFolder.getNumberOfChildFiles(juce::File::findFiles, "*");
        link->use(
            [fileCount](KXPresetManager& owner)
            {
                {
                    const std::lock_guard<vek::RecursiveMutex> l(owner.contentLock);
                    owner.factoryFileCount = fileCount;
                }
                owner.saveLibrary();
            });
        setProgress(1.0);
        return Outcome::installed;
    }

    const FactorySource source;
    const juce::File target;
    bool ran = false;
};

//==============================================================================
// The manager's side

KXPresetManager::FactorySource KXPresetManager::getFactorySource()
{
    const auto& settings = KXAppSettings::instance();
    FactorySource source;
    if (settings.factoryContentHost.isNotEmpty())
        source.url = kx::factoryContentUrl(settings.factoryContentHost);
    else if (const auto shipped = findShippedFactoryPack(); shipped != juce::File())
        source.url = juce::URL(shipped);
    source.size = settings.factoryContentSize;
    source.sha256 = settings.factoryContentSha256.trim().toLowerCase();
    return source;
}

juce::File KXPresetManager::findShippedFactoryPack()
{
    // The standalone program has it beside itself; the plug-in in its bundle's resources
    // ("Brevonix 4.vst3/Contents/Resources" beside "Contents/x86_64-linux/Brevonix 4.so").
    const auto binary = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    for (const auto& candidate :
         {binary.getSiblingFile(kx::FactoryPackFileName),
          binary.getParentDirectory().getSiblingFile("Resources").getChildFile(kx::FactoryPackFileName)})
        if (candidate.existsAsFile())
            return candidate;
    return {};
}

bool KXPresetManager::importFactory(std::atomic<double>* progress)
{
    return importFactory(getFactorySource(), progress);
}

bool KXPresetManager::importFactory(const FactorySource& source, std::atomic<double>* progress)
{
    if (factoryImportRunning.exchange(true))
        return false;
    manager.getPool().addJob(new ImportFactoryJob(*this, source, progress), true);
    return true;
}

void KXPresetManager::cancelFactoryImport(bool userCancelled)
{
    if (!userCancelled)
    {
        manager.getPopupController().addPopupMessage(KXPopupType::factoryDownloadError, {});
        postFactoryImportFinished(false);
        importProgress = 0.0;
        return;
    }

    // The message thread never waits for the job: it stops on its own, brings the old content back
    // and reports once it has gone (a queued one as it is taken off the queue).
    const bool jobReports = factoryImportRunning.load();
    vek::stopJobsNamed(manager.getPool(), factoryJobName);
    {
        const std::lock_guard<vek::RecursiveMutex> l(contentLock);
        shouldDownloadFactory = false;
    }
    saveLibrary();
    if (!jobReports)
        postFactoryImportFinished(false);
    importProgress = 0.0;
}

void KXPresetManager::postFactoryImportFinished(bool success)
{
    juce::MessageManager::callAsync(
        [alive = self, success]
        {
            auto* presets = *alive;
            if (presets != nullptr && presets->onFactoryImportFinished)
                presets->onFactoryImportFinished(success);
        });
}

bool KXPresetManager::isFactoryContentInstalled() const
{
    uint32_t expected = 0;
    {
        const std::lock_guard<vek::RecursiveMutex> l(contentLock);
        expected = factoryFileCount;
    }
    return expected > 0 && countFactoryFiles() == (int)expected;
}
