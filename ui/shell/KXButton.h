#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

#include "ui/sequencer/KXLongPressHandler.h"

// What the editor's text and image buttons share: a configurable rounded shape drawn behind the
// content, a long press, and the raw mouse events handed to optional callbacks. Panels set the
// public fields after construction. Percentages are of the button's height unless said otherwise.
class KXButton
{
public:
    explicit KXButton(juce::Colour background) : backgroundColour(background) {}

    bool shapeVisible = false;
    bool squareShape = false;
    bool ringVisible = false;
    bool useSquircleImage = false;
    float paddingX = 0.0f, paddingY = 0.0f;
    float activeInset = 0.0f;       // > 0: two-layer look while on or pressed
    float cornerRadius = 16.0f;      // % of the shape's height
    float innerCornerRadius = 10.0f; // % of the inner layer's height
    float ringThickness = 3.0f;      // % of the shape's height
    int insetTop = 0, insetLeft = 0, insetRight = 0, insetBottom = 0; // pixels
    bool roundTopLeft = true, roundTopRight = true, roundBottomLeft = true, roundBottomRight = true;
    juce::Colour backgroundColour;
    juce::Colour backgroundDownColour{0x00000000};
    juce::Colour backgroundOnColour{0x00000000};
    juce::Colour shapeColour{0xff3b3c53};
    juce::Colour shapeOnColour{0xff6c495f};
    juce::Colour shapeDisabledColour{0x00000000};
    juce::Colour shapeDownColour{0x00000000};
    juce::Colour ringColour{0xff6c495f};
    std::function<void(const juce::MouseEvent&)> onMouseDown, onMouseDrag, onMouseUp, onMouseDoubleClick;
    std::function<void()> onLongPress;
    bool pressGlow = false;
    int longPressMs = 500;

    // Turns the long press on with the default duration.
    void setOnLongPress(std::function<void()> callback);
    bool isLongPressEnabled() const { return longPressEnabled; }

    // Draws the background and the shape for the button's current state.
    void drawShape(juce::Button& button, juce::Graphics& g, bool pressed) const;

protected:
    // The mouse steps both buttons run around the framework's own handling.
    void longPressDown(const juce::MouseEvent& e);
    void longPressUp(const juce::MouseEvent& e);
    void longPressDoubleClick(const juce::MouseEvent& e);

private:
    std::unique_ptr<KXLongPressHandler> longPressHandler;
    bool longPressEnabled = false;
};

class KXTextButton : public juce::TextButton, public KXButton
{
public:
    explicit KXTextButton(juce::Colour background);
    ~KXTextButton() override;

    float textHeight = 32.0f; // % of the height
    juce::String onText;      // shown instead of the text while on, when set
    juce::Colour textColour{0xff858aab};
    juce::Colour textOnColour{0xffff6e81};
    juce::Colour textDisabledColour{0xff585c72};
    bool multiLine = false;

    // Pieces of a multi-line text: cut at every space, line feed, carriage return and tab.
    static int countLines(const juce::String& text);

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;
};

class KXDrawableButton : public juce::DrawableButton, public KXButton
{
public:
    explicit KXDrawableButton(juce::Colour background);
    ~KXDrawableButton() override;

    float imageMargin = 30.0f; // % of the height kept free above and below the image
    float imageOffsetX = 0.0f; // % of the width
    float imageOffsetY = 0.0f; // % of the height
    float textInset = 0.0f;    // % of the width
    float imageWidthForText = 30.0f;
    float textHeight = 35.0f;
    bool textOnLeft = false;
    juce::Colour textColour{0xff858aab};
    juce::Colour textOnColour{0xffff6e81};
    juce::Colour textOverColour{0x00000000};
    int imageJustification = juce::Justification::centred;
    int textJustification = juce::Justification::centred;
    juce::String text;

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;
    juce::Rectangle<float> getImageBounds() const override;
};
