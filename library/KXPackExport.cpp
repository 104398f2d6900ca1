// Pack archive export: the job that writes a pack of the library as a ".qzpack" archive.

#include "library/KXPackExport.h"

#include "library/KXPackArchive.h"
#include "library/KXPresetManager.h"

#include "library/KXLibraryLocations.h"
#include "library/KXSampleManager.h"
#include "state/KXManager.h"
#include "support/AtomicFileWriter.h"
#include "support/ThreadPool.h"
#include "support/documents/Documents.h"
#include "support/zip/ZipWriter.h"

#include <map>

namespace
{
using namespace vek::literals;
// Looked up in each of a preset's eight "track" objects; the text found there is the path of the
// sample that track plays.
constexpr uint32_t sampleKey = "sample"_key;
// Presets are counted and samples referred to in 16 bits. References start at 1, so 65535 samples
// still fit: the last has index 65534 and reference 65535.
constexpr size_t maxCount16 = 65535;

// Why a pack makes no archive an import accepts, in the words the import uses.
juce::String noPresetsReason(size_t listed)
{
    // With listed = 0 the text is "It holds no presets."; with 3 it is "None of its 3 presets
    // could be read." The count is that of the presets the pack lists, not of those found.
    return listed == 0 ? juce::String("It holds no presets.")
                       : "None of its " + juce::String((juce::uint64)listed) + " presets could be read.";
}

juce::String exportFailure(const juce::String& packName, const juce::String& reason)
{
    return "Failed to export pack \"" + packName + "\".\r\n" + reason;
}

// Re-encodes an audio file as FLAC into a temporary file on its first use and then reads that. A
// source that can't be read or encoded makes every read fail, which fails the archive.
class FlacConverterInputStream : public juce::InputStream
{
public:
    // Opens nothing yet, so an entry costs no encoding until it is read. The format manager is
    // held by reference only: whoever creates the stream must keep it alive.
    FlacConverterInputStream(juce::AudioFormatManager& f, const juce::File& file) : formats(f), source(file) {}

    // Asking for the length already triggers the encoding, as the FLAC size isn't known before.
    // After a failure this gives 0, which alone looks like an empty file; only read() tells the
    // two apart.
    juce::int64 getTotalLength() override { return convert() ? encoded->getTotalLength() : 0; }
    // A failed conversion counts as exhausted, so that a loop running until the end of the stream
    // stops.
    bool isExhausted() override { return !convert() || encoded->isExhausted(); }
    int read(void* dest, int numBytes) override { return convert() ? encoded->read(dest, numBytes) : -1; }
    juce::int64 getPosition() override { return convert() ? encoded->getPosition() : 0; }
    bool setPosition(juce::int64 position) override { return convert() && encoded->setPosition(position); }

private:
    // The flag is set before encoding, so a failed attempt isn't repeated: encoded stays null and
    // later calls return false at once.
    bool convert()
    {
        if (!attempted)
        {
            attempted = true;
            encoded = encode();
        }
        return encoded != nullptr;
    }

    // Decodes the source, writes it whole into the temporary file and returns a stream on the
    // result. Each failing step returns null, which convert() turns into a failed stream.
    std::unique_ptr<juce::InputStream> encode()
    {
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(source));
        if (reader == nullptr)
            return nullptr;

        // Kept in a member because the file has to outlive this method: the returned stream reads
        // from it, and TemporaryFile deletes it when destroyed.
        temp = std::make_unique<juce::TemporaryFile>(".flac");
        auto out = std::make_unique<juce::FileOutputStream>(temp->getFile(), 16384);
        if (!out->openedOk())
            return nullptr;
        // FLAC is written with 16 or 24 bits: a 24-bit or 32-bit source gives 24, while 8, 16 and
        // 20 bits give 16.
        const int bits = reader->bitsPerSample >= 21 ? 24 : 16;
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            flac.createWriterFor(out.get(), reader->sampleRate, reader->numChannels, bits, {}, 5));
        // Without a writer the stream still belongs to out, which closes it here. Releasing it
        // before this test would leak it.
        if (writer == nullptr)
            return nullptr;
        out.release(); // the writer owns it now
        // A length of -1 copies everything from sample 0 to the end of the reader.
        if (!writer->writeFromAudioReader(*reader, 0, -1))
            return nullptr;
        writer.reset(); // finishes the file
        auto in = std::make_unique<juce::FileInputStream>(temp->getFile());
        if (!in->openedOk())
            return nullptr;
        return in;
    }

    juce::AudioFormatManager& formats;
    juce::File source;
    // Declared before encoded, so it is destroyed after it: the reading stream closes the file
    // before the file is deleted.
    std::unique_ptr<juce::TemporaryFile> temp;
    std::unique_ptr<juce::InputStream> encoded;
    bool attempted = false;
};
} // namespace

