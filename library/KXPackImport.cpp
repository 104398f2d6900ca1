// Pack archive import: the job that installs a ".qzpack" archive into the library.

#include "library/KXPackImportJob.h"

#include "engine/track/KXSampleBase.h"
#include "library/KXLibraryLocations.h"
#include "state/KXManager.h"
#include "support/AtomicFileWriter.h"
#include "support/DecodedAudio.h"
#include "support/FreeFileName.h"
#include "support/documents/Documents.h"
#include "support/zip/ZipReader.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <sys/statvfs.h>

namespace
{
using namespace vek::literals;

constexpr uint32_t genreTagsKey = "genreTags"_key;
constexpr uint32_t complexityKey = "complexity"_key;
constexpr uint32_t sampleKey = "sample"_key;

// Upper bounds that keep a hostile archive from exhausting memory or disk.
constexpr juce::int64 maxManifestBytes = 16 << 20;
constexpr juce::int64 maxPresetBytes = 16 << 20;
// Entries beyond this size must not expand by more than maxExpansion from their stored bytes.
constexpr juce::int64 expansionCheckedFrom = 16 << 20;
constexpr juce::int64 maxExpansion = 100;
// Disk space an import leaves free.
constexpr juce::int64 spareDiskBytes = 64 << 20;

bool isFactoryName(const juce::String& s)
{
    return s == "factory";
}

// The factory install writes into folders of its own, whose old content is kept aside until the
// install is complete; its files are written straight, without waiting for each to reach the disk
// (the wait, a thousand times over, would make the install many times slower). A stream buffer this
// small passes every write of its size or more on at once, so a failed write is seen.
constexpr size_t straightBufferBytes = 16;

// What became of an entry's bytes on their way into a file.
enum class Copy
{
    done,
    unreadable,
    notWritten
};

bool writeStraight(const juce::File& target, const void* data, size_t size)
{
    if (!target.deleteFile())
        return false;
    bool ok = false;
    {
        juce::FileOutputStream out(target, straightBufferBytes);
        ok = out.openedOk() && (size == 0 || out.write(data, size));
    }
    ok = ok && target.getSize() == (juce::int64)size;
    if (!ok)
        target.deleteFile();
    return ok;
}

// Copies the rest of in to out in steps larger than an output stream's own buffer, so that each goes
// straight to the file; the number of bytes copied, or -1 when a write failed.
juce::int64 copyStream(juce::InputStream& in, juce::OutputStream& out)
{
    std::vector<char> buffer(1 << 18);
    juce::int64 total = 0;
    for (;;)
    {
        const int n = in.read(buffer.data(), (int)buffer.size());
        if (n <= 0)
            return total;
        if (!out.write(buffer.data(), (size_t)n))
            return -1;
        total += n;
    }
}

Copy extractStraight(const vek::ZipReader& reader, int index, const juce::File& target)
{
    const auto* entry = reader.getEntry(index);
    auto in = reader.createInputStream(index);
    if (entry == nullptr || in == nullptr)
        return Copy::unreadable;
    if (target.exists())
        return Copy::notWritten;
    juce::int64 copied = -1;
    {
        juce::FileOutputStream out(target, straightBufferBytes);
        if (out.openedOk())
            copied = copyStream(*in, out);
    }
    const bool readable = copied < 0 || (copied == entry->uncompressedSize && in->finishAndVerify());
    const bool written = copied >= 0 && target.getSize() == copied;
    if (readable && written)
        return Copy::done;
    target.deleteFile();
    return readable ? Copy::notWritten : Copy::unreadable;
}

// Writes entry index into the batch as target's new content; nothing lands until the batch commits.
Copy stageEntry(const vek::ZipReader& reader, int index, vek::AtomicFileBatch& batch,
                const juce::File& target)
{
    const auto* entry = reader.getEntry(index);
    auto in = reader.createInputStream(index);
    if (entry == nullptr || entry->isDirectory || in == nullptr)
        return Copy::unreadable;
    bool readable = true;
    const bool staged = batch.stage(
        target,
        [&](juce::OutputStream& out)
        {
            const auto copied = copyStream(*in, out);
            if (copied < 0)
                return false; // the write failed, not the archive
            readable = copied == entry->uncompressedSize && in->finishAndVerify();
            return readable;
        },
        entry->timeMs); // dated as the archive dates it, as an extraction would
    return staged ? Copy::done : readable ? Copy::notWritten : Copy::unreadable;
}

juce::String megabytes(juce::int64 bytes)
{
    return juce::String((double)bytes / 1.0e6, 1) + " MB";
}

// Whether content (the bytes of a file to be named like named) is audio the tracks can play: the
// format its name picks reads it, with channels and a rate the tracks accept.
bool isPlayable(juce::AudioFormatManager& formats, const juce::File& named, const juce::File& content)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat(i);
        if (!format->canHandleFile(named))
            continue;
        auto in = std::make_unique<juce::FileInputStream>(content);
        if (!in->openedOk())
            return false;
        const std::unique_ptr<juce::AudioFormatReader> reader(format->createReaderFor(in.release(), true));
        return reader != nullptr && reader->numChannels > 0 &&
               reader->sampleRate >= KXSampleBase::minFileSampleRate &&
               reader->sampleRate <= KXSampleBase::maxFileSampleRate;
    }
    return false;
}

