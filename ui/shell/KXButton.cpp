/*
 * Draws the text and image buttons and routes their mouse events. Each button passes an event
 * first to the shared KXButton step, which starts or stops the long press and calls the optional
 * callback, and then, except for double clicks, to the framework's own handler. Painting goes the
 * same way: drawShape lays down background, shape, ring and glow from the public fields, and the
 * button adds its image or text on top. Sizes are worked out from the current bounds at each
 * paint, so changed fields need a repaint to show.
 */
#include "ui/shell/KXButton.h"

#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"

namespace
{
bool isDisabled(const juce::Component& c)
{
    // isEnabled() is false when the component or any ancestor is disabled.
    return !c.isEnabled();
}

// The size stops at zero but the origin still moves by the full d: a width of 10 with d = 6
// becomes 0, with x moved by 6.
juce::Rectangle<float> reduced(juce::Rectangle<float> r, float d)
{
    return {r.getX() + d, r.getY() + d, juce::jmax(r.getWidth() - 2.0f * d, 0.0f),
            juce::jmax(r.getHeight() - 2.0f * d, 0.0f)};
}

} // namespace

void KXButton::setOnLongPress(std::function<void()> callback)
{
    // This is the only place that enables the long press, and it also creates the handler, so the
    // mouse steps may use the handler without a null check whenever the flag is set. A repeated
    // call keeps the handler and replaces the callback; a longPressMs set earlier is overwritten.
    longPressEnabled = true;
    if (longPressHandler == nullptr)
        longPressHandler = std::make_unique<KXLongPressHandler>(onLongPress, longPressMs);
    longPressMs = 500;
    onLongPress = std::move(callback);
}

void KXButton::longPressDown(const juce::MouseEvent& e)
{
    if (longPressEnabled)
        longPressHandler->start();
    if (onMouseDown)
        onMouseDown(e);
}

void KXButton::longPressUp(const juce::MouseEvent& e)
{
    if (longPressEnabled)
        longPressHandler->stop();
    if (onMouseUp)
        onMouseUp(e);
}

void KXButton::longPressDoubleClick(const juce::MouseEvent& e)
{
    if (longPressEnabled)
        longPressHandler->stop();
    if (onMouseDoubleClick)
        onMouseDoubleClick(e);
}

void KXButton::drawShape(juce::Button& button, juce::Graphics& g, bool pressed) const
{
    const auto W = (float)button.getWidth();
    const auto H = (float)button.getHeight();
    const bool on = button.getToggleState();

    if (backgroundColour.isOpaque())
    {
        g.setColour(pressed ? backgroundDownColour : on ? backgroundOnColour : backgroundColour);
        g.fillRect(button.getLocalBounds());
    }
    if (!shapeVisible)
        return;

    // Both paddings are shares of the height, so a 40 pixel high button with paddingX 10 loses 4
    // pixels on each side whatever its width. The insets come off afterwards in pixels, limited so
    // that the size never becomes negative.
    const float px = H * paddingX / 100.0f, py = H * paddingY / 100.0f;
    juce::Rectangle<float> r(px, py, juce::jmax(W - 2.0f * px, 0.0f), juce::jmax(H - 2.0f * py, 0.0f));
    r = r.withTrimmedLeft(juce::jmin((float)insetLeft, r.getWidth()))
            .withTrimmedTop(juce::jmin((float)insetTop, r.getHeight()));
    r.setSize(juce::jmax(r.getWidth() - (float)insetRight, 0.0f), juce::jmax(r.getHeight() - (float)insetBottom, 0.0f));

    // The real mouse state is read here as well as the pressed argument, because a caller may pass
    // false while the button is held, as KXDrawableButton does when it toggles.
    const bool downState = button.getState() == juce::Button::buttonDown;
    if (useSquircleImage)
    {
        // The picture replaces the whole shape: ring, glow and the disabled colour do not apply in
        // this mode.
        drawImageTinted(g, KXImageStore::getImage("squircle"), r, on || downState ? shapeOnColour : shapeColour,
                        juce::RectanglePlacement::centred);
        return;
    }
    if (squareShape)
    {
        const auto side = juce::jmin(r.getWidth(), r.getHeight());
        r = juce::Rectangle<float>(side, side).withCentre(r.getCentre());
    }

    juce::Path path;
    const auto corner = r.getHeight() * cornerRadius / 100.0f;
    path.addRoundedRectangle(r.getX(), r.getY(), r.getWidth(), r.getHeight(), corner, corner, roundTopLeft,
                             roundTopRight, roundBottomLeft, roundBottomRight);

    // In the two-layer look r shrinks to the inner layer, so the ring and the glow below follow
    // that layer and not the outer shape. The inset is a share of the button's height, while the
    // inner corner is a share of the inner layer's.
    if (activeInset > 0.0f && (on || downState))
    {
        g.setColour(shapeColour);
        g.fillPath(path);
        r = reduced(r, H * activeInset / 100.0f);
        g.setColour(shapeOnColour);
        g.fillRoundedRectangle(r, r.getHeight() * innerCornerRadius / 100.0f);
    }
    else
    {
        // Disabled wins over on, and on wins over pressed. The disabled and pressed colours count
        // only when fully opaque, so their transparent defaults leave the normal choice in place.
        auto fill = shapeColour;
        if (isDisabled(button) && shapeDisabledColour.isOpaque())
            fill = shapeDisabledColour;
        else if (on)
            fill = shapeOnColour;
        else if (pressed && shapeDownColour.isOpaque())
            fill = shapeDownColour;
        g.setColour(fill);
        g.fillPath(path);
    }

    if (ringVisible)
    {
        // A stroke is centred on its outline, so the outline moves in by half the thickness to
        // stay within the shape. Height 40 with thickness 5 moves it by 1, and the stroke is then
        // 5 % of the remaining 38, which is 1.9.
        r = reduced(r, r.getHeight() * 0.5f * ringThickness / 100.0f);
        g.setColour(ringColour);
        g.drawRoundedRectangle(r, r.getHeight() * cornerRadius / 100.0f, r.getHeight() * ringThickness / 100.0f);
    }

    if (pressGlow && (on || downState))
    {
        // The gradient ends at the corner of the reduced rectangle: for a 100 pixel square that is
        // 56.4 wide, so the glow fades out about 39.9 pixels from the centre, inside the ellipse's
        // radius of 50.
        const auto glow = reduced(r, r.getHeight() * 21.8f / 100.0f);
        const auto centre = glow.getWidth() > 0.0f && glow.getHeight() > 0.0f ? glow.getCentre() : glow.getTopLeft();
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xfff55464).withAlpha((juce::uint8)0x40), centre,
                                               juce::Colours::transparentBlack, glow.getTopLeft(), true));
        g.fillEllipse(r);
    }
}

