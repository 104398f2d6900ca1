#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

#include "support/tables/KXMusicalTables.h"
#include "ui/sequencer/ViewPortLAF.h"

class KXManager;
class KXDice;

// A scale's toggle in the picker's grid. A release after a drag (the viewport scrolling) is no click.
class ScaleButton : public juce::TextButton
{
public:
    std::function<void()> onDoubleClick;

    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
};

// The 67 scales as a six-column grid of radio toggles.
class ScaleGrid : public juce::Component, private juce::LookAndFeel_V4
{
public:
    ScaleGrid(KXManager& manager, std::function<void(unsigned short)> scaleClicked,
              std::function<void(unsigned short)> scaleDoubleClicked);
    ~ScaleGrid() override;

    void resized() override;

    // Grid cell of table entry i: the first row reads Chromatic, Major, Minor, Blues, Dorian, Mixolydian.
    static int cellOf(int i);

    std::array<ScaleButton, kx::NumScales> buttons;

private:
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool, bool) override;

    KXManager& manager;
    std::function<void(unsigned short)> scaleClicked, scaleDoubleClicked;
};

// The scale picker over the editor. A click previews a scale on the shown track (track 1 while the ALL
// tab is selected); "SELECT" or a double-click applies it to the selected track, or to all eight;
// "CLOSE" puts back the shown track's scale from when the picker opened. None of it is an undo step.
class KXScalePopup : public juce::Component, private juce::LookAndFeel_V4
{
public:
    KXScalePopup(KXManager& manager, std::function<void()> onClose);
    ~KXScalePopup() override;

    // Called by the owner each time it is about to show or hide the picker.
    void showCurrentScale();

    void paint(juce::Graphics&) override;
    void resized() override;

    ScaleGrid& getGrid() { return *scaleGrid; }
    juce::Viewport& getViewport() { return viewport; }
    uint16_t getInitialScaleId() const { return initialScaleId; }
    uint16_t getCurrentScaleId() const { return currentScaleId; }

    juce::TextButton selectButton{"SELECT"}, closeButton{"CLOSE"};

private:
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool, bool) override;
    void preview(unsigned short id);
    KXDice& shownDice() const;

    KXManager& manager;
    uint16_t initialScaleId = 0;
    uint16_t currentScaleId = 0;
    std::unique_ptr<ScaleGrid> scaleGrid;
    juce::Viewport viewport;
    juce::DropShadowEffect shadow;
    ViewPortLAF viewportLook;
};
