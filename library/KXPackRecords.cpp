// Pack records: creating, renaming, filling and removing the packs of the library.

#include "library/KXPresetManager.h"

#include "library/KXLibraryLocations.h"
#include "state/KXManager.h"

#include <algorithm>

namespace
{
using ContentLock = std::lock_guard<vek::RecursiveMutex>;

// The first position whose pack name is not less than name, letter case ignored.
size_t insertionPosition(const std::vector<std::unique_ptr<KXPackRecord>>& packs, const juce::String& name)
{
    return (size_t)(std::lower_bound(packs.begin(), packs.end(), name,
                                     [](const auto& pack, const juce::String& n)
                                     { return pack->name.compareIgnoreCase(n) < 0; }) -
                    packs.begin());
}

// A folder named by a stored or typed name, only when it is one component inside base.
juce::File childFolder(const juce::File& base, const juce::String& name)
{
    if (base == juce::File() || !KXPresetKeys::isValidName(name))
        return {};
    const auto folder = base.getChildFile(name);
    return folder.isAChildOf(base) ? folder : juce::File();
}

// Whether file is a sample file in one pack folder of samplesFolder (a stored path can't reach
// beyond it, nor name a folder).
bool isSampleOfFolder(const juce::File& file, const juce::File& samplesFolder)
{
    const auto folder = file.getParentDirectory();
    return samplesFolder != juce::File() && folder.getParentDirectory() == samplesFolder &&
           KXPresetKeys::isValidName(folder.getFileName()) && KXPresetKeys::isValidName(file.getFileName()) &&
           !file.isDirectory();
}
} // namespace

bool KXPresetManager::addPack(std::unique_ptr<KXPackRecord>&& pack)
{
    if (pack == nullptr || !KXPresetKeys::isValidName(pack->name))
        return false;
    {
        const ContentLock l(contentLock);
        const auto position = insertionPosition(packList, pack->name);
        if (position < packList.size() && packList[position]->name == pack->name)
            return false;
        browserPackIndex = (int16_t)position;
        packList.insert(packList.begin() + (std::ptrdiff_t)position, std::move(pack));
    }
    saveLibrary();
    return true;
}

void KXPresetManager::removePack(int16_t packIndex, bool deleteUserPresets, bool deleteImportedSamples)
{
    std::vector<juce::String> keys;
    juce::String name, folderName, image;
    std::optional<std::vector<juce::String>> ownSamples;
    {
        const ContentLock l(contentLock);
        if (packIndex < 0 || packIndex >= (int)packList.size())
            return;
        const auto& pack = *packList[(size_t)packIndex];
        keys.assign(pack.presets.begin(), pack.presets.end());
        name = pack.name;
        folderName = pack.folderName;
        image = pack.image.first;
        ownSamples = pack.importedSamples;
    }

    // Only the samples the pack's import created go: samples an earlier import of it left behind
    // (a removal kept them) may play in the musician's own presets.
    const auto samplesFolder = KXLibraryLocations::get().getImportedSamplesFolder();
    std::vector<juce::File> samples;
    if (deleteImportedSamples && ownSamples)
        for (const auto& path : *ownSamples)
            if (const auto file = samplesFolder.getChildFile(path); isSampleOfFolder(file, samplesFolder))
                samples.push_back(file);
    // A record from an index that kept no such list: the samples its own imported presets play in
    // its sample folder, which its import rewrote them to name.
    const auto oldSampleFolder = ownSamples ? juce::File() : childFolder(samplesFolder, folderName);

    for (const auto& key : keys)
    {
        if (!KXPresetKeys::isImportedKey(key) && !(deleteUserPresets && KXPresetKeys::isUserKey(key)))
            continue;
        removePreset(key, true, true);
        // The removal preloads the preset first.
        if (deleteImportedSamples && oldSampleFolder != juce::File() && KXPresetKeys::isImportedKey(key) &&
            getPreloadedPresetKey() == key)
            for (const auto& sample : getPreloadedSampleFiles())
                if (sample.file.getParentDirectory() == oldSampleFolder)
                    samples.push_back(sample.file);
    }

    // Names come from the index file: each is checked to be one folder inside its parent, so a
    // damaged or hostile index can't make this delete anything else.
    if (const auto folder = childFolder(importedFolder, name); folder.isDirectory())
        folder.deleteRecursively();
    for (const auto& file : samples)
    {
        file.deleteFile();
        const auto folder = file.getParentDirectory();
        if (folder.isDirectory() && folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories) == 0)
            folder.deleteFile();
    }
    if (image.isNotEmpty())
        if (const auto file = childFolder(imageCacheFolder, image + ".png"); file.existsAsFile())
            file.deleteFile();

    {
        const ContentLock l(contentLock);
        // The list may have changed while presets were removed: erase the record by name.
        const auto it = std::find_if(packList.begin(), packList.end(), [&](const auto& p) { return p->name == name; });
        if (it != packList.end())
            packList.erase(it);
        if (browserPackIndex >= (int)packList.size())
            browserPackIndex = -1;
    }

    notify(
        [](Listener& l)
        {
            l.browserFolderChanged();
            l.packsChanged();
        });
    saveLibrary();
}

