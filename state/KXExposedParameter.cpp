#include "state/KXExposedParameter.h"

#include <cmath>
#include <cstring>

#include "state/KXManager.h"
#include "support/RealtimeThread.h"
#include "support/tables/KXMusicalTables.h"

namespace kx::host
{
double roundHalfToEven(double x)
{
    // Adding and taking away 1.5 * 2^52 leaves no bits below the units, and the addition rounds
    // ties to even as floating point does by default: no library call on every pan a host sends.
    constexpr double shifter = 6755399441055744.0;
    if (!(std::abs(x) < 0x1p51))
        return x; // already whole, or not a number
    return (x + shifter) - shifter;
}

int panFromValue(float v)
{
    return juce::jlimit(-50, 50, (int)roundHalfToEven(100.0 * (double)v - 50.0));
}

float valueFromPan(int pan)
{
    return (float)(pan + 50) / 100.0f;
}

int noteLengthFromValue(float v)
{
    return juce::jlimit(0, NumNoteLengths - 1, (int)roundHalfToEven(11.0 * (double)v));
}

float hertzFromValue(float v)
{
    return 19980.0f * v + 20.0f;
}

float valueFromHertz(float hertz)
{
    return (hertz - 20.0f) / 19980.0f;
}

float resonanceFromValue(float v)
{
    return 14.0f * v + 1.0f;
}

float valueFromResonance(float resonance)
{
    return (resonance - 1.0f) / 14.0f;
}

uint8_t percentFromValue(float v)
{
    // Truncated, with a little slack so that percent / 100 as a float comes back as the same percent.
    return (uint8_t)juce::jlimit(0, 100, (int)std::trunc(100.0 * (double)v + 1.0e-4));
}
} // namespace kx::host

namespace
{
using Kind = KXControlsManager::ExposedParameter::Kind;

struct KindRange
{
    int first;
    Kind kind;
};

// The first id of each kind, in id order.
constexpr KindRange kindRanges[] = {
    {MasterVolumeParameter, Kind::MasterVolume},
    {TrackVolumeParameter, Kind::Volume},
    {TrackPanParameter, Kind::Pan},
    {TrackQuantizationParameter, Kind::Quantization},
    {TrackFilterFrequencyParameter, Kind::FilterFrequency},
    {TrackFilterResonanceParameter, Kind::FilterResonance},
    {TrackMuteParameter, Kind::Mute},
    {TrackSoloParameter, Kind::Solo},
    {RandomizeAllParameter, Kind::Randomize},
    {TemporarilyRandomizeAllParameter, Kind::TemporarilyRandomize},
    {TrackFilterActiveParameter, Kind::FilterActive},
    {ComplexityParameter, Kind::Complexity},
};

int firstIdOf(Kind kind)
{
    for (const auto& r : kindRanges)
        if (r.kind == kind)
            return r.first;
    return 0;
}

bool isSwitch(Kind kind)
{
    return kind == Kind::Mute || kind == Kind::Solo || kind == Kind::Randomize ||
           kind == Kind::TemporarilyRandomize || kind == Kind::FilterActive;
}

float clampUnit(float v)
{
    return std::isfinite(v) ? juce::jlimit(0.0f, 1.0f, v) : 0.0f;
}

// Set while this thread tells the host a value: a wrapper or host that answers with the value at
// once (JUCE's VST3 wrapper does when the parameter no longer shows it) does not write the model,
// whose value may have moved on since the push read it.
thread_local bool pushingHere = false;

// The instrument whose state the calling thread restores, if any: what changes meanwhile is not
// pushed to the host.
thread_local const KXControlsManager* restoringHere = nullptr;

// Values waiting for a block to be told, in every instrument of the process: the blocks look no
// further while there are none.
std::atomic<int> valuesDue{0};
} // namespace

uint64_t KXControlsManager::ExposedParameter::noteOf(float value, uint32_t epoch)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return (uint64_t)bits << 32 | epoch;
}

