// Preset files: saving the instrument as a preset, loading, preloading and previewing one.

#include "library/KXPresetManager.h"

#include "engine/dice/KXPatternComplexity.h"
#include "engine/track/KXPlayhead.h"
#include "library/KXSampleManager.h"
#include "state/KXManager.h"
#include "support/DecodedAudio.h"
#include "support/documents/Documents.h"

#include <algorithm>
#include <optional>

namespace
{
using namespace vek::literals;

constexpr uint32_t genreTagsKey = "genreTags"_key;
constexpr uint32_t complexityKey = "complexity"_key;
constexpr uint32_t stateVersionKey = "stateVersion"_key;
constexpr uint32_t sampleKey = "sample"_key;
static_assert(sampleKey == 0x96E382A7u, "track sample key");

constexpr uint8_t maxComplexity = 5;
constexpr uint8_t complexityWhenMissing = maxComplexity;

bool readWholeFile(const juce::File& file, juce::MemoryBlock& data)
{
    // Only plain files: a named pipe or device would hold the open until something writes to it.
    return file.getFullPathName().isNotEmpty() && vek::isRegularFile(file) && file.loadFileAsData(data);
}
} // namespace

uint8_t KXPresetManager::computeInstrumentComplexity()
{
    std::array<uint8_t, NumTracks> levels{};
    for (int t = 0; t < NumTracks; ++t)
    {
        auto* track = manager.getTrack(t);
        const std::lock_guard<vek::RecursiveMutex> l(track->getMutex());
        levels[(size_t)t] =
            computePatternComplexity(track->getSteps().data(), packTrackRange(track->getRange()));
    }
    // The two busiest tracks decide, halves rounded up.
    std::sort(levels.begin(), levels.end(), std::greater<>());
    return static_cast<uint8_t>((levels[0] + levels[1] + 1) / 2);
}

bool KXPresetManager::writePresetFile(const juce::File& file, const KXGenreTags& genreTags,
                                      uint8_t complexity)
{
    // Missing sub-folders (a pack's, or one deleted behind our back) are made again; the name was
    // checked to be one component, so they lie inside the preset folders.
    if (!file.getParentDirectory().createDirectory())
        return false;

    forgetScanned(file);
    return vek::writeDocumentFile(file,
                                  [&](vek::Writer& w)
                                  {
                                      w.writeBytes3Property(genreTagsKey, genreTags);
                                      w.writeByteProperty(complexityKey, complexity);
                                      manager.saveState(w, true);
                                  });
}

bool KXPresetManager::isRefusedVersion(const void* data, size_t size) const
{
    juce::MemoryInputStream in(data, size, false);
    const vek::Reader r(in);
    return r.readByteProperty(stateVersionKey, 0) > KXManager::stateVersion;
}