// Why a file could not be written into folder, as far as its disk tells.
juce::String whyNotWritten(const juce::File& folder)
{
    // Room for a small index, with a little to spare.
    constexpr unsigned long long roomNeeded = 1 << 20;
    struct statvfs disk
    {
    };
    if (::statvfs(folder.getFullPathName().toRawUTF8(), &disk) == 0)
    {
        if (disk.f_files > 0 && disk.f_favail == 0)
            return "the disk has no room for more files (every file entry of it is used)";
        if ((unsigned long long)disk.f_bavail * disk.f_frsize < roomNeeded)
            return "the disk is full";
    }
    return "the disk refused the write";
}
} // namespace

KXPresetManager::ImportPackJob::ImportPackJob(KXPresetManager& o, const juce::URL& url,
                                              const juce::String& jobName, const juce::String& name,
                                              std::atomic<double>* p)
    : vek::SelfContainedJob("import-pack_" + jobName), link(o.jobLink), factoryFolder(o.factoryFolder),
      importedFolder(o.importedFolder), imageCacheFolder(o.imageCacheFolder), packUrl(url), progress(p),
      jobSuffix(jobName), packName(name), factoryInstall(isFactoryName(jobName) || isFactoryName(name))
{
    formats.registerBasicFormats();
    if (progress != nullptr)
        progress->store(0.0);
    o.enterImport();
}

KXPresetManager::ImportPackJob::~ImportPackJob()
{
    // A job removed from the queue before it ran still leaves the batch.
    if (!finished)
        link->use([](KXPresetManager& owner) { owner.leaveImport(false); });
}

juce::ThreadPoolJob::JobStatus KXPresetManager::ImportPackJob::runJob()
{
    install();
    return jobHasFinished;
}

bool KXPresetManager::ImportPackJob::install()
{
    jassert(!finished);
    if (!factoryInstall)
    {
        setProgress(0.1);
        link->use(
            [](KXPresetManager& owner)
            {
                if (auto started = owner.getImportCallback(true))
                    started();
            });
    }

    libraryFolder = KXLibraryLocations::get().getLibraryFolder();

    std::unique_ptr<juce::InputStream> stream;
    if (packUrl.isLocalFile())
    {
        // A named pipe or device would hold the open (and the job) until something writes to it.
        auto in = vek::isRegularFile(packUrl.getLocalFile())
                      ? std::make_unique<juce::FileInputStream>(packUrl.getLocalFile())
                      : nullptr;
        if (in != nullptr && in->openedOk())
            stream = std::move(in);
    }
    else
    {
        stream =
            packUrl.createInputStream(juce::URL::InputStreamOptions(juce::URL::ParameterHandling::inAddress)
                                          .withConnectionTimeoutMs(1000)
                                          .withNumRedirectsToFollow(5));
    }

    bool ok = false;
    if (stream != nullptr)
    {
        vek::ZipReader reader(stream.release(), true);
        ok = installArchive(reader);
    }
    else
    {
        fail(KXPopupType::packImportError);
    }

    finished = true;
    link->use(
        [&](KXPresetManager& owner)
        {
            if (reservedName.isNotEmpty())
                owner.releasePackName(reservedName);
            // The factory set is no pack of the browser: its install saves the index itself.
            owner.leaveImport(ok && installed && !factoryPack);
        });
    return ok && installed;
}

