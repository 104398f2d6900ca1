#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Writes a standard MIDI file of one track chunk: the exported loop. The events go out in the
// sequence's order with their time stamps rounded to whole ticks, channel messages with running
// status, and an end-of-track event closes the chunk unless the sequence holds one.
class KXMidiFileWriter
{
public:
    static constexpr int ticksPerQuarterNote = 960;

    // format 0 (one track exported) or 1 (the whole loop); both hold a single track chunk.
    static juce::MemoryBlock write(const juce::MidiMessageSequence& sequence, int format,
                                   int ticksPerQuarter = ticksPerQuarterNote);

    // The tempo meta event for a tempo in beats per minute: microseconds per quarter note, rounded,
    // in 24 bits.
    static juce::MidiMessage tempoEvent(double beatsPerMinute);

private:
    static void writeTrackChunk(juce::MemoryOutputStream& out, const juce::MidiMessageSequence& sequence);
};
