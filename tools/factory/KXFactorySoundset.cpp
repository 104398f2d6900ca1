/*
 * Builds the factory pack from a seed: build() renders the samples into a temporary library, has a
 * model write the presets that play them, and exports both as one archive. The order is fixed,
 * because the presets refer to samples that must be there and the export reads presets that must
 * have been saved. Scoped overrides send the application data and the library below the work
 * folder for as long as the model lives. Each step reports through a Result or an error text, and
 * the first failure ends the build.
 */
#include "tools/factory/KXFactorySoundset.h"

#include "library/KXLibraryLocations.h"
#include "library/KXPackRecord.h"
#include "library/KXPresetManager.h"
#include "state/KXManager.h"
#include "engine/track/KXPlayhead.h"
#include "support/ApplicationDataFolder.h"
#include "support/tables/KXTextTables.h"
#include "tools/factory/KXFactoryPresets.h"
#include "tools/factory/KXFactorySamples.h"

namespace KXFactorySoundset
{
namespace
{
// Writes the factory presets of the model's library, with the samples they play, as the factory
// pack archive. The archive's entries carry no dates, so the same files always give the same bytes.
bool exportPack(KXManager& manager, const juce::File& target, juce::String& error)
{
    auto& presets = manager.getPresetManager();
    presets.rescanFactoryPresets(); // the saves register no factory keys
    KXPackRecord pack;
    pack.name = kx::FactoryPackName;
    pack.author = kx::FactoryPackAuthor;
    pack.description = "The instrument's own drum sounds and genre grooves.";
    {
        // The lock covers only the taking of the preset list. It is released before the wait
        // further down, so this thread doesn't hold it while the export runs.
        const std::lock_guard<vek::RecursiveMutex> l(presets.getContentLock());
        pack.presets = presets.factoryPresets;
    }
    // The default preset belongs to every installation, not to the set.
    pack.presets.erase(juce::String::charToString(KXPresetKeys::factoryPrefix) + kx::EmptyPresetName);

    // An earlier archive is removed before the export starts, so a failed export doesn't leave the
    // old pack in place to be taken for the new one.
    if (!target.getParentDirectory().createDirectory() || (target.exists() && !target.deleteFile()))
    {
        error = "can't replace " + target.getFullPathName();
        return false;
    }
    // The callback refers to this event and to the flag below, both locals of this function, so
    // the function must not return before the callback has run.
    juce::WaitableEvent done;
    bool written = false;
    presets.exportPackRecord(
        pack, target,
        [&](bool ok)
        {
            // Set before the signal, so the waiting thread reads the final value once it wakes.
            written = ok;
            done.signal();
        },
        false, true);
    done.wait();
    // The job reports before it has left the pool.
    while (manager.getPool().getNumJobs() > 0)
        juce::Thread::sleep(5);
    if (!written)
        error = "can't write " + target.getFullPathName();
    return written;
}
} // namespace

// Stops at the first sample that fails and leaves the files already written; the samples count
// then tells how many were finished. Existing files of the same names are replaced, other files in
// the folder stay.
Result writeSamples(const juce::File& folder, uint64_t seed)
{
    Result result;
    if (!folder.createDirectory())
    {
        result.error = "can't create " + folder.getFullPathName();
        return result;
    }
    for (const auto& sample : KXFactorySamples::catalogue())
    {
        const auto audio = KXFactorySamples::render(sample, seed);
        if (!KXFactorySamples::writeWav(audio, folder.getChildFile(sample.fileName())))
        {
            result.error = "can't write " + sample.fileName();
            return result;
        }
        ++result.samples;
    }
    result.ok = true;
    return result;
}

// Deletes the work folder with everything in it before starting, so it must be a folder that holds
// nothing worth keeping. The output folder must not lie inside it unless its contents may go too.
// The work folder is left in place afterwards.
Result build(const juce::File& work, const juce::File& output, uint64_t seed)
{
    Result result;
    if (work.exists())
        work.deleteRecursively();
    const auto appData = work.getChildFile("AppData");
    const auto library = work.getChildFile("Library");
    if (!appData.createDirectory() || !library.createDirectory())
    {
        result.error = "can't create " + work.getFullPathName();
        return result;
    }

    // Both overrides must be set before the samples folder is looked up and before the model is
    // made. Being declared outside the model's block, they are still in force while the model is
    // destroyed.
    const vek::ScopedApplicationDataFolderOverride appDataOverride(appData);
    const KXLibraryLocations::ScopedDefaultLibraryFolderOverride libraryOverride(library);

    // Replaces the whole result, so ok is true from here on and the later failures have to set it
    // back to false.
    result = writeSamples(KXLibraryLocations::get().getFactorySamplesFolder(), seed);
    if (!result.ok)
        return result;

    {
        // Declared before the manager, which is constructed with it, and so destroyed after it.
        KXPlayhead transport;
        KXManager manager(transport);
        juce::String error;
        const auto names = KXFactoryPresets::writeAll(manager, seed, error);
        // Counted before the error check, so a failed run still reports how many presets were
        // written.
        result.presets = (int)names.size();
        // One error is enough to give up the pack, even when other presets were written.
        if (error.isNotEmpty())
        {
            result.ok = false;
            result.error = error;
            return result;
        }
        // The saves must be finished before exportPack() rescans the library, or presets still
        // being written could be left out of the archive.
        manager.getPresetManager().waitForLibrarySaves();
        if (!exportPack(manager, output.getChildFile(kx::FactoryPackFileName), result.error))
        {
            result.ok = false;
            return result;
        }
    }
    result.ok = true;
    return result;
}
} // namespace KXFactorySoundset
