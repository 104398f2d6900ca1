// One audio block of a live track: the step clock against the transport, the voice and MIDI of each
// hit, gains, filter, volume, pan and meters. Runs on the audio thread under the track's lock and
// never allocates, blocks on slow work or touches a file.
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "engine/KXEngineHost.h"
#include "engine/track/KXAudioSource.h"
#include "engine/track/KXPlayhead.h"
#include "engine/track/KXTrack.h"

struct KXTrack::NoteShape
{
    bool subHits = false; // the note plays sub-hits or flams
    int hits = 1;
    double flamPoint = 0.0; // the flam as a fraction of an unswung step
    bool flammed = false;
};

struct KXTrack::ClockBlock
{
    double pairLength = 0.0;
    double stepLength = 0.0;
    double sampleRate = 0.0;
    double swingShare = 0.5;
    KXTrackRange range;
    int64_t rangeLength = 1;
    bool previewSounding = false;
};

namespace
{
// Remainder 0 .. divisor - 1 for any sign of value.
int64_t wrapIndex(int64_t value, int64_t divisor)
{
    // The narrower division is several times quicker, and counters stay in its range for months.
    const bool narrow = value >= std::numeric_limits<int32_t>::min() &&
                        value <= std::numeric_limits<int32_t>::max() &&
                        divisor <= std::numeric_limits<int32_t>::max();
    const int64_t r = narrow ? (int64_t)((int32_t)value % (int32_t)divisor) : value % divisor;
    return r < 0 ? r + divisor : r;
}

bool usable(double length)
{
    return std::isfinite(length) && length > 0.0;
}

// Multiplies each sample by the given gains, one after the other, and returns the largest absolute
// value, in the buffer's vector width where the data is aligned for it.
template <int numGains>
float scaleAndPeak(float* d, int n, const float (&gains)[2])
{
    using Vec = juce::dsp::SIMDRegister<float>;
    constexpr int width = (int)Vec::size();
    float low = std::numeric_limits<float>::infinity(), high = -low;
    const auto scalar = [&](int i)
    {
        float v = d[i];
        for (int g = 0; g < numGains; ++g)
            v *= gains[g];
        d[i] = v;
        low = std::min(low, v);
        high = std::max(high, v);
    };

    const int head = std::min(n, (int)(Vec::getNextSIMDAlignedPtr(d) - d));
    int i = 0;
    for (; i < head; ++i)
        scalar(i);
    if (n - i >= width)
    {
        const Vec g0 = Vec::expand(gains[0]), g1 = Vec::expand(gains[1]);
        Vec lows = Vec::expand(low), highs = Vec::expand(high);
        for (; i + width <= n; i += width)
        {
            auto v = Vec::fromRawArray(d + i);
            if (numGains > 0)
                v = v * g0;
            if (numGains > 1)
                v = v * g1;
            v.copyToRawArray(d + i);
            lows = Vec::min(lows, v);
            highs = Vec::max(highs, v);
        }
        for (size_t j = 0; j < (size_t)width; ++j)
        {
            low = std::min(low, lows.get(j));
            high = std::max(high, highs.get(j));
        }
    }
    for (; i < n; ++i)
        scalar(i);
    return juce::jmax(low, -low, high, -high); // as the buffer measures its magnitude
}

// A steady track volume and the pan gain of one channel, as the buffer's own gain operation applies
// them, and the channel's peak.
float weighAndMeasure(float* d, int n, float to, float panGain)
{
    if (panGain == 0.0f || to == 0.0f)
    {
        std::fill(d, d + n, 0.0f);
        return 0.0f;
    }
    if (to != 1.0f && panGain != 1.0f)
        return scaleAndPeak<2>(d, n, {to, panGain});
    if (to != 1.0f || panGain != 1.0f)
        return scaleAndPeak<1>(d, n, {to != 1.0f ? to : panGain, 1.0f});
    return scaleAndPeak<0>(d, n, {1.0f, 1.0f});
}

// A volume ramp from `from` to `to` over the block on both channels, then each channel's pan gain,
// as the buffer's own gain-ramp and gain operations apply them, and each channel's peak. The ramp's
// gains are one long chain of additions: they are stepped once for both channels, a piece at a time.
void weighRampAndMeasure(float* const (&channels)[2], int n, float from, float to, const float (&panGains)[2],
                         float (&peaks)[2])
{
    constexpr int piece = 64;
    float gains[piece];
    const float increment = (to - from) / (float)n;
    float gain = from;
    for (int start = 0; start < n; start += piece)
    {
        const int k = std::min(piece, n - start);
        for (int i = 0; i < k; ++i)
        {
            gains[i] = gain;
            gain += increment;
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            float* d = channels[ch] + start;
            if (const float pan = panGains[ch]; pan != 1.0f)
                for (int i = 0; i < k; ++i)
                    d[i] = d[i] * gains[i] * pan;
            else
                for (int i = 0; i < k; ++i)
                    d[i] *= gains[i];
        }
    }
    for (int ch = 0; ch < 2; ++ch)
        peaks[ch] = scaleAndPeak<0>(channels[ch], n, {1.0f, 1.0f});
}
} // namespace

