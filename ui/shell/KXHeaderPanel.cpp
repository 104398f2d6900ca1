/*
 * Lays out the header's controls and keeps them in step with the model. Clicks go to the managers,
 * and the managers' callbacks set the buttons again without a notification, so the two directions
 * cannot chase each other. The MIDI-learn prompt is driven by its own text: setting it runs a
 * handler at once that fades the label in or out. Painting copies a cached background, whose
 * gradient is first moved into this panel's coordinates.
 */
#include "ui/shell/KXHeaderPanel.h"

#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"
#include "ui/shell/KXPanelLook.h"

namespace
{
// A share of a dimension in floating point, truncated.
int share(int dimension, float percent)
{
    return (int)((float)dimension * percent / 100.0f);
}

// A null name leaves that state without a picture of its own. JUCE then falls back to the normal
// picture, and draws it fainter when the button is disabled, which is how undo and redo look when
// there is nothing to do.
void setImages(juce::DrawableButton& b, const char* normal, const char* normalOn, const char* down = nullptr,
               const char* disabled = nullptr)
{
    auto* image = KXImageStore::getImage(normal);
    auto* on = normalOn != nullptr ? KXImageStore::getImage(normalOn) : nullptr;
    auto* pressed = down != nullptr ? KXImageStore::getImage(down) : nullptr;
    auto* off = disabled != nullptr ? KXImageStore::getImage(disabled) : nullptr;
    b.setImages(image, nullptr, pressed, off, on, nullptr, nullptr, nullptr);
}
} // namespace

//==============================================================================
GenreMenuButton::GenreMenuButton()
{
    // A turn takes ten calls of getNextValue(). Current and target value start out equal, so the
    // first paint shows the arrow at rest.
    flip.reset(10);
    flip.setCurrentAndTargetValue(1.0f);
}

void GenreMenuButton::buttonStateChanged()
{
    const float target = getToggleState() ? -1.0f : 1.0f;
    // JUCE also calls this when the mouse enters, leaves or presses the button. A turn starts only
    // if the toggle itself has changed the target.
    if (target == flip.getTargetValue())
        return;
    flip.setTargetValue(target);
    if (flip.isSmoothing())
        startTimer(10);
}

void GenreMenuButton::timerCallback()
{
    // The timer just asks for frames; the value moves on in paintButton(). Once the target is
    // reached, the next tick ends the timer.
    if (flip.isSmoothing())
        repaint();
    else
        stopTimer();
}

void GenreMenuButton::paintButton(juce::Graphics& g, bool, bool)
{
    // A paint is one step of the turn: 0.8, 0.6 and so on down to -1 when the page opens.
    const float value = flip.getNextValue();
    const auto h = (float)getHeight();
    // Scales vertically about the middle line: y becomes value * y + (1 - value) * h / 2. With h =
    // 40 and value = -1, 0 maps to 40 and 40 to 0, while 20 stays where it is.
    g.addTransform(juce::AffineTransform(1.0f, 0.0f, 0.0f, 0.0f, value, (1.0f - value) * h / 2.0f));
    // The same margin is left above and below the arrow: h = 50 gives y = 20.5 and a band 9 high.
    const float y = h * 41.0f / 100.0f;
    if (auto* arrow = KXImageStore::getImage("arrowdulldown"))
        arrow->drawWithin(g, {0.0f, y, (float)getWidth(), juce::jmax(h - 2.0f * y, 0.0f)},
                          juce::RectanglePlacement::centred, 1.0f);
}

