#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "support/RecursiveMutex.h"

class KXPatternSource;

// Chooses the library presets whose patterns a Random generation gives the tracks: the presets of
// the instrument's complexity level (and, with A.I. on, of the selected genres), avoiding the most
// recent picks. One key per track is queued; each track takes the front key. Also draws the SMART
// preset of a Smart generation.
class KXPatternPicker
{
public:
    // What a candidate list is cached under; the genres count only with A.I. on.
    struct CandidateKey
    {
        uint8_t level = 0;
        bool aiActive = false;
        bool soundsOnly = false;
        std::vector<uint8_t> genres; // ascending, empty without A.I.

        bool operator==(const CandidateKey& other) const
        {
            return level == other.level && aiActive == other.aiActive && soundsOnly == other.soundsOnly &&
                   (!aiActive || genres == other.genres);
        }
    };
    struct CandidateKeyHash
    {
        size_t operator()(const CandidateKey& key) const;
    };

    static constexpr size_t maxCachedLists = 100;
    static constexpr int maxRejectedDraws = 10;
    static constexpr size_t fewCandidates = 4;

    // The complexity level 0..5 of a complexity percentage: 0 %, 1..20 %, ..., 81..100 % give 0..5.
    // Percentages above 100 count as 100.
    static uint8_t levelOfComplexity(int percent);

    KXPatternPicker();

    // The library to pick from; none picks nothing. Message thread, while no pick runs.
    void setSource(KXPatternSource* newSource);
    KXPatternSource* getSource() const { return source; }

    // The instrument's complexity (0..100 %, clamped) that the candidate search aims at.
    void setComplexity(int percent);

    // Queues up to trackCount preset keys for a generation. Keys that the last generation left in
    // the queue (tracks that were locked) are dropped first. An empty library changes nothing.
    // Seeded draws (tests, benchmarks) take random; otherwise a fresh randomly seeded generator.
    void prepareRandomPatterns(uint8_t trackCount, bool aiActive, bool soundsOnly, uint8_t level);
    void prepareRandomPatterns(uint8_t trackCount, bool aiActive, bool soundsOnly, uint8_t level,
                               juce::Random& random);

    // The candidates a pick with these settings draws from (a key may be there twice), gathered
    // afresh from the library; the cache is neither read nor changed.
    std::vector<juce::String> findCandidates(uint8_t level, bool aiActive, bool soundsOnly) const;

    // The front key of the queue, removed; empty when the queue is.
    juce::String takeNextKey();
    bool hasQueuedKeys() const;
    std::vector<juce::String> getQueuedKeys() const;
    std::vector<juce::String> getRecentKeys() const;

    // The last pick that reached the library found fewer than four candidates.
    bool hasFewCandidates() const { return fewRandomCandidates.load(std::memory_order_relaxed); }

    // One SMART preset drawn with random by its position in plain string order; empty when there is
    // none.
    juce::String getRandomSmartPreset(juce::Random& random) const;

    // The library changed: cached candidate lists may be stale.
    void clearCandidateCache();
    size_t getCachedListCount() const;

    // Held for a whole pick; a generation may hold it to keep picks of other threads out.
    vek::RecursiveMutex& getMutex() const { return randomMutex; }

private:
    // The cache key of a pick; the caller holds the index lock.
    CandidateKey makeKey(uint8_t level, bool aiActive, bool soundsOnly) const;
    // Gathers the candidates of a key from the source; the caller holds the index lock.
    void gatherCandidates(const CandidateKey& key, int targetLevel, std::vector<juce::String>& out) const;

    KXPatternSource* source = nullptr;
    std::atomic<int> complexityPercent{40};

    mutable vek::RecursiveMutex randomMutex;
    std::deque<juce::String> randomPresetQueue;
    std::deque<juce::String> recentRandomPresets;
    std::atomic<bool> fewRandomCandidates{false};
    std::unordered_map<CandidateKey, std::vector<juce::String>, CandidateKeyHash> randomCandidateCache;
    uint64_t cachedIndexVersion = 0;

    JUCE_DECLARE_NON_COPYABLE(KXPatternPicker)
};