void KXTrack::getNextAudioBlock(const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midi)
{
    const std::lock_guard<vek::RecursiveMutex> lock(mutex);
    // A stopped track with no voice, preview or new file to take up touches nothing the voice lock
    // guards: only this thread starts a hit, and a request that comes meanwhile waits for the
    // next block.
    std::unique_lock<KXSampleBase::VoiceLock> voiceLock(sample.getVoiceLock(), std::defer_lock);
    if (transport->playing || playing || previewing.load(std::memory_order_relaxed) ||
        previewRequest.load(std::memory_order_relaxed) || sample.isPlaying() ||
        (sample.isLoaded() && !sample.isPrepared()))
        voiceLock.lock();
    applyPendingPreviewGain();

    if (voiceLock.owns_lock() && sample.isLoaded() && !sample.isPrepared())
        prepareVoice();

    if (info.numSamples <= 0 || info.buffer == nullptr)
        return;

    // A plain read first: most blocks have no request, and it costs no locked exchange.
    const bool previewRequested = voiceLock.owns_lock() && previewRequest.load(std::memory_order_relaxed) &&
                                  previewRequest.exchange(false, std::memory_order_acquire);
    // The cue test at the end wants the voice's state from before this block, and only while cue
    // keys latch.
    const bool wasSounding = manager.isHoldCue() && sample.isSoundingLocked();

    renderRunningHit(info);
    mixPendingDeclick(info);

    if (previewRequested)
    {
        voiceTrigger(info, 0, 0, true, previewVelocity.load(std::memory_order_relaxed),
                     previewNote.load(std::memory_order_relaxed));
        previewing = true;
    }
    const bool previewSounding = previewing.load(std::memory_order_relaxed);

    const bool transportPlaying = transport->playing;
    if (transportPlaying)
    {
        if (!playing)
            stepOffset = 0;
        runStepClock(info, midi, previewSounding);
    }
    else
    {
        delayCounter = 0;
    }

    if (playing)
    {
        if (!previewSounding)
        {
            if (outputGain.isSmoothing())
                applyRampPerSample(outputGain, info);
            else if (outputGain.getTargetValue() == 0.0f)
                info.clearActiveBufferRegion();
            applyChokeGain(info);
        }
        if (transportPlaying)
            updateDisplayedStep();
        else if (!previewSounding)
            stopForTransport(info, midi);
    }
    displayRunning.store(playing && transportPlaying && transport->position >= 0, std::memory_order_relaxed);

    endPreview(info);
    applyOutputStage(info);

    // A latched cue key is released once the hit that sounded, pattern hit or preview, has ended.
    if (wasSounding &&
        (!sample.isPlaying() || (uint64_t)std::max(sample.getPlayPosition(), 0) >= sample.getRegionLength()))
        listeners.call([this](Listener& l) { l.cueEnded(index); });

    sounding.store(sample.isSoundingLocked(), std::memory_order_relaxed);
}

void KXTrack::prepareVoice()
{
    // A newly installed file: the voice built by prepareToPlay takes it up without allocating.
    const double sampleRate = transport->sampleRate;
    KXAudioSource::ensure(voiceSource, sample, blockSize > 0 ? blockSize : transport->blockSize, sampleRate);
    if (declickBuffer.getNumChannels() != 2 || declickBuffer.getNumSamples() != declickLength)
        declickBuffer.setSize(2, declickLength);
    declickBuffer.clear();
    declickPosition = declickLength;
}