//==============================================================================
KXTextButton::KXTextButton(juce::Colour background) : KXButton(background)
{
    // Opacity is fixed from the constructor's colour; a later change of backgroundColour does not
    // update it.
    setOpaque(background.isOpaque());
    setTriggeredOnMouseDown(true);
}

KXTextButton::~KXTextButton() = default;

int KXTextButton::countLines(const juce::String& text)
{
    // Neighbouring separators each count, so "a b" gives 2, two spaces between the letters give 3,
    // and an empty text gives 1.
    int n = 1;
    for (auto c : text)
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            ++n;
    return n;
}

void KXTextButton::mouseDown(const juce::MouseEvent& e)
{
    // The long press and onMouseDown come first because the framework's handler may already fire
    // the click, the button being triggered on mouse down.
    longPressDown(e);
    juce::TextButton::mouseDown(e);
}

void KXTextButton::mouseDrag(const juce::MouseEvent& e)
{
    if (onMouseDrag)
        onMouseDrag(e);
    juce::TextButton::mouseDrag(e);
}

void KXTextButton::mouseUp(const juce::MouseEvent& e)
{
    longPressUp(e);
    juce::TextButton::mouseUp(e);
}

void KXTextButton::mouseDoubleClick(const juce::MouseEvent& e)
{
    longPressDoubleClick(e);
}

void KXTextButton::paintButton(juce::Graphics& g, bool, bool down)
{
    const bool on = getToggleState();
    // A toggling button takes its pressed look from the toggle state, which outlasts the click.
    const bool pressed = getClickingTogglesState() ? on : down;
    drawShape(*this, g, pressed);

    const auto W = getWidth();
    const auto H = (float)getHeight();
    const auto shown = onText.isNotEmpty() && on ? onText : getButtonText();
    const auto lineHeight = H * textHeight / 100.0f;
    const auto font = getWavehaus128BoldFont(lineHeight, shown.length() >= 2 ? 0.1f : 0.0f);
    // A caption on a shape stays inside the shape, with a margin, at every font size.
    const float room = shapeVisible ? (float)W - 2.0f * H * (paddingX + 8.0f) / 100.0f : (float)W;
    // Only a single line is fitted. With W 100, H 40 and paddingX 2 on a visible shape, room is
    // 100 - 2 * 40 * 10 / 100 = 92.
    g.setFont(multiLine ? font : fittedToWidth(font, shown, juce::jmax(room, 0.0f)));
    g.setColour(!isEnabled() ? textDisabledColour : pressed || on ? textOnColour : textColour);

    if (multiLine)
    {
        const int n = countLines(shown);
        // The block is centred by the counted lines, and its first baseline lies one line height
        // below its top: H 100 with two lines of 32 gives 18 + 32 = 50.
        const int baseline = (int)(((H - (float)n * lineHeight) * 0.5f) + lineHeight);
        g.drawMultiLineText(shown, 0, baseline, W, juce::Justification::centred, 0.0f);
    }
    else
    {
        g.drawText(shown, getLocalBounds(), juce::Justification::centred, true);
    }
}

//==============================================================================
KXDrawableButton::KXDrawableButton(juce::Colour background)
    : juce::DrawableButton({}, juce::DrawableButton::ImageFitted), KXButton(background)
{
    setOpaque(background.isOpaque());
    setTriggeredOnMouseDown(true);
}

KXDrawableButton::~KXDrawableButton() = default;