bool KXPresetManager::ImportPackJob::installArchive(vek::ZipReader& reader)
{
    // A stream that isn't a zip archive reads as an archive without a manifest.
    const int manifestIndex = reader.findEntry(KXPackArchive::manifestEntry);
    if (manifestIndex < 0)
    {
        const int legacy = reader.findEntry(KXPackArchive::legacyManifestEntry);
        if (legacy >= 0)
            return importLegacyManifest(reader, legacy);
        fail(KXPopupType::packImportError);
        return false;
    }

    juce::MemoryBlock bytes;
    const auto manifest = reader.readEntry(manifestIndex, bytes, maxManifestBytes)
                              ? KXPackArchive::readManifest(bytes)
                              : std::nullopt;
    if (!manifest)
    {
        fail(KXPopupType::packImportError);
        return false;
    }
    if (!isSafeToInstall(reader, *manifest))
        return false;
    return installManifest(reader, *manifest);
}

bool KXPresetManager::ImportPackJob::isSafeToInstall(vek::ZipReader& reader, const KXPackArchive::Manifest& m)
{
    // Only the factory download installs into the factory folders.
    if (m.namesFactoryPack() && !factoryInstall)
    {
        packName = m.name;
        failBecause("This is the factory sound set: the library installs it through its \"Download "
                    "Factory Soundset\" row, not as a pack.");
        return false;
    }
    if (!KXPackArchive::hasSafeNames(m) || libraryFolder == juce::File())
    {
        fail(KXPopupType::packImportError);
        return false;
    }
    // A name no file can have would fail the first write: the name is the cause, not the disk.
    const auto nameLimit =
        std::min(vek::maxFileNameBytes(libraryFolder), vek::maxFileNameBytes(importedFolder));
    if (const auto item = KXPackArchive::findOverlongName(m, nameLimit))
    {
        const auto shown = item->name.length() > 40 ? item->name.substring(0, 32) + "..." : item->name;
        const auto length = juce::String(item->name.length()) + " characters long";
        const auto limit = " (at most " + juce::String((juce::uint64)nameLimit) + " bytes).";
        if (item->kind == "pack")
            failBecause("Its name is " + length + ", longer than a folder name can be on this disk" + limit);
        else
        {
            packName = m.name;
            failBecause("The name of its " + item->kind + " \"" + shown + "\" is " + length +
                        ", longer than a file name can be on this disk" + limit);
        }
        return false;
    }

    const auto archiveLength = reader.getArchiveLength();
    juce::int64 total = 0;
    auto check = [&](const juce::String& name, juce::int64 limit)
    {
        const auto* e = reader.getEntry(reader.findEntry(name));
        if (e == nullptr)
            return true; // missing entries are skipped later
        if (e->compressedSize > archiveLength || e->uncompressedSize < 0 || e->uncompressedSize > limit)
            return false;
        if (e->uncompressedSize > expansionCheckedFrom &&
            e->uncompressedSize / std::max<juce::int64>(e->compressedSize, 1) > maxExpansion)
            return false;
        total += e->uncompressedSize;
        return true;
    };

    constexpr auto unlimited = std::numeric_limits<juce::int64>::max();
    bool sizesHold = !m.image.isNotEmpty() || check(m.image + ".png", maxPresetBytes);
    for (size_t i = 0; sizesHold && i < m.samples.size(); ++i)
        sizesHold = m.samples[i].isEmpty() || check(KXPackArchive::sampleEntry((int)i), unlimited);
    for (size_t i = 0; sizesHold && i < m.presets.size(); ++i)
        sizesHold = check(KXPackArchive::presetEntry((int)i), maxPresetBytes);
    if (!sizesHold)
    {
        fail(KXPopupType::packImportError);
        return false;
    }

    // Everything must fit on the disk with room to spare. A volume that reports no size either gives
    // no figure at all; one that reports its size and no free byte is full.
    auto volume = libraryFolder;
    while (!volume.exists() && volume.getParentDirectory() != volume)
        volume = volume.getParentDirectory();
    const auto freeBytes = volume.getBytesFreeOnVolume();
    const bool known = freeBytes > 0 || volume.getVolumeTotalSize() > 0;
    if (known && total + spareDiskBytes > freeBytes)
    {
        packName = m.name;
        failBecause("There is not enough free disk space for it in the sample library's folder: it needs " +
                    megabytes(total) + " and " + megabytes(spareDiskBytes) + " must stay free, but only " +
                    megabytes(std::max<juce::int64>(freeBytes, 0)) + " are free.");
        return false;
    }
    return true;
}