void KXTrack::runStepClock(const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midi,
                           bool previewSounding)
{
    const auto q = (size_t)safeNoteLength();
    const auto r = safeRange();
    ClockBlock clock;
    clock.pairLength = transport->stepPairLength[q];
    clock.stepLength = transport->stepLength[q];
    clock.sampleRate = transport->sampleRate;
    clock.swingShare = safeSwing();
    clock.range = r;
    clock.rangeLength = r.length();
    clock.previewSounding = previewSounding;
    if (!usable(clock.pairLength) || !usable(clock.stepLength))
        return;

    const int64_t base = transport->position - delayInSamples + info.startSample;
    const auto stepOfSlot = [this, &clock](int64_t counter)
    {
        const auto inner = wrapIndex(counter, clock.rangeLength);
        return (uint8_t)(clock.range.start +
                         wrapIndex(stepOffset + clock.rangeLength + inner, clock.rangeLength));
    };

    // Within a slot only the progress moves: the slot's step and the sounding note are looked up
    // when they change, not per sample.
    int slotJoinLength = joinLengthOf(stepOfSlot((int64_t)stepCounter));
    auto note = noteShapeOf(currentStep, clock);

    // A block inside a stretch already found quiet is passed over whole.
    if (playing && delayCounter >= delayInSamples && base == quietSpan.passed + 1 &&
        base + info.numSamples - 1 <= quietSpan.through && quietKeyHolds(clock, note, slotJoinLength))
    {
        quietSpan.passed = base + info.numSamples - 1;
        quietSpan.deferred = true;
        return;
    }
    catchUpClock();
    quietSpan.through = std::numeric_limits<int64_t>::min();

    for (int i = 0; i < info.numSamples; ++i)
    {
        // The counter stops at the delay, so a long run cannot overflow it.
        if (delayCounter < delayInSamples)
        {
            const int skipped =
                (int)std::min<int64_t>(info.numSamples - i, (int64_t)delayInSamples - delayCounter);
            delayCounter += skipped;
            i += skipped - 1;
            continue;
        }

        if (playing)
        {
            i = skipQuietSamples(clock, note, base, i, info.numSamples, slotJoinLength);
            if (i >= info.numSamples)
                break;
        }

        const bool firstSample = !playing;
        double x = pairsAt(base + i, clock.pairLength, firstSample);
        // A run that snapped onto a pair boundary holds there until the transport reaches it, so the
        // note it started does not start again a few samples later.
        if (firstSample)
            snappedPairs = x;
        else if (x < snappedPairs && snappedPairs - x < startSnap)
            x = snappedPairs;
        const auto slot = slotAt(x, clock.swingShare);
        const double g = slot.fraction;

        // Before position 0 a run has not begun: nothing starts until the clock reaches it.
        if (firstSample && slot.pairs < 0.0)
        {
            lastStepFraction = g;
            stepCounter = (uint64_t)slot.counter;
            quietSpan.passed = base + i;
            continue;
        }

        double progress;
        if (!firstSample && slot.counter == (int64_t)stepCounter)
        {
            progress = (g + joinPosition) / slotJoinLength;
            if (note.subHits && progress < 1.0)
                playSubHit(note, info, midi, i, progress);
        }
        else
        {
            const auto k = stepOfSlot(slot.counter);
            slotJoinLength = joinLengthOf(k);
            bool newNote = false;
            if (slot.counter != (int64_t)stepCounter)
            {
                // A joined note starts only at its first step and runs on through the others.
                if (lastStepFraction > g)
                    joinPosition = (steps[k].joinStart == k || joinPosition + 1 >= slotJoinLength)
                                       ? 0
                                       : (uint8_t)(joinPosition + 1);
                progress = (g + joinPosition) / slotJoinLength;
                newNote = lastProgress > progress;
            }
            else
            {
                progress = (g + joinPosition) / slotJoinLength;
            }

            if (newNote || firstSample)
            {
                startNote(clock, info, midi, i, k, progress, slot.share, firstSample);
                note = noteShapeOf(currentStep, clock);
            }
            else if (note.subHits && progress < 1.0)
            {
                playSubHit(note, info, midi, i, progress);
            }
        }

        playing = true;
        lastProgress = progress;
        lastStepFraction = g;
        stepCounter = (uint64_t)slot.counter;
        quietSpan.passed = base + i;
    }
}

