#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>

#include "support/KXTypes.h"
#include "ui/shell/KXPopupController.h"

class KXPlayhead;

// The instrument model: owns the tracks and every manager. (Grows with each subsystem; for now it
// holds what the track engine needs.)
class KXManager
{
public:
    explicit KXManager(KXPlayhead& transport);
    ~KXManager();

    KXPlayhead& getTransport() { return transport; }
    juce::ThreadPool& getPool() { return pool; }
    juce::AudioFormatManager& getFormats() { return formats; }
    juce::AudioThumbnailCache& getThumbnailCache() { return thumbnailCache; }
    KXPopupController& getPopupController() { return popupController; }

    std::atomic<bool> lockMidiOutputNotes{false};
    std::atomic<KXDiceMode> diceMode{KXDiceMode::Random};
    std::atomic<bool> keepTails{false};

private:
    KXPlayhead& transport;
    juce::ThreadPool pool;
    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache thumbnailCache{8};
    KXPopupController popupController;

    JUCE_DECLARE_NON_COPYABLE(KXManager)
};
