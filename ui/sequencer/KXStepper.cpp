/*
 * Turns mouse drags and typed text into a clamped integer, and wraps the result in captioned
 * controls. A press records the starting value, each drag event derives a candidate from it, and
 * only a real change is stored, reported through onValueChange and repainted. A double-click opens
 * the text field instead, which ends either in commitEntry or, discarding the text, in hideEntry.
 * While the field is open the drag handlers stand back and paint leaves the number to it. The two
 * captioned components only configure a stepper and lay it out beside a label.
 */
#include "ui/sequencer/KXStepper.h"

#include "state/KXManager.h"
#include "ui/resources/KXFonts.h"

#include <cstdlib>

const juce::Colour KXStepper::disabledTextColour{0xff858aab};

KXStepper::KXStepper(KXManager& m, const juce::Range<int>& r, bool withTextEntry, bool isUndoable,
                     int maxTextLength, juce::String allowedCharacters)
    : manager(m), range(r), undoable(isUndoable), value(r.getStart())
{
    setOpaque(false);
    if (!withTextEntry)
        return;

    entryField = std::make_unique<juce::TextEditor>();
    entryField->setJustification(juce::Justification::centred);
    // The true hands the filter to the editor, which deletes it.
    entryField->setInputFilter(new juce::TextEditor::LengthAndCharacterRestriction(maxTextLength, allowedCharacters),
                               true);
    entryField->setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00000000));
    entryField->onReturnKey = [this] { commitEntry(); };
    entryField->onEscapeKey = [this] { hideEntry(); };
    // Losing the focus discards the text just as Escape does; only Return or an outside press that
    // leaves the focus alone commits it.
    entryField->onFocusLost = [this] { hideEntry(); };
    addChildComponent(*entryField);
}

KXStepper::~KXStepper()
{
    // The stepper may be destroyed with its field still open, and the desktop would then keep a
    // dangling listener.
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
    // The field's callbacks capture this, so it goes while the other members still exist.
    entryField.reset();
}

void KXStepper::setValue(int newValue)
{
    value = newValue;
    repaint();
}

void KXStepper::setRange(juce::Range<int> newRange)
{
    range = newRange;
    // Both ends are allowed values. With 80 shown, a new range of 0 to 50 stores and reports 50; a
    // value that still fits causes no callback. No undo step is opened here.
    const int clamped = juce::jlimit(range.getStart(), range.getEnd(), value);
    if (clamped == value)
        return;
    value = clamped;
    repaint();
    if (onValueChange)
        onValueChange(value);
}

juce::String KXStepper::textFor(int v) const
{
    return valueToText ? valueToText(v) : juce::String(v);
}

void KXStepper::startUndoStep()
{
    if (undoable)
        manager.getActionManager().startAction();
}

void KXStepper::endUndoStep()
{
    if (undoable)
        manager.getActionManager().endAction();
}

bool KXStepper::isShownInTree() const
{
    for (auto* c = static_cast<const juce::Component*>(this); c != nullptr; c = c->getParentComponent())
        if (!c->isVisible())
            return false;
    return true;
}

void KXStepper::mouseDown(const juce::MouseEvent& e)
{
    // As a global listener the stepper also receives presses made on other components, so
    // ownsEvent keeps those from starting a drag.
    if (isEnabled() && isVisible() && ownsEvent(e) && getLocalBounds().toFloat().contains(e.position))
    {
        dragging = true;
        dragStartValue = value;
        dragOffset = 0.0f;
        return;
    }
    // Presses on components that take the focus have already closed the field through the focus
    // loss (discarding); everything else commits.
    if (isEditing())
        commitEntry();
}

void KXStepper::mouseDrag(const juce::MouseEvent& e)
{
    if (!isEnabled() || !isShownInTree() || !ownsEvent(e) || isEditing() || !dragging)
        return;

    // Screen y grows downwards, so the vertical distance is negated to make an upward drag raise
    // the value.
    const int distance = horizontalDrag ? juce::roundToInt(e.position.x - e.mouseDownPosition.x)
                                        : -juce::roundToInt(e.position.y - e.mouseDownPosition.y);
    // With a width of 50 the range spans 100 pixels, so dragging 25 pixels over 0 to 100 gives an
    // offset of 25, and a start of 40 becomes 65. Before the first layout pixelsPerRange is 0 and
    // the offset stays 0.
    dragOffset = pixelsPerRange > 0.0f ? (float)(distance * range.getLength()) / pixelsPerRange : 0.0f;
    // Counting from the value at the press, not from the current one, keeps rounding from adding
    // up over many drag events.
    const int candidate =
        juce::jlimit(range.getStart(), range.getEnd(), dragStartValue + juce::roundToInt(dragOffset));
    if (candidate == value)
    {
        if (range.getLength() <= rollingLimit)
            repaint(); // the rolling display follows the pointer between values
        return;
    }
    startUndoStep(); // opens the drag's step at its first change; later calls find it open
    // Stored before the callback, so an owner calling getValue from it reads the new number.
    value = candidate;
    if (onValueChange)
        onValueChange(value);
    repaint();
}

