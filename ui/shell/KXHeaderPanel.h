#pragma once

#include "library/KXPresetManager.h"
#include "ui/shell/KXGradientLayer.h"
#include "midi/KXMidiLearnManager.h"
#include "state/KXManager.h"
#include "ui/browser/KXPresetController.h"
#include "ui/controls/KXTransportComponent.h"
#include "ui/shell/KXButton.h"

class KXPresetList;

// The header's genre menu button: an arrow that turns upside down, in ten frames, while the genre
// page is open (the toggle state). It draws no text.
class GenreMenuButton : public juce::TextButton, private juce::Timer
{
public:
    GenreMenuButton();

    void paintButton(juce::Graphics&, bool highlighted, bool down) override;
    void buttonStateChanged() override;

    // 1 = arrow down, -1 = upside down.
    float getFlipTarget() const { return flip.getTargetValue(); }

private:
    void timerCallback() override;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> flip{1.0f};
};

// The A.I. switch with the genre menu button beside it. Switching A.I. on without any selected genre
// opens the genre page instead.
class GenreComponent : public juce::Component
{
public:
    explicit GenreComponent(KXManager* manager);

    void paint(juce::Graphics&) override;
    void resized() override;

    GenreMenuButton menuButton;
    KXDrawableButton aiButton{juce::Colours::transparentBlack};

private:
    KXManager* manager;
};

// The window's top strip: the product logo, the transport, the A.I. switch with the genre menu, the
// preset strip, undo and redo, and the MIDI-learn, settings and info page buttons, with a red prompt
// over the preset strip while MIDI learn is on. Undo and redo are handled here; the page buttons'
// clicks are handled by the editor. Everything shown mirrors the model.
class KXHeaderPanel : public juce::Component,
                      public juce::Button::Listener,
                      private KXMidiLearnManager::Listener,
                      private KXPresetManager::Listener,
                      private KXManager::Listener,
                      private KXActionManager::Listener
{
public:
    class InfoLabelLAF : public juce::LookAndFeel_V4
    {
    public:
        void drawLabel(juce::Graphics&, juce::Label&) override;
    };

    KXHeaderPanel(KXManager& manager, KXPresetList& presetList, juce::ColourGradient& backgroundGradient);
    ~KXHeaderPanel() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    void buttonClicked(juce::Button*) override;

    // Fades the undo, redo and page buttons back in when the genre page closes.
    void fadeHeaderButtons(bool show);

    KXDrawableButton settingsButton{juce::Colours::transparentBlack};
    KXDrawableButton midiLearnButton{juce::Colours::transparentBlack};
    KXDrawableButton infoButton{juce::Colours::transparentBlack};
    KXDrawableButton undoButton{juce::Colours::transparentBlack};
    KXDrawableButton redoButton{juce::Colours::transparentBlack};
    KXPresetController presetController;
    KXTransportComponent transportComponent;
    GenreComponent genreComponent;
    juce::Label infoLabel;
    juce::DrawableButton logoButton{"logo", juce::DrawableButton::ImageFitted};

private:
    void aiActiveChanged(bool on) override;
    void assignStateChanged(MidiLearnAssignedState state) override;
    void genreRandomTagChanged(uint8_t, bool) override { followAiState(); }
    void genreRandomTagsReset() override { followAiState(); }
    void historyChanged() override { updateUndoButtons(); }
    void undoStepsChanged() override { updateUndoButtons(); }
    void followAiState();
    void updateUndoButtons();
    juce::ColourGradient localGradient() const;
    void paintBackground(juce::Graphics&, const juce::ColourGradient& fill) const;

    KXManager& manager;
    juce::ColourGradient& backgroundGradient;
    // The painted background, rebuilt when the size, the display scale or the gradient changes.
    KXGradientLayer background;
    InfoLabelLAF infoLabelLook;
};
