#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <limits>

#include "engine/track/KXPlayhead.h"
#include "midi/KXPerformanceManager.h"
#include "state/KXActionManager.h"
#include "state/KXManager.h"
#include "state/KXProcessorListener.h"

namespace vek
{
class Animator;
}

// The on-screen performance keyboard: 48 keys, the first octave cueing the eight tracks, the second
// soloing them ("ALL" on its C), the last two recalling the 24 snapshots. Presses play into the
// performance manager's keyboard state; snapshot keys also store, lock, clear and move snapshots by
// the performance manager's snapshot action. Every key shows the live state of the model, and a
// snapshot key flashes when its snapshot changes. A strip above the keys names the three sections.
class KXPerformanceKeyboard : public juce::MidiKeyboardComponent,
                              public juce::DragAndDropContainer,
                              public juce::DragAndDropTarget,
                              private KXPlayhead::Listener,
                              private KXProcessorListener,
                              private KXManager::Listener,
                              private KXTrack::Listener,
                              private KXPerformanceManager::Listener,
                              private KXActionManager::Listener
{
public:
    static constexpr int numKeys = 48;
    static constexpr int firstSnapshotKey = 24;
    static constexpr uint8_t noSlot = 255;

    // Everything a key's colour depends on, read from the model in one go.
    struct Snapshot
    {
        std::array<bool, NumTracks> cue{};
        std::array<bool, NumTracks + 1> solo{};
        std::array<uint8_t, NumTracks> colourIndex{};
        std::array<bool, KXActionManager::numSnapshots> saved{};
        uint64_t queuedPresses = 0;
        bool playing = false;
        bool manualTrigger = false;
        int pendingSnapshotSlot = KXPerformanceManager::noPendingSnapshot;
        int currentSnapshotSlot = -1;
        int currentSnapshot = KXActionManager::noSnapshot;
        int pressedSlot = noSlot;
        int hoveredNote = -1;
        KXSnapshotAction action = KXSnapshotAction::None;
    };

    // The fill of a key's body before any flash is laid over it.
    static juce::Colour keyColour(int note, const Snapshot& state);

    KXPerformanceKeyboard(KXManager& manager, vek::Animator& animator);
    ~KXPerformanceKeyboard() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;

    bool isInterestedInDragSource(const SourceDetails&) override;
    void itemDropped(const SourceDetails&) override;

    // Lets a snapshot key flash and fade out over ten animator ticks.
    void blink(uint8_t slot);
    // One tick of the fade: a tenth of full opacity less.
    static juce::Colour fadeFlash(juce::Colour c) { return c.withAlpha(c.getFloatAlpha() - 0.1f); }

    Snapshot readState(int hoveredNote = -1) const;
    juce::Colour getBlinkColour(uint8_t slot) const { return blinkColours[slot]; }
    uint8_t getPressedSlot() const { return pressedSlot; }
    int getHeaderHeight() const { return headerHeight; }
    // The label of a key as dragged: "C3", "D#4" ...
    juce::String getKeyName(int note) const;
    // The key under a point of the keyboard, or -1.
    int noteAt(juce::Point<float> p) const;

    // Where each section's caption must end (cue, solo, snapshots), in keyboard coordinates, so that
    // buttons laid over the strip leave the captions readable; a caption never runs past its section.
    void setCaptionEnds(const std::array<float, 3>& ends);
    const std::array<float, 3>& getCaptionEnds() const { return captionEnds; }

    // How a drag of a snapshot key starts; tests watch it instead of a real drag.
    std::function<void(const juce::String& description, const juce::Image& image)> startSnapshotDrag;

    // The key-specific halves of the mouse protocol; true lets the keyboard base play the note.
    bool mouseDownOnKey(int note, const juce::MouseEvent&) override;
    bool mouseDraggedToKey(int note, const juce::MouseEvent&) override;

protected:
    void drawWhiteNote(int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                       juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote(int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                       juce::Colour noteFillColour) override;
    juce::String getWhiteNoteText(int note) override;

private:
    // KXPlayhead::Listener
    void playingChanged(bool) override;
    // KXProcessorListener
    void cueChanged(uint8_t track, bool) override;
    void soloChanged(uint8_t index, bool) override;
    // KXManager::Listener
    void tracksSwapped(uint8_t, uint8_t) override { repaint(); }
    // KXTrack::Listener
    void colourChanged(uint8_t, uint8_t, uint8_t) override { repaint(); }
    // KXPerformanceManager::Listener
    void snapshotCleared() override { repaint(); }
    void keysChanged() override { repaint(); }
    // KXActionManager::Listener
    void snapshotChanged(uint8_t slot) override { blink(slot); }
    void historyChanged() override;

    void drawKey(int note, juce::Graphics&, juce::Rectangle<float> area, bool isOver);
    void drawSectionStrip(juce::Graphics&);
    void repaintKey(int note);
    bool isFilled(int slot) const;
    bool hasStoreModifier(const juce::MouseEvent&) const;
    void storeSnapshot(int slot);
    void startDrag(int slot);
    int rowOctave(int note) const;

    KXManager& manager;
    KXPlayhead& playhead;
    KXProcessor* processor;
    KXActionManager& actionManager;
    KXPerformanceManager& performanceManager;
    KXMidiManager& midiManager;
    vek::Animator& animator;
    uint8_t pressedSlot = noSlot;
    std::array<juce::Colour, KXActionManager::numSnapshots> blinkColours{};
    int headerHeight = 0;
    std::array<float, 3> captionEnds{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                                     std::numeric_limits<float>::max()};
    // The state read at the start of a paint, used by every key of it.
    Snapshot paintState;
};
