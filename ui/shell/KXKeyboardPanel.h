#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KXManager;
namespace vek
{
class Animator;
}

// The performance strip at the bottom of the window: four octaves of keys, the first cueing the
// eight tracks, the second soloing them, the last two recalling snapshots.
class KXKeyboardPanel : public juce::Component
{
public:
    static constexpr int numWhiteKeys = 28;

    KXKeyboardPanel(KXManager& manager, vek::Animator& animator);

    void paint(juce::Graphics&) override;

private:
    KXManager& manager;
    vek::Animator& animator;
};