bool KXPresetManager::savePreset(const juce::String& requestedKey, const KXGenreTags& requestedTags, bool overwrite)
{
    // Names that differ only in letter case are one key in the sets: saving over such a preset
    // keeps its spelling and so its one file, instead of leaving a second file beside it.
    auto key = requestedKey;
    if (KXPresetKeys::isUserKey(key))
    {
        const std::lock_guard<vek::RecursiveMutex> l(contentLock);
        if (const auto it = userPresets.find(key); it != userPresets.end())
            key = *it;
    }

    // A name that is not one path component would write outside the preset folders.
    const auto file = getPresetFile(key);
    if (key.isEmpty() || file == juce::File())
        return false;

    const auto genreTags = KXPresetKeys::sanitizeGenres(requestedTags);
    const std::lock_guard<vek::RecursiveMutex> change(changeLock);

    if (!KXPresetKeys::isFactoryKey(key))
    {
        const std::lock_guard<vek::RecursiveMutex> l(contentLock);
        if (factoryPresets.count(juce::String::charToString(KXPresetKeys::factoryPrefix) +
                                 key.substring(1)) != 0)
            return false;
    }

    // What the index holds for the key now; a key saved over without overwrite leaves no stale entry.
    auto old = getPresetInfo(key);
    if (overwrite)
    {
        preloadPreset(key);
        if (!old && getPreloadedPresetKey() == key)
            old = PresetInfo{getPreloadedGenreTags(), getPreloadedComplexity()};
    }

    try
    {
        const auto level = computeInstrumentComplexity();
        if (!writePresetFile(file, genreTags, level))
            return false; // the old file is untouched

        {
            const std::lock_guard<std::mutex> l(keysMutex);
            currentPresetKey = key;
            currentGenreTags = genreTags;
        }
        if (KXPresetKeys::isUserKey(key))
        {
            const std::lock_guard<vek::RecursiveMutex> l(contentLock);
            userPresets.insert(key);
        }

        const bool unchanged = overwrite && old && old->complexity == level &&
                               KXPresetKeys::isRearrangement(old->genreTags, genreTags);
        if (unchanged)
        {
            const std::lock_guard<vek::RecursiveMutex> l(contentLock);
            presetInfos[key] = {genreTags, level};
        }
        else
        {
            if (old)
                removePresetFromIndex(key, old->complexity, old->genreTags);
            preloadPreset(key);
            addPresetToIndex(key, level, genreTags);
        }

        notify([this](Listener& l) { l.currentPresetChanged(getCurrentPresetKey()); });

        // The saved state stays in the instrument: a preview ends without restoring.
        if (getPreviewedPresetKey().isNotEmpty())
        {
            setPreviewedKey({});
            notify([this](Listener& l) { l.previewedPresetChanged(getPreviewedPresetKey()); });
        }
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

void KXPresetManager::loadPreset(const juce::String& key, LoadingMode mode)
{
    juce::MemoryBlock data;
    if (!readWholeFile(getPresetFile(key), data))
        return;

    try
    {
        juce::MemoryInputStream in(data, false);
        const vek::Reader reader(in);
        const bool refused = isRefusedVersion(data.getData(), data.getSize());

        // A preview is applied like a whole load; it only makes the preset the previewed one. Every
        // other load is one undo step, whichever view asked for it, so that one undo brings back
        // what was there before it; a refused document opens none.
        const bool preview = mode == LoadingMode::Preview;
        // A whole load ends a preview: what was there before it is what the step must hold.
        if (mode == LoadingMode::Everything && !refused)
            endPreviewForLoad();
        {
            std::optional<KXScopedAction> step;
            if (!preview && !refused)
                step.emplace(manager.getActionManager());
            manager.loadState(reader, true, preview ? LoadingMode::Everything : mode);
        }

        // A newer version was refused with its own message: nothing was applied, nothing changes.
        if (refused)
            return;

        if (mode == LoadingMode::Preview)
        {
            setPreviewedKey(key);
            auto& transport = manager.getTransport();
            if (!transport.playing)
                transport.setPlaying(true, false, false);
        }
        else if (mode == LoadingMode::Everything)
        {
            KXGenreTags tags = getCurrentGenreTags();
            if (reader.readBytes3Property(genreTagsKey, tags))
                tags = KXPresetKeys::sanitizeGenres(tags);
            {
                const std::lock_guard<std::mutex> l(keysMutex);
                currentPresetKey = key;
                currentGenreTags = tags;
            }
            setPreviewedKey({});
            notify([this](Listener& l) { l.currentPresetChanged(getCurrentPresetKey()); });
            notify([this](Listener& l) { l.previewedPresetChanged(getPreviewedPresetKey()); });
        }
    }
    catch (const std::exception&)
    {
        reportLoadError(key);
    }
}

void KXPresetManager::preloadPreset(const juce::String& key)
{
    juce::MemoryBlock data;
    if (!readWholeFile(getPresetFile(key), data))
        return;

    try
    {
        juce::MemoryInputStream in(data, false);
        const vek::Reader reader(in);

        {
            const std::lock_guard<std::mutex> l(keysMutex);
            preloadedPresetKey = key;
            if (reader.readBytes3Property(genreTagsKey, preloadedGenreTags))
                preloadedGenreTags = KXPresetKeys::sanitizeGenres(preloadedGenreTags);
            // Levels run 0..5; a larger stored value counts as 5, as the scan files it.
            preloadedComplexity =
                std::min(reader.readByteProperty(complexityKey, complexityWhenMissing), maxComplexity);
        }

        for (unsigned t = 0; t < (unsigned)NumTracks; ++t)
        {
            const auto sample = reader.object(vek::indexedKey("track", t)).readStringProperty(sampleKey, {}, vek::maxPathBytes);
            const auto file = KXSampleManager::getLibraryFile(sample);
            const std::lock_guard<std::mutex> l(keysMutex);
            preloadedSampleFiles[t] = file;
        }
    }
    catch (const std::exception&)
    {
        reportLoadError(key);
        return;
    }
    notify([this](Listener& l) { l.preloadedPresetChanged(getPreloadedPresetKey()); });
}

void KXPresetManager::previewPreset(const juce::String& key)
{
    const auto previewed = getPreviewedPresetKey();
    if (key == previewed)
        return;

    auto& transport = manager.getTransport();
    if (previewed.isEmpty())
    {
        juce::MemoryBlock backup;
        vek::writeDocument(backup, [this](vek::Writer& w) { manager.saveState(w, true); });
        previewBackup = std::move(backup);
        stopTransportAfterPreview = !transport.playing;
    }

    if (key.isEmpty())
    {
        if (stopTransportAfterPreview)
            transport.setPlaying(false, false, false);
        restorePreviewBackup();
        setPreviewedKey({});
    }
    else
    {
        loadPreset(key, LoadingMode::Preview);
    }

    if (getPreviewedPresetKey() == key)
        notify([key](Listener& l) { l.previewedPresetChanged(key); });
}

void KXPresetManager::endPreviewForLoad()
{
    if (getPreviewedPresetKey().isEmpty())
        return;
    restorePreviewBackup();
    setPreviewedKey({});
    notify([](Listener& l) { l.previewedPresetChanged({}); });
}

void KXPresetManager::restorePreviewBackup()
{
    try
    {
        juce::MemoryInputStream in(previewBackup, false);
        const vek::Reader reader(in);
        manager.loadState(reader, true, LoadingMode::Everything);
    }
    catch (const std::exception&)
    {
        jassertfalse; // the backup is a document this manager wrote itself
    }
}

void KXPresetManager::restoreLoadedPreset(const juce::String& key)
{
    applyLoadedPresetRestore(readLoadedPresetRestore(key));
}

KXPresetManager::LoadedPresetRestore KXPresetManager::readLoadedPresetRestore(const juce::String& key) const
{
    // The tags of an indexed preset come from the index; others from the file.
    LoadedPresetRestore r;
    r.key = key;
    const auto file = getPresetFile(key);
    if (const auto indexed = getPresetInfo(key); indexed && file.existsAsFile())
    {
        r.tags = indexed->genreTags;
        r.hasTags = true;
        r.readable = true;
        return r;
    }

    juce::MemoryBlock data;
    if (!readWholeFile(file, data))
        return r;
    try
    {
        juce::MemoryInputStream in(data, false);
        const vek::Reader reader(in);
        r.hasTags = reader.readBytes3Property(genreTagsKey, r.tags);
        r.readable = true;
    }
    catch (const std::exception&)
    {
        r.hasTags = false;
    }
    return r;
}

void KXPresetManager::applyLoadedPresetRestore(const LoadedPresetRestore& restore)
{
    if (!restore.readable)
        return;
    const auto& key = restore.key;
    {
        const std::lock_guard<std::mutex> l(keysMutex);
        if (restore.hasTags)
            currentGenreTags = KXPresetKeys::sanitizeGenres(restore.tags);
        currentPresetKey = key;
    }
    setPreviewedKey({});
    notify([key](Listener& l) { l.currentPresetChanged(key); });
    notify([](Listener& l) { l.previewedPresetChanged({}); });
}