//==============================================================================
GenreComponent::GenreComponent(KXManager* m) : manager(m)
{
    menuButton.setClickingTogglesState(true);
    menuButton.setTooltip("Show genre panel");
    addAndMakeVisible(menuButton);

    aiButton.setTooltip("Enable or Disable the A.I.Randomization.While disabled Brevonix will generate patterns "
                        "randomly and when enabled Brevonix will generate Patterns based on your selected "
                        "genres(up to 3)");
    setImages(aiButton, "generationModeAIInactive", "generationModeAIActive", nullptr, "generationModeAIInactive");
    aiButton.imageMargin = 26.0f;
    aiButton.setClickingTogglesState(true);
    // Set silently: a notification would count as a click and run the click handler.
    aiButton.setToggleState(manager->aiActive.load(), juce::dontSendNotification);
    aiButton.onClick = [this]
    {
        if (!manager->getPresetManager().hasGenreRandomTags())
        {
            // Nothing to draw from: the switch stays off and the genre page opens (or closes).
            aiButton.setToggleState(false, juce::dontSendNotification);
            // triggerClick() posts the click, so the menu button reacts after this handler has
            // returned.
            menuButton.triggerClick();
            return;
        }
        // The click has already flipped the toggle, so its state is the new value wanted.
        manager->setAiActive(aiButton.getToggleState());
    };
    addAndMakeVisible(aiButton);
}

void GenreComponent::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xff3b3c53));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), (float)getHeight() * 0.15f);
}

void GenreComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int left = share(w, 10.0f), right = share(w, 7.0f);
    const int rest = juce::jmax(w - left - right, 0);
    // The menu button takes the remainder, so truncation loses no pixel: w = 100 leaves 83 between
    // the margins, split into 41 and 42.
    const int ai = share(rest, 50.0f);
    aiButton.setBounds(left, 0, ai, h);
    menuButton.setBounds(left + ai, 0, rest - ai, h);
}

//==============================================================================
void KXHeaderPanel::InfoLabelLAF::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // The label's own font and colours are ignored. The text size follows the height, so the
    // prompt scales with the window, and text that is too wide ends in an ellipsis.
    const auto area = label.getLocalBounds().toFloat();
    g.setColour(juce::Colour(0xfff55464));
    g.fillRoundedRectangle(area, area.getHeight() * 0.1f);
    g.setColour(juce::Colour(0xffebebeb));
    g.setFont(getNexaBoldFont(area.getHeight() * 0.35f, 0.1f));
    g.drawText(label.getText(), label.getLocalBounds(), juce::Justification::centred, true);
}

