#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/KXEngineHost.h"
#include "engine/dice/KXPatternPicker.h"
#include "engine/track/KXPlayhead.h"
#include "engine/track/KXTrack.h"
#include "support/ThreadPool.h"

namespace engine_testing
{
// The instrument around the engine, reduced to what the tracks ask of it: eight tracks on one
// transport, the instrument's settings as plain fields, and a record of the popups, host-parameter
// pushes and generations the tracks request. Unlike the instrument model it generates nothing when
// built: every track starts from its constructor's defaults.
class FakeEngineHost : public KXEngineHost
{
public:
    struct Popup
    {
        KXPopupType type;
        juce::String text;
    };

    explicit FakeEngineHost(KXPlayhead& transport)
    {
        formats->registerBasicFormats();
        for (int i = 0; i < NumTracks; ++i)
            tracks[(size_t)i] = std::make_unique<KXTrack>(*this, *formats, (uint8_t)i, &transport);
    }

    ~FakeEngineHost() override
    {
        // No load job may act on the track it fills once that is gone; one stuck in a blocking call is
        // left behind by the pool, as in the instrument.
        vek::cancelAllJobs(*pool, 0);
        for (auto& track : tracks)
            track.reset();
    }

    juce::ThreadPool& getPool() override { return *pool; }
    std::shared_ptr<juce::AudioFormatManager> getAudioFormats() override { return formats; }
    juce::AudioThumbnailCache& getThumbnailCache() override { return thumbnailCache; }
    juce::AudioFormatManager& getFormats() { return *formats; }

    void addPopupMessage(KXPopupType type, const juce::String& text) override
    {
        const std::scoped_lock lock(recordMutex);
        popups.push_back({type, text});
    }

    bool hasHostParameters() const override { return hostParameters; }
    void setValueNotifyingHost(KXExposedParameterId id, float value) override
    {
        const std::scoped_lock lock(recordMutex);
        pushed.push_back("param " + std::to_string((int)id) + " " + juce::String(value, 6).toStdString());
    }

    void randomize(uint8_t scope, bool aiActive, bool notify, std::optional<KXDiceMode> mode,
                   std::optional<KXGenerationSelection> selection) override
    {
        const std::scoped_lock lock(recordMutex);
        generations.push_back("randomize " + std::to_string(scope) + " " + std::to_string(aiActive) + " " +
                              std::to_string(notify) + " " + (mode ? std::to_string((int)*mode) : "-") + " " +
                              (selection ? std::to_string((int)*selection) : "-"));
    }
    KXPatternPicker& getPatternPicker() override { return patternPicker; }

    KXTrack* getTrack(int index) const override
    {
        return index >= 0 && index < NumTracks ? tracks[(size_t)index].get() : nullptr;
    }

    bool getLockMidiOutputNotes() const override { return lockMidiOutputNotes.load(); }
    uint8_t getGlobalComplexityPercentage() const override { return globalComplexityPercentage.load(); }
    uint8_t getSelectedTrack() const override { return selectedTrack.load(); }
    KXDiceMode getDiceMode() const override { return diceMode.load(); }
    uint8_t getTrackChannel(int track) const override
    {
        return track >= 0 && track < NumTracks ? trackChannels[(size_t)track].load() : 1;
    }
    bool isHoldCue() const override { return holdCue.load(); }
    juce::File getLibraryFolder() const override { return libraryFolder; }

    std::vector<Popup> takePopups()
    {
        const std::scoped_lock lock(recordMutex);
        return std::exchange(popups, {});
    }
    std::vector<std::string> takePushed()
    {
        const std::scoped_lock lock(recordMutex);
        return std::exchange(pushed, {});
    }
    std::vector<std::string> takeGenerations()
    {
        const std::scoped_lock lock(recordMutex);
        return std::exchange(generations, {});
    }

    // The instrument's settings the tracks read; tests set them directly.
    std::atomic<bool> lockMidiOutputNotes{false};
    std::atomic<uint8_t> globalComplexityPercentage{40};
    std::atomic<uint8_t> selectedTrack{0};
    std::atomic<KXDiceMode> diceMode{KXDiceMode::Random};
    std::atomic<bool> holdCue{false};
    std::array<std::atomic<uint8_t>, NumTracks> trackChannels{1, 2, 3, 4, 5, 6, 7, 8};
    bool hostParameters = true;
    juce::File libraryFolder;

private:
    vek::ThreadPool::Handle pool{new vek::ThreadPool()};
    std::shared_ptr<juce::AudioFormatManager> formats = std::make_shared<juce::AudioFormatManager>();
    juce::AudioThumbnailCache thumbnailCache{8};
    KXPatternPicker patternPicker;
    std::array<std::unique_ptr<KXTrack>, NumTracks> tracks;

    std::mutex recordMutex;
    std::vector<Popup> popups;
    std::vector<std::string> pushed;
    std::vector<std::string> generations;
};
} // namespace engine_testing
