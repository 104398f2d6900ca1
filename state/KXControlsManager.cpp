#include "state/KXControlsManager.h"

#include "state/KXExposedParameter.h"
#include "state/KXManager.h"
#include "state/KXProcessor.h"

KXControlsManager::KXControlsManager(KXManager& m) : manager(m)
{
    parameters.reserve(NumExposedParameters);
    for (auto& flag : pending)
        flag.store(false);
    for (auto& flag : unannounced)
        flag.store(false);

    // The parameters read the model only when asked, so they may exist before the tracks do.
    if (auto* processor = manager.getProcessor(); processor != nullptr && hasHostParameters())
        for (int id = 0; id < NumExposedParameters; ++id)
        {
            auto parameter = ExposedParameter::create(*this, (KXExposedParameterId)id);
            parameters.push_back(parameter.get());
            processor->addParameter(parameter.release());
        }
}

KXControlsManager::~KXControlsManager() = default;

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

    // Handed over without locking or allocating (the audio thread may get here): one queued push per
    // parameter at most, which pushes the latest value. Queued pushes die with the inbox. A push
    // dropped while the message thread stands still leaves the next change free to post again.
    pendingValues[id].store(value, std::memory_order_relaxed);
    if (!pending[id].exchange(true, std::memory_order_acq_rel))
        if (!inbox.post([this, id] { pushPending(id); }))
            pending[id].store(false, std::memory_order_release);
}

void KXControlsManager::pushPending(int id)
{
    if (!pending[(size_t)id].exchange(false, std::memory_order_acq_rel))
        return;
    // A real parameter pushes what the model holds now: a value queued earlier may have been
    // overtaken by a change made on this thread, and pushing it would set the model back.
    auto* exposed = dynamic_cast<ExposedParameter*>(getHostParameter(id));
    pushNow(id, exposed != nullptr ? exposed->getValue()
                                   : pendingValues[(size_t)id].load(std::memory_order_relaxed));
}

void KXControlsManager::scheduleAnnouncement(int id)
{
    unannounced[(size_t)id].store(true);
    if (announcementDue.load() || announcementDue.exchange(true))
        return;
    // On the message thread a posted message waits for the next turn of its loop; elsewhere the
    // inbox queues without locking or allocating. Both die with this object.
    if (juce::MessageManager::existsAndIsCurrentThread())
        announcer.triggerAsyncUpdate();
    else if (!inbox.post([this] { announceNow(); }))
        announcementDue.store(false); // the values stay marked for the next announcement
}

void KXControlsManager::announceNow()
{
    // Cleared first: a value stored from here on schedules the next announcement.
    announcementDue.store(false);
    for (int id = 0; id < NumExposedParameters; ++id)
        if (unannounced[(size_t)id].load(std::memory_order_relaxed) && unannounced[(size_t)id].exchange(false))
            if (auto* exposed = dynamic_cast<ExposedParameter*>(getHostParameter(id)))
                exposed->announce();
}

void KXControlsManager::setTemporarilyRandomForTrack(bool on, int track, bool notify, bool fromHost)
{
    if (track < 0)
        track = manager.selectedTrack.load();
    if (track > NumTracks)
        return;
    for (int t = 0; t < NumTracks; ++t)
        if (track == 0 || track == t + 1)
            if (auto* target = manager.getTrack(t))
                target->setTemporarilyRandom(on, notify);

    if (hasHostParameters() && !fromHost)
        setValueNotifyingHost(trackParameterId(TemporarilyRandomizeAllParameter, track), on ? 1.0f : 0.0f);
}

void KXControlsManager::randomizeFromHost(uint8_t scope)
{
    // The host may write from its audio thread: the genre tags are read where the generation runs.
    inbox.post([this, scope] { randomize(scope, manager.getPresetManager().hasGenreRandomTags(), true); });
}

void KXControlsManager::pushNow(int id, float value)
{
    auto* parameter = getHostParameter(id);
    if (parameter == nullptr)
        return;

    // Continuous values are bracketed as a gesture so hosts record them as one move.
    // A control that holds a gesture open already brackets them.
    auto* exposed = dynamic_cast<ExposedParameter*>(parameter);
    const bool gesture = !parameter->isBoolean() && (exposed == nullptr || !exposed->inGesture.load());
    if (gesture)
        parameter->beginChangeGesture();
    if (exposed != nullptr)
        exposed->sendToHost(value);
    else
        parameter->setValueNotifyingHost(value);
    if (gesture)
        parameter->endChangeGesture();
}
