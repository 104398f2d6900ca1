// Preset rename and removal: the file moves or goes, and every holder of the key follows.

#include "library/KXPresetManager.h"

#include "state/KXManager.h"

namespace
{
using ContentLock = std::lock_guard<vek::RecursiveMutex>;

// An entry the set finds under a different spelling, such as "Bass" for "bass", is left alone and
// gives false.
bool replaceIn(KXPresetKeySet& set, const juce::String& oldKey, const juce::String& newKey)
{
    const auto it = set.find(oldKey);
    if (it == set.end() || *it != oldKey)
        return false;
    // Erase comes before insert: where the set treats the two keys as one, inserting first would
    // add nothing and the erase would then lose the entry.
    set.erase(it);
    set.insert(newKey);
    return true;
}
} // namespace

// Gives the position in packList, or -1 for a key of another kind or an unknown pack. The index
// holds only while packList is unchanged, so the callers here take contentLock first and keep it
// while they use the index; the recursive mutex lets this method lock again.
int16_t KXPresetManager::getPackIndexOfKey(const juce::String& key) const
{
    if (!KXPresetKeys::isImportedKey(key))
        return -1;
    const auto rest = key.substring(1);
    // Past the one-character prefix, "Drums/Kick" has its first slash at 5 and yields "Drums";
    // without a slash the whole rest is the pack name.
    const int slash = rest.indexOfChar('/');
    const auto pack = slash < 0 ? rest : rest.substring(0, slash);

    const ContentLock l(contentLock);
    for (size_t i = 0; i < packList.size(); ++i)
        if (packList[i]->name == pack)
            return (int16_t)i;
    return -1;
}

// Leaves userPresets and the packs to the caller. The result tells only whether the favorite or
// smart set changed, not whether the index or one of the keys in use did.
bool KXPresetManager::replaceKeyEverywhere(const juce::String& oldKey, const juce::String& newKey)
{
    bool setsChanged = false;
    std::optional<PresetInfo> info;
    {
        const ContentLock l(contentLock);
        setsChanged = replaceIn(favoritePresets, oldKey, newKey);
        // The call stands left of the || so that it runs even when the favorites have changed; the
        // other way round it would be skipped.
        setsChanged = replaceIn(smartPresets, oldKey, newKey) || setsChanged;
        // Copied out, because the index calls below run after the lock is released and need the
        // values.
        if (const auto it = presetInfos.find(oldKey); it != presetInfos.end())
            info = it->second;
    }
    if (info)
    {
        removePresetFromIndex(oldKey, info->complexity, info->genreTags);
        addPresetToIndex(newKey, info->complexity, info->genreTags);
    }

    bool current = false;
    {
        const std::lock_guard<std::mutex> l(keysMutex);
        if (currentPresetKey == oldKey)
        {
            currentPresetKey = newKey;
            current = true;
        }
        else if (previewedPresetKey == oldKey)
        {
            previewedPresetKey = newKey;
        }
        if (preloadedPresetKey == oldKey)
            preloadedPresetKey = newKey;
    }
    // Sent after keysMutex is released: std::mutex is not recursive, so a listener whose call led
    // back to that lock would block for good.
    if (current)
        notify([newKey](Listener& l) { l.currentPresetChanged(newKey); });
    return setsChanged;
}