// The managers and the gradient are held by reference and must outlive the panel. Listeners are
// registered at the end, when the children their callbacks touch are set up.
KXHeaderPanel::KXHeaderPanel(KXManager& m, KXPresetList& presetList, juce::ColourGradient& gradient)
    : presetController(m, &presetList), transportComponent(m), genreComponent(&m), manager(m),
      backgroundGradient(gradient)
{
    // Promises JUCE that nothing behind the strip shows through; paintBackground() keeps this by
    // filling the whole area first.
    setOpaque(true);
    addAndMakeVisible(transportComponent);

    setImages(undoButton, "undoOff", nullptr, "undoOn");
    undoButton.addListener(this);
    undoButton.setTooltip("Undo");
    setImages(redoButton, "redoOff", nullptr, "redoOn");
    redoButton.addListener(this);
    // The command modifier is Cmd on macOS and Ctrl elsewhere. A shortcut clicks its button, so
    // keys and mouse both end in buttonClicked().
    undoButton.addShortcut(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0));
    redoButton.addShortcut(
        juce::KeyPress('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0));

    setImages(settingsButton, "settings", "settingsdown");
    setImages(midiLearnButton, "midilearn", "midilearnclicked");
    setImages(infoButton, "info", "infoactive");
    settingsButton.setToggleState(false, juce::dontSendNotification);
    for (auto* b : {&undoButton, &redoButton, &settingsButton, &midiLearnButton, &infoButton})
    {
        b->imageMargin = 10.0f;
        b->setColour(juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
        addAndMakeVisible(*b);
    }
    addAndMakeVisible(presetController);

    infoLabel.setAlwaysOnTop(true);
    infoLabel.setLookAndFeel(&infoLabelLook);
    // The prompt lies over the preset strip, so clicks have to pass through it.
    infoLabel.setInterceptsMouseClicks(false, false);
    // Must be in place before assignStateChanged() is called below, or a panel built during MIDI
    // learn would hold the text but stay hidden. JUCE calls it only when the text differs, so
    // repeating a prompt does not restart the fade.
    infoLabel.onTextChange = [this]
    {
        auto& animator = juce::Desktop::getInstance().getAnimator();
        if (infoLabel.getText().isNotEmpty())
            animator.fadeIn(&infoLabel, 300);
        else
            animator.fadeOut(&infoLabel, 300);
    };
    // Added hidden; the first prompt makes it visible through the fade.
    addChildComponent(infoLabel);

    const auto logo = KXImageStore::getImage("BrevonixLogo3Ok");
    logoButton.setImages(logo, nullptr, nullptr, nullptr, logo);
    logoButton.setColour(juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    // Clicking the logo counts as a click on the info button, so its listeners need no separate
    // case for the logo.
    logoButton.onClick = [this] { infoButton.triggerClick(); };
    addAndMakeVisible(logoButton);

    // Called by hand for the present state, since the listener added below hears only later
    // changes.
    assignStateChanged(manager.getMidiLearnManager().getAssignState());
    addAndMakeVisible(genreComponent);

    manager.getMidiLearnManager().addListener(this);
    manager.getPresetManager().addListener(this);
    manager.addListener(this);
    manager.getActionManager().addListener(this);
    updateUndoButtons();
}

KXHeaderPanel::~KXHeaderPanel()
{
    manager.getActionManager().removeListener(this);
    manager.getMidiLearnManager().removeListener(this);
    manager.getPresetManager().removeListener(this);
    manager.removeListener(this);
    // The animator belongs to the desktop and may still be fading the label. The label must also
    // let go of its look, which is declared after it and so is destroyed first.
    juce::Desktop::getInstance().getAnimator().cancelAnimation(&infoLabel, false);
    infoLabel.setLookAndFeel(nullptr);
}

void KXHeaderPanel::buttonClicked(juce::Button* b)
{
    auto& actions = manager.getActionManager();
    if (b == &undoButton)
        actions.undo();
    else if (b == &redoButton)
        actions.redo();
    // One undo can use up the last undo step and create the first redo step, so both buttons are
    // refreshed.
    updateUndoButtons();
}

void KXHeaderPanel::updateUndoButtons()
{
    auto& actions = manager.getActionManager();
    undoButton.setEnabled(actions.canUndo());
    redoButton.setEnabled(actions.canRedo());
}

void KXHeaderPanel::aiActiveChanged(bool on)
{
    genreComponent.aiButton.setToggleState(on, juce::dontSendNotification);
}

void KXHeaderPanel::followAiState()
{
    // The tag callbacks do not say whether A.I. is on, so the switch is read back from the
    // manager.
    genreComponent.aiButton.setToggleState(manager.aiActive.load(), juce::dontSendNotification);
}

void KXHeaderPanel::assignStateChanged(MidiLearnAssignedState state)
{
    // Being out of learn mode outweighs the state passed in: the text is emptied, which fades the
    // prompt out.
    if (!manager.getMidiLearnManager().isActive())
    {
        infoLabel.setText({}, juce::sendNotificationSync);
        return;
    }
    // States are matched by number, so renumbering the enum would pair them with the wrong
    // prompts.
    switch ((int)state)
    {
    case 0: infoLabel.setText("Click a control to activate it for midi learn mode.", juce::sendNotificationSync); break;
    case 1: infoLabel.setText("Move a slider/knob on your midi controller to associate it.", juce::sendNotificationSync); break;
    case 2: infoLabel.setText("Press a key on your midi controller to associate it.", juce::sendNotificationSync); break;
    default: break; // an unknown state keeps the last prompt
    }
}

void KXHeaderPanel::fadeHeaderButtons(bool show)
{
    if (!show)
        return;
    auto& animator = juce::Desktop::getInstance().getAnimator();
    // A hidden or half-faded button is faded in; one already fully shown is left alone.
    for (auto* b : {&undoButton, &redoButton, &infoButton, &settingsButton, &midiLearnButton})
        if (!(b->isVisible() && b->getAlpha() >= 1.0f))
            animator.fadeIn(b, 150);
}

void KXHeaderPanel::paint(juce::Graphics& g)
{
    // The background changes only with the size, the display's scale and the shared gradient.
    background.draw(g, getLocalBounds(), localGradient(),
                    [this](juce::Graphics& layer, const juce::ColourGradient& fill) { paintBackground(layer, fill); });
}

juce::ColourGradient KXHeaderPanel::localGradient() const
{
    // The shared gradient is given in the parent's coordinates, so the strip shows its own part of
    // the parent's sweep. With the strip at y = 10, a parent point at y = 50 becomes 40. The moved
    // points take part in the cache's comparison, so a change of position repaints the layer too.
    auto local = backgroundGradient;
    if (const auto* parent = getParentComponent())
    {
        local.point1 = getLocalPoint(parent, backgroundGradient.point1);
        local.point2 = getLocalPoint(parent, backgroundGradient.point2);
    }
    return local;
}

void KXHeaderPanel::paintBackground(juce::Graphics& g, const juce::ColourGradient& fill) const
{
    g.fillAll(juce::Colour(0xff252533));
    // Fewer than two colours give nothing to blend, so the flat colour stands alone.
    if (fill.getNumColours() < 2)
        return;
    const auto W = (float)getWidth(), H = (float)getHeight();
    const float corner = H * 4.0f / 100.0f;
    juce::Path path;
    // The path is one unit taller than the strip, so its lower edge falls outside and the gradient
    // reaches the bottom row. The flat colour stays visible in the two upper corners.
    path.addRoundedRectangle(0.0f, 0.0f, W, H + 1.0f, corner, corner, true, true, false, false);
    g.setGradientFill(fill);
    g.fillPath(path);
}

void KXHeaderPanel::resized()
{
    // The cache compares scale and gradient but not size, so without this the old picture would be
    // reused.
    background.invalidate();
    const int W = getWidth(), H = getHeight();
    // Each share is limited to what is left of the row.
    const int rowY = share(H, 28.57f);
    // With H = 100 the row starts at 28 and is 100 - 28 - 5 = 67 high.
    const int rowH = juce::jmax(H - rowY - share(H, 5.0f), 0);
    int x = juce::jmin(share(W, 20.859f), W);
    // Hands out the row from left to right; a call whose result is dropped leaves a gap. With W =
    // 1000 the transport covers 208 to 318, and after a gap of 9 the genre part starts at 327.
    const auto take = [&](float percent)
    {
        const int w = juce::jmin(share(W, percent), juce::jmax(W - x, 0));
        const int start = x;
        x += w;
        return juce::Rectangle<int>(start, rowY, w, rowH);
    };
    transportComponent.setBounds(take(11.015f));
    take(0.9375f);
    genreComponent.setBounds(take(5.8f));
    take(0.9375f);
    presetController.setBounds(take(32.5f));

    // A row 67 high gives an inset of 13 and buttons 41 high.
    const int inset = share(rowH, 20.0f);
    const auto button = [&](juce::Rectangle<int> r) { return r.withTrimmedTop(inset).withTrimmedBottom(inset); };
    take(0.9375f);
    undoButton.setBounds(button(take(2.4f)));
    take(0.9375f);
    redoButton.setBounds(button(take(2.4f)));

    // From the right end leftwards, never past the undo and redo buttons.
    const int leftLimit = x;
    int right = W;
    // The outermost button is served first. When the space runs out, later slots get zero width
    // instead of covering undo and redo.
    const auto takeRight = [&](float percent)
    {
        const int w = juce::jmin(share(W, percent), juce::jmax(right - leftLimit, 0));
        right -= w;
        return juce::Rectangle<int>(right, rowY, w, rowH);
    };
    takeRight(0.9375f);
    infoButton.setBounds(button(takeRight(2.4f)));
    takeRight(0.9375f);
    settingsButton.setBounds(button(takeRight(2.4f)));
    takeRight(0.9375f);
    midiLearnButton.setBounds(button(takeRight(2.4f)));

    const int logoH = share(H, 90.0f);
    logoButton.setBounds(share(W, 0.9f), share(H, 12.0f) + (H - logoH) / 2, share(W, 15.5f), logoH);
    logoButton.setEdgeIndent(share(H, 6.0f));

    // Equal insets on opposite sides centre the prompt: W = 1000 gives 220 left and right and a
    // width of 560.
    const int lx = share(W, 22.0f), ly = share(H, 19.0f);
    infoLabel.setBounds(lx, ly, juce::jmax(W - 2 * lx, 0), juce::jmax(H - 2 * ly, 0));
}
