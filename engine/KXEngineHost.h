#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "support/KXExposedParameterId.h"
#include "support/KXPopupType.h"
#include "support/KXTypes.h"

class KXPatternPicker;
class KXTrack;

// Everything the tracks, their samples and their generators ask of the instrument around them.
// The instrument model implements it; the engine knows the instrument only through it, so it
// builds, tests and benchmarks on its own.
class KXEngineHost
{
public:
    virtual ~KXEngineHost() = default;

    // The instrument's own pool: sample loads run here, cancelled by name.
    virtual juce::ThreadPool& getPool() = 0;
    // The decoders the tracks open files with. Shared, so that a load job left running at teardown
    // (a file on a hung network mount) still has them when its call returns.
    virtual std::shared_ptr<juce::AudioFormatManager> getAudioFormats() = 0;
    // Shared by the eight waveforms.
    virtual juce::AudioThumbnailCache& getThumbnailCache() = 0;
    // Queues a popup for the user; any thread, but never the audio thread.
    virtual void addPopupMessage(KXPopupType type, const juce::String& text) = 0;

    // Host parameters exist only in the plug-in deliverables.
    virtual bool hasHostParameters() const = 0;
    // Any thread: tells the host that a parameter now has a normalised value.
    virtual void setValueNotifyingHost(KXExposedParameterId id, float value) = 0;

    // One generation as one undo step: scope 0 is every track, 1..8 one track. Absent mode and
    // selection take the instrument's current ones.
    virtual void randomize(uint8_t scope, bool aiActive, bool notify, std::optional<KXDiceMode> mode,
                           std::optional<KXGenerationSelection> selection) = 0;
    // The source-preset picker of Random and Smart generations.
    virtual KXPatternPicker& getPatternPicker() = 0;

    // Track 0..7, or nullptr outside that range.
    virtual KXTrack* getTrack(int index) const = 0;

    // Instrument-wide settings the tracks read.
    virtual bool getLockMidiOutputNotes() const = 0;
    virtual uint8_t getGlobalComplexityPercentage() const = 0;
    // 0 all tracks, n track n - 1.
    virtual uint8_t getSelectedTrack() const = 0;
    virtual KXDiceMode getDiceMode() const = 0;

    // The MIDI channel setting of track 0..7: 0 or 1..16 (values above 16 mean 16).
    virtual uint8_t getTrackChannel(int track) const = 0;
    // While set, a track reports the end of a cue preview so its key is released.
    virtual bool isHoldCue() const = 0;

    // The current sample-library folder; stored sample paths inside it are relative to it.
    virtual juce::File getLibraryFolder() const = 0;
};
