#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "ui/shell/KXButton.h"

class KXManager;

// A bar of equal cells on which the user picks a contiguous part, first and last position inclusive:
// the played steps of the shown track (32, or 24 in triplet mode) or, in zoom mode, the visible part
// of a waveform (100 positions). The bar keeps only its two positions and tells its listeners, whose
// business it is to write the model. The bar owns the undo step of every user change: a press-drag-
// release gesture is one step however many cells it crosses (closed at the release), a double-click
// reset or a zoom button click is one step of its own; listeners never open or close one. The invisible "First Step" and "Last Step" children mark the two end cells for the MIDI-learn
// overlay.
class KXRangeBar : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void rangeStartChanged(uint8_t start) = 0;
        virtual void rangeEndChanged(uint8_t end) = 0;
        virtual void rangeBoundsChanged(uint8_t start, uint8_t end) = 0;
    };

    enum class DragMode
    {
        startHandle,
        endHandle,
        moveRange,
        idle
    };

    KXRangeBar(KXManager& manager, bool zoomMode);

    // Each clamps to the last position. With sendNotification a change opens an undo step and is
    // reported; otherwise the bar only shows it.
    void setStart(uint8_t position, juce::NotificationType notification);
    void setEnd(uint8_t position, juce::NotificationType notification);
    // Callers pass start <= end. In zoom mode the ends never meet.
    void setRange(uint8_t start, uint8_t end, juce::NotificationType notification);
    uint8_t getStart() const { return start; }
    uint8_t getEnd() const { return end; }

    void addListener(Listener* l) { listeners.add(l); }
    void removeListener(Listener* l) { listeners.remove(l); }

    // 100 in zoom mode, else 24 when the shown track plays triplets, 32 otherwise; read from the
    // model at every use.
    int getPositionCount() const;
    uint8_t getLastPosition() const { return (uint8_t)(getPositionCount() - 1); }
    DragMode getDragMode() const { return dragMode; }
    bool isZoomMode() const { return zoomMode; }
    juce::Component& getFirstStepAnchor() { return *firstStepAnchor; }
    juce::Component& getLastStepAnchor() { return *lastStepAnchor; }

    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void resized() override;

private:
    int positionAt(float x) const;
    float handleZone() const { return (float)getWidth() * 0.03125f; }
    void startUndoStep();
    int startPixel() const;
    int endPixel() const;

    KXManager& manager;
    DragMode dragMode = DragMode::idle;
    bool zoomMode;
    uint8_t start = 0;
    uint8_t end;
    uint8_t minLength;
    uint8_t pressedStep = 0;
    float stepWidth = 0.0f;
    std::unique_ptr<juce::Component> firstStepAnchor, lastStepAnchor;
    juce::ListenerList<Listener> listeners;
};

// The sample editor's zoom: a range bar of 100 positions between a "-" and a "+" button that narrow
// and widen the window by one position at each end.
class KXZoomRangeBar : public juce::Component
{
public:
    explicit KXZoomRangeBar(KXManager& manager);

    void paint(juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<KXRangeBar> rangeBar;
    std::unique_ptr<KXTextButton> plusButton, minusButton;
};