void KXStepper::mouseUp(const juce::MouseEvent& e)
{
    if (!isEnabled() || !isShownInTree() || !ownsEvent(e) || isEditing())
        return;
    dragging = false;
    // A click that changed nothing also gets here, so endAction can be called without a
    // startAction from this stepper.
    endUndoStep();
    repaint();
}

void KXStepper::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (!isEnabled() || !isShownInTree() || !ownsEvent(e) || !getLocalBounds().toFloat().contains(e.position) ||
        entryField == nullptr || entryField->isVisible())
        return;
    // With the drag flag cleared isRolling is false, and the number is drawn normally once the
    // field closes.
    dragging = false;
    // While the field is open a press anywhere else in the window commits what was typed. (Only
    // then: while any global listener is registered, the framework polls the pointer position.)
    juce::Desktop::getInstance().addGlobalMouseListener(this);
    entryField->setVisible(true);
    entryField->setText(textFor(value), true);
    // Everything is selected, so the first key typed replaces the old number.
    entryField->setHighlightedRegion({0, entryField->getText().length()});
    // JUCE expects a component to be on screen when it takes the keyboard focus; an editor that is
    // only painted skips this.
    if (isShowing())
        entryField->grabKeyboardFocus();
    repaint();
}

void KXStepper::commitEntry()
{
    if (entryField == nullptr)
        return;
    const auto text = entryField->getText();
    // Without a converter atoi reads the leading digits: "50%" gives 50, and empty text gives 0,
    // which the clamp then moves into the range.
    const int typed = textToValue ? textToValue(text) : std::atoi(text.toRawUTF8());
    const int n = juce::jlimit(range.getStart(), range.getEnd(), typed);
    // Typing the number already shown opens no undo step and makes no callback, but the field
    // still closes below.
    if (n != value)
    {
        startUndoStep();
        value = n;
        repaint();
        if (onValueChange)
            onValueChange(n);
        endUndoStep();
    }
    hideEntry();
}

void KXStepper::hideEntry()
{
    // Hiding the field takes its focus away, which can lead back here through onFocusLost; the
    // visibility test ends that second call.
    if (entryField == nullptr || !entryField->isVisible())
        return;
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
    entryField->setVisible(false);
    repaint();
}

void KXStepper::paint(juce::Graphics& g)
{
    const bool enabled = isEnabled();
    const auto bounds = getLocalBounds().toFloat();
    const float h = bounds.getHeight();
    if (drawBackground)
    {
        g.setColour(enabled ? backgroundColour : backgroundColour.withAlpha((juce::uint8)0x80));
        g.fillRoundedRectangle(bounds, cornerPercent * h / 100.0f);
    }
    if (isEditing())
        return;

    if (!isRolling())
    {
        g.setFont(getWavehaus128BoldFont(fontHeightPercent * h / 100.0f, 0.1f));
        g.setColour(enabled ? textColour : disabledTextColour);
        g.drawText(textFor(value), bounds, juce::Justification::centred, true);
        return;
    }

    // While dragging a short range the old number slides out to the left and the next one in from
    // the right; the number that is the value is drawn at full strength, the other at 30 %.
    g.setFont(getWavehaus128BoldFont(1.05f * fontHeightPercent * h / 100.0f, 0.1f));
    // Starting at 3 with an offset of 0.4, m is 3.4 and the value is still 3. The 3 is drawn at 60
    // % opacity, moved left by 0.4 of the shift, and the 4 at 0.4 * 0.3 = 12 %, still 0.6 of the
    // shift to the right. At a whole m both numbers are the same and the second is drawn fully
    // transparent.
    const float m = juce::jlimit((float)range.getStart(), (float)range.getEnd(), (float)dragStartValue + dragOffset);
    const int lower = (int)m;
    const float frac = m - (float)lower;
    const int upper = (int)std::ceil(m);
    const float shift = bounds.getWidth() * 24.0f / 100.0f;
    const auto weight = [this](int n) { return n == value ? 1.0f : 0.3f; };
    const auto alphaByte = [](float a)
    { return a <= 0.0f ? (juce::uint8)0 : a >= 1.0f ? (juce::uint8)255 : (juce::uint8)juce::roundToInt(a * 255.0f); };
    const auto draw = [&](int n, float alpha, float dx)
    {
        g.setColour(textColour.withAlpha(alphaByte(alpha)));
        g.drawText(textFor(n), bounds.translated(dx, 0.0f).toNearestInt(), juce::Justification::centred, true);
    };
    draw(lower, (1.0f - std::abs(frac)) * weight(lower), -shift * frac);
    draw(upper, std::abs(frac) * weight(upper), shift * (1.0f - frac));
}

