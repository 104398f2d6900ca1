/*
 * Picks preset keys for a generation and hands them out one by one. prepareRandomPatterns builds a
 * cache key from the settings, finds or gathers the matching candidate list, then draws from it
 * into a queue that takeNextKey empties from the front. A history of recent picks steers the draws
 * away from repeats. The queue, history and cache are guarded by randomMutex; where the source's
 * index lock is needed too, it is taken second, and new code must keep that order to avoid a
 * deadlock.
 */
#include "engine/dice/KXPatternPicker.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "engine/dice/KXPatternSource.h"
#include "engine/dice/KXPresetSteps.h"

size_t KXPatternPicker::CandidateKeyHash::operator()(const CandidateKey& key) const
{
    // The level fills the low byte and the flags bits 8 and 9. Level 3 with A.I. gives 259, and
    // genre 2 then makes it 259 * 31 + 3 = 8032. Genres are left out without A.I. because
    // operator== ignores them then, and equal keys must hash alike.
    size_t h = (size_t)key.level | ((size_t)key.aiActive << 8) | ((size_t)key.soundsOnly << 9);
    if (key.aiActive)
        for (const auto g : key.genres)
            h = h * 31 + g + 1;
    return h;
}

uint8_t KXPatternPicker::levelOfComplexity(int percent)
{
    percent = juce::jlimit(0, 100, percent);
    // Rounds up to the next fifth: 40 gives 299 / 100 = 2, 41 gives 304 / 100 = 3, and only 0
    // gives level 0.
    return (uint8_t)((percent * 5 + 99) / 100);
}

KXPatternPicker::KXPatternPicker() = default;

void KXPatternPicker::setSource(KXPatternSource* newSource)
{
    const std::lock_guard<vek::RecursiveMutex> lock(randomMutex);
    source = newSource;
    // Queued, remembered and cached keys all name presets of the old source. cachedIndexVersion
    // may stay, since an empty cache holds nothing stale even if the new source reports the same
    // version.
    randomCandidateCache.clear();
    randomPresetQueue.clear();
    recentRandomPresets.clear();
}

void KXPatternPicker::setComplexity(int percent)
{
    complexityPercent.store(juce::jlimit(0, 100, percent), std::memory_order_relaxed);
}

void KXPatternPicker::prepareRandomPatterns(uint8_t trackCount, bool aiActive, bool soundsOnly, uint8_t level)
{
    juce::Random random;
    prepareRandomPatterns(trackCount, aiActive, soundsOnly, level, random);
}

void KXPatternPicker::prepareRandomPatterns(uint8_t trackCount, bool aiActive, bool soundsOnly, uint8_t level,
                                            juce::Random& random)
{
    const std::lock_guard<vek::RecursiveMutex> lock(randomMutex);
    // Keys a locked track did not take belong to the last generation, not to this one.
    randomPresetQueue.clear();
    // From here on an early return leaves the queue empty, so takeNextKey yields empty keys rather
    // than old ones.
    if (source == nullptr)
        return;

    // The index may not change while candidates are gathered from it.
    const std::lock_guard<vek::RecursiveMutex> indexLock(source->getIndexLock());
    if (source->isIndexEmpty())
        return;

    if (source->getIndexVersion() != cachedIndexVersion)
    {
        randomCandidateCache.clear();
        cachedIndexVersion = source->getIndexVersion();
    }

    auto key = makeKey(level, aiActive, soundsOnly);

    auto cached = randomCandidateCache.find(key);
    if (cached == randomCandidateCache.end())
    {
        std::vector<juce::String> gathered;
        gatherCandidates(key, levelOfComplexity(complexityPercent.load(std::memory_order_relaxed)), gathered);
        // Clearing comes before the insertion, so the iterator taken from emplace stays valid. An
        // empty list is cached as well, which spares repeated searches that find nothing.
        if (randomCandidateCache.size() >= maxCachedLists)
            randomCandidateCache.clear();
        cached = randomCandidateCache.emplace(std::move(key), std::move(gathered)).first;
    }
    const auto& candidates = cached->second;

    // Set before the empty check below, so a search without results also counts as few.
    fewRandomCandidates.store(candidates.size() < fewCandidates, std::memory_order_relaxed);

    // Two generations' worth: 8 tracks remember 16 picks. The loop trims more than one entry when
    // trackCount has dropped since the last call.
    const size_t historyLength = 2u * trackCount;
    while (recentRandomPresets.size() > historyLength)
        recentRandomPresets.pop_front();

    if (candidates.empty())
        return;

    const auto isRecent = [this](const juce::String& k) {
        return std::find(recentRandomPresets.begin(), recentRandomPresets.end(), k) !=
               recentRandomPresets.end();
    };

    const int count = (int)std::min<size_t>(candidates.size(), (size_t)std::numeric_limits<int>::max());
    for (int pick = 0; pick < trackCount; ++pick)
    {
        // After the tenth rejected draw the next one is taken untested.
        int i = random.nextInt(count);
        // The limit matters when every candidate is recent, as with 3 candidates for 8 tracks;
        // without it the loop would never end.
        for (int rejected = 0; rejected < maxRejectedDraws && isRecent(candidates[(size_t)i]); ++rejected)
            i = random.nextInt(count);

        const auto& chosen = candidates[(size_t)i];
        // An empty key in the queue would look to the caller of takeNextKey like an empty queue.
        // The pick is skipped, so fewer than trackCount keys may be queued.
        if (chosen.isEmpty())
            continue;
        randomPresetQueue.push_back(chosen);
        recentRandomPresets.push_back(chosen);
        if (recentRandomPresets.size() > historyLength)
            recentRandomPresets.pop_front();
    }
}

