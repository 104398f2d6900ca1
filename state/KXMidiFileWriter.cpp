/*
 * Serializes one MIDI sequence into the bytes of a standard MIDI file. write puts down the file
 * header and leaves the events to writeTrackChunk, which builds the chunk's body in a buffer of
 * its own because the length has to stand before it. tempoEvent is independent of both and makes a
 * message that a caller can add to the sequence beforehand.
 */
#include "state/KXMidiFileWriter.h"

#include <cmath>

namespace
{
// Writes the lowest given number of bytes, highest first: 960 in two bytes becomes 03 C0.
void writeBigEndian(juce::MemoryOutputStream& out, uint32_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.writeByte((char)((value >> shift) & 0xff));
}

void writeVariableLength(juce::MemoryOutputStream& out, uint32_t value)
{
    // Seven bits a byte, most significant first; every byte but the last has its top bit set.
    uint8_t bytes[5];
    int count = 0;
    // Collects the groups from the lowest up, and the loop below writes them in reverse: 960
    // becomes 87 40. Running at least once gives 0 its single byte, and five groups hold any
    // 32-bit value.
    do
    {
        bytes[count++] = (uint8_t)(value & 0x7f);
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        out.writeByte((char)(bytes[--count] | 0x80));
    out.writeByte((char)bytes[0]);
}

bool isEndOfTrack(const juce::MidiMessage& m)
{
    return m.isEndOfTrackMetaEvent();
}
} // namespace

juce::MidiMessage KXMidiFileWriter::tempoEvent(double beatsPerMinute)
{
    // 120 beats per minute give 500000 microseconds, stored as 07 A1 20. The tempo must be at
    // least about 3.58, or the quarter note no longer fits in 24 bits.
    const auto micros = (uint32_t)std::llround(60000000.0 / beatsPerMinute) & 0xffffffu;
    const uint8_t data[] = {0xff,           0x51, 0x03, (uint8_t)(micros >> 16), (uint8_t)(micros >> 8),
                            (uint8_t)micros};
    return juce::MidiMessage(data, (int)sizeof(data), 0.0);
}

juce::MemoryBlock KXMidiFileWriter::write(const juce::MidiMessageSequence& sequence, int format,
                                          int ticksPerQuarter)
{
    juce::MemoryOutputStream out;
    out.write("MThd", 4);
    writeBigEndian(out, 6, 4);
    writeBigEndian(out, (uint32_t)format, 2);
    writeBigEndian(out, 1, 2);
    writeBigEndian(out, (uint32_t)ticksPerQuarter, 2);
    writeTrackChunk(out, sequence);
    return out.getMemoryBlock();
}

void KXMidiFileWriter::writeTrackChunk(juce::MemoryOutputStream& file,
                                       const juce::MidiMessageSequence& sequence)
{
    juce::MemoryOutputStream out;
    int64_t lastTick = 0;
    int lastStatus = -1;
    bool ended = false;

    for (const auto* event : sequence)
    {
        const auto& m = event->message;
        const auto* data = m.getRawData();
        const int size = m.getRawDataSize();
        // Skipped before its delta time is written, since a delta without an event would corrupt
        // the chunk.
        if (size <= 0)
            continue;

        const auto tick = (int64_t)std::llround(m.getTimeStamp());
        // Absolute times are rounded, not the differences, so rounding errors do not add up. An
        // event that lies back in time gets delta 0 and leaves lastTick alone: ticks 10, 5, 12 are
        // written as 10, 0, 2.
        writeVariableLength(out, (uint32_t)std::max<int64_t>(0, tick - lastTick));
        lastTick = std::max(lastTick, tick);

        const int status = data[0];
        if (status == 0xf0)
        {
            // System exclusive: the length stands between the status and the rest of the message.
            out.writeByte((char)0xf0);
            writeVariableLength(out, (uint32_t)(size - 1));
            out.write(data + 1, (size_t)(size - 1));
            // No status byte equals -1, so the next channel message is written with its status.
            lastStatus = -1;
        }
        else if (status >= 0xf0)
        {
            // Meta and other system messages carry their status every time and end running status.
            out.write(data, (size_t)size);
            lastStatus = -1;
        }
        else
        {
            // After 90 24 64, a message 90 26 64 is written as 26 64 alone.
            const bool running = status == lastStatus;
            out.write(data + (running ? 1 : 0), (size_t)(size - (running ? 1 : 0)));
            lastStatus = status;
        }
        ended = ended || isEndOfTrack(m);
    }

    if (!ended)
    {
        // The leading zero is the delta time of the end-of-track event, which becomes part of the
        // chunk length written below.
        const uint8_t endOfTrack[] = {0x00, 0xff, 0x2f, 0x00};
        out.write(endOfTrack, sizeof(endOfTrack));
    }

    file.write("MTrk", 4);
    writeBigEndian(file, (uint32_t)out.getDataSize(), 4);
    file.write(out.getData(), out.getDataSize());
}