// Writes one pack into an archive from copies taken when the export was asked for. The archive is
// written beside the target and replaces it only when it is complete. Self-contained: it works on its
// copies and reaches the preset manager only through the link, so teardown leaves it behind when a
// file call hangs.
class KXPresetManager::ExportPackJob : public vek::SelfContainedJob
{
public:
    // Runs while the manager is certain to exist, so whatever the job needs later is copied or
    // shared here, the sample folders included. A pack edited or removed afterwards doesn't change
    // this export.
    ExportPackJob(KXPresetManager& o, const KXPackRecord& pack, const juce::File& t, std::function<void(bool)> done,
                  bool flac, bool noDates)
        : vek::SelfContainedJob("export-pack"), link(o.jobLink), progress(o.exportProgress),
          formats(o.manager.getAudioFormats()), imageCacheFolder(o.imageCacheFolder), name(pack.name),
          author(pack.author), description(pack.description), image(pack.image.first), presets(pack.presets),
          target(t), convertToFlac(flac), undated(noDates), onDone(std::move(done)), roots(o.getSampleRoots())
    {
    }

    JobStatus runJob() override
    {
        // Reset before the popup gets the pointer, so that it doesn't start with the value of an
        // earlier export.
        progress->store(0.0);
        link->use([this](KXPresetManager& owner)
                  { owner.manager.getPopupController().addPopupMessage(KXPopupType::exportingPack, {}, {},
                                                                        progress.get()); });

        // The long work stays outside link->use(); what touches the manager, onDone included, runs
        // in short calls inside it.
        const bool ok = write();
        link->use(
            [&](KXPresetManager& owner)
            {
                auto& popups = owner.manager.getPopupController();
                // refusal is set only when no preset of the pack could be read. Other failures,
                // such as a target that can't be written, leave it empty and get the general
                // message.
                if (!ok && refusal.isNotEmpty())
                    popups.addPopupMessage(KXPopupType::emptyError, exportFailure(name, refusal));
                else if (!ok)
                    popups.addPopupMessage(KXPopupType::packExportError, {});
                if (onDone)
                    onDone(ok);
                popups.removePopupMessage(KXPopupType::exportingPack, 0);
            });
        return jobHasFinished;
    }

private:
    // Collects the entries first and touches the target last. The manifest can only be written
    // after the preset loop, since each preset may add samples to it.
    bool write()
    {
        // A count of 65536 would wrap to 0 in the 16-bit numOfPresets below.
        if (presets.size() > maxCount16)
            return false;

        KXPackArchive::Manifest m;
        m.name = name;
        m.author = author;
        m.description = description;
        m.numOfPresets = (uint16_t)presets.size();

        vek::ZipWriter zip;
        zip.setUndated(undated);
        // An image name that makes no valid file name becomes an empty File, which doesn't exist,
        // so the pack is exported without an image.
        const auto imageFile = KXPresetKeys::isValidName(image + ".png")
                                   ? imageCacheFolder.getChildFile(image + ".png")
                                   : juce::File();
        if (imageFile.existsAsFile())
        {
            zip.addFile(imageFile, 0, image + ".png");
            // Set only once the file is queued, so the manifest doesn't name an image the archive
            // lacks. The name goes without ".png", which the import appends itself.
            m.image = image;
        }

        for (const auto& key : presets)
            if (!addPresetEntries(key, m, zip))
                return false;
        // Every import would refuse the archive; nothing is written.
        if (m.presets.empty())
        {
            refusal = noPresetsReason(presets.size());
            return false;
        }

        // Shared with the entry's callback, which may run as late as writeToStream(). The input
        // stream made there refers to these bytes without copying them, so they must stay alive
        // until then.
        auto manifest = std::make_shared<juce::MemoryBlock>();
        {
            // The scope matters: the output stream keeps spare room in the block and trims it to
            // the bytes written only when it is destroyed.
            juce::MemoryOutputStream out(*manifest, false);
            if (!KXPackArchive::writeManifest(out, m))
                return false;
        }
        zip.addEntry([manifest] { return std::make_unique<juce::MemoryInputStream>(*manifest, false); }, 0,
                     KXPackArchive::manifestEntry, juce::Time::currentTimeMillis());

        // exportPackRecord() has checked this already, but the job may run much later, when the
        // folder could be gone or a directory could have taken the target's name.
        if (target == juce::File() || target.isDirectory() || !target.getParentDirectory().createDirectory())
            return false;
        // On an early return its destructor deletes the unfinished archive, and a file already at
        // the target stays as it was.
        juce::TemporaryFile temp(target, vek::shortTemporarySibling(target));
        {
            // The scope closes the stream, writing out its buffer, before the temporary file is
            // moved over the target.
            juce::FileOutputStream out(temp.getFile(), 32768);
            if (!out.openedOk() || !zip.writeToStream(out, progress.get()))
                return false;
        }
        return temp.overwriteTargetFileWithTemporary();
    }

