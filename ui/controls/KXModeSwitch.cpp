/*
 * Draws one tab for each sequencer mode and places lock, reset and dice buttons on it. A press on
 * a tab only sets the mode in the manager; the highlight moves in sequencerModeChanged, which also
 * starts a fade if the component is showing. The fade lives in currentMode, previousMode and
 * fadeProgress, which the animation callback advances and paint() reads. Lock clicks go to the
 * selected track or to all tracks, while the lock buttons display the state of a single track.
 */
#include "ui/controls/KXModeSwitch.h"

#include "support/gui/Animator.h"
#include "support/tables/KXMusicalTables.h"
#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"
#include "ui/shell/KXPanelLook.h"

namespace
{
// An alpha in 0..1 as a colour's alpha byte.
juce::uint8 alphaByte(float v)
{
    // Clamped because a value outside the range would not fit the byte. Inside it the result is
    // rounded: 0.12 gives 31.
    if (v <= 0.0f)
        return 0;
    if (v >= 1.0f)
        return 255;
    return (juce::uint8)juce::roundToInt(v * 255.0f);
}

// Positions within a lane's row of LaneControlNames, used to give each control its component ID.
constexpr int laneDice = 0, laneReset = 1, laneActive = 2, laneEditor = 3;
} // namespace

KXModeSwitchButton::KXModeSwitchButton() : KXDrawableButton(juce::Colour(0x00000000))
{
    shapeVisible = false;
}

void KXModeSwitchButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    // The squircle is painted first so that the icon lies on top of it; if the image is missing,
    // the icon is drawn alone.
    if (auto* squircle = KXImageStore::getImage("squircle"))
        squircle->drawWithin(g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    KXDrawableButton::paintButton(g, highlighted, down);
}

KXModeSwitch::KXModeSwitch(KXManager& m, vek::Animator& a) : manager(m), animator(a)
{
    // An opaque component must cover all of its area, which paint() does with its opening fillAll.
    setOpaque(true);
    // Both start equal, so paint() has no outgoing tab to fade until the mode first changes.
    currentMode = previousMode = (uint8_t)manager.sequencerMode.load();

    // Zero-based index of the track whose locks are shown; with all tracks selected (0) this is
    // track 0.
    const auto shown = (int)juce::jmax<uint8_t>(manager.selectedTrack.load(), 1) - 1;
    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto& ids = kx::LaneControlNames[(size_t)lane];
        const auto mode = (KXSequencerMode)lane;

        auto& dice = diceButtons[(size_t)lane];
        dice = std::make_unique<KXModeSwitchButton>();
        kxshell::setButtonImages(*dice, "dicegrey", nullptr, "dicebright");
        dice->setComponentID(ids[laneDice]);
        dice->setTooltip(kx::LaneDiceTooltip);
        dice->imageMargin = 28.0f;
        addAndMakeVisible(*dice);
        dice->onClick = [this, mode] { manager.getControlsManager().randomizeLane(mode, false); };

        auto& reset = resetButtons[(size_t)lane];
        reset = std::make_unique<KXModeSwitchButton>();
        kxshell::setButtonImages(*reset, "resetdice", nullptr, "resetdicedown");
        reset->setComponentID(ids[laneReset]);
        reset->setTooltip(kx::LaneResetTooltip);
        reset->imageMargin = 24.0f;
        addAndMakeVisible(*reset);
        reset->onClick = [this, mode]
        {
            // The reset acts on the current lane, so the lane is selected first.
            manager.setSequencerMode(mode);
            manager.getControlsManager().resetSequencerLane();
        };

        auto& lock = lockButtons[(size_t)lane];
        lock = std::make_unique<KXModeSwitchButton>();
        kxshell::setButtonImages(*lock, "active_on", "active_off");
        lock->setClickingTogglesState(true);
        lock->setToggleState(manager.getTrack(shown)->getDice().isLaneLocked(mode), juce::dontSendNotification);
        // A transparent "on" colour keeps the button from filling a background behind its icon
        // while the lock is on.
        lock->setColour(juce::DrawableButton::backgroundOnColourId, juce::Colour(0x00000000));
        lock->setComponentID(ids[laneActive]);
        lock->imageMargin = 28.0f;
        addAndMakeVisible(*lock);
        lock->onClick = [this, lane] { lockClicked(lane); };
    }

    manager.addListener(this);
    // Every track's dice is observed, since any track can become the shown one; lockUnitChanged
    // drops the others. The destructor has to remove the same set.
    for (int t = 0; t < NumTracks; ++t)
        manager.getTrack(t)->getDice().addListener(this);

    for (int lane = 0; lane < numLanes; ++lane)
    {
        // The anchor is added without being made visible, so it neither paints nor takes mouse
        // presses. It carries the lane's ID and gets its bounds over the tab's icon in resized().
        auto& anchor = tabAnchors[(size_t)lane];
        anchor = std::make_unique<juce::Component>();
        anchor->setComponentID(kx::LaneControlNames[(size_t)lane][laneEditor]);
        addChildComponent(*anchor);
    }
}