KXPatternPicker::CandidateKey KXPatternPicker::makeKey(uint8_t level, bool aiActive, bool soundsOnly) const
{
    CandidateKey key;
    key.level = std::min<uint8_t>(level, 5);
    key.aiActive = aiActive;
    key.soundsOnly = soundsOnly;
    if (aiActive)
    {
        // Uses source unchecked, so callers must have ruled out null. Sorting and removing
        // duplicates lets the same selection in any order share one cached list, and keeps a genre
        // from being gathered twice.
        source->getSelectedGenres(key.genres);
        std::sort(key.genres.begin(), key.genres.end());
        key.genres.erase(std::unique(key.genres.begin(), key.genres.end()), key.genres.end());
    }
    return key;
}

std::vector<juce::String> KXPatternPicker::findCandidates(uint8_t level, bool aiActive, bool soundsOnly) const
{
    const std::lock_guard<vek::RecursiveMutex> lock(randomMutex);
    std::vector<juce::String> candidates;
    if (source == nullptr)
        return candidates;
    const std::lock_guard<vek::RecursiveMutex> indexLock(source->getIndexLock());
    if (!source->isIndexEmpty())
        gatherCandidates(makeKey(level, aiActive, soundsOnly),
                         levelOfComplexity(complexityPercent.load(std::memory_order_relaxed)), candidates);
    return candidates;
}

void KXPatternPicker::gatherCandidates(const CandidateKey& key, int target,
                                       std::vector<juce::String>& out) const
{
    std::vector<int> levels;
    // The levels must arrive in ascending order: the ends serve as lowest and highest, and both
    // searches below are binary.
    source->getIndexLevels(levels);
    if (levels.empty())
        return;

    const int lowest = levels.front();
    const int highest = levels.back();
    const auto hasLevel = [&levels](int l) { return std::binary_search(levels.begin(), levels.end(), l); };

    // A level's sets: the selected genres it has with A.I., all of them without.
    const auto gatherLevel = [&](int l)
    {
        if (!hasLevel(l))
            return;
        if (key.aiActive)
            for (const auto g : key.genres)
                source->appendGenreKeys(l, g, out);
        else
            source->appendLevelKeys(l, out);
    };

    // Here the level plays no part: the selected genres are gathered from the whole index, with no
    // widening afterwards.
    if (key.aiActive && key.soundsOnly)
    {
        for (const auto l : levels)
            for (const auto g : key.genres)
                source->appendGenreKeys(l, g, out);
        return;
    }

    // lb: the lowest level at or above the target, else the highest.
    const auto above = std::lower_bound(levels.begin(), levels.end(), target);
    const size_t lbIndex = above == levels.end() ? levels.size() - 1 : (size_t)(above - levels.begin());

    if (!key.aiActive)
    {
        size_t chosen = lbIndex;
        if (lbIndex > 0)
        {
            const int lb = levels[lbIndex];
            const int p = levels[lbIndex - 1];
            // With levels 1 and 4 and both target and key level 2, lb is 4 and p is 1; distance 1
            // beats 2, so level 1 is chosen. Level 0 is never taken as the lower neighbour.
            if (p != 0 && ((int)key.level - p) < (lb - (int)key.level))
                chosen = lbIndex - 1; // a tie goes to lb
        }
        source->appendLevelKeys(levels[chosen], out);
    }
    else
    {
        // Each genre from the nearest level that has it, searching outward, the lower side first.
        for (const auto g : key.genres)
        {
            if (source->appendGenreKeys(levels[lbIndex], g, out))
                continue;
            // d counts positions in the list, not level numbers: for levels 0, 2, 5 and target 2
            // the order is 2, 0, 5. The lbIndex >= d test comes first because the unsigned
            // subtraction would wrap.
            for (size_t d = 1; d < levels.size(); ++d)
            {
                if (lbIndex >= d && source->appendGenreKeys(levels[lbIndex - d], g, out))
                    break;
                if (lbIndex + d < levels.size() && source->appendGenreKeys(levels[lbIndex + d], g, out))
                    break;
            }
        }
    }

    if (key.soundsOnly)
        return;

    // Too few to vary: widen to the neighbouring levels, both sides at each distance.
    for (int d = 1; out.size() <= 5; ++d)
    {
        if (target - d >= lowest)
            gatherLevel(target - d);
        if (target + d <= highest)
            gatherLevel(target + d);
        // Stops once the next distance lies outside both ends; a library with five keys or fewer
        // would otherwise loop forever. For levels 1 to 4 and target 2, distance 2 still reaches
        // level 4, and distance 3 would reach nothing.
        if (target - (d + 1) < lowest && target + d + 1 > highest)
            break;
    }
}

