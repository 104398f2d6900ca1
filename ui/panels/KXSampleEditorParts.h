#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KXManager;

// Small pieces of the sample editor: the waveform of the selected track, a fade field and the zoom
// bar. Each only shows what it is given and reports the user's changes; the panel writes the model.

// The selected track's waveform between its zoom bounds, the played region lit and the fades drawn
// as ramps.
class KXSampleWaveformView : public juce::Component
{
public:
    explicit KXSampleWaveformView(KXManager& manager);
    void paint(juce::Graphics&) override;

private:
    KXManager& manager;
};

// A caption over a percentage: dragging up or down changes it, one undo step per drag.
class KXSampleFadeField : public juce::Component
{
public:
    KXSampleFadeField(KXManager& manager, juce::String caption, juce::Range<int> range);

    // Called after each change the user makes.
    std::function<void(int)> onValueChange;
    // Shows a value without calling anything.
    void setValue(int v);
    int getValue() const { return value; }
    juce::Range<int> getRange() const { return range; }
    // What a user drag of dy pixels (negative upwards) from the value at its start gives.
    int valueForDrag(int startValue, int dy) const;

    void paint(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void enablementChanged() override { repaint(); }

private:
    void userSets(int v);

    KXManager& manager;
    juce::String caption;
    juce::Range<int> range;
    int value;
    int dragStartValue = 0;
    bool dragging = false;
};

// The visible part of the waveform: a range 0..99 whose two ends and whole span are dragged, and
// which a double-click resets to 0..99. Drags report through the listener; setRange only shows.
class KXSampleZoomBar : public juce::Component
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void rangeStartChanged(uint8_t start) = 0;
        virtual void rangeEndChanged(uint8_t end) = 0;
        virtual void rangeBoundsChanged(uint8_t start, uint8_t end) = 0;
    };
    static constexpr uint8_t lastPosition = 99;

    void setListener(Listener* l) { listener = l; }
    // Shows a range, clamped to 0..99 with start < end; tells nobody.
    void setRange(int start, int end);
    uint8_t getStart() const { return start; }
    uint8_t getEnd() const { return end; }

    void paint(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;

private:
    int positionAt(float x) const;
    juce::Rectangle<float> barArea() const;

    enum class Drag
    {
        none,
        start,
        end,
        whole
    };
    Listener* listener = nullptr;
    uint8_t start = 0, end = lastPosition;
    Drag drag = Drag::none;
    int grabPosition = 0;
    uint8_t grabStart = 0, grabEnd = lastPosition;
};