    // One preset: its record, its file as an entry, and entries for the samples it uses. False only
    // when the pack outgrows what the format can count.
    bool addPresetEntries(const juce::String& key, KXPackArchive::Manifest& m, vek::ZipWriter& zip)
    {
        juce::File file;
        // Only the path is fetched through the link; the file itself is read outside it.
        link->use([&](KXPresetManager& owner) { file = owner.getPresetFile(key); });
        juce::MemoryBlock data;
        if (file == juce::File() || !file.existsAsFile() || !file.loadFileAsData(data))
            return true; // a missing preset is left out

        KXPackArchive::PresetRecord record;
        record.name = file.getFileNameWithoutExtension();
        try
        {
            juce::MemoryInputStream in(data, false);
            const vek::Reader reader(in);
            for (unsigned k = 0; k < 8; ++k)
            {
                // A track without a sample gives an empty text and keeps the 0 its record started
                // with.
                const auto reference =
                    reader.object(vek::indexedKey("track", k)).readStringProperty(sampleKey, {});
                if (reference.isEmpty())
                    continue;
                // Despite its name this is the 1-based reference: the pack's first sample gives 1,
                // which the import looks up as sample 0.
                const auto index = addSample(reference, m, zip);
                if (index < 0)
                    return false;
                record.samples[k] = (uint16_t)index;
            }
        }
        catch (const std::exception&)
        {
            return true; // a damaged preset is left out like a missing one
        }

        // The number is taken before the record is appended, so entry N belongs to record N, as
        // the import expects. Left-out presets use no number: if the second of three is missing,
        // the third becomes entry 1.
        zip.addFile(file, 0, KXPackArchive::presetEntry((int)m.presets.size()));
        m.presets.push_back(std::move(record));
        return true;
    }

    // The reference (1-based) of a track's sample, 0 when it can't be packed, -1 when the pack has
    // more samples than a reference can name.
    int addSample(const juce::String& reference, KXPackArchive::Manifest& m, vek::ZipWriter& zip)
    {
        // With the separators unified, "Kits\kick.wav" becomes "Kits/kick.wav" below the library
        // folder. A relative path may also lead out of that folder with "..", so the check below
        // looks at the resolved file.
        const auto path = reference.replaceCharacter('\\', '/');
        const auto file = juce::File::isAbsolutePath(path) ? juce::File(path) : roots.library.getChildFile(path);
        // Only the library's and the user's own samples travel: a preset must not carry off
        // arbitrary files of this machine.
        if (!file.existsAsFile() || !roots.contains(file))
        {
            // The preset is still exported; only this track stays empty, and the message names the
            // path.
            link->use([&](KXPresetManager& owner)
                      { owner.manager.getPopupController().addPopupMessage(KXPopupType::packExportedWithoutSamples,
                                                                            path); });
            return 0;
        }

        // Samples are told apart by their full path; equal file names get numbered list names.
        const auto known = byPath.find(file.getFullPathName());
        // A sample used by several tracks or presets is stored once, and each use gets the same
        // reference.
        if (known != byPath.end())
            return known->second + 1;
        if (m.samples.size() >= maxCount16)
            return -1;

        // Converted names change before the clash test, as different sources can meet there:
        // "kick.wav" and "kick.aif" both become "kick.flac", and the second is listed as "kick
        // (2).flac".
        const auto stored = convertToFlac ? file.withFileExtension(".flac") : file;
        auto listName = stored.getFileName();
        // Names are compared in lower case, so "Kick.wav" and "kick.wav" count as equal, as they
        // would on a disk that ignores case.
        for (int n = 2; usedNames.count(listName.toLowerCase()) != 0; ++n)
            listName = stored.getFileNameWithoutExtension() + " (" + juce::String(n) + ")" + stored.getFileExtension();
        usedNames.insert(listName.toLowerCase());

        const int index = (int)m.samples.size();
        m.samples.push_back(listName);
        // Keyed by the source's path, not the list name, so the lookup above works with and
        // without conversion.
        byPath.emplace(file.getFullPathName(), index);

        const auto entry = KXPackArchive::sampleEntry(index);
        if (convertToFlac)
        {
            // The callback holds its own share of the format manager, which the converter uses by
            // reference. The entry carries the source's date, as the FLAC file doesn't exist yet.
            zip.addEntry([formats = formats, file]
                         { return std::make_unique<FlacConverterInputStream>(*formats, file); }, 0,
                         entry, file.getLastModificationTime().toMilliseconds());
        }
        else
        {
            zip.addFile(file, 0, entry);
        }
        return index + 1;
    }

