#pragma once

#include "engine/track/KXPlayhead.h"
#include "state/KXManager.h"
#include "support/gui/DisplayTick.h"
#include "ui/sequencer/KXColumnComponent.h"
#include "ui/sequencer/KXLaneHeader.h"
#include "ui/sequencer/KXRangeBar.h"
#include "ui/sequencer/KXSampleButton.h"
#include "ui/sequencer/KXSequencerLooks.h"
#include "ui/sequencer/KXShiftComponent.h"
#include "ui/sequencer/KXStepper.h"
#include "ui/sequencer/KXTrackIconPopup.h"
#include "ui/sequencer/KXTrackRangeLink.h"
#include "ui/sequencer/KXTrackView.h"
#include "ui/sequencer/KXVolumeChannelView.h"
#include "ui/shell/KXButton.h"

#include <array>
#include <memory>

// The editor's sequencer area: a header band with the settings of the selected track (track 1's
// while ALL is selected) and eight rows, each with its track's step lane and row controls. The panel
// keeps no pattern state: handlers call the model, listener callbacks and a 20 ms timer bring the
// model's changes back. It is also the drop target for row swaps and copies and for MIDI and audio
// files dragged from the desktop.
class KXSequencerPanel : public juce::Component,
                         public juce::DragAndDropContainer,
                         public juce::DragAndDropTarget,
                         public juce::FileDragAndDropTarget,
                         private KXManager::Listener,
                         private KXTrack::Listener,
                         private KXDice::Listener,
                         private KXSample::Listener,
                         private juce::Button::Listener,
                         private KXPlayhead::Listener
{
public:
    explicit KXSequencerPanel(KXManager& manager);
    ~KXSequencerPanel() override;

    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;
    void resized() override;

    KXTrackView& getTrackView(int row) { return *trackViews[(size_t)row]; }

    // One tick of the playing-step highlight: each lane whose track plays another step than the lit
    // one unlights the old cell and lights the new one; nothing else repaints.
    void updateStepHighlights();

    // Drops: row handles ("ts"/"td" and the source row) and files from the desktop.
    bool isInterestedInDragSource(const SourceDetails&) override;
    void itemDragEnter(const SourceDetails&) override;
    void itemDragMove(const SourceDetails&) override;
    void itemDragExit(const SourceDetails&) override;
    void itemDropped(const SourceDetails&) override;
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragMove(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    // The row of a lane at a point in panel coordinates, 255 for none.
    uint8_t laneAt(juce::Point<int> point) const;
    uint8_t getHoverRow() const { return hoverRow; }
    uint8_t getFileTargetRow() const { return fileTargetRow; }

    // A filler painted behind the other children.
    struct EmptyComponent : juce::Component
    {
        explicit EmptyComponent(juce::Colour c) : colour(c) { setOpaque(true); }
        void paint(juce::Graphics& g) override { g.fillAll(colour); }
        juce::Colour colour;
    };

    // Header controls.
    std::unique_ptr<KXDrawableButton> randomSampleButton, sampleEditButton, customStepsButton, copyColumnsButton;
    std::unique_ptr<KXShiftComponent> shiftComponent;
    std::unique_ptr<KXSequencerSlider> delaySlider, swingSlider;
    std::unique_ptr<juce::ComboBox> rateCombo;
    std::unique_ptr<KXFixedStepsComponent> fixedStepsComponent;
    std::unique_ptr<KXTextButton> allTab, flamButton;
    std::unique_ptr<KXPitchScaleComponent> pitchScaleComponent;
    std::unique_ptr<KXFixedPitchRangeComponent> fixedPitchRangeComponent;
    std::unique_ptr<KXSampleButtonMainPanel> allSampleButton;
    std::unique_ptr<KXRangeBar> rangeBar;
    std::unique_ptr<KXTrackIconPopup> trackIconPopup;

    // Row controls, indexed by row = track index.
    template <typename T>
    using Row = std::array<std::unique_ptr<T>, NumTracks>;
    Row<KXSampleButtonMainPanel> sampleButtons;
    Row<KXTrackView> trackViews;
    Row<juce::TextButton> soloButtons, muteButtons;
    Row<KXDrawableButton> clearButtons, lockButtons, trackTabs;
    Row<KXDragSwapButton> swapHandles, copyHandles;
    Row<juce::ShapeButton> iconSelectors;
    Row<KXVolumeMeterView> levelMeters;

    std::array<KXColumnComponent, 8> columnComponents;
    juce::OwnedArray<EmptyComponent> spacers;
    bool copyColumnsActive = false;
    int8_t selectedCopyColumn = -1;

    // Written by the layout: the rows' band across the whole width.
    juce::Rectangle<int> rowsArea;

    static constexpr int allTracksRadioGroup = 478;
    static constexpr int trackTabsRadioGroup = 16;
    // MIDI files up to this size are read on the message thread; larger ones on the model's pool.
    static constexpr int64_t midiReadInPlaceLimit = 256 * 1024;

private:
    void buildHeader();
    void buildRow(int k);
    void columnPressed(int column);
    void openIconPicker(int k);
    void refreshRowToggles(int k);
    void showSelectorColours(int k);
    void showLockState(bool locked);
    void showShownTrackSettings(const KXTrack& track);
    void setTabIcon(int k);
    void importMidiDrop(const juce::File& file);
    void clearDropHighlights();
    void setDropHighlight(uint8_t row, bool on);
    void layOutSamplesAndSelectors();
    void placeColumns();

    uint8_t shownTrack() const;
    bool isShownTrack(uint8_t track) const { return track == shownTrack(); }
    // Runs fn on the selected track, or on every track while ALL is selected.
    void forEachTargetTrack(const std::function<void(KXTrack&)>& fn);

    // KXManager::Listener
    void sequencerModeChanged(KXSequencerMode mode) override;
    void flamViewActiveChanged(bool on) override;
    void selectedTrackChanged(uint8_t selected) override;
    void tracksSwapped(uint8_t a, uint8_t b) override;
    // KXTrack::Listener
    void rangeChanged(uint8_t track, const KXTrackRange& range) override;
    void quantizationChanged(uint8_t track, KXNoteLength noteLength) override;
    void shuffleChanged(uint8_t track, double shuffle) override;
    void delayChanged(uint8_t track, double delay) override;
    void soloChanged(uint8_t track, bool on) override;
    void muteChanged(uint8_t track, bool on) override;
    void lockTrackChanged(uint8_t track, bool locked) override;
    void tripletModeChanged(uint8_t track, bool on) override;
    void iconChanged(uint8_t track, const juce::String& iconName) override;
    void colourChanged(uint8_t track, uint8_t colour, uint8_t previousColour) override;
    // KXDice::Listener
    void pitchScaleChanged(uint8_t track, kx::KXScale scale) override;
    void scaleRootChanged(uint8_t track, uint8_t root) override;
    // KXSample::Listener
    void sampleFileChanged(KXSample& sample) override;
    // KXPlayhead::Listener
    void playingChanged(bool playing) override;

    void buttonClicked(juce::Button*) override {}

    KXManager& manager;
    KXSoloMuteButtonLAF soloLookAndFeel{true};
    KXSoloMuteButtonLAF muteLookAndFeel{false};
    KXRateComboLAF rateLookAndFeel;
    // Writes the range bar's changes into the tracks.
    KXTrackRangeLink rangeLink{manager};

    // Drag and drop.
    uint8_t dragSourceRow = 255;
    uint8_t hoverRow = 255;
    uint8_t fileCount = 0;
    uint8_t fileTargetRow = 255;
    bool isAudio = false;
    bool isMidi = false;
    // Follows the playing steps on the editor's shared 20 ms clock.
    vek::DisplayTick highlightTick{[this] { updateStepHighlights(); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KXSequencerPanel)
};
