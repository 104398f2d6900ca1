#include "state/KXControlsManager.h"

#include "engine/track/KXTrack.h"
#include "state/KXManager.h"

namespace
{
// A generation request handed to the message thread, in one word: bit 0 set, bit 1 aiActive, bit 2
// notify, bits 4..5 the mode and bits 6..7 the selection (3 = absent).
constexpr uint32_t absentChoice = 3;

uint32_t packRequest(bool aiActive, bool notify, std::optional<KXDiceMode> mode,
                     std::optional<KXGenerationSelection> selection)
{
    const uint32_t m = mode ? (uint32_t)*mode : absentChoice;
    const uint32_t s = selection ? (uint32_t)*selection : absentChoice;
    return 1u | (aiActive ? 2u : 0u) | (notify ? 4u : 0u) | ((m & 3u) << 4) | ((s & 3u) << 6);
}
} // namespace

KXControlsManager::KXControlsManager(KXManager& m) : manager(m)
{
    parameters.reserve(NumExposedParameters);
    for (auto& flag : pending)
        flag.store(false);
    for (auto& request : pendingGenerations)
        request.store(0);
    generationQueue.add(this);
}

KXControlsManager::~KXControlsManager()
{
    generationQueue.remove(this);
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

void KXControlsManager::randomize(uint8_t scope, bool aiActive, bool notify, std::optional<KXDiceMode> mode,
                                  std::optional<KXGenerationSelection> selection)
{
    auto* const messageManager = juce::MessageManager::getInstanceWithoutCreating();
    const bool onMessageThread = messageManager == nullptr || messageManager->isThisTheMessageThread();
    if (!onMessageThread || generating)
    {
        // Scopes beyond the tracks generate nothing anyway.
        if (scope <= NumTracks)
        {
            // One queued call runs every request made until it runs.
            const auto previous = pendingGenerations[scope].exchange(
                packRequest(aiActive, notify, mode, selection), std::memory_order_acq_rel);
            if (previous == 0)
                generationQueue.call([](KXGenerationRunner& r) { r.runPendingGenerations(); });
        }
        return;
    }

    generate(scope, aiActive, notify, mode.value_or(manager.diceMode.load()),
             selection.value_or(KXGenerationSelection::All));
}

void KXControlsManager::generate(uint8_t scope, bool aiActive, bool notify, KXDiceMode mode,
                                 KXGenerationSelection selection)
{
    const juce::ScopedValueSetter<bool> running(generating, true);
    generationCount.fetch_add(1, std::memory_order_relaxed);
    auto& picker = patternPicker;

    if (mode == KXDiceMode::Random)
    {
        const auto percent = juce::jlimit(0, 100, (int)manager.globalComplexityPercentage.load());
        picker.setComplexity(percent);
        picker.prepareRandomPatterns(scope == 0 ? (uint8_t)NumTracks : (uint8_t)1, aiActive,
                                     selection == KXGenerationSelection::Sounds,
                                     KXPatternPicker::levelOfComplexity(percent));
        // Nothing to take the patterns from: no change, no undo step.
        if (!picker.hasQueuedKeys())
            return;
    }

    // The undo step opens here once the action manager exists (startAction ... endAction).
    if (mode != KXDiceMode::Remix && selection != KXGenerationSelection::Sounds)
        resetLinearGroupTracks();

    if (scope == 0)
    {
        for (int n = 0; n < NumTracks; ++n)
            manager.getTrack(n)->randomizeAll(aiActive, mode, selection, notify);
    }
    else if (auto* track = manager.getTrack(scope - 1))
    {
        track->randomizeAll(aiActive, mode, selection, notify);
    }
    // ... and closes here.
}

void KXControlsManager::resetLinearGroupTracks()
{
    if (manager.selectedTrack.load() != 0)
        return;
    for (int n = 0; n < NumTracks; ++n)
    {
        auto* track = manager.getTrack(n);
        if (track->isLinearGroup() && !track->getDice().lockSteps)
            track->erase();
    }
}

void KXControlsManager::runPendingGenerations()
{
    for (size_t scope = 0; scope < pendingGenerations.size(); ++scope)
    {
        const auto request = pendingGenerations[scope].exchange(0, std::memory_order_acquire);
        if (request == 0)
            continue;
        const auto m = (request >> 4) & 3u;
        const auto s = (request >> 6) & 3u;
        randomize((uint8_t)scope, (request & 2u) != 0, (request & 4u) != 0,
                  m == absentChoice ? std::optional<KXDiceMode>{} : std::optional<KXDiceMode>((KXDiceMode)m),
                  s == absentChoice ? std::optional<KXGenerationSelection>{}
                                    : std::optional<KXGenerationSelection>((KXGenerationSelection)s));
    }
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