int KXTrack::skipQuietSamples(const ClockBlock& clock, const NoteShape& note, int64_t base, int i, int n,
                              int slotJoinLength)
{
    // Between the samples where the slot changes or a sub-hit or flam is due, a sample only moves the
    // progress on. The clock is monotonic, so when the last sample before an estimated event is
    // still quiet, every sample before it is too: take over that sample's state and go on from
    // there. The estimate keeps a margin, and a wrong one only costs the skip.
    constexpr int margin = 2;
    const auto counter = (int64_t)stepCounter;
    const double x = pairsAt(base + i, clock.pairLength, false);
    if (x < snappedPairs && snappedPairs - x < startSnap)
        return i; // held at the snapped boundary

    const bool second = (counter & 1) != 0;
    const auto whole = (double)((counter - (second ? 1 : 0)) / 2);
    const double slotStart = second ? clock.swingShare : 0.0;
    const double share = second ? 1.0 - clock.swingShare : clock.swingShare;
    double eventPairs = whole + (second ? 1.0 : clock.swingShare);

    if (note.subHits)
    {
        const double last = lastProgress * note.hits;
        const double boundary = (double)floorToInt(last);
        const double flam = note.flamPoint * note.hits;
        const double target =
            last - boundary < flam ? std::min(boundary + 1.0, boundary + flam) : boundary + 1.0;
        const double g = target / note.hits * slotJoinLength - joinPosition;
        if (g < 1.0)
            eventPairs = std::min(eventPairs, whole + slotStart + std::max(g, 0.0) * share);
    }

    const double eventSample = std::ceil(eventPairs * clock.pairLength) - (double)base;
    if (!(eventSample > (double)i))
        return i;

    // The event lies beyond this block: when the stretch up to it is quiet too, the following
    // blocks up to it are passed over without any arithmetic, and the state of the last quiet
    // sample is worked out only when it is needed. That holds only for a clock that runs on from
    // the stored state (a host jumping back moves the progress backwards).
    if (eventSample >= (double)(n + margin) && eventSample < 1.0e15 && x >= snappedPairs &&
        base + i == quietSpan.passed + 1)
    {
        const auto through = base + (int64_t)eventSample - margin - 1;
        const auto far = slotAt(pairsAt(through, clock.pairLength, false), clock.swingShare);
        const double farProgress = (far.fraction + joinPosition) / slotJoinLength;
        if (far.counter == counter &&
            !(note.subHits && (farProgress >= 1.0 ||
                               subHitBetween(lastProgress, farProgress, note.hits, note.flamPoint).starts)))
        {
            quietSpan.through = through;
            quietSpan.key = quietKeyOf(clock, note, slotJoinLength);
            quietSpan.passed = base + n - 1;
            quietSpan.deferred = true;
            return n;
        }
    }

    const int end = eventSample >= (double)n ? n : (int)eventSample - margin;
    const int quiet = end - 1;
    if (quiet <= i)
        return i;

    const auto slot = slotAt(pairsAt(base + quiet, clock.pairLength, false), clock.swingShare);
    if (slot.counter != counter)
        return i;
    const double progress = (slot.fraction + joinPosition) / slotJoinLength;
    if (note.subHits &&
        (progress >= 1.0 || subHitBetween(lastProgress, progress, note.hits, note.flamPoint).starts))
        return i;

    lastProgress = progress;
    lastStepFraction = slot.fraction;
    quietSpan.passed = base + quiet;
    return quiet + 1;
}

KXTrack::QuietKey KXTrack::quietKeyOf(const ClockBlock& clock, const NoteShape& note,
                                      int slotJoinLength) const
{
    QuietKey key;
    key.counter = (int64_t)stepCounter;
    key.joinPosition = joinPosition;
    key.joinLength = slotJoinLength;
    key.subHits = note.subHits;
    key.hits = note.hits;
    key.flamPoint = note.flamPoint;
    key.pairLength = clock.pairLength;
    key.swingShare = clock.swingShare;
    return key;
}

