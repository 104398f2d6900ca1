/*
 * Turns each host callback into one mixed block: the transport is brought in step with the host,
 * MIDI is filtered and handed to the MIDI manager, and renderTrack adds every track to the main
 * output and to that track's own bus. Master gain, peaks and the transport's advance follow once
 * all tracks are in, so the whole block is rendered from one position. prepareToPlay has to run
 * first, because it sizes the scratch audio and the MIDI storage that processBlock recycles by
 * swapping. Solo keys reach the audio thread as atomics, while their setters serialise writes and
 * listener calls with a mutex.
 */
#include "state/KXProcessor.h"

#include <cmath>
#include <mutex>

#include "midi/KXMidiManager.h"
#include "midi/KXPerformanceManager.h"
#include "state/KXExposedParameter.h"
#include "support/RealtimeThread.h"
#include "support/documents/Documents.h"
#include "support/tables/KXTextTables.h"
#include "ui/shell/KXEditor.h"

namespace
{
// Room for the MIDI events of one block: plenty for what eight tracks play, so that adding them
// never reallocates on the audio thread.
constexpr int trackMidiCapacity = 4096;
// With eight tracks this is 4096 + 8 * 4096 = 36864 bytes: a full buffer from every track, plus
// 4096 for what the host sends in.
constexpr int hostMidiCapacity = 4096 + KXProcessor::numTracks * trackMidiCapacity;
} // namespace

// The initialisers depend on the order of the members in the class: model takes the address of
// transport, and midiManager is fetched from the finished model. performanceManager is declared
// before model as well, so its nullptr default is set before the model's constructor runs and
// cannot overwrite a pointer stored during it.
KXProcessor::KXProcessor()
    : juce::AudioProcessor(makeBusesProperties()), receivesTrackMidi(isPluginWrapper(wrapperType)),
      transport(&getCallbackLock()), model(this, &transport), midiManager(&model.getMidiManager())
{
    for (auto& cue : cueStates)
        cue.store(false);
    for (auto& solo : soloStates)
        solo.store(false);
}

KXProcessor::~KXProcessor() = default;

// Static because it supplies the argument of the base constructor, when no member exists yet. Bus
// 0 is the main mix and bus t + 1 belongs to track t; renderTrack and processBlock rely on that
// numbering.
juce::AudioProcessor::BusesProperties KXProcessor::makeBusesProperties()
{
    BusesProperties buses;
    buses = buses.withOutput("Output", juce::AudioChannelSet::stereo(), true);
    for (int track = 1; track <= numTracks; ++track)
        buses = buses.withOutput("Track " + juce::String(track), juce::AudioChannelSet::stereo(), true);
    return buses;
}

bool KXProcessor::isPluginWrapper(WrapperType type)
{
    return type == wrapperType_VST || type == wrapperType_VST3 || type == wrapperType_AudioUnit ||
           type == wrapperType_AudioUnitv3 || type == wrapperType_AAX;
}

const juce::String KXProcessor::getName() const
{
    return kx::ProductName;
}

// ---------------------------------------------------------------------------------------------
// Resources

void KXProcessor::prepareToPlay(double sampleRate, int blockSize)
{
    {
        // The transport was given this same lock at construction. Rate and step lengths change
        // together under it, so a holder of the lock never sees a new rate with old lengths.
        const juce::ScopedLock lock(getCallbackLock());
        transport.sampleRate = sampleRate;
        transport.updateStepLengths();
    }

    for (int t = 0; t < numTracks; ++t)
        if (auto* track = model.getTrack(t))
            track->prepareToPlay(blockSize);

    if (trackScratch.getNumChannels() != 2 || trackScratch.getNumSamples() != blockSize)
        trackScratch.setSize(2, blockSize);

    // A block longer than 36864 samples raises the capacity to one byte per sample; otherwise the
    // constant decides.
    midiCapacity = juce::jmax(hostMidiCapacity, blockSize);
    incomingMidi.ensureSize((size_t)midiCapacity);
    parkedMidi.ensureSize((size_t)midiCapacity);
    // Taken only after both ensureSize calls, since growing a buffer can move its storage.
    // processBlock compares against these addresses to tell its own storage from the host's.
    sizedMidiStorage = {incomingMidi.data.begin(), parkedMidi.data.begin()};
    for (auto& buffer : trackMidi)
        buffer.ensureSize((size_t)trackMidiCapacity);

    if (midiManager->getSampleRate() != sampleRate)
        midiManager->setSampleRate(sampleRate);

    model.getSamplePlayer().prepareToPlay(blockSize, sampleRate);
}

