#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>

#include "state/KXManager.h"
#include "support/gui/Animator.h"
#include "ui/browser/KXLibraryPanel.h"
#include "ui/controls/KXControlPanel.h"
#include "ui/controls/KXExportPanel.h"
#include "ui/controls/KXVolumeMixerPanel.h"
#include "ui/panels/KXMidiMappingPanel.h"
#include "ui/panels/KXSampleEditorPanel.h"
#include "ui/panels/KXSettingsPanel.h"
#include "ui/sequencer/KXScalePopup.h"
#include "ui/sequencer/KXSequencerPanel.h"
#include "ui/shell/KXDefaultLAF.h"
#include "ui/shell/KXFactoryPanel.h"
#include "ui/shell/KXGenrePanel.h"
#include "ui/shell/KXHeaderPanel.h"
#include "ui/shell/KXInfoPanel.h"
#include "ui/shell/KXKeyboardPanel.h"
#include "ui/shell/KXPopupView.h"
#include "ui/shell/KXTagSelectorPanel.h"

class KXProcessor;

// The pages the editor shows over its main view; at most one is open.
enum class KXEditorPage : uint8_t
{
    None = 0,
    Info = 1,
    Library = 2,
    Settings = 3,
    MidiLearn = 4,
    Export = 5,
    Genre = 6
};

// The instrument's window. It owns every panel, lays them out in proportions of its own size at 4:3,
// keeps the window between 30 % and 95 % of the display, switches between the main view and the
// pages, and shows the bottom panel (mixer or sample editor) the model selects. Everything it shows
// lives in the model, so it can be closed and opened again at any time. Message thread only.
class KXEditor : public juce::AudioProcessorEditor,
                 public juce::Button::Listener,
                 private KXManager::Listener,
                 private KXMidiLearnManager::Listener,
                 private juce::ComponentListener,
                 private juce::Timer
{
public:
    explicit KXEditor(KXProcessor& processor);
    ~KXEditor() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    void buttonClicked(juce::Button*) override;
    // While a text field of the editor has the focus, what is typed is text: no key goes on to the
    // shortcuts (space for PLAY, undo, a focused button's Return), which listen above the editor.
    bool keyPressed(const juce::KeyPress&) override;
    bool keyStateChanged(bool isKeyDown) override;
    bool isTypingIntoTextField() const;

    // Switches between 1024 x 768 and 820 x 615, keeping the top-left corner (asked through the model).
    void editorSizeToggled() override;

    struct SizeLimits
    {
        int minWidth, minHeight, maxWidth, maxHeight;
    };
    // The limits for a display whose user area is displayHeight pixels high.
    static SizeLimits computeSizeLimits(int displayHeight);
    // Reads the display the editor is on and applies its limits when they changed.
    void updateSizeLimits();
    juce::Point<int> getMaximumSize() const { return maximumSize; }

    KXEditorPage getCurrentPage() const { return currentPage; }
    KXPresetList& getPresetList() { return libraryPanel->getPresetList(); }
    KXPopupView& getPopupView() { return *popupView; }
    juce::Rectangle<int> getPageBounds(KXEditorPage page) const;
    const juce::ColourGradient& getBackgroundGradient() const { return backgroundGradient; }
    vek::Animator& getAnimator() { return animator; }

    static constexpr int defaultWidth = 1024;
    static constexpr int defaultHeight = 768;
    static constexpr int smallWidth = 820;
    static constexpr int smallHeight = 615;

private:
    void currentEditorPanelChanged(KXEditorPanel) override;
    void componentMovedOrResized(juce::Component&, bool wasMoved, bool wasResized) override;
    void timerCallback() override;

    void closeCurrentPage();
    void slideTo(juce::Component* component, juce::Rectangle<int> bounds);
    void openLibrary(bool samples, bool savePanel);
    bool isLibraryButton(juce::Button*) const;

    KXProcessor& processor;
    KXManager& manager;
    vek::Animator animator;
    KXDefaultLAF lookAndFeel;

public:
    // Built in this order; the MIDI-learn overlay reads the panels' children.
    std::unique_ptr<KXHeaderPanel> headerPanel;
    std::unique_ptr<KXControlPanel> controlPanel;
    std::unique_ptr<KXSequencerPanel> sequencerPanel;
    std::unique_ptr<KXKeyboardPanel> keyboardPanel;
    std::unique_ptr<KXSampleEditorPanel> sampleEditorPanel;
    std::unique_ptr<KXVolumeMixerPanel> volumeMixerPanel;
    std::unique_ptr<KXGenrePanel> genrePanel;
    std::unique_ptr<KXTagSelectorPanel> tagSelectorPanel;
    std::unique_ptr<KXSettingsPanel> settingsPanel;
    std::unique_ptr<KXInfoPanel> infoPanel;
    std::unique_ptr<KXExportPanel> exportPanel;
    std::unique_ptr<KXMidiMappingPanel> midiMappingPanel;
    std::unique_ptr<KXLibraryPanel> libraryPanel;
    std::unique_ptr<KXScalePopup> scalePopup;
    std::unique_ptr<KXFactoryPanel> factoryPanel; // only while the factory sound set is incomplete

private:
    std::unique_ptr<KXPopupView> popupView;
    KXEditorPage currentPage = KXEditorPage::None;
    juce::Point<int> maximumSize;
    juce::Rectangle<int> settingsPageBounds, genrePageBounds, infoPageBounds, libraryPageBounds, exportPageBounds;
    juce::ColourGradient backgroundGradient;
    juce::TooltipWindow tooltipWindow{this, 1000};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KXEditor)
};