bool KXPresetManager::ImportPackJob::installRecordAndSamples(vek::ZipReader& reader,
                                                             const KXPackArchive::Manifest& m,
                                                             juce::File& presetFolder)
{
    packRecord = std::make_unique<KXPackRecord>();
    packRecord->name = m.name;
    packRecord->author = m.author;
    packRecord->description = m.description;
    factoryPack = factoryInstall && m.namesFactoryPack();
    packName = m.name;

    if (!factoryPack && !checkPackNameConflict())
        return false;
    // Removing the pack later removes its samples with it (a record read from the index gets this
    // from its name).
    if (!factoryPack)
        packRecord->folderName = packName;

    presetFolder = createPackPresetFolder(factoryPack, packName);
    if (presetFolder == juce::File())
    {
        failWrite();
        return false;
    }

    const auto sampleFolderName = factoryPack ? juce::String() : freeSampleFolderName(packName);
    if (!factoryPack)
    {
        journal = KXPackImportJournal::begin(
            presetFolder, libraryFolder.getChildFile("Imported Samples").getChildFile(sampleFolderName),
            imageCacheFolder);
        if (journal == nullptr)
        {
            failWrite();
            return false;
        }
        if (!importImage(reader, m.image))
        {
            failWrite();
            return false;
        }
    }

    const auto sampleFolder = createPackSampleFolder(factoryPack, sampleFolderName);
    if (sampleFolder == juce::File())
    {
        failWrite();
        return false;
    }

    // Samples take half of what is left, the presets the rest.
    installedSamples.assign(m.samples.size(), juce::String());
    const double sampleStep =
        m.samples.empty() ? 0.0 : (1.0 - progressValue) * 0.5 / (double)m.samples.size();
    for (size_t i = 0; i < m.samples.size(); ++i)
    {
        if (stopRequested())
            return false;
        // A nameless sample is no file: the tracks that refer to it stay empty.
        if (m.samples[i].isNotEmpty())
        {
            juce::File file;
            const auto outcome = importSample(reader, (int)i, m.samples[i], sampleFolder, file);
            if (outcome == Outcome::writeFailed)
            {
                failWrite();
                return false;
            }
            countUnreadable(outcome);
            if (outcome == Outcome::installed)
                installedSamples[i] = file.getRelativePathFrom(libraryFolder);
        }
        advanceProgress(sampleStep);
    }
    return !stopRequested();
}

double KXPresetManager::ImportPackJob::presetStep(size_t count) const
{
    return count == 0 ? 0.0 : (1.0 - progressValue) / (double)count;
}

bool KXPresetManager::ImportPackJob::installManifest(vek::ZipReader& reader, const KXPackArchive::Manifest& m)
{
    juce::File presetFolder;
    if (!installRecordAndSamples(reader, m, presetFolder))
        return false;

    // The count the manifest gives may be 0 or smaller than the records it holds.
    const auto step = presetStep(std::max<size_t>(m.numOfPresets, m.presets.size()));
    for (size_t i = 0; i < m.presets.size(); ++i)
    {
        if (stopRequested())
            return false;
        advanceProgress(step);
        const auto& record = m.presets[i];
        // A second preset of a name would replace the first: it is left out, and counted.
        if (isRepeatedPresetName(record.name))
        {
            countUnreadable(Outcome::unreadable);
            continue;
        }
        const int entry = record.name.isEmpty() ? -1 : reader.findEntry(KXPackArchive::presetEntry((int)i));
        const auto outcome =
            entry < 0 ? Outcome::unreadable
                      : installPreset(&reader, entry, record.name,
                                      presetFolder.getChildFile(record.name + ".kxp"), record.samples);
        if (outcome == Outcome::writeFailed)
        {
            failWrite();
            return false;
        }
        countUnreadable(outcome);
    }
    return finishInstall(m.presets.size());
}

void KXPresetManager::ImportPackJob::countUnreadable(Outcome outcome)
{
    if (outcome == Outcome::unreadable)
        ++unreadableEntries;
}

