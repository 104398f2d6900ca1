/*
 * Turns a press on one of three radio buttons into a stored setting, a new layout of the window
 * and a sliding ring. The stored setting decides which button is selected; layout and painting
 * read it back through selectedIndex(). The ring's position is kept apart from the buttons, so it
 * can lag behind the choice: select() starts a slide, the animator calls slideStep() until it
 * returns false, and ticksDone tells resized() whether a slide is under way.
 */
#include "ui/panels/KXFontSizeSelector.h"

#include "state/KXAppSettings.h"
#include "support/gui/Animator.h"
#include "ui/shell/KXEditor.h"

namespace
{
const char* const captions[] = {"DEFAULT", "+10%", "+20%"};
constexpr int radioGroup = 276;
const juce::Colour background{0xff1c1c26};
const juce::Colour ring{0x59ebebeb};

void relayoutChildren(juce::Component& c)
{
    for (auto* child : c.getChildren())
    {
        // Called directly because setBounds() skips resized() when the size is unchanged, as it is
        // when only the fonts grow. Hidden children are included. The loop walks the live child
        // list, so a resized() must not add or remove siblings here.
        child->resized();
        child->repaint();
        relayoutChildren(*child);
    }
}
} // namespace

KXFontSizeSelector::KXFontSizeSelector()
{
    for (int i = 0; i < 3; ++i)
    {
        auto b = std::make_unique<KXTextButton>(juce::Colours::transparentBlack);
        b->setButtonText(captions[i]);
        b->shapeVisible = true;
        b->paddingX = 10.0f;
        b->paddingY = 10.0f;
        b->cornerRadius = 16.0f;
        b->shapeColour = background;
        b->shapeOnColour = juce::Colour(0xff5a5c7c);
        b->textColour = juce::Colour(0xff858aab);
        b->textOnColour = juce::Colour(0xffebebeb);
        b->textHeight = 34.0f;
        b->setRadioGroupId(radioGroup);
        b->setClickingTogglesState(true);
        b->setTriggeredOnMouseDown(true);
        // A radio group switches the others off with a click message of their own: only the button
        // that is on acts.
        b->onClick = [this, i]
        {
            if (buttons[(size_t)i]->getToggleState())
                select(i);
        };
        addAndMakeVisible(*b);
        buttons[(size_t)i] = std::move(b);
    }
    // Set silently, so building the selector neither saves the setting nor lays out the window.
    buttons[(size_t)selectedIndex()]->setToggleState(true, juce::dontSendNotification);
}

KXFontSizeSelector::~KXFontSizeSelector()
{
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
        it->reset();
}

int KXFontSizeSelector::selectedIndex()
{
    // The division drops the remainder and the limit keeps the result a valid button index: 15
    // gives 1, 30 gives 2 and -10 gives 0.
    return juce::jlimit(0, 2, KXAppSettings::instance().extraFontHeight / 10);
}

void KXFontSizeSelector::select(int index)
{
    auto& settings = KXAppSettings::instance();
    // Stored before the relayout, because the components read the new size while they lay out.
    settings.extraFontHeight = 10 * index;
    settings.save();
    // The relayout below puts the ring straight onto its target; it slides from where it was.
    const int from = highlightX;
    if (auto* top = getTopLevelComponent())
        relayoutTree(*top);
    slideFrom(from);
}

vek::Animator* KXFontSizeSelector::findAnimator() const
{
    // Looked up for each slide, since the selector has no parent yet while it is being
    // constructed.
    auto* editor = findParentComponentOfClass<KXEditor>();
    return editor != nullptr ? &editor->getAnimator() : nullptr;
}

void KXFontSizeSelector::slideFrom(int x)
{
    highlightTarget = buttons[(size_t)selectedIndex()]->getBounds().getCentreX();
    highlightX = slideStart = x;
    ticksDone = 0;
    auto* animator = findAnimator();
    if (animator == nullptr || highlightX == highlightTarget)
    {
        // Marks the slide as finished, so that later layouts move the ring along with its button.
        ticksDone = slideTicks;
        highlightX = highlightTarget;
        repaint();
        return;
    }
    animator->animate(this, [this] { return slideStep(); });
}

bool KXFontSizeSelector::slideStep()
{
    if (ticksDone >= slideTicks)
        return false;
    ++ticksDone;
    // Positions are computed from the start, not added up, and the whole-number division leaves a
    // rest for the last tick. From 50 to 175 a tick is 12 pixels: the ninth reaches 158 and the
    // tenth lands on 175. A distance below 10 moves only on the last tick.
    highlightX = ticksDone == slideTicks
                     ? highlightTarget
                     : slideStart + ticksDone * ((highlightTarget - slideStart) / slideTicks);
    repaint();
    return ticksDone < slideTicks;
}

void KXFontSizeSelector::relayoutTree(juce::Component& top)
{
    // The walk begins at the children, so the top component is repainted but its own resized() is
    // not called.
    relayoutChildren(top);
    top.repaint();
}

void KXFontSizeSelector::resized()
{
    const float third = getWidth() / 3.0f;
    float x = 0.0f;
    for (auto& b : buttons)
    {
        // The running position stays fractional and is rounded per button, so errors do not add
        // up: at width 100 the buttons start at 0, 33 and 67.
        const float w = juce::jmin((float)getWidth() - x, third);
        b->setBounds(juce::roundToInt(x), 0, juce::roundToInt(w), getHeight());
        x += w;
    }
    // The setting may have been changed elsewhere; the buttons and the ring show what it holds.
    auto& selected = *buttons[(size_t)selectedIndex()];
    // Silent, so a layout never leads back into select(); the radio group still switches the other
    // buttons off.
    if (!selected.getToggleState())
        selected.setToggleState(true, juce::dontSendNotification);
    highlightTarget = selected.getBounds().getCentreX();
    // A layout during a slide moves only the goal.
    if (ticksDone >= slideTicks)
        highlightX = highlightTarget;
}

juce::Rectangle<float> KXFontSizeSelector::highlightArea() const
{
    // The size comes from the selected button, the centre from the slide. At height 48 the inset
    // is about 4 pixels on each side.
    const auto& selected = *buttons[(size_t)selectedIndex()];
    const float inset = getHeight() * 0.0833f;
    const auto area = selected.getBounds().toFloat().reduced(inset);
    return area.withCentre({(float)highlightX, getHeight() * 0.5f});
}

void KXFontSizeSelector::paintOverChildren(juce::Graphics& g)
{
    // A thin ring just outside the chosen button's own shape, which keeps its colours.
    const auto area = highlightArea();
    // Nothing to draw before the first layout, when the buttons have no size.
    if (area.isEmpty())
        return;
    g.setColour(ring);
    g.drawRoundedRectangle(area, area.getHeight() * 0.5f, juce::jmax(1.0f, getHeight() * 0.04f));
}

void KXFontSizeSelector::paint(juce::Graphics& g)
{
    g.setColour(background);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), getHeight() * 0.2f);
}
