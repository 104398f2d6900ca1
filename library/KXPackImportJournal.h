#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

// What a pack import is about to put into the library, kept on the disk from before its first file
// until the library index naming the pack is there. An import killed on the way leaves its journal
// behind, and the next start takes back what it wrote: the files it noted, its staging files and
// its empty folders. The journal lies in the pack's preset folder; a running import holds a lock on
// it, so no other instance of the program takes a running import for a dead one.
class KXPackImportJournal
{
public:
    enum class Kind
    {
        sample,
        preset,
        image
    };

    // Opens the journal of the import whose presets go into presetFolder, samples into sampleFolder
    // and image into imageFolder. A journal that an import which died left there is reclaimed first.
    // Null when a running import holds it or it cannot be written.
    static std::unique_ptr<KXPackImportJournal>
    begin(const juce::File& presetFolder, const juce::File& sampleFolder, const juce::File& imageFolder);
    // Closes the journal and leaves it: the import did not reach the index.
    ~KXPackImportJournal();

    // Notes files (names inside their kind's folder) before they land; false when the note did not
    // reach the disk.
    bool note(const std::vector<std::pair<Kind, juce::String>>& files);
    bool note(Kind kind, const juce::String& name) { return note({{kind, name}}); }

    // The pack is in the index on the disk, or the import took back what it wrote: the journal goes.
    void close();

    // At start: reclaims every journal below importedFolder that no running import holds. isListed
    // tells, from a preset folder's name, whether the index names the pack: then only the journal
    // goes. Staging files older than a minute in pack folders without a journal (left by earlier
    // versions), in the image folder and beside the library index go as well, and so do empty
    // preset folders of packs the index does not name.
    static void reclaimUnfinished(const juce::File& importedFolder, const juce::File& importedSamplesFolder,
                                  const juce::File& imageFolder,
                                  const std::function<bool(const juce::String&)>& isListed);

    static constexpr const char* fileName = ".kximport";

private:
    KXPackImportJournal(int descriptor, const juce::File& file);

    // Locks the journal file of presetFolder; -1 when a running import holds it (busy) or it failed.
    static int lock(const juce::File& journalFile, bool& busy);
    static void reclaim(int descriptor, const juce::File& journalFile, const juce::File& imageFolder,
                        bool listed);

    int descriptor = -1;
    juce::File file;

    JUCE_DECLARE_NON_COPYABLE(KXPackImportJournal)
};