    const std::shared_ptr<vek::OwnerLink<KXPresetManager>> link;
    const std::shared_ptr<std::atomic<double>> progress;
    const std::shared_ptr<juce::AudioFormatManager> formats;
    const juce::File imageCacheFolder;
    const juce::String name, author, description, image;
    const KXPresetKeySet presets;
    const juce::File target;
    const bool convertToFlac, undated;
    const std::function<void(bool)> onDone;
    const SampleRoots roots;
    // Full path of each packed source and its 0-based place in the manifest's sample list.
    std::map<juce::String, int> byPath;
    // List names given so far, in lower case.
    std::set<juce::String> usedNames;
    juce::String refusal; // why the pack can't be exported, when it is the pack's own fault
};

void KXPresetManager::exportPack(int16_t packIndex, const juce::File& target, std::function<void(bool)> onDone,
                                 bool convertToFlac)
{
    // The record is copied under the lock and used after it is released, so popups, callback and
    // file checks don't run while the content is locked.
    std::unique_ptr<KXPackRecord> copy;
    {
        const std::lock_guard<vek::RecursiveMutex> l(contentLock);
        if (packIndex >= 0 && packIndex < (int)packList.size())
            copy = std::make_unique<KXPackRecord>(*packList[(size_t)packIndex]);
    }
    if (copy == nullptr)
    {
        manager.getPopupController().addPopupMessage(KXPopupType::packExportError, {});
        if (onDone)
            onDone(false);
        return;
    }
    exportPackRecord(*copy, target, std::move(onDone), convertToFlac);
}

bool checkPackExportable(const KXPresetManager& presets, int16_t packIndex, KXPopupController& popups)
{
    // Filled under the lock, so that the popups below can be shown without holding it.
    juce::String name;
    bool known = false, empty = false;
    {
        const std::lock_guard<vek::RecursiveMutex> l(presets.getContentLock());
        if (packIndex >= 0 && packIndex < (int)presets.packList.size())
        {
            known = true;
            name = presets.packList[(size_t)packIndex]->name;
            empty = presets.packList[(size_t)packIndex]->presets.empty();
        }
    }
    if (!known)
        popups.addPopupMessage(KXPopupType::packExportError, {});
    else if (empty)
        popups.addPopupMessage(KXPopupType::emptyError, exportFailure(name, noPresetsReason(0)));
    return known && !empty;
}

// A request refused here calls onDone(false) before returning; otherwise the job calls it later
// from its own thread.
void KXPresetManager::exportPackRecord(const KXPackRecord& pack, const juce::File& target,
                                       std::function<void(bool)> onDone, bool convertToFlac, bool undated)
{
    const bool empty = pack.presets.empty();
    // The empty test comes first so that a pack without presets doesn't get as far as creating the
    // target's folder.
    if (empty || target == juce::File() || target.isDirectory() ||
        !target.getParentDirectory().createDirectory())
    {
        if (empty)
            manager.getPopupController().addPopupMessage(KXPopupType::emptyError,
                                                         exportFailure(pack.name, noPresetsReason(0)));
        else
            manager.getPopupController().addPopupMessage(KXPopupType::packExportError, {});
        if (onDone)
            onDone(false);
        return;
    }
    manager.getPool().addJob(new ExportPackJob(*this, pack, target, std::move(onDone), convertToFlac, undated), true);
}

bool KXPresetManager::SampleRoots::contains(const juce::File& file) const
{
    // Matches at any depth below the library folder; an unset folder matches nothing.
    if (library != juce::File() && file.isAChildOf(library))
        return true;
    for (const auto& folder : folders)
        if (file.isAChildOf(folder))
            return true;
    // Samples added singly match only as the very same file, not through their folder.
    return std::find(files.begin(), files.end(), file) != files.end();
}

// Gathers the places a sample may be exported from. The export job takes this as a snapshot in its
// constructor; unset entries are skipped.
KXPresetManager::SampleRoots KXPresetManager::getSampleRoots() const
{
    SampleRoots roots;
    roots.library = KXLibraryLocations::get().getLibraryFolder();
    const auto& samples = manager.getSampleManager();
    for (const auto& folder : samples.directories)
        if (folder.file != juce::File())
            roots.folders.push_back(folder.file);
    for (const auto& file : samples.userSamples)
        if (file.file != juce::File())
            roots.files.push_back(file.file);
    return roots;
}
