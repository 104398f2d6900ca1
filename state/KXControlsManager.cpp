#include "state/KXControlsManager.h"

#include "state/KXExposedParameter.h"
#include "state/KXManager.h"
#include "state/KXProcessor.h"

namespace
{
using ExposedParameter = KXControlsManager::ExposedParameter;

// The restore epoch of a parameter, for a push read now; other parameters have none.
uint32_t restoreEpochOf(juce::AudioProcessorParameter& parameter)
{
    auto* exposed = dynamic_cast<ExposedParameter*>(&parameter);
    return exposed != nullptr ? exposed->restoreEpoch() : 0;
}

// Whether the calling message thread is one this library started rather than the host's. A Linux
// plug-in whose host has lent it no thread (no editor open) runs its messages on a thread of its
// own, and a value told from there writes the wrapper's edit controller while the host's own thread
// writes it too.
bool messagesRunOnAThreadOfOurOwn()
{
    return juce::Thread::getCurrentThread() != nullptr;
}

// A value to the host: inside a change gesture unless the parameter is a switch or an editor
// control holds one open already; dropped once a state restore has begun since the epoch was read.
// Where the host has lent no thread, it goes with the next block, as the parameter changes the
// processor reports, which the host hands to its edit controller itself.
void push(juce::AudioProcessorParameter& parameter, float value, uint32_t epoch)
{
    auto* exposed = dynamic_cast<ExposedParameter*>(&parameter);
    if (exposed != nullptr && !exposed->mayPush(epoch))
        return;
    if (exposed != nullptr && messagesRunOnAThreadOfOurOwn())
    {
        exposed->tellWithNextBlock();
        return;
    }
    // Continuous values are bracketed as a gesture so hosts record them as one move.
    const bool gesture = !parameter.isBoolean() && (exposed == nullptr || !exposed->inGesture.load());
    if (gesture)
        parameter.beginChangeGesture();
    // Checked again as the value leaves: the gesture's listeners take time, and a restore that
    // began meanwhile replaced the value.
    if (exposed == nullptr)
        parameter.setValueNotifyingHost(value);
    else if (exposed->mayPush(epoch))
        exposed->sendToHost(value);
    if (gesture)
        parameter.endChangeGesture();
}
} // namespace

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
    if (id >= NumExposedParameters || ExposedParameter::restoringOnThisThread(*this))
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
    auto* parameter = getHostParameter(id);
    if (parameter == nullptr)
        return;
    // Read before the model is: a restore that begins after this drops the push.
    const auto epoch = restoreEpochOf(*parameter);
    if (!pending[(size_t)id].exchange(false, std::memory_order_acq_rel))
        return;
    // A real parameter pushes what the model holds now: a value queued earlier may have been
    // overtaken by a change made on this thread.
    auto* exposed = dynamic_cast<ExposedParameter*>(parameter);
    push(*parameter,
         exposed != nullptr ? exposed->getValue() : pendingValues[(size_t)id].load(std::memory_order_relaxed),
         epoch);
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
    if (auto* parameter = getHostParameter(id))
        push(*parameter, value, restoreEpochOf(*parameter));
}
