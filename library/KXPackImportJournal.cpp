#include "library/KXPackImportJournal.h"

#include "library/KXPresetKeys.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const juce::String samplesLine = "samples\t";

const char* tagOf(KXPackImportJournal::Kind kind)
{
    switch (kind)
    {
    case KXPackImportJournal::Kind::sample:
        return "sample\t";
    case KXPackImportJournal::Kind::preset:
        return "preset\t";
    case KXPackImportJournal::Kind::image:
        return "image\t";
    }
    return "";
}

bool writeAll(int descriptor, const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    const char* p = utf8.getAddress();
    size_t left = utf8.sizeInBytes() - 1;
    while (left > 0)
    {
        const auto n = ::write(descriptor, p, left);
        if (n <= 0)
            return false;
        p += n;
        left -= (size_t)n;
    }
    return ::fsync(descriptor) == 0;
}

juce::String readAll(int descriptor)
{
    juce::MemoryOutputStream text;
    char buffer[8192];
    for (off_t at = 0;;)
    {
        const auto n = ::pread(descriptor, buffer, sizeof(buffer), at);
        if (n <= 0)
            break;
        text.write(buffer, (size_t)n);
        at += n;
    }
    return text.toUTF8();
}

// A temporary file of this program's atomic writes (see vek::shortTemporarySibling).
bool isStagingFile(const juce::File& f)
{
    const auto name = f.getFileName();
    return name.startsWith(".kx") && name.endsWith(".tmp") && name.length() > 7 &&
           name.substring(3, name.length() - 4).containsOnly("0123456789abcdefABCDEF-");
}

void removeStagingFiles(const juce::File& folder, juce::Time olderThan)
{
    if (!folder.isDirectory())
        return;
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false, ".kx*.tmp"))
        if (isStagingFile(f) && f.getLastModificationTime() < olderThan)
            f.deleteFile();
}

// Whether folder (a child of "Imported Samples") is where an import of the pack whose preset folder
// is named pack puts its samples: the pack's name, or that name numbered (" (2)", ...) when samples
// an earlier import kept lie in the first.
bool isSampleFolderOf(const juce::String& folder, const juce::String& pack)
{
    if (folder == pack)
        return true;
    const auto prefix = pack + " (";
    if (!folder.startsWith(prefix) || !folder.endsWithChar(')'))
        return false;
    const auto number = folder.substring(prefix.length(), folder.length() - 1);
    return number.isNotEmpty() && number.containsOnly("0123456789");
}

void removeIfEmpty(const juce::File& folder)
{
    if (folder.isDirectory() && folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories) == 0)
        folder.deleteFile();
}
} // namespace

KXPackImportJournal::KXPackImportJournal(int d, const juce::File& f) : descriptor(d), file(f) {}

KXPackImportJournal::~KXPackImportJournal()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

int KXPackImportJournal::lock(const juce::File& journalFile, bool& busy)
{
    busy = false;
    const auto path = journalFile.getFullPathName().toRawUTF8();
    // A reclaim elsewhere may remove the file between the open and the lock: lock what the name
    // names then.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const int d = ::open(path, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (d < 0)
            return -1;
        // A lock of one open file excludes every other open of it, in this process too.
        if (::flock(d, LOCK_EX | LOCK_NB) != 0)
        {
            busy = errno == EWOULDBLOCK;
            ::close(d);
            return -1;
        }
        struct stat opened, named;
        if (::fstat(d, &opened) == 0 && ::stat(path, &named) == 0 && opened.st_ino == named.st_ino &&
            opened.st_dev == named.st_dev)
            return d;
        ::close(d);
    }
    return -1;
}

