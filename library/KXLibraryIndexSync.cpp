/*
 * Saves the library index without losing what other instances wrote to the same file, by a
 * three-way merge. base is the state this library last read or wrote, mine is the snapshot to
 * save, and the third side is the file as it stands when the write runs. read fills base, content
 * builds the merged document, and written moves base forward once the file is in place. The mutex
 * in state guards base across these calls.
 */
#include "library/KXLibraryIndexSync.h"

#include "support/DecodedAudio.h"
#include "support/ThreeWayMerge.h"

#include <algorithm>

namespace
{
using Pack = KXLibraryIndexFile::Snapshot::Pack;

KXPresetKeySet keySet(const std::vector<juce::String>& keys)
{
    return {keys.begin(), keys.end()};
}

std::vector<juce::String> mergeKeys(const std::vector<juce::String>& base,
                                    const std::vector<juce::String>& mine,
                                    const std::vector<juce::String>& theirs)
{
    const auto merged = vek::merge::set(keySet(base), keySet(mine), keySet(theirs));
    return {merged.begin(), merged.end()};
}

// Presets are compared as sets, so their order makes no difference; the sample list takes no part.
bool samePack(const Pack& a, const Pack& b)
{
    return a.name == b.name && a.author == b.author && a.description == b.description && a.image == b.image &&
           keySet(a.presets) == keySet(b.presets);
}

// The name is a pack's identity, so a renamed pack looks like one removed and another added. The
// pointer leads into packs and holds only while that vector is unchanged.
const Pack* findPack(const std::vector<Pack>& packs, const juce::String& name)
{
    const auto it = std::find_if(packs.begin(), packs.end(), [&](const Pack& p) { return p.name == name; });
    return it == packs.end() ? nullptr : &*it;
}

// This library's packs come first, in their own order, then those added elsewhere. Say the author
// was "A" in base: if mine still has "A" and the disk has "B", the result is "B"; if mine has "C",
// the result is "C" whatever the disk has.
std::vector<Pack> mergePacks(const std::vector<Pack>& base, const std::vector<Pack>& mine,
                             const std::vector<Pack>& theirs)
{
    std::vector<Pack> result;
    for (const auto& pack : mine)
    {
        const auto* before = findPack(base, pack.name);
        const auto* now = findPack(theirs, pack.name);
        // This holds even when this library changed the pack in the meantime: the removal wins.
        if (before != nullptr && now == nullptr)
            continue; // another instance removed it
        if (now == nullptr)
        {
            result.push_back(pack);
            continue;
        }
        // Fields from whichever side changed the pack; its presets from both.
        auto merged = before != nullptr && samePack(*before, pack) ? *now : pack;
        // When both sides added a pack of this name, there is no base and the merge starts from an
        // empty list.
        merged.presets = mergeKeys(before != nullptr ? before->presets : std::vector<juce::String>(),
                                   pack.presets, now->presets);
        result.push_back(std::move(merged));
    }
    // A pack that is in base but not in mine was removed here, so finding it on disk does not
    // bring it back.
    for (const auto& pack : theirs)
        if (findPack(base, pack.name) == nullptr && findPack(mine, pack.name) == nullptr)
            result.push_back(pack); // another instance added it
    return result;
}
} // namespace

// A part the read did not recover leaves the same part of base as it was.
void KXLibraryIndexSync::read(const KXLibraryIndexFile::Contents& contents)
{
    const std::lock_guard<std::mutex> l(state->mutex);
    auto& base = state->base;
    if (contents.shouldDownloadFactory)
        base.shouldDownloadFactory = *contents.shouldDownloadFactory;
    if (contents.factoryFileCount)
        base.factoryFileCount = *contents.factoryFileCount;
    if (contents.favorites)
        base.favorites.assign(contents.favorites->begin(), contents.favorites->end());
    if (contents.smart)
        base.smart.assign(contents.smart->begin(), contents.smart->end());
    if (contents.packs)
        base.packs = *contents.packs;
}

// The file is read when the returned function runs, not when the save is queued, so the merge also
// sees what was written while the save waited.
KXIndexWriter::Content KXLibraryIndexSync::content(const juce::File& target,
                                                   std::shared_ptr<const Snapshot> mine)
{
    return [s = state, target, mine](juce::OutputStream& out)
    {
        KXLibraryIndexFile::Contents onDisk;
        juce::MemoryBlock bytes;
        if (vek::isRegularFile(target) && target.loadFileAsData(bytes))
            onDisk = KXLibraryIndexFile::read(bytes.getData(), bytes.getSize());
        // Copied so that the lock is not held while the document is merged and written.
        Snapshot base;
        {
            const std::lock_guard<std::mutex> l(s->mutex);
            base = s->base;
        }
        return KXLibraryIndexFile::write(out, merge(base, *mine, onDisk));
    };
}

std::function<void()> KXLibraryIndexSync::written(std::shared_ptr<const Snapshot> mine)
{
    // What this library held is on the disk now; what others wrote beside it it reads at its next
    // rebuild.
    return [s = state, mine]
    {
        const std::lock_guard<std::mutex> l(s->mutex);
        // base takes mine, not the merged result. A pack added elsewhere is missing from mine; if
        // base held it, the next merge would take it for one removed here and drop it. Moving base
        // before the write succeeded would be wrong too: a new pack that never reached the disk
        // would then look removed by another instance.
        s->base = *mine;
    };
}

KXLibraryIndexSync::Snapshot KXLibraryIndexSync::merge(const Snapshot& base, const Snapshot& mine,
                                                       const KXLibraryIndexFile::Contents& onDisk)
{
    // Parts that are absent on disk keep this library's values, so a missing or unreadable file is
    // written from mine alone.
    Snapshot result = mine;
    if (onDisk.shouldDownloadFactory)
        result.shouldDownloadFactory = vek::merge::value(
            base.shouldDownloadFactory, mine.shouldDownloadFactory, *onDisk.shouldDownloadFactory);
    if (onDisk.factoryFileCount)
        result.factoryFileCount =
            vek::merge::value(base.factoryFileCount, mine.factoryFileCount, *onDisk.factoryFileCount);
    if (onDisk.favorites)
        result.favorites =
            mergeKeys(base.favorites, mine.favorites, {onDisk.favorites->begin(), onDisk.favorites->end()});
    if (onDisk.smart)
        result.smart = mergeKeys(base.smart, mine.smart, {onDisk.smart->begin(), onDisk.smart->end()});
    if (onDisk.packs)
        result.packs = mergePacks(base.packs, mine.packs, *onDisk.packs);
    return result;
}