bool KXPresetManager::ImportPackJob::finishInstall(size_t presetsListed)
{
    // The library drops a pack without presets when it reads its index: such a pack is refused now
    // rather than listed and gone at the next start.
    if (!factoryPack && packRecord->presets.empty())
    {
        failBecause(presetsListed == 0 ? "It holds no presets."
                                       : "None of its " + juce::String((juce::uint64)presetsListed) +
                                             " presets could be read.");
        revertImport();
        return false;
    }
    if (!commitStagedFiles())
        return false;
    finalizePackImport();
    if (installed && !factoryPack && unreadableEntries > 0)
    {
        const auto message = "Pack \"" + packName + "\" was imported, but " +
                             juce::String(unreadableEntries) + " of its files could not be read and " +
                             (unreadableEntries == 1 ? "was" : "were") + " left out.";
        link->use(
            [&](KXPresetManager& owner)
            { owner.manager.getPopupController().addPopupMessage(KXPopupType::emptyWarning, message); });
    }
    return true;
}

bool KXPresetManager::ImportPackJob::commitStagedFiles()
{
    // Nothing lands once a cancel or teardown has asked the job to stop.
    if (stopRequested())
        return false;
    // What is about to land is noted first, so that a kill from here on leaves nothing unknown.
    if (journal != nullptr)
    {
        std::vector<std::pair<KXPackImportJournal::Kind, juce::String>> files;
        files.reserve((size_t)createdFiles.size());
        for (const auto& f : createdFiles)
            if (!f.isAChildOf(imageCacheFolder))
                files.emplace_back(f.isAChildOf(importedFolder) ? KXPackImportJournal::Kind::preset
                                                                : KXPackImportJournal::Kind::sample,
                                   f.getFileName());
        if (!journal->note(files))
        {
            failWrite();
            return false;
        }
    }
    if (staging.commit(landed))
    {
        for (const auto& folder : createdFolders)
            landed.addFolder(folder);
        return true;
    }
    failWrite();
    return false;
}

bool KXPresetManager::ImportPackJob::checkPackNameConflict()
{
    bool reserved = false;
    link->use(
        [&](KXPresetManager& owner)
        {
            bool taken = !KXPresetKeys::isValidName(packName);
            {
                const std::lock_guard<vek::RecursiveMutex> l(owner.contentLock);
                for (const auto& pack : owner.packList)
                    taken = taken || pack->name == packName;
            }
            reserved = !taken && owner.reservePackName(packName);
        });
    if (reserved)
    {
        reservedName = packName;
        return true;
    }
    fail(KXPopupType::packNameExists, packName);
    revertImport();
    return false;
}

juce::File KXPresetManager::ImportPackJob::createFolderInside(const juce::File& base,
                                                              const juce::String& name)
{
    if (base == juce::File())
        return {};
    const auto folder = name.isEmpty() ? base : base.getChildFile(name);
    if (folder != base && !folder.isAChildOf(base))
        return {};
    const bool existed = folder.isDirectory();
    if (!folder.createDirectory())
        return {};
    if (!existed)
        createdFolders.add(folder);
    return folder;
}

juce::File KXPresetManager::ImportPackJob::createPackPresetFolder(bool factory, const juce::String& name)
{
    return factory ? createFolderInside(factoryFolder, {}) : createFolderInside(importedFolder, name);
}

juce::File KXPresetManager::ImportPackJob::createPackSampleFolder(bool factory,
                                                                  const juce::String& folderName)
{
    if (libraryFolder == juce::File())
        return {};
    return factory ? createFolderInside(libraryFolder.getChildFile("Factory Samples"), {})
                   : createFolderInside(libraryFolder.getChildFile("Imported Samples"), folderName);
}

juce::String KXPresetManager::ImportPackJob::freeSampleFolderName(const juce::String& name) const
{
    // Samples a removal kept may play in the musician's own presets: they stay apart from this
    // import's, which so keep their own names and go alone when this pack is removed.
    const auto parent = libraryFolder.getChildFile("Imported Samples");
    for (int n = 1; n < 1000; ++n)
    {
        const auto candidate = n == 1 ? name : name + " (" + juce::String(n) + ")";
        const auto folder = parent.getChildFile(candidate);
        if (!folder.exists() ||
            (folder.isDirectory() && folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories) == 0))
            return candidate;
    }
    return name;
}

bool KXPresetManager::ImportPackJob::isRepeatedPresetName(const juce::String& name) const
{
    return !factoryPack && name.isNotEmpty() && packRecord->presets.count(presetKey(name)) != 0;
}

juce::String KXPresetManager::ImportPackJob::presetKey(const juce::String& name) const
{
    return juce::String::charToString(KXPresetKeys::importedPrefix) + packName + "/" + name;
}

