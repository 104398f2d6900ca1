/*
 * Gives library tests a KXManager built on a temporary folder of its own, plus a listener that
 * turns preset notifications into strings. Two overrides redirect the application-data and default
 * library folders for the fixture's whole life, so destroy() followed by build() acts as a restart
 * on the same files. TearDown destroys the manager before it deletes the folder. The remaining
 * helpers run queued messages, read or answer popups, and prepare preset files and track patterns.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/track/KXPlayhead.h"
#include "library/KXLibraryLocations.h"
#include "library/KXPresetManager.h"
#include "library/KXSampleManager.h"
#include "state/KXManager.h"
#include "support/ApplicationDataFolder.h"
#include "testing/TempFolder.h"

namespace library_testing
{
// Records the preset manager's notifications by name.
struct PresetEvents : KXPresetManager::Listener
{
    void currentPresetChanged(juce::String key) override { add("current:" + key); }
    void previewedPresetChanged(juce::String key) override { add("previewed:" + key); }
    void preloadedPresetChanged(juce::String key) override { add("preloaded:" + key); }
    void browserFolderChanged() override { add("browserFolder"); }
    void favoritesChanged() override { add("favorites"); }
    void smartChanged() override { add("smart"); }
    void presetFilterChanged() override { add("filter"); }
    void contentUpdated() override { add("contentUpdated"); }
    // The number becomes decimal text with the state as a suffix, so tag 5 switched on is recorded
    // as "genre:5+" and switched off as "genre:5-".
    void genreRandomTagChanged(uint8_t g, bool on) override
    {
        add("genre:" + juce::String(g) + (on ? "+" : "-"));
    }
    void genreRandomTagsReset() override { add("genresReset"); }

    void add(const juce::String& e) { events.push_back(e.toStdString()); }
    // Hands over the list and leaves an empty one, so each call returns just what arrived since
    // the call before.
    std::vector<std::string> take() { return std::exchange(events, {}); }

    std::vector<std::string> events;
};

// A fresh home for one test: the application-data folder and the sample library in a folder of
// its own, and an instrument built on them.
class LibraryFixture : public ::testing::Test
{
protected:
    // Members are initialised in declaration order, so home exists before the two paths derived
    // from it, and both paths exist before the overrides that take them.
    LibraryFixture()
        : home(testing_support::makeUniqueTempFolder("Library")), appData(home.getChildFile("AppData")),
          music(home.getChildFile("Music").getChildFile("Brevonix 4"))
    {
    }

    void SetUp() override { build(); }

    void TearDown() override
    {
        destroy();
        home.deleteRecursively();
    }

    void build()
    {
        manager = std::make_unique<KXManager>(transport);
        presets().addListener(&events);
    }

    void destroy()
    {
        // Tests that restart or tear down by themselves may leave no manager, so the call from
        // TearDown must accept that.
        if (manager == nullptr)
            return;
        presets().removeListener(&events);
        manager.reset();
        // Runs the message loop for 5 ms so that messages posted during the teardown are delivered
        // before the test goes on.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }

    KXPresetManager& presets() { return manager->getPresetManager(); }
    KXSampleManager& samples() { return manager->getSampleManager(); }
    KXTrack& track(int n) { return *manager->getTrack(n); }
    juce::File presetsFolder() const { return appData.getChildFile("Presets"); }

    // Delivers what other threads queued.
    static void deliverQueued() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }

    // Lists the types in pending order. Comparing the whole vector also proves that no other popup
    // is waiting.
    std::vector<KXPopupType> popupTypes()
    {
        std::vector<KXPopupType> types;
        for (const auto& p : manager->getPopupController().getPendingPopups())
            types.push_back(p->type);
        return types;
    }

    void dismissPopups()
    {
        // The newest popup is fetched again on each turn because answering changes the list; the
        // loop ends when none is left.
        auto& popups = manager->getPopupController();
        while (auto* p = popups.getNewestPopup())
            popups.answer(p->id, 0);
    }

    // A preset file made from the factory default preset with other tags and level (both lie at fixed
    // places in every preset file, outside any header checksum).
    juce::File writePresetFile(const juce::File& target, KXGenreTags tags, uint8_t level)
    {
        juce::MemoryBlock bytes;
        // EXPECT instead of ASSERT, since ASSERT returns without a value and so compiles only in
        // void functions.
        EXPECT_TRUE(presetsFolder().getChildFile("Factory/Empty.kxp").loadFileAsData(bytes));
        auto* b = static_cast<uint8_t*>(bytes.getData());
        b[28] = tags[0];
        b[29] = tags[1];
        b[30] = tags[2];
        b[38] = level;
        target.getParentDirectory().createDirectory();
        EXPECT_TRUE(target.replaceWithData(bytes.getData(), bytes.getSize()));
        return target;
    }

    // A pattern that rates 5: sixteen active steps with three pitches, two volumes, densities and pans.
    void makeBusy(KXTrack& t)
    {
        // Steps land on the even places 0 to 30. For i = 5 that is step 10 with pitch 62, volume
        // 80, density 1 and pan 10; for i = 4 it is step 8 with 61, 100, 0 and 0.
        for (uint8_t i = 0; i < 16; ++i)
        {
            KXTrackBase::Step s;
            s.active = true;
            s.pitch = static_cast<uint8_t>(60 + i % 3);
            s.volume = static_cast<uint8_t>(i % 2 == 0 ? 100 : 80);
            s.density = static_cast<uint8_t>(i % 2);
            s.pan = static_cast<int8_t>(i % 2 == 0 ? 0 : 10);
            t.setStep(static_cast<uint8_t>(i * 2), s);
        }
    }

    juce::File home;
    juce::File appData;
    juce::File music;
    // The overrides stand before manager, so they are set before it can be built and are lifted
    // only after it is gone.
    vek::ScopedApplicationDataFolderOverride appDataOverride{appData};
    KXLibraryLocations::ScopedDefaultLibraryFolderOverride libraryOverride{music};
    KXPlayhead transport;
    std::unique_ptr<KXManager> manager;
    PresetEvents events;
};
} // namespace library_testing