void KXDrawableButton::mouseDown(const juce::MouseEvent& e)
{
    longPressDown(e);
    juce::DrawableButton::mouseDown(e);
}

void KXDrawableButton::mouseDrag(const juce::MouseEvent& e)
{
    if (onMouseDrag)
        onMouseDrag(e);
    juce::DrawableButton::mouseDrag(e);
}

void KXDrawableButton::mouseUp(const juce::MouseEvent& e)
{
    longPressUp(e);
    juce::DrawableButton::mouseUp(e);
}

void KXDrawableButton::mouseDoubleClick(const juce::MouseEvent& e)
{
    longPressDoubleClick(e);
}

namespace
{
// How wide a button's text may be in `area`, placed as `justification` says, without reaching its image.
float widthClearOfImage(const KXDrawableButton& button, juce::Rectangle<float> area,
                        juce::Justification justification)
{
    // The picture keeps its proportions inside the image bounds, so its real edges are worked out
    // first; otherwise the text would give way to empty space.
    const auto* image = button.getCurrentImage();
    auto icon = button.getImageBounds();
    if (image != nullptr && !image->getDrawableBounds().isEmpty())
        icon = juce::RectanglePlacement(juce::RectanglePlacement::centred)
                   .appliedTo(image->getDrawableBounds(), icon);
    const float centre = area.getCentreX();
    // An image beside the text, not behind it, keeps a gap to it at every font size.
    if (image == nullptr || icon.isEmpty() || icon.getBottom() <= area.getY() ||
        icon.getY() >= area.getBottom() || (icon.getX() < centre && icon.getRight() > centre))
        return area.getWidth();
    const float gap = area.getHeight() * 0.12f;
    float left = area.getX(), right = area.getRight();
    if (icon.getCentreX() < centre)
        left = juce::jmax(left, icon.getRight() + gap);
    else
        right = juce::jmin(right, icon.getX() - gap);
    // Centred text grows to both sides, so the nearer limit counts twice. An area from 30 to 100
    // and 40 high, with an image ending at 35, has its left limit at 39.8 and its centre at 65,
    // which allows 50.4.
    if (justification.testFlags(juce::Justification::horizontallyCentred))
        return juce::jmax(0.0f, 2.0f * juce::jmin(centre - left, right - centre));
    if (justification.testFlags(juce::Justification::right))
        return juce::jmax(0.0f, area.getRight() - left);
    return juce::jmax(0.0f, right - area.getX());
}
} // namespace

void KXDrawableButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    // A toggling button never passes a pressed state on; its toggle state selects the text colour
    // instead.
    const bool pressed = getClickingTogglesState() ? false : down;
    drawShape(*this, g, pressed);
    juce::DrawableButton::paintButton(g, highlighted, pressed);

    if (text.isEmpty())
        return;
    const auto W = (float)getWidth();
    const auto H = (float)getHeight();
    // The image's share comes off one side and the inset off the other: W 200 with shares of 30
    // and 5 puts the text at 60 to 190, or at 10 to 140 when it is on the left.
    const auto iw = W * imageWidthForText / 100.0f;
    const auto ti = W * textInset / 100.0f;
    const auto tw = juce::jmax(juce::jmax(W - iw, 0.0f) - ti, 0.0f);
    const juce::Rectangle<float> area(textOnLeft ? ti : iw, 0.0f, tw, H);
    const juce::Justification justification(textJustification);
    // The font is fitted to the width clear of the image, but the text is drawn in the whole area
    // so that its alignment does not shift.
    g.setFont(fittedToWidth(getWavehaus128BoldFont(H * textHeight / 100.0f, 0.1f), text,
                            widthClearOfImage(*this, area, justification)));
    g.setColour(pressed || getToggleState() ? textOnColour
                : highlighted && textOverColour.isOpaque() ? textOverColour
                                                           : textColour);
    g.drawText(text, area, justification, true);
}

juce::Rectangle<float> KXDrawableButton::getImageBounds() const
{
    const auto W = (float)getWidth();
    const auto H = (float)getHeight();
    const auto m = H * imageMargin / 100.0f;
    const auto side = juce::jmax(H - 2.0f * m, 0.0f);

    if (imageJustification == juce::Justification::left)
        return {W * imageOffsetX / 100.0f, m + H * imageOffsetY / 100.0f, side, side};
    if (imageJustification == juce::Justification::centred)
    {
        // With text present the image is centred in the half the text does not take. For 200 by
        // 40, margin 30 and text on the right, bx is (100 - 40) / 2 = 30, and a 16 pixel image
        // starts at 42, centred on 50.
        const int w = getWidth(), h = getHeight();
        const int half = text.isNotEmpty() ? (int)((float)w * 50.0f / 100.0f) : 0;
        const int start = textOnLeft && text.isNotEmpty() ? half : 0;
        const int bx = (juce::jmax(w - half, 0) - h) / 2 + start;
        return {(float)bx + m + W * imageOffsetX / 100.0f, m + H * imageOffsetY / 100.0f, side, side};
    }
    // Justifications other than exactly left or centred give the image no area.
    return {};
}