bool KXTrack::quietKeyHolds(const ClockBlock& clock, const NoteShape& note, int slotJoinLength) const
{
    // Field by field: a key built on the stack to compare would be read back before it is written.
    const auto& key = quietSpan.key;
    return key.counter == (int64_t)stepCounter && key.joinPosition == joinPosition &&
           key.joinLength == slotJoinLength && key.subHits == note.subHits && key.hits == note.hits &&
           key.flamPoint == note.flamPoint && key.pairLength == clock.pairLength &&
           key.swingShare == clock.swingShare;
}

void KXTrack::catchUpClock()
{
    // The state the clock would have stored at the last sample it passed over: that sample is past
    // the snapped start, so it is clocked as the skip clocks it.
    if (!quietSpan.deferred)
        return;
    quietSpan.deferred = false;
    const auto& key = quietSpan.key;
    const auto slot = slotAt(pairsAt(quietSpan.passed, key.pairLength, false), key.swingShare);
    lastStepFraction = slot.fraction;
    lastProgress = (slot.fraction + joinPosition) / key.joinLength;
}

KXTrack::NoteShape KXTrack::noteShapeOf(uint8_t k, const ClockBlock& clock) const
{
    const auto& step = steps[k];
    const int density = safeDensity(step);
    const bool tripled = !tripletMode && beatGroups[(size_t)(k / 4)] == 3;
    NoteShape shape;
    shape.subHits = step.active && (density > 0 || step.flam > 0 || tripled) && !clock.previewSounding;
    shape.hits = subHitCounts[density] * (tripled ? 3 : 1);
    shape.flamPoint = step.flam * 0.001 * clock.sampleRate / clock.stepLength;
    shape.flammed = step.flam != 0;
    return shape;
}

void KXTrack::startNote(const ClockBlock& clock, const juce::AudioSourceChannelInfo& info,
                        juce::MidiBuffer& midi, int i, uint8_t k, double progress, double share,
                        bool firstSample)
{
    if (firstSample)
    {
        chokeGain.setCurrentAndTargetValue(1.0f);
        outputGain.setCurrentAndTargetValue(outputGain.getTargetValue());
    }
    joinPosition = 0;
    if (midiNoteActive)
        sendNoteOff(midi, info.startSample + i);
    currentStep = k;

    // The first note of a run is no wrap: infinity counts whole loops.
    if (!firstSample && k == clock.range.start)
        loopWrapped();

    const auto& step = steps[k];
    if (clock.previewSounding || !step.active)
        return;
    // A run that starts inside a note waits for the next one.
    if (firstSample && (int64_t)(share * progress * clock.pairLength) != 0)
        return;

    const auto shift = (uint8_t)(flamHalvesVelocity && step.flam != 0 ? 1 : 0);
    if (outputGain.getTargetValue() != 0.0f)
        sendNoteOn(midi, info.startSample + i, shift);
    voiceTrigger(info, i, shift, false, 1.0f, 60);
    chokeOtherTracks();
}

void KXTrack::playSubHit(const NoteShape& note, const juce::AudioSourceChannelInfo& info,
                         juce::MidiBuffer& midi, int i, double progress)
{
    const auto hit = subHitBetween(lastProgress, progress, note.hits, note.flamPoint);
    if (!hit.starts)
        return;

    // The hit at a sub-hit boundary of a flammed note is the grace hit; the flam point's is the main.
    const auto shift = (uint8_t)(flamHalvesVelocity && note.flammed && hit.grace ? 1 : 0);
    if (midiNoteActive)
        sendNoteOff(midi, info.startSample + i);
    if (outputGain.getTargetValue() != 0.0f)
        sendNoteOn(midi, info.startSample + i, shift);
    voiceTrigger(info, i, shift, false, 1.0f, 60);
}

void KXTrack::loopWrapped()
{
    if (infinity)
    {
        ++infinityCount;
        if (infinityCount >= infinityTimes)
        {
            // The generation itself runs on the message thread; the new pattern arrives shortly after
            // this wrap.
            infinityRequest.post();
            infinityCount = 0;
            temporarilyRandom = false;
            hostValuesChanged();
            listeners.call([this](Listener& l)
                           { l.temporarilyRandomChanged((uint8_t)(index + 1), temporarilyRandom); });
        }
    }
    listeners.call([this](Listener& l) { l.infinityCountChanged(index, infinityCount); });
}

