#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <unordered_map>
#include <vector>

#include "support/gui/DisplayTick.h"

namespace vek
{
// Drives the small animations of the editor from the shared 20 ms display clock, in the same
// wake-ups as the meters and step highlights. A component hands in a step function that advances its
// animation by one tick and answers whether it wants another one; the entry goes when the function
// answers false or the component is deleted. It ticks only while something animates. Message thread
// only.
class Animator
{
public:
    using StepFunction = std::function<bool()>;
    static constexpr int intervalMs = DisplayTick::intervalMs;

    Animator();
    ~Animator();

    // Replaces the component's running animation, if any, without calling the old step again.
    void animate(juce::Component* component, StepFunction step);
    bool isAnimating(juce::Component* component) const;
    size_t getNumAnimations() const { return entries.size(); }
    bool isTicking() const { return tick.isRunning(); }

private:
    struct Entry
    {
        juce::WeakReference<juce::Component> component;
        StepFunction step;
    };

    void advance();

    std::unordered_map<juce::Component*, Entry> entries;
    std::vector<juce::Component*> visiting;
    DisplayTick tick{[this] { advance(); }};

    JUCE_DECLARE_NON_COPYABLE(Animator)
};
} // namespace vek
