#include "engine/track/KXTrack.h"

#include <algorithm>
#include <cmath>

#include "engine/KXEngineHost.h"
#include "engine/track/KXPlayhead.h"

namespace
{
constexpr double ticksPerQuarter = 960.0;
constexpr int subHitCounts[] = {1, 2, 3, 4, 6, 8};

struct NoteWriter
{
    juce::MidiMessageSequence& sequence;
    int channel;
    int key;

    // Writes a note from on until just before next, the following event of the same key. It ends
    // a tick early as usual, but when the gap is shorter than that it ends half-way, so its
    // note-off always follows its note-on and comes before the next note-on.
    void write(int velocity, double on, double next) const
    {
        // A note-on of velocity 0 means note-off in MIDI: a silent hit writes nothing.
        if (velocity <= 0)
            return;
        const double off = next - 1.0 > on ? next - 1.0 : on + (next - on) * 0.5;
        auto noteOn = juce::MidiMessage::noteOn(channel, key, (juce::uint8)velocity);
        noteOn.setTimeStamp(on);
        sequence.addEvent(noteOn);
        auto noteOff = juce::MidiMessage::noteOff(channel, key, (juce::uint8)0);
        noteOff.setTimeStamp(off);
        sequence.addEvent(noteOff);
    }
};
} // namespace

void KXTrack::writeMidiPattern(juce::MidiMessageSequence& sequence)
{
    const ScopedEdit edit(*this);

    const int start = range.start;
    const int end = std::min<int>(range.end, NumSteps - 1);
    if (start > end)
        return;

    const double tempo = transport != nullptr && transport->tempo > 0.0 ? transport->tempo : 120.0;
    const double ticksPerMillisecond = tempo / 60000.0 * ticksPerQuarter;
    const auto held = getQuantization();
    const int noteLength = held < NumNoteLengths ? held : NoteLength1_16;
    // Two steps, a swing pair: 480 ticks at "1/16".
    const double pair = KXPlayhead::noteLengthFractions[noteLength] * 8.0 * ticksPerQuarter;
    // The setters keep swing inside 0.5..0.75; a stored one outside could give a step no length.
    const double swingShare = juce::jlimit(0.5, 0.75, swing);
    const int channel = juce::jlimit(1, 16, (int)manager.getTrackChannel(index));
    const int velocityShift = flamHalvesVelocity ? 1 : 0;

    // The delay is in milliseconds: at the track's tempo that is a fixed number of quarter notes,
    // whatever the step length.
    double t = ticksPerMillisecond * std::max(delay, 0);

    for (int i = start; i <= end;)
    {
        const Step& step = steps[(size_t)i];
        // A join end before its own step (only a damaged pattern has one) plays the step alone, so
        // the walk always advances; one past the pattern ends at its last step.
        const int last = step.joinEnd >= i ? std::min<int>(step.joinEnd, NumSteps - 1) : i;
        const int count = last + 1 - i;
        i = last + 1;

        // An odd last step lasts swing of a pair when it is the first of its pair counted from the
        // range start, the rest of the pair when it is the second.
        const int second = std::abs(last % 2 - start % 2);
        const double length = (count / 2) * pair + (count % 2) * std::abs(second - swingShare) * pair;

        if (!step.active)
        {
            t += length;
            continue;
        }

        const int hits = subHitCounts[std::min<int>(step.density, maxDensity)];
        const double hit = length / hits;
        const double flam = step.flam * ticksPerMillisecond * count;
        const int velocity = std::min<int>(step.volume, 127);
        const int graceVelocity = std::min<int>(step.volume >> velocityShift, 127);
        const NoteWriter writer{sequence, channel, step.pitch & 127};

        for (int h = 0; h < hits; ++h)
        {
            const double hitEnd = t + hit;
            if (flam <= 0.0)
            {
                writer.write(velocity, t, hitEnd);
            }
            else if (flam < hit)
            {
                writer.write(graceVelocity, t, t + flam);
                writer.write(velocity, t + flam, hitEnd);
            }
            else
            {
                // The main hit would fall after this hit has ended; playback plays the grace alone.
                writer.write(graceVelocity, t, hitEnd);
            }
            t = hitEnd;
        }
    }
}
