#pragma once

#include <gtest/gtest.h>

#include <array>
#include <set>

#include "library/KXPackArchive.h"
#include "library/LibraryTestSupport.h"
#include "support/tables/KXMusicalTables.h"
#include "support/tables/KXTextTables.h"
#include "support/zip/ZipReader.h"

namespace factory_testing
{
// The factory set the build made: the pack archive the factory download installs.
inline juce::File builtFactoryPack()
{
    return juce::File(BREVONIX_FACTORY_DIR).getChildFile(kx::FactoryPackFileName);
}

// The samples of the built pack, unpacked once per test run under the names the pack gives them.
inline juce::File builtSamplesFolder()
{
    struct Unpacked
    {
        Unpacked() : folder(testing_support::makeUniqueTempFolder("FactorySamples"))
        {
            vek::ZipReader reader(new juce::FileInputStream(builtFactoryPack()), true);
            juce::MemoryBlock bytes;
            const auto manifest = reader.readEntry(reader.findEntry(KXPackArchive::manifestEntry), bytes, 16 << 20)
                                      ? KXPackArchive::readManifest(bytes)
                                      : std::nullopt;
            if (manifest)
                for (size_t i = 0; i < manifest->samples.size(); ++i)
                    reader.extractEntry(reader.findEntry(KXPackArchive::sampleEntry((int)i)),
                                        folder.getChildFile(manifest->samples[i]));
        }
        ~Unpacked() { folder.deleteRecursively(); }
        juce::File folder;
    };
    static const Unpacked unpacked;
    return unpacked.folder;
}

// Installs a factory pack through the factory download; true when it reported success.
inline bool installFactoryPack(KXManager& manager, const juce::File& pack)
{
    auto& presets = manager.getPresetManager();
    std::atomic<int> outcome{-1};
    presets.onFactoryImportFinished = [&outcome](bool ok) { outcome = ok ? 1 : 0; };
    KXPresetManager::FactorySource source;
    source.url = juce::URL(pack);
    if (!presets.importFactory(source, &presets.importProgress))
        return false;
    const auto until = juce::Time::getMillisecondCounter() + 120000;
    while (outcome < 0 && juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    presets.onFactoryImportFinished = nullptr;
    return outcome == 1;
}

// An instrument whose library holds the factory set, installed from the built pack as the first-run
// prompt installs it.
class FactoryLibraryFixture : public library_testing::LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        ASSERT_TRUE(builtFactoryPack().existsAsFile()) << "the build makes the factory set first";
        ASSERT_TRUE(installFactoryPack(*manager, builtFactoryPack()));
        presets().updateContent();
    }
};

// The id of a genre by its name; 0 when there is none of that name.
inline uint8_t genreId(const juce::String& name)
{
    for (int g = 1; g < kx::NumGenres; ++g)
        if (kx::GenreNames[(size_t)g] == name)
            return (uint8_t)g;
    return 0;
}

// The steps of a track that are on.
inline std::set<int> activeSteps(KXTrack& track)
{
    std::set<int> on;
    for (int i = 0; i < NumSteps; ++i)
        if (track.getStep(i).active)
            on.insert(i);
    return on;
}

inline std::set<int> stepsEvery(int first, int spacing)
{
    std::set<int> s;
    for (int i = first; i < NumSteps; i += spacing)
        s.insert(i);
    return s;
}

inline bool containsAll(const std::set<int>& steps, const std::set<int>& wanted)
{
    for (int s : wanted)
        if (steps.count(s) == 0)
            return false;
    return true;
}

inline bool containsNone(const std::set<int>& steps, const std::set<int>& unwanted)
{
    for (int s : unwanted)
        if (steps.count(s) != 0)
            return false;
    return true;
}
} // namespace factory_testing
