#include "library/KXPresetManager.h"

#include <algorithm>
#include <mutex>

#include "state/KXManager.h"

KXPresetManager::KXPresetManager(KXManager& m) : manager(m)
{
    selectionOrder.reserve(maxGenreRandomTags + 1);
}

juce::String KXPresetManager::getCurrentPreset() const
{
    const std::lock_guard<vek::RecursiveMutex> lock(contentMutex);
    return currentPreset;
}

void KXPresetManager::restoreLoadedPreset(const juce::String& key)
{
    const std::lock_guard<vek::RecursiveMutex> lock(contentMutex);
    currentPreset = key;
    previewedPreset.clear();
    previewing = false;
}

bool KXPresetManager::hasGenreRandomTags() const
{
    const std::lock_guard<vek::RecursiveMutex> lock(contentMutex);
    return !selectionOrder.empty();
}

std::vector<uint8_t> KXPresetManager::getSelectedGenreRandomTags() const
{
    const std::lock_guard<vek::RecursiveMutex> lock(contentMutex);
    std::vector<uint8_t> ids;
    for (const auto& [id, selected] : genreRandomTags)
        if (selected)
            ids.push_back(id);
    return ids;
}

void KXPresetManager::select(uint8_t genre)
{
    if (selectionOrder.size() >= maxGenreRandomTags)
    {
        genreRandomTags[selectionOrder.back()] = false;
        selectionOrder.pop_back();
    }
    genreRandomTags[genre] = true;
    selectionOrder.push_back(genre);
}

void KXPresetManager::toggleGenreRandomTag(uint8_t genre, bool selected)
{
    bool first = false;
    {
        const std::lock_guard<vek::RecursiveMutex> lock(contentMutex);
        const auto it = std::find(selectionOrder.begin(), selectionOrder.end(), genre);
        if (selected == (it != selectionOrder.end()))
            return;
        if (selected)
        {
            first = selectionOrder.empty();
            select(genre);
        }
        else
        {
            selectionOrder.erase(it);
            genreRandomTags[genre] = false;
        }
    }
    if (first)
        manager.setAiActive(true);
}

void KXPresetManager::restoreGenreRandomTags(const std::vector<uint8_t>& genres)
{
    const std::lock_guard<vek::RecursiveMutex> lock(contentMutex);
    for (auto& entry : genreRandomTags)
        entry.second = false;
    selectionOrder.clear();
    for (auto genre : genres)
        if (std::find(selectionOrder.begin(), selectionOrder.end(), genre) == selectionOrder.end())
            select(genre);
}
