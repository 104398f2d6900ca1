#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <cstdint>
#include <map>
#include <vector>

namespace vek
{
// Files put in place without waiting for their content to reach the disk, and the folders that name
// them. Whatever names such a file on disk (a library index) is written only after settle() has
// brought them there: a crash may then lose the newest files together with the index naming them,
// but never leave an index naming a file whose content was lost. Safe to use from any thread.
class PendingDurability
{
public:
    // Owes file's content and its entry in its folder.
    void add(const juce::File& file);
    // Owes folder's entries and its own entry in its parent folder.
    void addFolder(const juce::File& folder);
    // Moves everything other owes into this one.
    void takeOver(PendingDurability& other);
    // What is owed at or below from (a file or a folder just moved) is owed at its new place.
    void moved(const juce::File& from, const juce::File& to);

    // Brings everything owed so far to the disk: each file's content, then each folder once. What has
    // been removed meanwhile owes nothing. False when a sync failed; then everything stays owed.
    bool settle();

    bool isEmpty() const;
    std::vector<juce::File> getFiles() const;

private:
    using Owed = std::map<juce::String, uint64_t>; // full path -> when it was owed
    void owe(Owed& owed, const juce::String& path);

    mutable std::mutex lock;
    Owed files, folders;
    uint64_t lastOwed = 0;
};
} // namespace vek
