#pragma once

#include <functional>
#include <memory>

#include "engine/track/KXPlayhead.h"
#include "state/KXManager.h"
#include "ui/sequencer/KXStepper.h"
#include "ui/shell/KXButton.h"

// The infinity control of the control strip: an on/off toggle, the loop count N (1..32) between two
// arrows and, while the transport plays with infinity on, the loops still to go before the next
// variation. It shows the shown track and changes the selected track, or all of them.
class KXInfinityComponent : public juce::Component,
                            private KXTrack::Listener,
                            private KXManager::Listener,
                            private KXPlayhead::Listener
{
public:
    explicit KXInfinityComponent(KXManager& manager);
    ~KXInfinityComponent() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<KXStepper> timesStepper;
    std::unique_ptr<KXDrawableButton> increaseButton;
    std::unique_ptr<KXDrawableButton> decreaseButton;
    std::unique_ptr<juce::DrawableButton> infinityButton;

    // The number painted beside the count, and where; empty when nothing is painted.
    juce::String getRemainingText() const;
    juce::Rectangle<float> getRemainingArea() const;

private:
    void infinityChanged(uint8_t track, bool on) override;
    void infinityTimesChanged(uint8_t track, uint8_t times) override;
    void infinityCountChanged(uint8_t, uint8_t) override { repaint(); }
    void selectedTrackChanged(uint8_t selected) override;
    void playingChanged(bool) override { repaint(); }

    int shownTrack() const;
    template <typename Fn>
    void forEachTarget(Fn&& fn);
    void step(int delta);

    KXManager& manager;
};
