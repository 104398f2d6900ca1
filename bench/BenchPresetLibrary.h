// A throw-away home holding a preset library of 5,000 presets, for the benchmarks that need the
// real library on disk. Built once per process; instruments built afterwards read it.
#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <unistd.h>

#include "engine/track/KXPlayhead.h"
#include "library/KXLibraryLocations.h"
#include "library/KXPresetManager.h"
#include "state/KXManager.h"
#include "support/ApplicationDataFolder.h"

class BenchPresetLibrary
{
public:
    static constexpr int presetCount = 5000;
    static constexpr int patternCount = 16;

    // Every preset is one of a few saved instruments with busy patterns, given its own genre tags
    // and complexity level, which lie at fixed places of the file.
    BenchPresetLibrary()
        : home(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("BenchPresetLibrary-" + juce::String((int)::getpid()) + "-" +
                                 juce::String::toHexString(juce::Random::getSystemRandom().nextInt()))),
          appData(home.getChildFile("AppData")), library(home.getChildFile("Music"))
    {
        home.createDirectory();
        const auto presets = appData.getChildFile("Presets");
        std::vector<juce::MemoryBlock> patterns;
        {
            KXPlayhead transport;
            KXManager manager(transport); // writes the factory default preset
            juce::Random random(7);
            for (int p = 0; p < patternCount; ++p)
            {
                fillRandomPattern(manager, random);
                const auto key = "UPattern " + juce::String(p);
                manager.getPresetManager().savePreset(key, {}, true);
                auto& bytes = patterns.emplace_back();
                const auto file = manager.getPresetManager().getPresetFile(key);
                file.loadFileAsData(bytes);
                file.deleteFile();
            }
        }

        juce::Random random(42);
        for (int i = 0; i < presetCount; ++i)
        {
            auto bytes = patterns[(size_t)(i % patternCount)];
            auto* b = static_cast<uint8_t*>(bytes.getData());
            b[28] = static_cast<uint8_t>(random.nextInt(68));
            b[29] = static_cast<uint8_t>(random.nextInt(3) == 0 ? random.nextInt(68) : 0);
            b[30] = 0;
            b[38] = static_cast<uint8_t>(1 + random.nextInt(5));
            const auto folder = i % 4 == 0 ? "Factory" : "User";
            const auto name = (i % 7 == 0 ? "Groove " : "Beat ") + juce::String(i);
            juce::FileOutputStream out(presets.getChildFile(folder).getChildFile(name + ".kxp"));
            out.write(bytes.getData(), bytes.getSize());
        }
    }

    ~BenchPresetLibrary() { home.deleteRecursively(); }

    // Drops the preset files from the page cache, so that the next read comes from the disk.
    void evictFromCache() const
    {
        for (const auto& entry : juce::RangedDirectoryIterator(appData.getChildFile("Presets"), true, "*.kxp",
                                                               juce::File::findFiles))
        {
            const int fd = ::open(entry.getFile().getFullPathName().toRawUTF8(), O_RDONLY);
            if (fd < 0)
                continue;
            ::fdatasync(fd); // written pages must reach the disk before they can be dropped
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }

    static BenchPresetLibrary& get()
    {
        static BenchPresetLibrary instance;
        return instance;
    }

private:
    static void fillRandomPattern(KXManager& manager, juce::Random& random)
    {
        for (int n = 0; n < NumTracks; ++n)
        {
            auto& track = *manager.getTrack(n);
            for (uint8_t s = 0; s < NumSteps; ++s)
            {
                track.setStepActive(s, random.nextInt(3) == 0);
                track.setStepPitch(s, (uint8_t)(48 + random.nextInt(24)));
                track.setStepVolume(s, (uint8_t)(60 + random.nextInt(60)));
            }
        }
    }

    juce::File home, appData, library;
    vek::ScopedApplicationDataFolderOverride appDataOverride{appData};
    KXLibraryLocations::ScopedDefaultLibraryFolderOverride libraryOverride{library};
};

// An instrument on the generated library.
struct BenchInstrument
{
    KXPresetManager& presets() { return manager.getPresetManager(); }

    BenchPresetLibrary& library = BenchPresetLibrary::get(); // first: the home exists before the instrument
    KXPlayhead transport;
    KXManager manager{transport};
};