void KXTrack::chokeOtherTracks()
{
    if (chokeGroup == 0 || !sample.isLoaded() || outputGain.getTargetValue() == 0.0f)
        return;
    // All tracks render one after another on this thread, and no other thread writes choke gains.
    for (int t = 0; t < NumTracks; ++t)
    {
        auto* other = manager.getTrack(t);
        if (other == nullptr || other == this || other->chokeGroup != chokeGroup ||
            !other->sample.isLoaded() || juce::approximatelyEqual(other->chokeGain.getTargetValue(), 0.0f))
            continue;
        other->chokeGain.setTargetValue(0.0f);
    }
}

void KXTrack::sendNoteOn(juce::MidiBuffer& midi, int samplePosition, uint8_t shift)
{
    const int channel = manager.getTrackChannel(index);
    const int status = 0x90 | (channel == 0 ? 0 : std::min(channel, 16) - 1);
    const auto& step = steps[currentStep];
    lastMidiNoteOn = juce::MidiMessage(status, step.pitch & 0x7F, std::min(step.volume >> shift, 127));
    midiNoteActive = true;
    midi.addEvent(lastMidiNoteOn, samplePosition);
}

void KXTrack::sendNoteOff(juce::MidiBuffer& midi, int samplePosition)
{
    const auto* data = lastMidiNoteOn.getRawData();
    const int onStatus = lastMidiNoteOn.getRawDataSize() > 0 ? data[0] : 0x90;
    const int note = lastMidiNoteOn.getRawDataSize() > 1 ? data[1] : 0;
    midi.addEvent(juce::MidiMessage(onStatus >= 0xF0 ? 0x80 : 0x80 | (onStatus & 0x0F), note & 0x7F, 0),
                  samplePosition);
    midiNoteActive = false;
}

void KXTrack::updateDisplayedStep()
{
    const auto q = (size_t)safeNoteLength();
    const double pairLength = transport->stepPairLength[q];
    if (!usable(pairLength))
        return;

    // The view highlights the step that sounds after the look-ahead of two blocks.
    const int64_t ahead = transport->position - delayInSamples + 2 * (int64_t)blockSize;
    const double swingShare = safeSwing();
    // Inside the stretch known to lie in the current slot, the slot is still the current one.
    auto& known = displayedSlot;
    if (known.counter == (int64_t)stepCounter && ahead >= known.from && ahead <= known.through &&
        known.pairLength == pairLength && known.swingShare == swingShare)
    {
        displayedStep.store(currentStep, std::memory_order_relaxed);
        return;
    }

    const auto slot = clockAt(ahead, pairLength, swingShare, false);
    if (slot.counter == (int64_t)stepCounter)
    {
        // The slot runs on to its end, a few samples short of the estimate of it; the clock is
        // monotonic, so when that sample still lies in the slot, every sample up to it does.
        const bool second = (slot.counter & 1) != 0;
        const auto whole = (double)((slot.counter - (second ? 1 : 0)) / 2);
        const double end = std::ceil((whole + (second ? 1.0 : swingShare)) * pairLength) - 3.0;
        if (end > (double)ahead && end < 1.0e15 &&
            clockAt((int64_t)end, pairLength, swingShare, false).counter == slot.counter)
            known = {slot.counter, ahead, (int64_t)end, pairLength, swingShare};
    }
    const auto r = safeRange();
    const int joinLength = joinLengthOf(currentStep);
    auto position = joinPosition;
    bool nextNote = false;
    if (slot.counter != (int64_t)stepCounter)
    {
        catchUpClock();
        if (lastStepFraction > slot.fraction)
            position = (steps[currentStep].joinStart == currentStep || position + 1 >= joinLength)
                           ? 0
                           : (uint8_t)(position + 1);
        nextNote = lastProgress > (slot.fraction + position) / joinLength;
    }

    auto shown = currentStep;
    if (nextNote)
    {
        shown = (uint8_t)(currentStep + 1);
        if (shown < r.start || shown > r.end)
            shown = r.start;
    }
    displayedStep.store(shown, std::memory_order_relaxed);
}