void KXProcessor::releaseResources()
{
    for (int t = 0; t < numTracks; ++t)
        if (auto* track = model.getTrack(t))
            track->releaseResources();
    model.getSamplePlayer().releaseResources();

    // Leaves zero channels behind, so the size check in prepareToPlay allocates the scratch again
    // on the next start.
    if (trackScratch.getNumChannels() != 0 || trackScratch.getNumSamples() != 0)
        trackScratch.setSize(0, 0);
}

// ---------------------------------------------------------------------------------------------
// Audio block

void KXProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    // Queues to the message thread drop rather than grow here. Also the first touch of this
    // library's thread-local storage on the host's audio thread, which the C library allocates
    // then: in the first block, not at the host's first automation later on.
    const vek::ScopedRealtimeThread realtime;
    const int n = buffer.getNumSamples();
    const bool previewing = model.getPresetManager().isPreviewing();

    // The host's transport, unless a preview or the manual trigger runs the instrument's own.
    if (transport.syncToHost)
        if (auto* hostHead = getPlayHead())
            if (const auto position = hostHead->getPosition())
                transport.followHost(*position, previewing);

    // Incoming MIDI without system-exclusive messages; everything else stays in the host buffer.
    incomingMidi.clear();
    // Swapping gives the host's buffer our large empty storage and leaves the events to be read in
    // incomingMidi. Say ours are A and B and the host brings H: this block writes into A, H is
    // parked, and B waits in incomingMidi. If the host returns with A, A and B simply alternate
    // from then on. ensureSize covers a host that brings a different buffer each time, when a
    // parked small one can come round again.
    incomingMidi.swapWith(midi);
    midi.ensureSize((size_t)midiCapacity);
    for (const auto meta : incomingMidi)
        if (meta.numBytes > 0 && meta.data[0] != 0xF0)
            midi.addEvent(meta.data, meta.numBytes, meta.samplePosition);
    // The host's own buffer stays parked here rather than come back too small in the next block.
    if (const auto* storage = incomingMidi.data.begin();
        storage != sizedMidiStorage[0] && storage != sizedMidiStorage[1])
        incomingMidi.swapWith(parkedMidi);

    if (!buffer.hasBeenCleared())
        buffer.clear();

    // Channels of each bus in the host buffer; a disabled bus has none.
    std::array<BusChannels, numTracks + 1> buses;
    // Buses lie one after another in the host buffer, so a disabled one takes no channels and the
    // next starts at the same place. With a stereo main, track 1 disabled and track 2 stereo, the
    // entries are {0, 2}, {2, 0} and {2, 2}. The limit keeps a short buffer from being overrun:
    // with only 3 channels the last entry becomes {2, 1} and is mixed as mono.
    for (int b = 0, next = 0; b <= numTracks; ++b)
    {
        const auto* bus = getBus(false, b);
        const int count = bus != nullptr && bus->isEnabled() ? bus->getNumberOfChannels() : 0;
        buses[(size_t)b] = {next, juce::jlimit(0, juce::jmax(0, buffer.getNumChannels() - next), count)};
        next += count;
    }

    // Both solo flags are gathered before any track renders, because a solo on a later track must
    // already silence the earlier ones.
    bool anySolo = false;
    for (int t = 0; t < numTracks; ++t)
        if (auto* track = model.getTrack(t))
            anySolo = anySolo || track->isSolo();
    bool soloKeyHeld = false;
    for (const auto& solo : soloStates)
        soloKeyHeld = soloKeyHeld || solo.load(std::memory_order_relaxed);

    // While a host is in pre-roll the tracks stay silent until the position reaches 0.
    const int startOffset = transport.position >= 0 ? 0 : (int)juce::jmin((int64_t)n, -transport.position);

    // The sample preview, into the cleared buffer before the tracks add theirs.
    if (startOffset < n)
        model.getSamplePlayer().getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, startOffset, n - startOffset));

    midiManager->processMidiBuffer(midi);

    // Added after processMidiBuffer has read the buffer, so this note-off goes out to the host and
    // is not taken as input. At most one is taken per block.
    if (receivesTrackMidi)
    {
        juce::MidiMessage noteOff;
        if (midiManager->takeHostNoteOff(noteOff))
            midi.addEvent(noteOff, 0);
    }

    if (n > trackScratch.getNumSamples())
        trackScratch.setSize(2, n, false, false, true); // a host that exceeds what it announced

    for (int t = 0; t < numTracks; ++t)
        renderTrack(t, buffer, midi, startOffset, anySolo, soloKeyHeld, buses);

    const auto& main = buses[0];
    if (n > 0 && main.count > 0)
    {
        // Read once, so all main channels follow the same curve even if the volume changes
        // meanwhile. A move from 1.0 to 0.5 is spread over the block, and lastMasterGain is
        // updated only after the last channel, or the second would jump. Track buses don't get
        // this gain.
        const float target = model.masterVolume.load(std::memory_order_relaxed);
        for (int ch = main.first; ch < main.first + main.count; ++ch)
        {
            if (lastMasterGain == target)
                buffer.applyGain(ch, 0, n, target);
            else
                buffer.applyGainRamp(ch, 0, n, lastMasterGain, target);
        }
        lastMasterGain = target;

        // A mono main output shows the same peak on both meters. The peaks are measured after the
        // master gain.
        const int right = main.count > 1 ? main.first + 1 : main.first;
        outputPeakLeft.exchange(buffer.getMagnitude(main.first, 0, n));
        outputPeakRight.exchange(buffer.getMagnitude(right, 0, n));
    }

    if (midiManager->allNotesOffRequest.load())
    {
        // Controller 123 is all notes off. At the last sample it sorts behind every event already
        // in the block, so no note-on from the tracks can follow it; n > 0 keeps the position from
        // becoming -1.
        if (receivesTrackMidi && n > 0)
            for (int channel = 1; channel <= 16; ++channel)
                midi.addEvent(juce::MidiMessage::controllerEvent(channel, 123, 0), n - 1);
        midiManager->allNotesOff();
    }

    transport.advance(n, previewing);
    KXControlsManager::ExposedParameter::tellHostDueValues(model.getControlsManager());

    // The performance keys wait for the next sixteenth note.
    const double quarter = transport.stepLength[3];
    if (transport.playing && transport.position > 0 && quarter > 0.0)
    {
        double whole = 0.0;
        // The fraction of the quarter is cut into four parts, and a change of part means a
        // sixteenth was crossed. With a quarter of 24000 samples, 30000 gives 1.25, so phase 0.25
        // falls in part 1; if the stored phase was 0.24, part 0, the pending events are applied.
        // The wrap from part 3 to part 0 counts too. However many sixteenths one block spans, they
        // are applied once.
        const double phase = std::modf((double)(transport.position + n) / quarter, &whole);
        if (std::floor(phase * 4.0) != std::floor(transport.beatPhase * 4.0) && performanceManager != nullptr)
            performanceManager->applyPendingEvents(false);
        transport.beatPhase = phase;
    }
    else
    {
        transport.beatPhase = 0.0;
    }
}