float KXControlsManager::ExposedParameter::valueOf(uint64_t note)
{
    const auto bits = (uint32_t)(note >> 32);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint64_t KXControlsManager::ExposedParameter::noteOf(float value)
{
    return noteOf(value, kx::hostValueEpoch::current());
}

// A continuous value: the host's value converted and stored in the model without a lock, the
// model's listeners told later on the message thread. A stored value is what the model holds, so it
// is noted at once. getValue answers the host's own last value while the model holds what it means
// (JUCE's VST3 wrapper sends again, with the listeners' locks, every value a parameter does not show
// exactly as sent, and a converted value does not always come back to the same float), else the
// model's value. It keeps that answer with the epoch it was worked out in and gives it while the
// epoch holds: the host's own writes are the one other way the value changes, and a write keeps its
// own value in its place.
template <KXControlsManager::ExposedParameter::Kind K>
class KXControlsManager::ExposedParameter::Continuous final : public ExposedParameter
{
public:
    Continuous(KXControlsManager& o, KXExposedParameterId parameterId) : ExposedParameter(o, parameterId) {}

    float getValue() const override
    {
        // Hosts that ask before they send (JUCE's VST3 wrapper) ask for every parameter with every
        // block: one load of the epoch and one of what was kept, as for a repeat of the host's.
        const uint64_t kept = shown.load(std::memory_order_relaxed);
        if (__builtin_expect((uint32_t)kept == kx::hostValueEpoch::current(), 1))
            return valueOf(kept);
        return reread();
    }

private:
    void receive(float newValue, uint64_t note) override;

    // The host's last value when the model still holds what it means, else what the model holds in
    // the host's terms.
    float answer() const
    {
        if (const uint64_t n = noted.load(std::memory_order_relaxed); n != 0)
            if (const float sent = clampUnit(valueOf(n)); holds(sent))
                return sent;
        return read();
    }

    // Whether the model holds what the host's value v means.
    bool holds(float v) const
    {
        if constexpr (K == Kind::MasterVolume)
            return owner.manager.masterVolume.load(std::memory_order_relaxed) == v;
        else
        {
            const auto* t = trackSlot->get();
            if constexpr (K == Kind::Volume)
                return t->getVolume() == v;
            else if constexpr (K == Kind::Pan)
                return t->getPan() == kx::host::panFromValue(v);
            else if constexpr (K == Kind::FilterFrequency)
                return t->getFilterFrequency() == kx::host::hertzFromValue(v);
            else
                return t->getFilterResonance() == kx::host::resonanceFromValue(v);
        }
    }

    // What the model holds, in the host's terms.
    float read() const
    {
        if constexpr (K == Kind::MasterVolume)
            return owner.manager.masterVolume.load(std::memory_order_relaxed);
        else
        {
            const auto* t = trackSlot->get();
            if (t == nullptr)
                return defaultValue;
            if constexpr (K == Kind::Volume)
                return t->getVolume();
            else if constexpr (K == Kind::Pan)
                return kx::host::valueFromPan(t->getPan());
            else if constexpr (K == Kind::FilterFrequency)
                return kx::host::valueFromHertz(t->getFilterFrequency());
            else
                return kx::host::valueFromResonance(t->getFilterResonance());
        }
    }

    // getValue once the epoch moved: the answer worked out again, and kept for the next asks. Any
    // thread, several at once, beside host writes: what is kept is never older than the model. A
    // host write after the answer puts its own value in its place (after its store); one that came
    // before the keeping is seen by the second answer, which drops what was kept.
    [[gnu::noinline]] float reread() const
    {
        if constexpr (K != Kind::MasterVolume)
            if (trackSlot->get() == nullptr)
                return defaultValue; // not kept: a track takes its place without a change of epoch
        const uint32_t epoch = kx::hostValueEpoch::current();
        const float value = answer();
        const uint64_t kept = noteOf(value, epoch);
        shown.exchange(kept, std::memory_order_acq_rel);
        if (noteOf(answer(), epoch) != kept)
            shown.store(0, std::memory_order_release);
        return value;
    }

    // What getValue answered last, noted with the epoch it was worked out in; 0 keeps nothing.
    mutable std::atomic<uint64_t> shown{0};
};

template <KXControlsManager::ExposedParameter::Kind K>
void KXControlsManager::ExposedParameter::Continuous<K>::receive(float newValue, uint64_t note)
{
    const float v = clampUnit(newValue);
    bool changed = false;
    if constexpr (K == Kind::MasterVolume)
        changed = owner.manager.storeMasterVolumeFromHost(v);
    else
    {
        auto* t = trackSlot->get();
        if (t == nullptr)
            return;
        using Value = KXTrack::HostValue;
        if constexpr (K == Kind::Volume)
            changed = t->storeHostValue(Value::volume, v);
        else if constexpr (K == Kind::Pan)
            changed = t->storeHostValue(Value::pan, (float)kx::host::panFromValue(v));
        else if constexpr (K == Kind::FilterFrequency)
            changed = t->storeHostValue(Value::filterFrequency, kx::host::hertzFromValue(v));
        else
            changed = t->storeHostValue(Value::filterResonance, kx::host::resonanceFromValue(v));
    }
    if (changed)
        owner.announceLater(id); // nothing here waits or locks
    noted.store(note, std::memory_order_relaxed);
    // The model holds what v means: the host is shown v itself, in the epoch it was sent in.
    shown.store(noteOf(v, (uint32_t)note), std::memory_order_release);
}

// A kind that goes through the model's setters: getValue reads the model, without asking for the
// kind.
template <KXControlsManager::ExposedParameter::Kind K>
class KXControlsManager::ExposedParameter::Stepped final : public ExposedParameter
{
public:
    Stepped(KXControlsManager& o, KXExposedParameterId parameterId) : ExposedParameter(o, parameterId) {}

    float getValue() const override
    {
        const auto on = [](bool b) { return b ? 1.0f : 0.0f; };
        auto& manager = owner.manager;
        if constexpr (K == Kind::Complexity)
            return (float)manager.globalComplexityPercentage.load() / 100.0f;
        else if constexpr (K == Kind::Randomize)
            return on(triggerHeld.load());
        else
        {
            if constexpr (K == Kind::TemporarilyRandomize)
                if (id == TemporarilyRandomizeAllParameter)
                {
                    const auto selected = manager.selectedTrack.load();
                    auto* t = manager.getTrack(selected == 0 ? 0 : selected - 1);
                    return on(t != nullptr && t->isTemporarilyRandom());
                }
            const auto* t = track();
            if (t == nullptr)
                return defaultValue;
            if constexpr (K == Kind::Quantization)
                return (float)t->getQuantization() / 11.0f;
            else if constexpr (K == Kind::Mute)
                return on(t->isMute());
            else if constexpr (K == Kind::Solo)
                return on(t->isSolo());
            else if constexpr (K == Kind::TemporarilyRandomize)
                return on(t->isTemporarilyRandom());
            else
            {
                static_assert(K == Kind::FilterActive);
                return on(t->isFilterActive());
            }
        }
    }
};

std::unique_ptr<KXControlsManager::ExposedParameter>
KXControlsManager::ExposedParameter::create(KXControlsManager& o, KXExposedParameterId parameterId)
{
    switch (kindOf(parameterId))
    {
    case Kind::MasterVolume:
        return std::make_unique<Continuous<Kind::MasterVolume>>(o, parameterId);
    case Kind::Volume:
        return std::make_unique<Continuous<Kind::Volume>>(o, parameterId);
    case Kind::Pan:
        return std::make_unique<Continuous<Kind::Pan>>(o, parameterId);
    case Kind::FilterFrequency:
        return std::make_unique<Continuous<Kind::FilterFrequency>>(o, parameterId);
    case Kind::FilterResonance:
        return std::make_unique<Continuous<Kind::FilterResonance>>(o, parameterId);
    case Kind::Quantization:
        return std::make_unique<Stepped<Kind::Quantization>>(o, parameterId);
    case Kind::Mute:
        return std::make_unique<Stepped<Kind::Mute>>(o, parameterId);
    case Kind::Solo:
        return std::make_unique<Stepped<Kind::Solo>>(o, parameterId);
    case Kind::Randomize:
        return std::make_unique<Stepped<Kind::Randomize>>(o, parameterId);
    case Kind::TemporarilyRandomize:
        return std::make_unique<Stepped<Kind::TemporarilyRandomize>>(o, parameterId);
    case Kind::FilterActive:
        return std::make_unique<Stepped<Kind::FilterActive>>(o, parameterId);
    case Kind::Complexity:
        return std::make_unique<Stepped<Kind::Complexity>>(o, parameterId);
    }
    return nullptr;
}

KXControlsManager::ExposedParameter::ExposedParameter(KXControlsManager& o, KXExposedParameterId parameterId)
    : juce::AudioProcessorParameter(parameterId == ComplexityParameter ? 2 : 1), owner(o), id(parameterId),
      kind(kindOf(parameterId)), defaultValue(defaultValueOf(parameterId)), name(nameOf(parameterId)),
      slot((int8_t)trackIndex()), trackSlot(slot >= 0 ? &o.manager.getTracks()[(size_t)slot] : nullptr)
{
}

KXControlsManager::ExposedParameter::~ExposedParameter()
{
    if (dueWithBlock.exchange(false))
        valuesDue.fetch_sub(1);
}

KXControlsManager::ExposedParameter::Kind KXControlsManager::ExposedParameter::kindOf(int id)
{
    auto kind = Kind::MasterVolume;
    for (const auto& r : kindRanges)
        if (id >= r.first)
            kind = r.kind;
    return kind;
}

juce::String KXControlsManager::ExposedParameter::nameOf(int id)
{
    const auto kind = kindOf(id);
    const int offset = id - firstIdOf(kind);
    const auto trackName = "T" + juce::String(offset + 1);
    switch (kind)
    {
    case Kind::MasterVolume:
        return "Master Volume";
    case Kind::Volume:
        return trackName + " Volume";
    case Kind::Pan:
        return trackName + " Pan";
    case Kind::Quantization:
        return trackName + " Quantization";
    case Kind::FilterFrequency:
        return trackName + " Filter freq";
    case Kind::FilterResonance:
        return trackName + " Filter Res";
    case Kind::Mute:
        return trackName + " Mute";
    case Kind::Solo:
        return trackName + " Solo";
    case Kind::Randomize:
        return "Randomize " + (offset == 0 ? juce::String("All") : "T" + juce::String(offset));
    case Kind::TemporarilyRandomize:
        return "Temporarily Randomize " + (offset == 0 ? juce::String("All") : "T" + juce::String(offset));
    case Kind::FilterActive:
        return trackName + " Filter Active";
    case Kind::Complexity:
        return "Complexity";
    }
    return {};
}

float KXControlsManager::ExposedParameter::defaultValueOf(int id)
{
    switch (kindOf(id))
    {
    case Kind::MasterVolume:
    case Kind::Volume:
        return 0.9f;
    case Kind::Pan:
        return 0.5f;
    case Kind::Quantization:
        return (float)NoteLength1_16 / 11.0f;
    case Kind::FilterFrequency:
        return 130.0f / 19980.0f;
    case Kind::Complexity:
        return 0.4f;
    default:
        return 0.0f;
    }
}

int KXControlsManager::ExposedParameter::trackIndex() const
{
    switch (kind)
    {
    case Kind::MasterVolume:
    case Kind::Complexity:
        return -1;
    case Kind::Randomize:
    case Kind::TemporarilyRandomize:
        return id - firstIdOf(kind) - 1;
    default:
        return id - firstIdOf(kind);
    }
}

KXTrack* KXControlsManager::ExposedParameter::track() const
{
    return trackSlot != nullptr ? trackSlot->get() : nullptr;
}

void KXControlsManager::ExposedParameter::setValue(float newValue)
{
    // The host's repeat of the value it sent last, with nothing else changed meanwhile: one load
    // of the epoch and one of the note, no lock.
    const uint64_t note = noteOf(newValue);
    if (__builtin_expect(noted.load(std::memory_order_relaxed) != note, 0) && !pushingHere)
    {
        // Hosts write from their audio thread, ahead of the audio block: what the model queues for
        // the message thread is dropped there rather than allocated.
        const vek::ScopedRealtimeThread realtime;
        receive(newValue, note);
    }
}

void KXControlsManager::ExposedParameter::receive(float newValue, uint64_t note)
{
    const float v = clampUnit(newValue);
    auto& manager = owner.manager;

    switch (kind)
    {
    case Kind::Randomize:
        // Only a press starts a generation: a held trigger, a replayed 0 or a project restoring the
        // parameter start nothing.
        if (const bool on = v != 0.0f; triggerHeld.load(std::memory_order_relaxed) != on &&
                                       !triggerHeld.exchange(on) && on)
            owner.randomizeFromHost(id == RandomizeAllParameter ? manager.selectedTrack.load()
                                                                : (uint8_t)(trackIndex() + 1));
        noted.store(note, std::memory_order_relaxed);
        return;
    case Kind::TemporarilyRandomize:
        if (id == TemporarilyRandomizeAllParameter)
        {
            // It shows one track only: a level the host repeats is passed on only when that track
            // disagrees with it.
            const bool on = v != 0.0f;
            const bool changed = allSwitchHeld.load(std::memory_order_relaxed) != on && allSwitchHeld.exchange(on) != on;
            if (changed || getValue() != v)
                apply(v);
            noted.store(getValue() == heldFor(v) ? note : 0, std::memory_order_relaxed);
            return;
        }
        break;
    default:
        break;
    }

    if (trackSlot != nullptr && track() == nullptr)
        return;
    const float held = heldFor(v);
    float holds = getValue();
    if (holds != held)
    {
        apply(v);
        holds = getValue();
    }
    // Noted only when the model holds the value; a change made meanwhile moved the epoch past the
    // one read before.
    noted.store(holds == held ? note : 0, std::memory_order_relaxed);
    // The model uses another value than the host sent: the host is told which, with the next block.
    if (holds == held && held != v && !restoringOnThisThread(owner))
        tellWithNextBlock();
}

KXControlsManager::ExposedParameter::StateRestore::StateRestore(KXControlsManager& m)
    : manager(m), outer(restoringHere)
{
    restoringHere = &manager;
    for (int id = 0; id < manager.getNumHostParameters(); ++id)
        if (auto* exposed = dynamic_cast<ExposedParameter*>(manager.getHostParameter(id)))
        {
            exposed->restoresRunning.fetch_add(1);
            exposed->restores.fetch_add(1);
            if (exposed->dueWithBlock.exchange(false))
                valuesDue.fetch_sub(1);
        }
    // What was queued before carries values the restore replaces.
    for (auto& flag : manager.pending)
        flag.store(false);
}

KXControlsManager::ExposedParameter::StateRestore::~StateRestore()
{
    for (int id = 0; id < manager.getNumHostParameters(); ++id)
        if (auto* exposed = dynamic_cast<ExposedParameter*>(manager.getHostParameter(id)))
        {
            exposed->restores.fetch_add(1);
            exposed->restoresRunning.fetch_sub(1);
        }
    restoringHere = outer;
}

bool KXControlsManager::ExposedParameter::restoringOnThisThread(const KXControlsManager& manager)
{
    return restoringHere == &manager;
}

void KXControlsManager::ExposedParameter::tellWithNextBlock()
{
    if (!dueWithBlock.exchange(true))
        valuesDue.fetch_add(1);
}

void KXControlsManager::ExposedParameter::tellHostDueValues(KXControlsManager& manager)
{
    if (valuesDue.load(std::memory_order_relaxed) == 0)
        return;
    for (int id = 0; id < manager.getNumHostParameters(); ++id)
        if (auto* exposed = dynamic_cast<ExposedParameter*>(manager.getHostParameter(id));
            exposed != nullptr && exposed->dueWithBlock.load(std::memory_order_relaxed) &&
            exposed->dueWithBlock.exchange(false))
        {
            valuesDue.fetch_sub(1);
            // A running restore may not have applied its values yet (it waits for this lock): the
            // model may still hold what it replaces.
            if (exposed->restoresRunning.load() == 0)
                exposed->sendToHost(exposed->getValue());
        }
}

void KXControlsManager::ExposedParameter::sendToHost(float value)
{
    // The host's listeners only: the model already holds the value, and setting it here again
    // could set it back to one a restore on another thread has replaced meanwhile.
    const juce::ScopedValueSetter<bool> pushing(pushingHere, true);
    sendValueChangedMessageToListeners(value);
}

void KXControlsManager::ExposedParameter::announce()
{
    using Value = KXTrack::HostValue;
    const auto announceTrack = [this](Value which)
    {
        if (auto* t = track())
            t->announceHostValue(which);
    };

    switch (kind)
    {
    case Kind::MasterVolume:
        owner.manager.announceMasterVolume();
        break;
    case Kind::Volume:
        announceTrack(Value::volume);
        break;
    case Kind::Pan:
        announceTrack(Value::pan);
        break;
    case Kind::FilterFrequency:
        announceTrack(Value::filterFrequency);
        break;
    case Kind::FilterResonance:
        announceTrack(Value::filterResonance);
        break;
    default:
        break;
    }
}

float KXControlsManager::ExposedParameter::heldFor(float v) const
{
    switch (kind)
    {
    case Kind::Quantization:
        return (float)kx::host::noteLengthFromValue(v) / 11.0f;
    case Kind::Complexity:
        return (float)kx::host::percentFromValue(v) / 100.0f;
    case Kind::Mute:
    case Kind::Solo:
    case Kind::TemporarilyRandomize:
    case Kind::FilterActive:
        return v != 0.0f ? 1.0f : 0.0f;
    default:
        return v;
    }
}

// The kinds without a lock-free store: through the model's setters, marked as coming from the host.
void KXControlsManager::ExposedParameter::apply(float v)
{
    const bool on = v != 0.0f;
    auto& manager = owner.manager;
    switch (kind)
    {
    case Kind::Complexity:
        manager.setGlobalComplexityPercentage(kx::host::percentFromValue(v), true, true);
        return;
    case Kind::TemporarilyRandomize:
        owner.setTemporarilyRandomForTrack(on, trackIndex() + 1, true, true);
        return;
    default:
        break;
    }

    auto* t = track();
    if (t == nullptr)
        return;
    switch (kind)
    {
    case Kind::Quantization:
        t->setQuantization((KXNoteLength)kx::host::noteLengthFromValue(v), true, true);
        break;
    case Kind::Mute:
        t->setMute(on, true, false, true);
        break;
    case Kind::Solo:
        t->setSolo(on, true, false, true);
        break;
    case Kind::FilterActive:
        t->setFilterActive(on, true, true);
        break;
    default:
        break;
    }
}

juce::String KXControlsManager::ExposedParameter::getName(int) const
{
    return name;
}

int KXControlsManager::ExposedParameter::getNumSteps() const
{
    if (isSwitch(kind))
        return 2;
    if (kind == Kind::Pan)
        return 101;
    if (kind == Kind::Quantization)
        return NumNoteLengths;
    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool KXControlsManager::ExposedParameter::isDiscrete() const
{
    return isSwitch(kind) || kind == Kind::Pan || kind == Kind::Quantization;
}

bool KXControlsManager::ExposedParameter::isBoolean() const
{
    return isSwitch(kind);
}

bool KXControlsManager::ExposedParameter::isMetaParameter() const
{
    // Mute, solo and the generation triggers change other parameters' values or the pattern.
    return isSwitch(kind) && kind != Kind::FilterActive;
}

juce::String KXControlsManager::ExposedParameter::getText(float v, int) const
{
    switch (kind)
    {
    case Kind::MasterVolume:
    case Kind::Volume:
        return juce::String(v, 2);
    case Kind::Pan:
        return juce::String((double)kx::host::panFromValue(v), 2);
    case Kind::Quantization:
    {
        const auto index = (int)kx::host::roundHalfToEven(11.0 * (double)v);
        return juce::isPositiveAndBelow(index, kx::NoteLengthNames.size()) ? kx::NoteLengthNames[index]
                                                                           : juce::String();
    }
    case Kind::FilterFrequency:
        return juce::String(kx::host::hertzFromValue(v), 2);
    case Kind::FilterResonance:
        return juce::String(kx::host::resonanceFromValue(v), 2);
    case Kind::Complexity:
        return juce::String((int)std::lround(100.0 * (double)v));
    default:
        return v != 0.0f ? "On" : "Off";
    }
}

float KXControlsManager::ExposedParameter::getValueForText(const juce::String& text) const
{
    const auto trimmed = text.trim();
    const float number = trimmed.getFloatValue();
    float v = 0.0f;
    switch (kind)
    {
    case Kind::MasterVolume:
    case Kind::Volume:
        v = number;
        break;
    case Kind::Pan:
        v = (number + 50.0f) / 100.0f;
        break;
    case Kind::Quantization:
    {
        const int index = kx::NoteLengthNames.indexOf(trimmed);
        v = index > 0 ? (float)index / 11.0f : 0.0f;
        break;
    }
    case Kind::FilterFrequency:
        v = kx::host::valueFromHertz(number);
        break;
    case Kind::FilterResonance:
        v = kx::host::valueFromResonance(number);
        break;
    case Kind::Complexity:
        v = number / 100.0f;
        break;
    default:
        // Switches read their own texts back; a number counts as on when it is not 0.
        v = trimmed.equalsIgnoreCase("On") || (trimmed.containsAnyOf("123456789") && number != 0.0f) ? 1.0f
                                                                                                     : 0.0f;
        break;
    }
    return clampUnit(v);
}