juce::String KXPatternPicker::takeNextKey()
{
    const std::lock_guard<vek::RecursiveMutex> lock(randomMutex);
    if (randomPresetQueue.empty())
        return {};
    auto key = std::move(randomPresetQueue.front());
    randomPresetQueue.pop_front();
    return key;
}

bool KXPatternPicker::hasQueuedKeys() const
{
    // The answer can be outdated once the lock is released. A caller that must act on it holds
    // getMutex() around both calls, which works because the mutex is recursive.
    const std::lock_guard<vek::RecursiveMutex> lock(randomMutex);
    return !randomPresetQueue.empty();
}

std::vector<juce::String> KXPatternPicker::getQueuedKeys() const
{
    const std::lock_guard<vek::RecursiveMutex> lock(randomMutex);
    return {randomPresetQueue.begin(), randomPresetQueue.end()};
}

std::vector<juce::String> KXPatternPicker::getRecentKeys() const
{
    // Oldest pick first, including picks from earlier generations.
    const std::lock_guard<vek::RecursiveMutex> lock(randomMutex);
    return {recentRandomPresets.begin(), recentRandomPresets.end()};
}

juce::String KXPatternPicker::getRandomSmartPreset(juce::Random& random) const
{
    auto* const library = source;
    if (library == nullptr)
        return {};
    std::vector<juce::String> keys;
    {
        // The lock covers only the copying of keys; the preset files are examined below without
        // it.
        const std::lock_guard<vek::RecursiveMutex> indexLock(library->getIndexLock());
        library->appendSmartPresets(keys);
    }
    if (keys.empty())
        return {};
    // Drawn by position in plain string order, whatever order the library keeps, so that a seeded
    // draw lands on the same preset everywhere.
    std::sort(keys.begin(), keys.end());
    while (!keys.empty())
    {
        const int bound = (int)std::min<size_t>(keys.size(), (size_t)std::numeric_limits<int>::max());
        const auto drawn = keys.begin() + random.nextInt(bound);
        // A preset with no active step (the factory's "Empty") would wipe the track's pattern.
        if (presetHoldsActiveStep(library->getPresetFile(*drawn)))
            return *drawn;
        // Each rejected preset leaves the list, so the loop ends even if none has an active step.
        // Erasing keeps the rest sorted, so later seeded draws stay repeatable.
        keys.erase(drawn);
    }
    return {};
}

void KXPatternPicker::clearCandidateCache()
{
    const std::lock_guard<vek::RecursiveMutex> lock(randomMutex);
    // Queue and history stay, so keys already prepared are still handed out; the next pick gathers
    // its list afresh.
    randomCandidateCache.clear();
}

size_t KXPatternPicker::getCachedListCount() const
{
    const std::lock_guard<vek::RecursiveMutex> lock(randomMutex);
    return randomCandidateCache.size();
}
