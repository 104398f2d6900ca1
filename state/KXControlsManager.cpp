#include "state/KXControlsManager.h"

#include "state/KXManager.h"

KXControlsManager::KXControlsManager(KXManager& m) : manager(m)
{
    parameters.reserve(NumExposedParameters);
    for (auto& flag : pending)
        flag.store(false);
}

KXControlsManager::~KXControlsManager()
{
    cancelPendingUpdate();
}

bool KXControlsManager::hasHostParameters()
{
    return !juce::JUCEApplicationBase::isStandaloneApp();
}

void KXControlsManager::addHostParameter(juce::AudioProcessorParameter* parameter)
{
    jassert(parameters.size() < (size_t)NumExposedParameters);
    parameters.push_back(parameter);
}

juce::AudioProcessorParameter* KXControlsManager::getHostParameter(int id) const
{
    return id >= 0 && (size_t)id < parameters.size() ? parameters[(size_t)id] : nullptr;
}

void KXControlsManager::setValueNotifyingHost(KXExposedParameterId id, float value)
{
    if (id >= NumExposedParameters)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        pushNow(id, value);
        return;
    }

    pendingValues[id].store(value, std::memory_order_relaxed);
    pending[id].store(true, std::memory_order_release);
    triggerAsyncUpdate();
}

void KXControlsManager::handleAsyncUpdate()
{
    for (int id = 0; id < NumExposedParameters; ++id)
        if (pending[(size_t)id].exchange(false, std::memory_order_acquire))
            pushNow(id, pendingValues[(size_t)id].load(std::memory_order_relaxed));
}

void KXControlsManager::pushNow(int id, float value)
{
    auto* parameter = getHostParameter(id);
    if (parameter == nullptr)
        return;

    // Continuous values are bracketed as a gesture so hosts record them as one move.
    const bool gesture = !parameter->isBoolean();
    if (gesture)
        parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(value);
    if (gesture)
        parameter->endChangeGesture();
}