std::unique_ptr<KXPackImportJournal> KXPackImportJournal::begin(const juce::File& presetFolder,
                                                                const juce::File& sampleFolder,
                                                                const juce::File& imageFolder)
{
    const auto journalFile = presetFolder.getChildFile(fileName);
    bool busy = false;
    int d = lock(journalFile, busy);
    if (d < 0)
        return nullptr;
    // Left by an import that died: what it wrote goes before this import writes anything.
    if (::lseek(d, 0, SEEK_END) > 0)
    {
        reclaim(d, journalFile, imageFolder, false);
        if (!presetFolder.createDirectory())
            return nullptr;
        d = lock(journalFile, busy);
        if (d < 0)
            return nullptr;
    }
    std::unique_ptr<KXPackImportJournal> journal(new KXPackImportJournal(d, journalFile));
    if (!writeAll(d, samplesLine + sampleFolder.getFullPathName() + "\n"))
    {
        journal->close();
        return nullptr;
    }
    // The journal's own name must be on the disk before anything it will name.
    if (const int folder =
            ::open(presetFolder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder >= 0)
    {
        ::fsync(folder);
        ::close(folder);
    }
    return journal;
}

bool KXPackImportJournal::note(const std::vector<std::pair<Kind, juce::String>>& files)
{
    if (descriptor < 0)
        return false;
    juce::String text;
    text.preallocateBytes(files.size() * 32);
    for (const auto& [kind, name] : files)
        text << tagOf(kind) << name << "\n";
    return writeAll(descriptor, text);
}

void KXPackImportJournal::close()
{
    if (descriptor < 0)
        return;
    // Removed while still locked, so that no reclaim sees it half gone; and only while its name is
    // still this journal's (the pack's folder may have gone, and another import made a new one).
    struct stat opened, named;
    if (::fstat(descriptor, &opened) == 0 && ::stat(file.getFullPathName().toRawUTF8(), &named) == 0 &&
        opened.st_ino == named.st_ino && opened.st_dev == named.st_dev)
        file.deleteFile();
    ::close(descriptor);
    descriptor = -1;
}

void KXPackImportJournal::reclaim(int d, const juce::File& journalFile, const juce::File& imageFolder,
                                  bool listed)
{
    const auto presetFolder = journalFile.getParentDirectory();
    if (!listed)
    {
        juce::File sampleFolder;
        juce::StringArray lines;
        lines.addLines(readAll(d).upToLastOccurrenceOf("\n", false, false));
        for (const auto& line : lines)
        {
            const auto tag = line.upToFirstOccurrenceOf("\t", true, false);
            const auto value = line.fromFirstOccurrenceOf("\t", false, false);
            if (tag == samplesLine)
            {
                // Only a folder that is a pack's sample folder, named after the pack's preset folder.
                const juce::File folder(juce::File::isAbsolutePath(value) ? value : juce::String());
                if (isSampleFolderOf(folder.getFileName(), presetFolder.getFileName()) &&
                    folder.getParentDirectory().getFileName() == "Imported Samples")
                    sampleFolder = folder;
                continue;
            }
            if (!KXPresetKeys::isValidName(value))
                continue;
            const auto folder = tag == tagOf(Kind::sample)   ? sampleFolder
                                : tag == tagOf(Kind::preset) ? presetFolder
                                : tag == tagOf(Kind::image)  ? imageFolder
                                                             : juce::File();
            if (folder != juce::File())
                folder.getChildFile(value).deleteFile();
        }
        const auto now = juce::Time::getCurrentTime() + juce::RelativeTime::minutes(1);
        for (const auto& folder : {sampleFolder, presetFolder})
            removeStagingFiles(folder, now);
        journalFile.deleteFile();
        ::close(d);
        removeIfEmpty(sampleFolder);
        removeIfEmpty(presetFolder);
        return;
    }
    journalFile.deleteFile();
    ::close(d);
}

void KXPackImportJournal::reclaimUnfinished(const juce::File& importedFolder,
                                            const juce::File& importedSamplesFolder,
                                            const juce::File& imageFolder,
                                            const std::function<bool(const juce::String&)>& isListed)
{
    juce::StringArray running;
    if (importedFolder.isDirectory())
    {
        for (const auto& folder : importedFolder.findChildFiles(juce::File::findDirectories, false))
        {
            const auto journalFile = folder.getChildFile(fileName);
            if (!journalFile.existsAsFile())
                continue;
            bool busy = false;
            const int d = lock(journalFile, busy);
            if (d >= 0)
                reclaim(d, journalFile, imageFolder, isListed(folder.getFileName()));
            else if (busy)
                running.add(folder.getFileName());
        }
    }

    // Staging files of imports that kept no journal yet, and of index writes; a minute old at least,
    // so that no write still on its way is taken.
    const auto aMinuteAgo = juce::Time::getCurrentTime() - juce::RelativeTime::minutes(1);
    auto isRunning = [&running](const juce::String& folder)
    {
        return std::any_of(running.begin(), running.end(),
                           [&](const juce::String& pack) { return isSampleFolderOf(folder, pack); });
    };
    for (const auto& parent : {importedFolder, importedSamplesFolder})
        if (parent.isDirectory())
            for (const auto& folder : parent.findChildFiles(juce::File::findDirectories, false))
                if (!isRunning(folder.getFileName()))
                    removeStagingFiles(folder, aMinuteAgo);
    removeStagingFiles(imageFolder, aMinuteAgo);
    removeStagingFiles(importedFolder.getParentDirectory(), aMinuteAgo);

    // A preset folder an import made before it could keep a journal holds nothing.
    if (importedFolder.isDirectory())
        for (const auto& folder : importedFolder.findChildFiles(juce::File::findDirectories, false))
            if (!running.contains(folder.getFileName()) && !isListed(folder.getFileName()))
                removeIfEmpty(folder);
}
