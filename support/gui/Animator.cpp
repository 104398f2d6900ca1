#include "support/gui/Animator.h"

namespace vek
{
Animator::Animator() = default;

Animator::~Animator()
{
    tick.stop();
}

void Animator::animate(juce::Component* component, StepFunction step)
{
    entries[component] = Entry{juce::WeakReference<juce::Component>(component), std::move(step)};
    tick.start();
}

bool Animator::isAnimating(juce::Component* component) const
{
    return entries.find(component) != entries.end();
}

void Animator::advance()
{
    // Visit a snapshot of the keys: a step may start or replace animations, which can rehash the map.
    visiting.clear();
    for (const auto& entry : entries)
        visiting.push_back(entry.first);

    for (auto* key : visiting)
    {
        auto it = entries.find(key);
        if (it == entries.end())
            continue;
        auto step = it->second.step;
        const bool more = it->second.component.get() != nullptr && step && step();
        if (!more)
            entries.erase(key);
    }
    // Nothing animates: no idle ticks until the next animation starts.
    if (entries.empty())
        tick.stop();
}
} // namespace vek
