#include "tools/factory/KXFactorySoundset.h"

#include "library/KXLibraryLocations.h"
#include "state/KXManager.h"
#include "engine/track/KXPlayhead.h"
#include "support/ApplicationDataFolder.h"
#include "support/tables/KXTextTables.h"
#include "tools/factory/KXFactoryPresets.h"
#include "tools/factory/KXFactorySamples.h"

namespace KXFactorySoundset
{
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

    const vek::ScopedApplicationDataFolderOverride appDataOverride(appData);
    const KXLibraryLocations::ScopedDefaultLibraryFolderOverride libraryOverride(library);

    result = writeSamples(KXLibraryLocations::get().getFactorySamplesFolder(), seed);
    if (!result.ok)
        return result;

    {
        KXPlayhead transport;
        KXManager manager(transport);
        juce::String error;
        const auto names = KXFactoryPresets::writeAll(manager, seed, error);
        result.presets = (int)names.size();
        if (error.isNotEmpty())
        {
            result.ok = false;
            result.error = error;
            return result;
        }
        manager.getPresetManager().waitForLibrarySaves();
    }

    const auto samplesOut = output.getChildFile(kx::FactorySamplesFolderName);
    const auto presetsOut = output.getChildFile(kx::FactoryPresetsFolderName);
    for (const auto& f : {samplesOut, presetsOut})
        if (f.exists())
            f.deleteRecursively();
    if (!output.createDirectory() ||
        !KXLibraryLocations::get().getFactorySamplesFolder().copyDirectoryTo(samplesOut) ||
        !KXLibraryLocations::get().getFactoryPresetsFolder().copyDirectoryTo(presetsOut))
    {
        result.ok = false;
        result.error = "can't copy the set into " + output.getFullPathName();
        return result;
    }
    // The default preset belongs to every installation, not to the set.
    presetsOut.getChildFile("Empty.kxp").deleteFile();
    result.ok = true;
    return result;
}
} // namespace KXFactorySoundset