void KXTrack::stopForTransport(const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midi)
{
    auto& buffer = *info.buffer;
    if (!buffer.hasBeenCleared())
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.applyGainRamp(ch, info.startSample, info.numSamples, 1.0f, 0.0f);
    if (sample.isLoaded())
        stopVoice();
    if (midiNoteActive)
        sendNoteOff(midi, info.startSample + info.numSamples - 1);
    infinityCount = 0;
    playing = false;
}

void KXTrack::endPreview(const juce::AudioSourceChannelInfo& info)
{
    if (!previewing.load(std::memory_order_relaxed) || previewGain.getTargetValue() != 0.0f)
        return;
    if (sample.isLoaded())
    {
        if (previewGain.isSmoothing())
            applyRampPerSample(previewGain, info);
        else if (previewGain.getCurrentValue() == 0.0f)
            info.clearActiveBufferRegion(); // no fade to run: cut at once
        if (previewGain.isSmoothing())
            return;
        stopVoice();
    }
    previewGain.setCurrentAndTargetValue(1.0f);
    previewing = false;
}

void KXTrack::applyOutputStage(const juce::AudioSourceChannelInfo& info)
{
    auto& buffer = *info.buffer;
    // Read once: host automation may store new values while the block runs.
    const float from = lastVolume, to = getVolume();
    const bool stereo = buffer.getNumChannels() == 2;
    const float p = isBypassPan() ? 0.0f : juce::jlimit(-1.0f, 1.0f, (float)getPan() / 50.0f);
    const float panGains[2] = {p > 0.0f ? 1.0f - p : 1.0f, p < 0.0f ? 1.0f + p : 1.0f};

    // A preview plays through the filter only: it is no part of the mix.
    const bool mixed = !previewing.load(std::memory_order_relaxed);

    // The volume, steady or ramping, and the pan on a whole stereo block can go along with the
    // filter's own pass, which weighs and measures to the bit as the pass below does where that
    // measures in four lanes. A steady silence is left to the pass below: it writes zeros, not
    // products.
    KXTrackFilter::OutputGains output;
    bool weighed = false;
    const bool ramped = from != to;
    if (mixed && stereo && (ramped || (to != 0.0f && panGains[0] != 0.0f && panGains[1] != 0.0f)) &&
        info.startSample == 0 && info.numSamples == buffer.getNumSamples() &&
        juce::dsp::SIMDRegister<float>::size() == 4)
    {
        output.ramped = ramped;
        output.rampFrom = from;
        output.rampTo = to;
        for (int ch = 0; ch < 2; ++ch)
        {
            int k = 0;
            if (!ramped && to != 1.0f)
                output.gains[ch][k++] = to;
            if (panGains[ch] != 1.0f)
                output.gains[ch][k++] = panGains[ch];
            output.numGains[ch] = k;
        }
        weighed = filter.process(buffer, output);
    }
    else
    {
        filter.process(buffer);
    }

    if (!mixed)
        return;

    lastVolume = to;
    if (weighed)
    {
        peakLeft.store(output.peaks[0], std::memory_order_relaxed);
        peakRight.store(output.peaks[1], std::memory_order_relaxed);
        return;
    }
    if (buffer.hasBeenCleared())
    {
        if (stereo)
        {
            peakLeft.store(0.0f, std::memory_order_relaxed);
            peakRight.store(0.0f, std::memory_order_relaxed);
        }
        return;
    }

    if (!stereo)
    {
        if (from != to)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.applyGainRamp(ch, info.startSample, info.numSamples, from, to);
        else
            buffer.applyGain(info.startSample, info.numSamples, to);
        return;
    }

    // Volume, pan and the meter peak of each channel, each sample weighed in the same order as one
    // stage after the other would.
    float* const channels[2] = {buffer.getWritePointer(0, info.startSample), buffer.getWritePointer(1, info.startSample)};
    float peaks[2] = {};
    if (from != to)
        weighRampAndMeasure(channels, info.numSamples, from, to, panGains, peaks);
    else
        for (int ch = 0; ch < 2; ++ch)
            peaks[ch] = weighAndMeasure(channels[ch], info.numSamples, to, panGains[ch]);
    peakLeft.store(peaks[0], std::memory_order_relaxed);
    peakRight.store(peaks[1], std::memory_order_relaxed);
}
