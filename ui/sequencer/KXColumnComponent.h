#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The clickable overlay of one beat column while copy-columns mode is on; the selected source
// column shows the copy mark.
class KXColumnComponent : public juce::Component
{
public:
    KXColumnComponent() { setOpaque(false); }

    void paint(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override
    {
        if (onPress)
            onPress();
    }

    std::function<void()> onPress;
    bool active = false;
};
