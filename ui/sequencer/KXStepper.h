#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class KXManager;

// A small box showing one integer of an inclusive range. Dragging across it changes the value (a drag
// over twice its width sweeps the whole range), and with an entry field a double-click lets the user
// type one. It never touches the model: the owner's onValueChange does, and model changes come back
// through setValue. When built undoable, each drag or typed entry is one undo step.
class KXStepper : public juce::Component
{
public:
    KXStepper(KXManager& manager, const juce::Range<int>& range, bool withTextEntry, bool undoable,
              int maxTextLength, juce::String allowedCharacters);
    ~KXStepper() override;

    // Called after each change the user makes and after a clamping setRange.
    std::function<void(int)> onValueChange;
    // Text shown for a value and first text of the entry; decimal when empty.
    std::function<juce::String(int)> valueToText;
    // Converts typed text; C atoi rules when empty.
    std::function<int(juce::String)> textToValue;

    bool drawBackground = true;
    juce::Colour backgroundColour{0xff3b3c53};
    juce::Colour textColour{0xffebebeb};
    float fontHeightPercent = 39.0f;
    float cornerPercent = 16.0f;
    bool horizontalDrag = true;

    // Shows a value as given: no clamping, no callback, no undo step.
    void setValue(int newValue);
    int getValue() const { return value; }
    // Clamps the value into the new range and reports it when that moved it.
    void setRange(juce::Range<int> newRange);
    juce::Range<int> getRange() const { return range; }

    bool isDragging() const { return dragging; }
    bool isEditing() const { return entryField != nullptr && entryField->isVisible(); }
    juce::TextEditor* getEntryField() const { return entryField.get(); }
    // The whole range passes under a drag of this many pixels.
    float getPixelsPerRange() const { return pixelsPerRange; }
    // The rolling display runs while dragging over ranges of at most 20 values.
    bool isRolling() const { return dragging && range.getLength() <= rollingLimit; }

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void enablementChanged() override { repaint(); }
    void paint(juce::Graphics&) override;
    void resized() override;

    static constexpr int rollingLimit = 19;
    static const juce::Colour disabledTextColour;

private:
    juce::String textFor(int v) const;
    void commitEntry();
    void hideEntry();
    void startUndoStep();
    void endUndoStep();
    bool ownsEvent(const juce::MouseEvent& e) const { return e.eventComponent == this; }
    // Visible itself and through every parent. The window is not asked, so a stepper inside an
    // editor that is only painted (pictures, tests) behaves as one on screen.
    bool isShownInTree() const;

    float pixelsPerRange = 0.0f;
    KXManager& manager;
    juce::Range<int> range;
    bool undoable;
    int value;
    std::unique_ptr<juce::TextEditor> entryField;
    bool dragging = false;
    int dragStartValue = 0;
    float dragOffset = 0.0f;
};

// A caption with a percentage stepper beside it, dragged upwards: the sample editor's fades.
class KXFadeComponent : public juce::Component
{
public:
    KXFadeComponent(KXManager& manager, juce::String caption, const juce::Range<int>& range);

    void paint(juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<KXStepper> stepper;
    std::unique_ptr<juce::Label> label;
};

// A caption with a pill-shaped two-digit stepper: the sequencer's delay and swing.
class KXSequencerSlider : public juce::Component
{
public:
    KXSequencerSlider(KXManager& manager, juce::String caption, const juce::Range<int>& range, bool horizontalDrag,
                      bool undoable);

    void paint(juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<KXStepper> stepper;
    std::unique_ptr<juce::Label> label;
};