// Renders one track into the shared scratch buffer, then adds it to the outputs. Tracks must run
// one after another, because each call clears and refills that scratch.
void KXProcessor::renderTrack(int t, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                              int startOffset, bool anySolo, bool soloKeyHeld,
                              const std::array<BusChannels, numTracks + 1>& buses)
{
    auto* track = model.getTrack(t);
    auto& events = trackMidi[(size_t)t];
    events.clear();
    if (track == nullptr)
        return;

    // The track's own mute and solo and the held solo keys must both let it through. If track
    // index 2 is soloed while only key 5 is held, soloStates[3] is false and it stays silent. Key
    // 0 passes every track, but a muted one is still silent.
    const bool audible = !track->isMute() && (track->isSolo() || !anySolo) &&
                         (!soloKeyHeld || soloStates[0].load(std::memory_order_relaxed) ||
                          soloStates[(size_t)t + 1].load(std::memory_order_relaxed));
    // Stopping, muting and soloing ramp over the track's ramp length rather than cut.
    track->setAudibleTarget(audible && transport.playing ? 1.0f : 0.0f);

    const int n = buffer.getNumSamples();
    const int length = n - startOffset;
    trackScratch.clear();
    // Called for inaudible tracks too, so the ramp set above can run down and the track keeps its
    // place.
    if (length > 0)
        track->getNextAudioBlock(juce::AudioSourceChannelInfo(&trackScratch, startOffset, length), events);

    if (length > 0 && !trackScratch.hasBeenCleared())
    {
        // Mono takes half of each side, so 0.8 left and 0.4 right give 0.6. A bus with no channels
        // is skipped.
        auto mixInto = [&](const BusChannels& bus)
        {
            if (bus.count == 1)
            {
                buffer.addFrom(bus.first, startOffset, trackScratch, 0, startOffset, length, 0.5f);
                buffer.addFrom(bus.first, startOffset, trackScratch, 1, startOffset, length, 0.5f);
            }
            else if (bus.count >= 2)
            {
                buffer.addFrom(bus.first, startOffset, trackScratch, 0, startOffset, length);
                buffer.addFrom(bus.first + 1, startOffset, trackScratch, 1, startOffset, length);
            }
        };
        mixInto(buses[0]);
        mixInto(buses[(size_t)t + 1]);
    }

    if (!events.isEmpty())
    {
        midiManager->sendToOutput((uint8_t)t, events);
        if (receivesTrackMidi)
        {
            // Only the copy for the host is filtered by this setting; sendToOutput has already
            // received the events of every track.
            const auto target = midiManager->pluginMidiOutputTrack.load(std::memory_order_relaxed);
            if (target == t || target == KXMidiManager::allTracks)
                midi.addEvents(events, 0, n, 0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Editor, state and layout

juce::AudioProcessorEditor* KXProcessor::createEditor()
{
    return new KXEditor(*this);
}

void KXProcessor::getStateInformation(juce::MemoryBlock& dest)
{
    vek::writeDocument(dest, [this](vek::Writer& writer) { model.saveState(writer, false); });
}

void KXProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Some hosts hand a new instance an empty chunk: there is nothing to restore.
    if (data == nullptr || sizeInBytes <= 0)
        return;
    // Declared outside the try block, so it lasts through a failed load and the popup until the
    // function returns.
    const KXControlsManager::ExposedParameter::StateRestore restoring(model.getControlsManager());
    try
    {
        model.loadState(data, (size_t)sizeInBytes, false, LoadingMode::Everything);
    }
    catch (...)
    {
        // Nothing was applied: the instrument keeps running as it was.
        model.getPopupController().addPopupMessage(KXPopupType::presetLoadError, "plugin state");
    }
}

bool KXProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // Accepts only what mixInto can fill, one or two channels. Track buses may be disabled, but
    // bus 0 may not: a stereo main with all tracks off passes, a disabled main or a 5.1 bus fails.
    for (int b = 0; b < layouts.outputBuses.size(); ++b)
    {
        const auto& set = layouts.outputBuses.getReference(b);
        if (set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo())
            continue;
        if (b == 0 || !set.isDisabled())
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Cue and solo states

void KXProcessor::setTrackCue(uint8_t track, bool on)
{
    // An unchanged state returns before the lock and tells no one, so a listener that sets the
    // same value again does not start a loop.
    if (track >= numTracks || cueStates[track].load() == on)
        return;
    const std::lock_guard<vek::RecursiveMutex> lock(performanceMutex);
    cueStates[track] = on;
    listeners.call([track, on](KXProcessorListener& l) { l.cueChanged(track, on); });
}

void KXProcessor::setTrackSolo(uint8_t index, bool on)
{
    if (index >= numSoloKeys || soloStates[index].load() == on)
        return;
    // Listeners are called on the caller's thread with the mutex held; being recursive, it lets
    // them call these setters again. The audio thread reads soloStates without it and so never
    // waits here.
    const std::lock_guard<vek::RecursiveMutex> lock(performanceMutex);
    soloStates[index] = on;
    listeners.call([index, on](KXProcessorListener& l) { l.soloChanged(index, on); });
}

bool KXProcessor::getCueState(int track) const
{
    return track >= 0 && track < numTracks && cueStates[(size_t)track].load();
}

bool KXProcessor::getSoloState(int index) const
{
    // The range test comes first, so a negative index yields false before the cast could turn it
    // into a huge one.
    return index >= 0 && index < numSoloKeys && soloStates[(size_t)index].load();
}

// The entry point JUCE's plug-in wrappers call to create the instrument; the caller owns the
// result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KXProcessor();
}