bool KXPresetManager::ImportPackJob::importImage(vek::ZipReader& reader, const juce::String& image)
{
    if (image.isEmpty())
        return true;
    const int entry = reader.findEntry(image + ".png");
    juce::MemoryBlock bytes;
    if (entry < 0 || !reader.readEntry(entry, bytes, maxPresetBytes))
    {
        ++unreadableEntries; // the pack goes without its image
        return true;
    }
    const auto cache = imageCacheFolder;
    if (cache == juce::File() || !cache.createDirectory())
        return false;
    const auto target = vek::firstFreeFile(cache, image, ".png");
    if (!target.isAChildOf(cache))
        return true;
    if (journal != nullptr && !journal->note(KXPackImportJournal::Kind::image, target.getFileName()))
        return false;
    createdFiles.add(target);
    if (!writeStraight(target, bytes.getData(), bytes.getSize()))
        return false;
    landed.add(target); // its content and its name in the cache folder are owed to the disk
    packRecord->image = {target.getFileNameWithoutExtension(),
                         juce::ImageFileFormat::loadFrom(bytes.getData(), bytes.getSize())};
    return true;
}

juce::File KXPresetManager::ImportPackJob::nextFreeSampleFile(const juce::File& folder,
                                                              const juce::String& name)
{
    const auto named = folder.getChildFile(name);
    const auto stem = named.getFileNameWithoutExtension();
    const auto extension = named.getFileExtension();
    auto taken = [this](const juce::File& f) { return f.exists() || staging.isStaged(f); };
    // What this import took stays taken until it ends: a number once passed over is never free.
    auto& next = nextFreeNumber[stem + "/" + extension];
    if (next == 0)
    {
        next = 2;
        if (!taken(named))
            return named;
    }
    for (;; ++next)
    {
        const auto f = folder.getChildFile(stem + " (" + juce::String(next) + ")" + extension);
        if (!taken(f))
        {
            ++next;
            return f;
        }
    }
}

KXPresetManager::ImportPackJob::Outcome
KXPresetManager::ImportPackJob::importSample(vek::ZipReader& reader, int index,
                                             const juce::String& sampleName, const juce::File& folder,
                                             juce::File& installedFile)
{
    const int entry = reader.findEntry(KXPackArchive::sampleEntry(index));
    if (entry < 0)
        return Outcome::unreadable;
    const auto target = nextFreeSampleFile(folder, sampleName);
    if (!target.isAChildOf(folder))
        return Outcome::unreadable;
    const auto copy =
        factoryPack ? extractStraight(reader, entry, target) : stageEntry(reader, entry, staging, target);
    if (copy != Copy::done)
        return copy == Copy::unreadable ? Outcome::unreadable : Outcome::writeFailed;
    // A file the tracks cannot play (no audio, no channels, a rate of 0 Hz) is left out like an
    // unreadable one, so that the import can say so.
    if (!factoryPack && !isPlayable(formats, target, staging.stagedContent(target)))
    {
        staging.unstage(target);
        return Outcome::unreadable;
    }
    createdFiles.add(target);
    installedFile = target;
    return Outcome::installed;
}

KXPresetManager::ImportPackJob::Outcome KXPresetManager::ImportPackJob::installPreset(
    vek::ZipReader* reader, int entryIndex, const juce::String& name, const juce::File& target,
    const std::array<uint16_t, 8>& references, std::optional<KXPresetManager::PresetInfo> info)
{
    if (!target.isAChildOf(factoryPack ? factoryFolder : importedFolder))
        return Outcome::unreadable;
    // The preset is read from the archive into memory and written once, with its samples rewritten.
    // (Without a reader, the older form's converter has written it already.)
    juce::MemoryBlock bytes;
    if (reader != nullptr && !reader->readEntry(entryIndex, bytes, maxPresetBytes))
        return Outcome::unreadable;
    if (reader == nullptr)
        createdFiles.add(target);

    juce::MemoryOutputStream document;
    try
    {
        if (reader == nullptr && (target.getSize() > maxPresetBytes || !target.loadFileAsData(bytes)))
            throw vek::SerializationFormatError();
        juce::MemoryInputStream in(bytes, false);
        vek::TreeReader tree(in, nullptr);
        if (!info)
        {
            info.emplace();
            info->genreTags = tree.requireBytes3Property(genreTagsKey);
            info->complexity = tree.requireByteProperty(complexityKey);
        }
        if (!rewriteTrackSamples(tree, references, document))
            throw vek::SerializationFormatError();
    }
    catch (const std::exception&)
    {
        if (reader == nullptr)
        {
            createdFiles.removeFirstMatchingValue(target);
            target.deleteFile();
        }
        return Outcome::unreadable;
    }

    const bool written = factoryPack ? writeStraight(target, document.getData(), document.getDataSize())
                                     : staging.stage(target, document.getData(), document.getDataSize());
    if (!written)
        return Outcome::writeFailed;
    if (reader != nullptr)
        createdFiles.add(target);

    if (!factoryPack)
    {
        const auto key = presetKey(name);
        packRecord->presets.insert(key);
        link->use([&](KXPresetManager& owner)
                  { owner.addPresetToIndex(key, std::min<uint8_t>(info->complexity, 5), info->genreTags); });
        indexedKeys.emplace_back(key, *info);
    }
    return Outcome::installed;
}

