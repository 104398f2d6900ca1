/*
 * Places the performance switches over the piano keyboard and keeps them in step with the
 * performance manager. A click writes the button's state to the manager, and the manager's
 * callbacks write states back silently, so a change made elsewhere shows here without a second
 * call. Move, lock and clear stand for one shared snapshot action, so the callback lights at most
 * one of them. The layout works in shares of the panel's size, with the snapshot group built
 * inwards from the right edge.
 */
#include "ui/shell/KXKeyboardPanel.h"

#include "state/KXManager.h"
#include "ui/resources/KXFonts.h"

namespace
{
int share(int dimension, float percent)
{
    return (int)((float)dimension * percent / 100.0f);
}

// Generate and clear all do not latch, so without the pressed state they would never light up.
bool isLit(const juce::Button& b, bool down)
{
    return b.getToggleState() || down;
}
} // namespace

void KXPerfKeyboardButtonLAF::drawButtonBackground(juce::Graphics& g, juce::Button& b, const juce::Colour&, bool,
                                                   bool down)
{
    const auto area = b.getLocalBounds().toFloat();
    const float h = area.getHeight();
    g.setColour(juce::Colour(0xff3b3c53));
    g.fillRoundedRectangle(area, h * 0.15f);
    if (!isLit(b, down))
        return;
    // The outer shape stays visible as a frame around the lit part: a height of 50 leaves 3 on
    // each side.
    const float inset = h * 0.06f;
    const juce::Rectangle<float> inner(inset, inset, juce::jmax(area.getWidth() - 2.0f * inset, 0.0f),
                                       juce::jmax(h - 2.0f * inset, 0.0f));
    g.setColour(juce::Colour(0xff6c495f));
    g.fillRoundedRectangle(inner, inner.getHeight() * 0.15f);
}

juce::Font KXPerfKeyboardButtonLAF::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    return getNexaBoldFont((float)buttonHeight * 0.45f, 0.1f);
}

void KXPerfKeyboardButtonLAF::drawButtonText(juce::Graphics& g, juce::TextButton& b, bool, bool down)
{
    g.setFont(getTextButtonFont(b, b.getHeight()));
    g.setColour(isLit(b, down) ? juce::Colour(0xffff6e81) : juce::Colour(0xff858aab));
    g.drawFittedText(b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, 1);
}

KXKeyboardPanel::KXKeyboardPanel(KXManager& m, vek::Animator& a)
    : keyboard(m, a), manager(m), performance(m.getPerformanceManager())
{
    // paint() keeps this promise by filling the whole panel.
    setOpaque(true);
    addAndMakeVisible(keyboard);

    // The flag separates switches that stay on from plain commands; generate and clear all are the
    // commands.
    struct Switch
    {
        juce::TextButton& button;
        bool toggles;
        const char* id;
    };
    const Switch switches[] = {
        {holdCueButton, true, "Cue Hold"},
        {holdSoloButton, true, "Solo Hold"},
        {generateButton, false, "Snapshot Generate"},
        {moveButton, true, ""},
        {lockButton, true, ""},
        {clearButton, true, ""},
        {clearAllButton, false, "Snapshot Clear All"},
        {holdSnapshotButton, true, "Snapshot Hold"},
        {quantButton, true, "Performance Quantization"},
        {retriggerButton, true, "Performance Retrigger"},
    };
    for (const auto& s : switches)
    {
        s.button.setClickingTogglesState(s.toggles);
        s.button.setComponentID(s.id);
        s.button.setLookAndFeel(&buttonLook);
        addAndMakeVisible(s.button);
    }
    retriggerButton.setTooltip("Retrigger mode ensures that all play heads restart from step 1 whenever a new key is "
                               "pressed, making it particularly useful for patterns with sequences of varying step "
                               "lengths.");

    // Loaded silently and before the click handlers exist, so building the panel writes nothing
    // back to the manager.
    holdCueButton.setToggleState(performance.isHoldCue(), juce::dontSendNotification);
    holdSoloButton.setToggleState(performance.isHoldSolo(), juce::dontSendNotification);
    holdSnapshotButton.setToggleState(performance.isHoldSnapshot(), juce::dontSendNotification);
    quantButton.setToggleState(performance.isQuantMode(), juce::dontSendNotification);
    retriggerButton.setToggleState(performance.isRetriggerMode(), juce::dontSendNotification);

    auto& actions = manager.getActionManager();
    holdCueButton.onClick = [this] { performance.setHoldCue(holdCueButton.getToggleState()); };
    holdSoloButton.onClick = [this] { performance.setHoldSolo(holdSoloButton.getToggleState()); };
    holdSnapshotButton.onClick = [this] { performance.setHoldSnapshot(holdSnapshotButton.getToggleState()); };
    quantButton.onClick = [this] { performance.setQuantMode(quantButton.getToggleState()); };
    retriggerButton.onClick = [this] { performance.setRetriggerMode(retriggerButton.getToggleState()); };
    // The captured reference leads to the manager's own object, so it stays valid after the
    // constructor has returned.
    generateButton.onClick = [this, &actions]
    {
        // Start and end enclose the whole change, so that it forms one action.
        actions.startAction();
        performance.generateSnapshots();
        actions.endAction();
    };
    clearAllButton.onClick = [this, &actions]
    {
        actions.startAction();
        performance.clearAllSnapshots();
        actions.endAction();
    };
    // The button is a member and the action is copied, so the handler may outlive this call.
    // Clicking a lit button turns it off and therefore asks for None; the other two are corrected
    // in snapshotActionChanged().
    const auto actionButton = [this](juce::TextButton& b, KXSnapshotAction action)
    { b.onClick = [this, &b, action] { performance.setSnapshotAction(b.getToggleState() ? action : KXSnapshotAction::None); }; };
    actionButton(moveButton, KXSnapshotAction::Move);
    actionButton(lockButton, KXSnapshotAction::Lock);
    actionButton(clearButton, KXSnapshotAction::Clear);

    // Shows the action already in force, since the registration that follows reports only later
    // changes.
    snapshotActionChanged(performance.getSnapshotAction());
    performance.addListener(this);
}

