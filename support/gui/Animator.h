#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <unordered_map>
#include <vector>

namespace vek
{
// Drives the small animations of the editor from one 20 ms timer. A component hands in a step
// function that advances its animation by one tick and answers whether it wants another one; the
// entry goes when the function answers false or the component is deleted. The timer runs only while
// something animates. Message thread only.
class Animator : private juce::Timer
{
public:
    using StepFunction = std::function<bool()>;
    static constexpr int intervalMs = 20;

    Animator();
    ~Animator() override;

    // Replaces the component's running animation, if any, without calling the old step again.
    void animate(juce::Component* component, StepFunction step);
    bool isAnimating(juce::Component* component) const;
    size_t getNumAnimations() const { return entries.size(); }
    bool isTicking() const { return isTimerRunning(); }

private:
    struct Entry
    {
        juce::WeakReference<juce::Component> component;
        StepFunction step;
    };

    void timerCallback() override;

    std::unordered_map<juce::Component*, Entry> entries;
    std::vector<juce::Component*> visiting;

    JUCE_DECLARE_NON_COPYABLE(Animator)
};
} // namespace vek
