#pragma once

#include "support/gui/Animator.h"
#include "testing/EditorFixture.h"
#include "ui/controls/KXControlPanel.h"

namespace testing_support
{
// A mouse event on a component, as the framework hands it to the component and its mouse listeners.
inline juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {},
                                bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1,
                            dragged);
}

inline juce::MouseEvent pressOn(juce::Component& c)
{
    return mouseAt(c, c.getLocalBounds().getCentre().toFloat());
}

// A control panel of a processor in a throw-away home, laid out at the window's default size.
class ControlPanelFixture : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        gradient.addColour(0.0, juce::Colour(0xff5a5c7c));
        gradient.addColour(1.0, juce::Colour(0xff4e506c));
    }

    void TearDown() override
    {
        panel.reset();
        EditorFixture::TearDown();
    }

    KXControlPanel& makePanel(int width = 1024, int height = 210)
    {
        panel = std::make_unique<KXControlPanel>(model(), animator, gradient);
        panel->setSize(width, height);
        return *panel;
    }

    vek::Animator animator;
    juce::ColourGradient gradient;
    std::unique_ptr<KXControlPanel> panel;
};
} // namespace testing_support
