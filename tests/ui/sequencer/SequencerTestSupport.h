#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/track/KXPlayhead.h"
#include "state/KXAppSettings.h"
#include "state/KXManager.h"

namespace sequencer_test
{
// A pointer event on a component as the framework would deliver it: position now, position at the
// press, number of clicks.
inline juce::MouseEvent mouseEvent(juce::Component& c, juce::Point<float> at, juce::Point<float> downAt,
                                   int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, {},
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt, now,
                            clicks, false);
}

// Undo steps closed since the ring's head was `before`.
inline int stepsSince(const KXActionManager& actions, uint8_t before)
{
    return (actions.getHead() - before + KXActionManager::historySize) % KXActionManager::historySize;
}

// Collects what a component and its children ask to repaint, in the component's coordinates.
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        whole = true;
        return false;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.add(area);
        return false;
    }
    void releaseResources() override {}

    juce::RectangleList<int> areas;
    bool whole = false;
};

// Installing the recorder repaints the panel once: that is not counted.
inline RepaintRecorder* installOn(juce::Component& c, RepaintRecorder* recorder)
{
    c.setCachedComponentImage(recorder);
    recorder->areas.clear();
    recorder->whole = false;
    return recorder;
}

// A model without a processor, undo steps kept out of snapshots.
struct Model
{
    Model() { KXAppSettings::instance().autosaveRemix = false; }

    KXPlayhead playhead;
    KXManager model{playhead};
};

// The top of a component tree, visible like an editor window.
struct DesktopWindow : juce::Component
{
    DesktopWindow(int w, int h)
    {
        setSize(w, h);
        setVisible(true);
    }
};
} // namespace sequencer_test
