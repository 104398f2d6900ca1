/*
 * Answers pattern-source queries from plain in-memory containers, so a test can lay out levels,
 * genres and keys by hand. Tests fill the public members directly or through add(), and the const
 * getters read those members back. The getters take no lock themselves; a caller that needs one
 * gets it from getIndexLock().
 */
#pragma once

#include <map>
#include <set>

#include "engine/dice/KXPatternSource.h"

namespace dice_testing
{
// A generator index held in memory: level -> genre -> sorted keys, with SMART keys and preset files
// in one folder ("name.kxp" for key "U" + name).
class FakePatternSource : public KXPatternSource
{
public:
    std::map<int, std::map<uint8_t, std::set<juce::String>>> index;
    std::set<uint8_t> selectedGenres;
    std::vector<juce::String> smart; // handed out in this order
    juce::File folder;
    uint64_t version = 1;

    void add(int level, uint8_t genre, const juce::String& key)
    {
        // The subscripts create the level and genre when they are missing. The version goes up
        // even for a key already present, while a direct write to index leaves it as it was.
        index[level][genre].insert(key);
        ++version;
    }

    vek::RecursiveMutex& getIndexLock() const override { return lock; }
    bool isIndexEmpty() const override { return index.empty(); }
    uint64_t getIndexVersion() const override { return version; }
    void getIndexLevels(std::vector<int>& levels) const override
    {
        for (const auto& [level, genres] : index)
            levels.push_back(level);
    }
    void getSelectedGenres(std::vector<uint8_t>& genres) const override
    {
        genres.assign(selectedGenres.begin(), selectedGenres.end());
    }
    bool appendGenreKeys(int level, uint8_t genre, std::vector<juce::String>& keys) const override
    {
        const auto l = index.find(level);
        if (l == index.end())
            return false;
        const auto g = l->second.find(genre);
        if (g == l->second.end())
            return false;
        // A genre that exists with no keys still returns true; false means the level or genre is
        // absent, and keys is then untouched.
        keys.insert(keys.end(), g->second.begin(), g->second.end());
        return true;
    }
    void appendLevelKeys(int level, std::vector<juce::String>& keys) const override
    {
        // Keys come genre by genre, so one filed under two genres is appended twice.
        const auto l = index.find(level);
        if (l != index.end())
            for (const auto& [genre, set] : l->second)
                keys.insert(keys.end(), set.begin(), set.end());
    }
    void appendSmartPresets(std::vector<juce::String>& keys) const override
    {
        keys.insert(keys.end(), smart.begin(), smart.end());
    }
    juce::File getPresetFile(const juce::String& key) const override
    {
        return folder.getChildFile(key.substring(1) + ".kxp");
    }
    juce::String getPresetDisplayName(const juce::String& key) const override { return key.substring(1); }

private:
    mutable vek::RecursiveMutex lock;
};
} // namespace dice_testing