void KXStepper::resized()
{
    // Depends on the width, so it must be refreshed with each layout; mouseDrag divides by it.
    pixelsPerRange = (float)getWidth() * 200.0f / 100.0f;
    if (entryField == nullptr)
        return;
    const int m = (int)((float)getHeight() * 0.05f);
    entryField->setBounds(0, m, getWidth(), juce::jmax(0, getHeight() - 2 * m));
    // The height sets the font, so text already in the field has to be restyled on each resize.
    entryField->applyFontToAllText(getWavehaus128BoldFont((float)getHeight() * 43.0f / 100.0f, 0.1f));
}

// ---- KXFadeComponent

namespace
{
// The label's border is removed so that the caption can use the full bounds its owner gives it.
std::unique_ptr<juce::Label> makeCaption(const juce::String& caption, juce::Colour colour)
{
    auto label = std::make_unique<juce::Label>(caption + "Label", caption);
    label->setBorderSize({0, 0, 0, 0});
    label->setJustificationType(juce::Justification::centred);
    label->setColour(juce::Label::textColourId, colour);
    return label;
}
} // namespace

KXFadeComponent::KXFadeComponent(KXManager& manager, juce::String caption, const juce::Range<int>& range)
{
    label = makeCaption(caption, juce::Colour(0xffb3b5c5));
    addAndMakeVisible(*label);

    stepper = std::make_unique<KXStepper>(manager, range, true, true, 2, "0123456789");
    stepper->drawBackground = false;
    stepper->fontHeightPercent = 38.0f;
    stepper->horizontalDrag = false;
    // The percent sign is display only: the filter admits digits, and atoi stops at the sign when
    // the prefilled text is committed unchanged.
    stepper->valueToText = [](int v) { return juce::String(v) + "%"; };
    stepper->textColour = juce::Colour(0xffff6e81);
    addAndMakeVisible(*stepper);
}

void KXFadeComponent::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xff3b3c53));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), (float)getHeight() * 0.15f);
}

void KXFadeComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int margin = (int)((float)w * 0.1363f);
    const int inner = juce::jmax(0, w - 2 * margin);
    // At a width of 200 the margin is 27 and the inner width 146; the stepper gets 48 pixels at x
    // = 125, flush with the inner right edge, and the label the 98 before it.
    const int stepperWidth = juce::jmin(inner, (int)((float)w * 0.2433f));
    stepper->setBounds(margin + inner - stepperWidth, 0, stepperWidth, h);
    label->setBounds(margin, 0, inner - stepperWidth, h);
    label->setFont(getWavehaus128BoldFont((float)h * 38.0f / 100.0f, 0.0f));
}

// ---- KXSequencerSlider

KXSequencerSlider::KXSequencerSlider(KXManager& manager, juce::String caption, const juce::Range<int>& range,
                                     bool horizontalDrag, bool undoable)
{
    label = makeCaption(caption, juce::Colour(0xff858aab));
    addAndMakeVisible(*label);

    // Two digits, or as many as the range's end needs: a delay or swing of 100 can be typed.
    const int digits = juce::jmax(
        2, juce::String(juce::jmax(std::abs(range.getStart()), std::abs(range.getEnd()))).length());
    stepper = std::make_unique<KXStepper>(manager, range, true, undoable, digits, "0123456789");
    stepper->horizontalDrag = horizontalDrag;
    stepper->fontHeightPercent = 49.0f;
    stepper->cornerPercent = 50.0f;
    stepper->backgroundColour = juce::Colour(0xff4e506c);
    addAndMakeVisible(*stepper);
}

void KXSequencerSlider::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff343548));
}

void KXSequencerSlider::resized()
{
    const int w = getWidth(), h = getHeight();
    const int mx = (int)((float)w * 0.1f), my = (int)((float)h * 0.2f);
    const int innerW = juce::jmax(0, w - 2 * mx), innerH = juce::jmax(0, h - 2 * my);
    const int labelWidth = juce::jmin(innerW, (int)((float)innerW * 0.5f));
    label->setBounds(mx, my, labelWidth, innerH);
    label->setFont(getWavehaus128BoldFont((float)h * 25.0f / 100.0f, 0.0f));
    // The stepper takes 90 % of what the label leaves: at 200 by 40 the inner area is 160 by 24,
    // the label is 80 wide, and the stepper starts at 100 with a width of 72.
    stepper->setBounds(mx + labelWidth, my, juce::jmin(innerW - labelWidth, (int)((float)(innerW - labelWidth) * 0.9f)),
                       innerH);
}