KXModeSwitch::~KXModeSwitch()
{
    manager.removeListener(this);
    for (int t = 0; t < NumTracks; ++t)
        manager.getTrack(t)->getDice().removeListener(this);
}

void KXModeSwitch::lockClicked(int lane)
{
    // The click has already toggled the button, so this is the wanted state. With all tracks
    // selected it is written to each of them, which also evens out tracks whose locks differed.
    const bool locked = lockButtons[(size_t)lane]->getToggleState();
    const auto selected = manager.selectedTrack.load();
    for (int t = 0; t < NumTracks; ++t)
        if (selected == 0 || selected == t + 1)
            manager.getTrack(t)->getDice().setLockUnit((KXSequencerMode)lane, locked);
}

void KXModeSwitch::resized()
{
    const int width = getWidth(), height = getHeight();
    // Kept as a fraction because paint() and mouseDown() use the same width to place the tabs and
    // to find the one pressed.
    tabWidth = (float)width / (float)numLanes;
    int tabX = 0;
    for (int i = 0; i < numLanes; ++i)
    {
        const int rest = width - tabX;
        const int w = juce::jmin(rest, (int)tabWidth);
        // One pixel is left free as the gap to the next tab. For a tab 250 wide, inner is 249,
        // icon 47, r 202, gap 11, size 18 and inset 14.
        const int inner = w < 2 ? 0 : w - 1;
        const int icon = juce::jmin(inner, (int)((double)inner * 19.1 / 100.0));
        const int r = inner - icon;
        const int gap = (int)((double)r * 5.67 / 100.0);
        const int size = (int)((double)r * 9.31 / 100.0);
        const int inset = (int)((double)r * 7.0 / 100.0);
        const int y = (height - size) / 2;

        // Buttons are placed from the right edge inwards, so the lock is outermost and the dice
        // innermost. With a tab 250 wide they start 220, 191 and 162 pixels into it. The jmin
        // calls shrink a button to nothing rather than give it a negative width when space runs
        // out.
        int avail = r - juce::jmin(r, gap);
        for (auto* button : {lockButtons[(size_t)i].get(), resetButtons[(size_t)i].get(), diceButtons[(size_t)i].get()})
        {
            const int bw = juce::jmin(avail, size);
            button->setBounds(tabX + icon + avail - bw, y, bw, size);
            avail -= bw;
            avail -= juce::jmin(avail, gap);
        }
        tabAnchors[(size_t)i]->setBounds(tabX + inset, 0, juce::jmax(0, juce::jmax(0, icon - inset) - inset), height);
        tabX += w;
    }
}