// Every refusal comes before the sets, packs and index are touched, so a failed check or move
// leaves them as they were, shows a popup and returns false.
bool KXPresetManager::renamePreset(const juce::String& oldKey, const juce::String& newKey)
{
    auto& popups = manager.getPopupController();
    const auto newName = newKey.substring(1);
    const auto oldFile = getPresetFile(oldKey);
    const auto newFile = getPresetFile(newKey);

    // The new key must be a valid key of the same kind (an imported preset stays in its pack).
    const bool sameKind = newKey[0] == oldKey[0] &&
                          (!KXPresetKeys::isImportedKey(oldKey) ||
                           oldKey.upToLastOccurrenceOf("/", true, false) == newKey.upToLastOccurrenceOf("/", true, false));
    // For imported keys the part through the last slash must match: "Drums/Kick" may become
    // "Drums/Snare" but not "Bass/Kick".
    if (oldFile == juce::File() || newFile == juce::File() || !sameKind || KXPresetKeys::isFactoryKey(oldKey))
    {
        popups.addPopupMessage(KXPopupType::presetSaveError, getPresetDisplayName(oldKey));
        return false;
    }

    // Names that differ only in letter case are the same name: one key in the sets, so they must
    // be one file too.
    bool taken = newFile.exists();
    {
        const ContentLock l(contentLock);
        // The name is also tested under the factory prefix, so a user preset cannot take the name
        // of a factory preset.
        taken = taken || factoryPresets.count(juce::String::charToString(KXPresetKeys::factoryPrefix) + newName) != 0 ||
                userPresets.count(newKey) != 0;
        if (const auto pack = getPackIndexOfKey(oldKey); KXPresetKeys::isImportedKey(oldKey) && pack >= 0)
            taken = taken || packList[(size_t)pack]->presets.count(newKey) != 0;
    }
    if (taken)
    {
        popups.addPopupMessage(KXPopupType::presetNameExists, KXPresetKeys::displayNameOf(newKey));
        return false;
    }

    if (!oldFile.moveFileTo(newFile))
    {
        popups.addPopupMessage(KXPopupType::presetSaveError, getPresetDisplayName(oldKey));
        return false;
    }
    // A preset of a pack whose import has just ended may still be on its way to the disk.
    indexWriter.pendingDurability().moved(oldFile, newFile);

    bool packChanged = false;
    {
        const ContentLock l(contentLock);
        if (KXPresetKeys::isUserKey(oldKey))
        {
            userPresets.erase(oldKey);
            userPresets.insert(newKey);
            // A user preset can be listed in a pack too; the search ends at the first pack that
            // holds the key.
            for (auto& pack : packList)
                if (replaceIn(pack->presets, oldKey, newKey))
                {
                    packChanged = true;
                    break;
                }
        }
        else if (const auto pack = getPackIndexOfKey(oldKey); pack >= 0)
        {
            packChanged = replaceIn(packList[(size_t)pack]->presets, oldKey, newKey);
        }
    }

    const bool setsChanged = replaceKeyEverywhere(oldKey, newKey);
    preloadPreset(newKey);

    if (packChanged || setsChanged)
        saveLibrary();
    return true;
}

// A file that exists but cannot be deleted ends the removal with the key still in every set; a
// file already gone does not stop it. With saveIndex false, writing the library is left to the
// caller.
void KXPresetManager::removePreset(const juce::String& key, bool keepPacks, bool saveIndex)
{
    const auto file = getPresetFile(key);
    // Loaded while the file still exists: its tags and complexity stand in below when no info is
    // stored for the key.
    preloadPreset(key);
    if (file != juce::File() && file.exists() && !file.deleteFile())
        return;

    auto info = getPresetInfo(key);
    if (!info)
        info = PresetInfo{getPreloadedGenreTags(), getPreloadedComplexity()};

    if (KXPresetKeys::isUserKey(key))
    {
        const ContentLock l(contentLock);
        userPresets.erase(key);
    }

    if (getPreviewedPresetKey() == key)
        previewPreset({});

    bool changed = false;
    {
        const ContentLock l(contentLock);
        changed = favoritePresets.erase(key) != 0;
        changed = smartPresets.erase(key) != 0 || changed;
        if (!keepPacks)
        {
            if (KXPresetKeys::isImportedKey(key))
            {
                // An imported key names its pack, so that pack is looked up directly instead of
                // searching them all.
                if (const auto pack = getPackIndexOfKey(key); pack >= 0)
                    changed = packList[(size_t)pack]->presets.erase(key) != 0 || changed;
            }
            else
            {
                for (auto& pack : packList)
                    if (pack->presets.erase(key) != 0)
                    {
                        changed = true;
                        break;
                    }
            }
        }
    }

    removePresetFromIndex(key, info->complexity, info->genreTags);

    if (changed && saveIndex)
        saveLibrary();
}
