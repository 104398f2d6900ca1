#pragma once

#include "support/PendingDurability.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <unordered_map>
#include <vector>

namespace vek
{
// A fresh hidden file beside target whose name does not grow with target's name, so that a target
// whose name is near the file system's limit can still be written through it.
juce::File shortTemporarySibling(const juce::File& target);

// Replaces a file only when its new content was written completely: the content goes to a
// temporary file beside the target, reaches the disk, and is then renamed over the old file.
// On any failure the old file stays as it was and the temporary file is removed.
class AtomicFileWriter
{
public:
    // writeContent returns false to abandon the write (e.g. the document writer reported a failure).
    static bool write(const juce::File& target, const std::function<bool(juce::OutputStream&)>& writeContent);
    static bool write(const juce::File& target, const void* data, size_t numBytes);
    static bool write(const juce::File& target, const juce::MemoryBlock& data);
};

// Writes many files together (a pack's samples and presets) all or nothing, without a wait for the
// disk after each file: stage() writes each file's content to a temporary file beside its target;
// commit() renames them over their targets. A target that exists is replaced only once its new
// content reached the disk, so its old content is never lost; a new target replaces nothing and
// lands at once, its content owed to the disk (see PendingDurability). What is not committed (a
// failure, a cancel, the batch going away) is removed, and its targets stay as they were.
class AtomicFileBatch
{
public:
    AtomicFileBatch() = default;
    ~AtomicFileBatch();

    // False when the content could not be written completely; target is then not part of the batch.
    // Staging a target again replaces its earlier content. A modifiedMs other than 0 dates the file
    // (its modification and access times; a rename keeps them).
    bool stage(const juce::File& target, const std::function<bool(juce::OutputStream&)>& writeContent,
               juce::int64 modifiedMs = 0);
    bool stage(const juce::File& target, const void* data, size_t numBytes);
    bool isStaged(const juce::File& target) const;
    // The temporary file that holds target's staged content (to look at before it lands); none when
    // target is not staged.
    juce::File stagedContent(const juce::File& target) const;
    // Drops target from the batch, removing its staged content.
    void unstage(const juce::File& target);
    size_t size() const { return staged.size(); }

    // Renames every staged file into place; the new targets are added to landedUnsynced. False when
    // a content could not be made durable or a rename failed: nothing new is left then (what was
    // renamed of new targets is removed again) and what was not renamed is removed.
    bool commit(PendingDurability& landedUnsynced);
    // Removes every staged temporary file.
    void discard();

private:
    struct Staged
    {
        juce::File target, temporary;
    };

    std::vector<Staged> staged;
    std::unordered_map<juce::String, size_t> stagedIndex; // target's full path -> its place in staged

    JUCE_DECLARE_NON_COPYABLE(AtomicFileBatch)
};
} // namespace vek