void KXModeSwitch::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff252533));
    const float H = (float)getHeight();
    g.setFont(getWavehaus128BoldFont(H * 22.0f / 100.0f, 0.1f));
    // The corner radius follows the parent's width, so a parent 1000 wide gives 3 pixels; without
    // a parent the corners are square.
    const float c = getParentComponent() != nullptr ? (float)getParentComponent()->getWidth() * 0.3f / 100.0f : 0.0f;
    const juce::Colour caption(0xffb3b5c5);
    const juce::Justification captionPlacement(33); // left, vertically centred

    float x = 0.0f, remaining = (float)getWidth();
    for (int i = 0; i < numLanes; ++i)
    {
        const float e = juce::jmin(remaining, tabWidth);
        const float ie = juce::jmax(e - 1.0f, 0.0f);
        const juce::Rectangle<float> tab(x, 0.0f, ie, H);
        const float f = juce::jmin(ie * 19.1f / 100.0f, ie);
        const float inset = ie * 7.0f / 100.0f;
        const juce::Rectangle<float> iconArea(x + inset, 0.0f, juce::jmax(f - 2.0f * inset, 0.0f), H);
        const float gap = ie * 5.67f / 100.0f;
        const juce::Rectangle<float> captionArea(x + f + gap, 0.0f, juce::jmax(ie - f - gap, 0.0f), H);
        const auto& text = kx::SequencerModeNames[i];

        g.setColour(juce::Colour(0xff4e506c));
        g.fillRoundedRectangle(tab, c);
        g.setColour(caption);
        g.drawText(text, captionArea, captionPlacement, true);

        // The active colours are laid over the plain tab with the fade's alpha, so the tab darkens
        // gradually. The icon does not fade: it switches as soon as currentMode changes.
        if (i == currentMode)
        {
            const auto a = alphaByte(fadeProgress);
            g.setColour(juce::Colour(0xff343548).withAlpha(a));
            g.fillRoundedRectangle(tab, c);
            g.setColour(caption.withAlpha(a));
            g.drawText(text, captionArea, captionPlacement, true);
            KXImageStore::getImage("tabon")->drawWithin(g, iconArea, juce::RectanglePlacement::centred, 1.0f);
        }
        else
        {
            KXImageStore::getImage("taboff")->drawWithin(g, iconArea, juce::RectanglePlacement::centred, 1.0f);
        }
        // The outgoing tab gets the opposite alpha: at a progress of 0.36 the new tab's layer is
        // at 0.36 and this one at 0.64. Once both modes are equal the layer is skipped.
        if (previousMode != currentMode && i == previousMode)
        {
            const auto a = alphaByte(1.0f - fadeProgress);
            g.setColour(juce::Colour(0xff5a5c7c).withAlpha(a));
            g.fillRoundedRectangle(tab, c);
            g.setColour(caption.withAlpha(a));
            g.drawText(text, captionArea, captionPlacement, true);
        }
        x += e;
        remaining -= e;
    }
}

void KXModeSwitch::mouseDown(const juce::MouseEvent& e)
{
    // Runs before the width check and the mode change, so its handler hears of the press first.
    // Presses on the lock, reset and dice buttons go to those child components and do not select a
    // lane here.
    if (onMouseDown)
        onMouseDown(e);
    // The width is zero until the component has been given a size, and the division below needs a
    // positive one.
    if (tabWidth <= 0.0f)
        return;
    // With tabs 250 wide, x 600 gives lane 2. The limit keeps a press in pixels left over at the
    // right edge on the last lane.
    const int lane = juce::jlimit(0, numLanes - 1, (int)((float)e.x / tabWidth));
    manager.setSequencerMode((KXSequencerMode)lane);
}

void KXModeSwitch::sequencerModeChanged(KXSequencerMode mode)
{
    const auto m = (uint8_t)mode;
    // A repeated report of the same mode must not restart the fade or overwrite previousMode.
    if (m == currentMode)
        return;
    previousMode = currentMode;
    currentMode = m;
    // While off screen the modes are switched without starting an animation.
    if (!isShowing())
    {
        repaint();
        return;
    }
    fadeProgress = 0.0f;
    animator.animate(this, [this]
    {
        // Eight steps reach 0.96 and the ninth passes 1, so the fade takes nine steps. The last
        // one sets previousMode to currentMode, which removes the outgoing layer, and returns
        // false.
        fadeProgress += 0.12f;
        if (fadeProgress >= 1.0f)
        {
            previousMode = currentMode;
            fadeProgress = 1.0f;
        }
        repaint();
        return fadeProgress < 1.0f;
    });
}

void KXModeSwitch::selectedTrackChanged(uint8_t selected)
{
    // Selecting all tracks leaves the lock buttons as they are, since there is no single track to
    // read them from.
    if (selected == 0)
        return;
    auto& dice = manager.getTrack(selected - 1)->getDice();
    for (int lane = 0; lane < numLanes; ++lane)
        lockButtons[(size_t)lane]->setToggleState(dice.isLaneLocked((KXSequencerMode)lane), juce::dontSendNotification);
}

void KXModeSwitch::lockUnitChanged(uint8_t track, KXSequencerMode lane, bool locked)
{
    const int shown = (int)juce::jmax<uint8_t>(manager.selectedTrack.load(), 1) - 1;
    // Tracks here count from zero, like shown. The lane check keeps the index inside lockButtons
    // for modes that have no tab.
    if (track != shown || (int)lane >= numLanes)
        return;
    // Set without notification, so a change coming from a track does not run lockClicked and get
    // written back.
    lockButtons[(size_t)lane]->setToggleState(locked, juce::dontSendNotification);
}