bool KXPresetManager::setCurrentPackName(const juce::String& name)
{
    if (!KXPresetKeys::isValidName(name))
        return false;

    juce::String oldName;
    std::vector<juce::String> keys;
    {
        const ContentLock l(contentLock);
        if (browserPackIndex < 0 || browserPackIndex >= (int)packList.size())
            return false;
        const auto position = insertionPosition(packList, name);
        if (position < packList.size() && packList[position]->name.equalsIgnoreCase(name))
            return false;
        oldName = packList[(size_t)browserPackIndex]->name;
        keys.assign(packList[(size_t)browserPackIndex]->presets.begin(),
                    packList[(size_t)browserPackIndex]->presets.end());
    }

    // The pack's preset folder and the keys of its imported presets carry the name: both follow.
    const auto oldFolder = childFolder(importedFolder, oldName);
    const auto newFolder = childFolder(importedFolder, name);
    if (oldFolder.isDirectory())
    {
        if (newFolder == juce::File() || newFolder.exists() || !oldFolder.moveFileTo(newFolder))
            return false;
        // Files of a pack whose import has just ended may still be on their way to the disk.
        indexWriter.pendingDurability().moved(oldFolder, newFolder);
    }

    const auto oldPrefix = juce::String::charToString(KXPresetKeys::importedPrefix) + oldName + "/";
    const auto newPrefix = juce::String::charToString(KXPresetKeys::importedPrefix) + name + "/";
    std::vector<std::pair<juce::String, juce::String>> renamed;
    {
        const ContentLock l(contentLock);
        auto& pack = packList[(size_t)browserPackIndex];
        for (const auto& key : keys)
        {
            if (!key.startsWith(oldPrefix))
                continue;
            const auto newKey = newPrefix + key.substring(oldPrefix.length());
            pack->presets.erase(key);
            pack->presets.insert(newKey);
            renamed.emplace_back(key, newKey);
        }
        pack->name = name;

        // Keep the list in name order; the browser follows the record.
        auto record = std::move(pack);
        packList.erase(packList.begin() + browserPackIndex);
        const auto position = insertionPosition(packList, name);
        packList.insert(packList.begin() + (std::ptrdiff_t)position, std::move(record));
        browserPackIndex = (int16_t)position;
    }
    for (const auto& [oldKey, newKey] : renamed)
        replaceKeyEverywhere(oldKey, newKey);

    notify([](Listener& l) { l.browserFolderChanged(); });
    saveLibrary();
    return true;
}

namespace
{
// Sets one text of the current pack; false when there is none.
bool setCurrentPackText(KXPresetManager& m, juce::String KXPackRecord::*field, const juce::String& value)
{
    const ContentLock l(m.getContentLock());
    if (m.browserPackIndex < 0 || m.browserPackIndex >= (int)m.packList.size())
        return false;
    (*m.packList[(size_t)m.browserPackIndex]).*field = value;
    return true;
}
} // namespace

void KXPresetManager::setCurrentPackAuthor(const juce::String& author)
{
    if (setCurrentPackText(*this, &KXPackRecord::author, author))
        saveLibrary();
}

void KXPresetManager::setCurrentPackDescription(const juce::String& description)
{
    if (setCurrentPackText(*this, &KXPackRecord::description, description))
        saveLibrary();
}

bool KXPresetManager::removePresetFromPack(const juce::String& key, int16_t packIndex)
{
    const ContentLock l(contentLock);
    if (packIndex < 0 || packIndex >= (int)packList.size())
        return false;
    return packList[(size_t)packIndex]->presets.erase(key) != 0;
}

bool KXPresetManager::addPresetToPack(juce::String& key, int16_t packIndex)
{
    juce::String packName;
    {
        const ContentLock l(contentLock);
        if (packIndex < 0 || packIndex >= (int)packList.size())
            return false;
        packName = packList[(size_t)packIndex]->name;
    }

    auto newKey = key;
    if (KXPresetKeys::isImportedKey(key))
    {
        const auto presetName = key.fromLastOccurrenceOf("/", false, false);
        newKey = juce::String::charToString(KXPresetKeys::importedPrefix) + packName + "/" + presetName;
        if (newKey != key)
        {
            const auto oldFile = getPresetFile(key);
            const auto newFile = getPresetFile(newKey);
            bool clash = false;
            {
                const ContentLock l(contentLock);
                clash = packList[(size_t)packIndex]->presets.count(newKey) != 0;
            }
            // A preset of that name in the target pack is never replaced: the drop is refused.
            if (oldFile == juce::File() || newFile == juce::File() || clash || newFile.exists() ||
                !newFile.getParentDirectory().createDirectory() || !oldFile.moveFileTo(newFile))
                return false;
            indexWriter.pendingDurability().moved(oldFile, newFile);
        }
    }

    {
        const ContentLock l(contentLock);
        for (auto& pack : packList)
            pack->presets.erase(key);
        packList[(size_t)packIndex]->presets.insert(newKey);
    }
    if (newKey != key)
    {
        replaceKeyEverywhere(key, newKey);
        key = newKey;
    }
    return true;
}
