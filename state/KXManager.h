#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <memory>

#include "engine/track/KXTrack.h"
#include "midi/KXMidiManager.h"
#include "midi/KXPerformanceManager.h"
#include "state/KXControlsManager.h"
#include "support/KXTypes.h"
#include "ui/shell/KXPopupController.h"

class KXPlayhead;

// The instrument model: owns the tracks and every manager. (Grows with each subsystem; for now it
// holds what the track engine needs.)
class KXManager : public KXTrack::Listener
{
public:
    explicit KXManager(KXPlayhead& transport);
    ~KXManager() override;

    KXPlayhead& getTransport() { return transport; }
    juce::ThreadPool& getPool() { return pool; }
    juce::AudioFormatManager& getFormats() { return formats; }
    juce::AudioThumbnailCache& getThumbnailCache() { return thumbnailCache; }
    KXPopupController& getPopupController() { return popupController; }
    KXMidiManager& getMidiManager() { return midiManager; }
    KXPerformanceManager& getPerformanceManager() { return performanceManager; }
    KXControlsManager& getControlsManager() { return controlsManager; }

    // Track 0..7, or nullptr outside that range.
    KXTrack* getTrack(int index) const;

    std::atomic<bool> lockMidiOutputNotes{false};
    std::atomic<KXDiceMode> diceMode{KXDiceMode::Random};
    std::atomic<bool> keepTails{false};
    // Complexity of generated patterns, 0..100 %.
    std::atomic<uint8_t> globalComplexityPercentage{40};
    // 0 for all tracks, n for track n - 1.
    std::atomic<uint8_t> selectedTrack{0};

private:
    KXPlayhead& transport;
    juce::ThreadPool pool;
    KXPopupController popupController;
    KXPerformanceManager performanceManager{*this};
    KXMidiManager midiManager;
    KXControlsManager controlsManager;
    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache thumbnailCache{8};
    // Last, so that the tracks go before everything they use.
    std::array<std::unique_ptr<KXTrack>, NumTracks> tracks;

    JUCE_DECLARE_NON_COPYABLE(KXManager)
};