bool KXPresetManager::ImportPackJob::rewriteTrackSamples(vek::TreeReader& tree,
                                                         const std::array<uint16_t, 8>& references,
                                                         juce::MemoryOutputStream& document)
{
    for (unsigned k = 0; k < 8; ++k)
    {
        const auto r = references[k];
        juce::String value;
        if (r >= 1 && r <= installedSamples.size())
            value = installedSamples[r - 1u];
        tree.object(vek::indexedKey("track", k)).setStringProperty(sampleKey, value);
    }
    return tree.writeDocument(document);
}

void KXPresetManager::ImportPackJob::finalizePackImport()
{
    if (factoryPack)
    {
        link->use([](KXPresetManager& owner) { owner.rescanFactoryPresets(); });
        installed = true;
        return;
    }
    // What removing the pack with its samples deletes: the samples this import created, no other.
    const auto samplesFolder = libraryFolder.getChildFile("Imported Samples");
    std::vector<juce::String> samples;
    for (const auto& f : createdFiles)
        if (f.isAChildOf(samplesFolder))
            samples.push_back(f.getRelativePathFrom(samplesFolder));
    packRecord->importedSamples = std::move(samples);

    // The pack is kept only once an index naming it is on the disk: listed now and taken back by
    // its journal at the next start, it would be lost without a word.
    const auto* record = packRecord.get();
    auto indexWritten = std::make_shared<std::atomic<bool>>(false);
    std::function<void()> writeIndex;
    juce::File indexFolder;
    const bool listed = link->use(
        [&](KXPresetManager& owner)
        {
            {
                const std::lock_guard<vek::RecursiveMutex> l(owner.contentLock);
                // Owed before any index can name the pack.
                owner.indexWriter.pendingDurability().takeOver(landed);
                owner.packList.push_back(std::move(packRecord));
            }
            owner.saveContent(owner.libraryFile, [indexWritten] { *indexWritten = true; });
            writeIndex = owner.indexWriter.pendingWriter();
            indexFolder = owner.libraryFile.getParentDirectory();
        });
    // The library went while the files landed: they go too, as no index will ever name them.
    if (!listed)
    {
        revertImport();
        return;
    }
    // Written here, on the import's thread and outside the link: a write may take long.
    writeIndex();
    if (!*indexWritten)
    {
        const auto cause = whyNotWritten(indexFolder);
        link->use(
            [&](KXPresetManager& owner)
            {
                {
                    const std::lock_guard<vek::RecursiveMutex> l(owner.contentLock);
                    const auto it = std::find_if(owner.packList.begin(), owner.packList.end(),
                                                 [&](const auto& p) { return p.get() == record; });
                    if (it != owner.packList.end())
                        owner.packList.erase(it);
                }
                // Another save may have named the pack meanwhile.
                owner.saveLibrary();
            });
        failIndexWrite(cause);
        return;
    }
    if (journal != nullptr)
        journal->close();
    journal.reset();
    installed = true;
}

void KXPresetManager::ImportPackJob::revertImport()
{
    staging.discard();
    for (int i = createdFiles.size(); --i >= 0;)
        createdFiles.getReference(i).deleteFile();
    createdFiles.clear();
    // Nothing of the import is left for a later start to take back.
    if (journal != nullptr)
        journal->close();
    journal.reset();
    link->use(
        [&](KXPresetManager& owner)
        {
            for (const auto& [key, info] : indexedKeys)
                owner.removePresetFromIndex(key, std::min<uint8_t>(info.complexity, 5), info.genreTags);
        });
    indexedKeys.clear();
    // Folders this import made go again when nothing else landed in them.
    for (int i = createdFolders.size(); --i >= 0;)
    {
        const auto& folder = createdFolders.getReference(i);
        if (folder.isDirectory() && folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories) == 0)
            folder.deleteFile();
    }
    createdFolders.clear();
    if (factoryPack)
        link->use([](KXPresetManager& owner) { owner.rescanFactoryPresets(); });
}