KXKeyboardPanel::~KXKeyboardPanel()
{
    // Unregistered first, so no callback arrives while the panel is being taken apart. The buttons
    // then drop the shared look, which must not be in use when it is destroyed; the keyboard was
    // never given it.
    performance.removeListener(this);
    for (auto* c : getChildren())
        if (c != &keyboard)
            c->setLookAndFeel(nullptr);
}

void KXKeyboardPanel::snapshotActionChanged(KXSnapshotAction action)
{
    // Comparing the three with one value keeps them exclusive: Move lights the first alone, and
    // None lights none.
    moveButton.setToggleState(action == KXSnapshotAction::Move, juce::dontSendNotification);
    lockButton.setToggleState(action == KXSnapshotAction::Lock, juce::dontSendNotification);
    clearButton.setToggleState(action == KXSnapshotAction::Clear, juce::dontSendNotification);
}

void KXKeyboardPanel::holdCueChanged(bool on)
{
    holdCueButton.setToggleState(on, juce::dontSendNotification);
}

void KXKeyboardPanel::holdSoloChanged(bool on)
{
    holdSoloButton.setToggleState(on, juce::dontSendNotification);
}

void KXKeyboardPanel::holdSnapshotChanged(bool on)
{
    holdSnapshotButton.setToggleState(on, juce::dontSendNotification);
}

void KXKeyboardPanel::quantModeChanged(bool on)
{
    quantButton.setToggleState(on, juce::dontSendNotification);
    // Unlike the hold switches, quantization and retrigger also ask for the keys to be redrawn.
    repaintKeys();
}

void KXKeyboardPanel::retriggerModeChanged(bool on)
{
    retriggerButton.setToggleState(on, juce::dontSendNotification);
    repaintKeys();
}

void KXKeyboardPanel::repaintKeys()
{
    // Counts the requests made here, not actual paints: JUCE may merge several requests into one.
    ++keyRepaints;
    keyboard.repaint();
}

void KXKeyboardPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // The keyboard fills the panel, and the buttons lie over its upper part.
    keyboard.setBounds(0, 0, W, H);
    // The framework lays the keys out again only when the width really changes.
    keyboard.setKeyWidth((float)W / (float)numWhiteKeys);

    const int y = share(H, 5.0f);
    // The buttons use the top 27.3 % of the height less a 5 % margin above and below: H = 200
    // gives 54 - 10 - 10 = 34, starting at y = 10.
    const int h = juce::jmax(juce::jmax(juce::jmin(share(H, 27.3f), H) - share(H, 5.0f), 0) - share(H, 5.0f), 0);
    // A normal button's width and the gap after it: W = 1000 gives 57 and 5, so a slot of 62 holds
    // a button 57 wide.
    const float G = (float)W * 5.7f / 100.0f;
    const float e = (float)W * 0.5f / 100.0f;
    const auto place = [&](juce::Button& b, int x, float slot)
    { b.setBounds(x, y, juce::jmax((int)(slot - e), 0), h); };

    // Each hold button ends one gap before a quarter line. With W = 1000 the first covers 188 to
    // 245, before 250, and the second 438 to 495, before 500.
    const int quarter = juce::jmin(share(W, 25.0f), W);
    const int firstX = (int)((float)quarter - G - e);
    place(holdCueButton, firstX, (float)(quarter - firstX));
    const int secondX = quarter + firstX;
    place(holdSoloButton, secondX, (float)(juce::jmin(2 * quarter, W) - secondX));

    // The snapshot group fills from the right end leftwards, each slot limited to what is left.
    const int groupStart = juce::jmin(share(W, 50.0f), W);
    // With W = 1000 the two narrow slots take 24 each and the six normal ones 62 each, 420
    // together. The group therefore starts at 580, clear of the middle at 500.
    float right = (float)W;
    const auto fromRight = [&](juce::Button& b, float slot)
    {
        // If the right half were used up, the remaining slots would shrink to nothing and not
        // reach over the solo button.
        const float s = juce::jmin(slot, juce::jmax(right - (float)groupStart, 0.0f));
        right -= s;
        place(b, (int)right, s);
    };
    fromRight(retriggerButton, G / 3.0f + e);
    fromRight(quantButton, G / 3.0f + e);
    // Listed from the right, so on screen the order is generate, move, lock, clear, clear all and
    // hold. The caption ends below are read from the placed buttons, so this has to come first.
    for (auto* b : {&holdSnapshotButton, &clearAllButton, &clearButton, &lockButton, &moveButton, &generateButton})
        fromRight(*b, G + e);

    // The section captions end where the first button of their section starts.
    keyboard.setCaptionEnds(
        {(float)holdCueButton.getX(), (float)holdSoloButton.getX(), (float)generateButton.getX()});
}

void KXKeyboardPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff252533));
}
