#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

#include "state/KXManager.h"
#include "ui/sequencer/ViewPortLAF.h"
#include "ui/shell/KXButton.h"

// One icon of the picker: a radio toggle that fires on the press; a double-click gives the icon away.
// The icon is drawn in one colour over the button's shape: grey, or the track's colour while marked.
class TrackIconButton : public KXDrawableButton
{
public:
    TrackIconButton() : KXDrawableButton(juce::Colours::transparentBlack) {}

    std::function<void()> onDoubleClick;
    juce::String iconName;
    juce::Drawable* icon = nullptr;
    juce::Colour iconColour;

    void mouseDoubleClick(const juce::MouseEvent&) override;
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;
};

// Every track icon of the image registry as a grid of 14 columns. The icon that is on shows in the
// track's colour on the track's dark colour; the others are grey on the panel colour.
class TrackIconGrid : public juce::Component, private juce::LookAndFeel_V4
{
public:
    TrackIconGrid(KXManager& manager, std::function<void(juce::String)> iconClicked,
                  std::function<void(juce::String)> iconDoubleClicked);
    ~TrackIconGrid() override;

    void resized() override;

    // The first button that is on, or nullptr.
    TrackIconButton* findOnButton() const;

    static constexpr int columns = 14;
    static const juce::Colour idleIconColour;

    std::vector<std::unique_ptr<TrackIconButton>> buttons;
    uint8_t trackIndex = 0;

private:
    void iconToggled(TrackIconButton& button);
    juce::Colour trackColour() const;

    KXManager& manager;
    std::function<void(juce::String)> iconClicked, iconDoubleClicked;
};

// The track icon picker over the sequencer. A click only marks an icon; "SELECT" (or a double-click)
// gives the marked icon to the track, "CLOSE" leaves it as it was. Neither is an undo step. While open
// it follows the selected track, and the ALL tab closes it.
class KXTrackIconPopup : public juce::Component, private juce::LookAndFeel_V4, private KXManager::Listener
{
public:
    KXTrackIconPopup(KXManager& manager, std::function<void()> onClose);
    ~KXTrackIconPopup() override;

    // Prepares the picker for track 0..7; the owner calls it right before showing the picker.
    void updateForTrack(int track);

    void paint(juce::Graphics&) override;
    void resized() override;

    TrackIconGrid& getGrid() { return *iconGrid; }
    juce::Viewport& getViewport() { return viewport; }
    const juce::String& getCurrentIconName() const { return currentIconName; }

    juce::TextButton selectButton{"SELECT"}, closeButton{"CLOSE"};

private:
    void selectedTrackChanged(uint8_t selected) override;
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool, bool) override;
    void turnOffMarkedIcon();
    void iconMarked(const juce::String& name);

    KXManager& manager;
    juce::String currentIconName;
    std::unique_ptr<TrackIconGrid> iconGrid;
    juce::Viewport viewport;
    juce::DropShadowEffect shadow;
    ViewPortLAF viewportLook;
};