bool KXPresetManager::ImportPackJob::stopRequested()
{
    if (!shouldExit())
        return false;
    // Stopped by a cancel or by teardown: nothing failed, so nothing is reported.
    revertImport();
    return true;
}

void KXPresetManager::ImportPackJob::fail(KXPopupType popup, const juce::String& text)
{
    link->use([&](KXPresetManager& owner)
              { owner.manager.getPopupController().addPopupMessage(popup, text); });
}

void KXPresetManager::ImportPackJob::failWrite()
{
    failBecause("A file could not be written into the library (the disk may be full). Nothing of the pack "
                "was kept.");
    revertImport();
}

void KXPresetManager::ImportPackJob::failIndexWrite(const juce::String& cause)
{
    failBecause("The library index \"library.kxb\" could not be saved, as " + cause +
                ". Nothing of the pack was kept.");
    revertImport();
}

void KXPresetManager::ImportPackJob::failBecause(const juce::String& cause)
{
    fail(KXPopupType::emptyError, (packName.isEmpty() ? juce::String("Failed to import pack.")
                                                      : "Failed to import pack \"" + packName + "\".") +
                                      "\r\n" + cause);
}

void KXPresetManager::ImportPackJob::advanceProgress(double step)
{
    setProgress(std::min(1.0, progressValue + step));
}

void KXPresetManager::ImportPackJob::setProgress(double value)
{
    progressValue = value;
    if (progress != nullptr)
        link->use([&](KXPresetManager&) { progress->store(value); });
}

//==============================================================================
// The manager's side

void KXPresetManager::importPack(const juce::URL& packUrl, const juce::String& jobName,
                                 const juce::String& name)
{
    manager.getPool().addJob(new ImportPackJob(*this, packUrl, jobName, name, &importProgress), true);
}

void KXPresetManager::enterImport()
{
    const std::lock_guard<std::mutex> l(importBatch.mutex);
    ++importBatch.running;
}

void KXPresetManager::leaveImport(bool installedPack)
{
    bool last = false, save = false;
    {
        const std::lock_guard<std::mutex> l(importBatch.mutex);
        importBatch.installedSinceSave = importBatch.installedSinceSave || installedPack;
        last = --importBatch.running == 0;
        save = last && importBatch.installedSinceSave;
        if (last)
            importBatch.installedSinceSave = false;
    }
    // Each import has written the index naming its pack before it ended.
    if (save)
    {
        notify([](Listener& l) { l.packsChanged(); });
        int16_t newest = -1;
        {
            const std::lock_guard<vek::RecursiveMutex> l(contentLock);
            newest = (int16_t)((int)packList.size() - 1);
        }
        if (newest >= 0)
            setBrowserFolder(Pack, newest);
    }
    if (last)
        if (auto finished = getImportCallback(false))
            finished();
}

void KXPresetManager::setPackImportCallbacks(std::function<void()> started, std::function<void()> finished)
{
    const std::lock_guard<std::mutex> l(importCallbackMutex);
    onPackImportStarted = std::move(started);
    onPackImportFinished = std::move(finished);
}

void KXPresetManager::clearImportCallbacks()
{
    const std::lock_guard<std::mutex> l(importCallbackMutex);
    onPackImportStarted = nullptr;
    onPackImportFinished = nullptr;
    onFactoryImportFinished = nullptr;
}

std::function<void()> KXPresetManager::getImportCallback(bool started) const
{
    const std::lock_guard<std::mutex> l(importCallbackMutex);
    return started ? onPackImportStarted : onPackImportFinished;
}

bool KXPresetManager::reservePackName(const juce::String& name)
{
    const std::lock_guard<std::mutex> l(importBatch.mutex);
    return importBatch.reservedNames.insert(name).second;
}

void KXPresetManager::releasePackName(const juce::String& name)
{
    const std::lock_guard<std::mutex> l(importBatch.mutex);
    importBatch.reservedNames.erase(name);
}
