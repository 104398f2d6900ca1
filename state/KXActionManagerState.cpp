/*
 * Saves the snapshot slots into a state document and reads them back. For each slot the writer
 * stores three flags and, when the slot is filled, the mixer values and every track's settings and
 * pattern. The reader goes through the same keys, builds a full record in a spare copy, passes
 * each track through the validator, publishes the record and only then marks the slot filled. Slot
 * flags and slot records are kept apart, so the filled flag decides whether a record is saved at
 * all. Listeners hear of slot changes as they happen and of the history once at the end.
 */
#include "state/KXActionManager.h"

#include <cmath>

#include "engine/track/KXTrackStateRecord.h"
#include "support/documents/Documents.h"

namespace
{
using namespace vek::literals;
using vek::SerializationV2Detail::ElementType;
using vek::SerializationV2Detail::ValueKind;

// The writer and the reader share these constants, so a key can't differ between them. The exact
// text matters, including the mix of camel case and hyphens: after a change, values in states
// already saved are no longer found and fall back to their defaults.
constexpr uint32_t userKey = "user"_key;
constexpr uint32_t lockKey = "lock"_key;
constexpr uint32_t initializedKey = "initialized"_key;
constexpr uint32_t masterVolumeKey = "masterVolume"_key;
constexpr uint32_t soloFlagsKey = "soloFlags"_key;
constexpr uint32_t cueFlagsKey = "cueFlags"_key;
constexpr uint32_t muteKey = "mute"_key;
constexpr uint32_t soloKey = "solo"_key;
constexpr uint32_t lockTrackKey = "lockTrack"_key;
constexpr uint32_t quantizationKey = "quantization"_key;
constexpr uint32_t shuffleKey = "shuffle"_key;
constexpr uint32_t volumeKey = "volume"_key;
constexpr uint32_t panKey = "pan"_key;
constexpr uint32_t delayKey = "delay"_key;
constexpr uint32_t transposeKey = "transpose"_key;
constexpr uint32_t lockSampleParamsKey = "lockSampleParams"_key;
constexpr uint32_t infinityKey = "infinity"_key;
constexpr uint32_t infinityTimesKey = "infinity-times"_key;
constexpr uint32_t startPositionKey = "start-position"_key;
constexpr uint32_t endPositionKey = "end-position"_key;
constexpr uint32_t fadeInKey = "fadeIn"_key;
constexpr uint32_t fadeOutKey = "fadeOut"_key;
constexpr uint32_t reverseKey = "reverse"_key;
constexpr uint32_t rangeStartKey = "range-start"_key;
constexpr uint32_t rangeEndKey = "range-end"_key;
// Taken from the track state's own keys instead of being spelled here, so both places name the
// beat groups alike.
constexpr uint32_t beatGroupsKey = KXTrackStateKeys::beatGroups;
constexpr uint32_t patternKey = "pattern"_key;
constexpr uint32_t stepsKey = "steps"_key;

// Slots are numbered from zero here, as in the loops that save and read them.
uint32_t slotKey(int slot)
{
    return vek::indexedKey("S", (unsigned)slot);
}

uint32_t trackKey(int track)
{
    return vek::indexedKey("track", (unsigned)track);
}

// A raw-bytes value of exactly the expected length; anything else leaves the bytes at zero.
template <size_t N>
std::array<uint8_t, N> readFlags(const vek::Reader& reader, uint32_t key)
{
    // Starts zeroed, so a missing key, another type or a wrong length all give "no flag set". With
    // N = 4, for example, a stored value of 3 or 5 bytes is ignored whole and not copied in part.
    std::array<uint8_t, N> flags{};
    const auto e = reader.findElement(key);
    if (e && e->is(ElementType::property, ValueKind::rawBytes) && e->size == N)
        reader.readBytesProperty(key, flags.data(), N);
    return flags;
}

// Finite values are clamped, so 1.7 gives 1.0 and -0.2 gives 0.0. NaN and infinity take the
// fallback instead; the test has to come first because NaN would pass through jlimit unchanged.
double fractionOr(double value, double fallback)
{
    return std::isfinite(value) ? juce::jlimit(0.0, 1.0, value) : fallback;
}
} // namespace

void KXActionManager::serializeSnapshots(vek::Writer& writer) const
{
    // A snapshot key saves into its slot on the audio thread while a host may save the state on a
    // thread of its own: each slot's record is held as published, whole.
    for (int n = 0; n < numSnapshots; ++n)
    {
        const auto& flags = snapshotSlots[(size_t)n];
        // Read once, so the flag written below and the choice to write a record agree even if the
        // slot changes in between.
        const bool filled = flags.initialized;
        auto slot = writer.object(slotKey(n));
        slot.writeBoolProperty(userKey, flags.user);
        slot.writeBoolProperty(lockKey, flags.lock);
        slot.writeBoolProperty(initializedKey, filled);
        // An empty slot still gets its section with user, lock and the cleared filled flag; the
        // reader needs no more to restore it as empty.
        if (!filled)
            continue;

        // The reference below points into what this handle holds, so the handle has to stay in
        // scope until the last track is written.
        const auto held = snapshotRecord(n);
        const auto& record = *held;

        slot.writeFloatProperty(masterVolumeKey, record.masterVolume);
        slot.writeBytesProperty(soloFlagsKey, record.soloFlags.data(), record.soloFlags.size());
        slot.writeBytesProperty(cueFlagsKey, record.cueFlags.data(), record.cueFlags.size());

        for (int t = 0; t < NumTracks; ++t)
        {
            const auto& s = record.tracks[(size_t)t];
            auto track = slot.object(trackKey(t));
            track.writeBoolProperty(muteKey, s.mute);
            track.writeBoolProperty(soloKey, s.solo);
            track.writeBoolProperty(lockTrackKey, s.lockTrack);
            track.writeIntProperty(quantizationKey, (int32_t)s.quantization);
            track.writeDoubleProperty(shuffleKey, s.shuffle);
            track.writeFloatProperty(volumeKey, s.volume);
            track.writeIntProperty(panKey, s.pan);
            track.writeIntProperty(delayKey, s.delay);
            // Stored under "transpose" though the field is called tune; readSnapshot maps it back
            // the same way.
            track.writeIntProperty(transposeKey, s.tune);
            track.writeBoolProperty(lockSampleParamsKey, s.lockSampleParams);
            track.writeBoolProperty(infinityKey, s.infinity);
            track.writeByteProperty(infinityTimesKey, s.infinityTimes);
            track.writeDoubleProperty(startPositionKey, s.sampleStart);
            track.writeDoubleProperty(endPositionKey, s.sampleEnd);
            track.writeDoubleProperty(fadeInKey, s.fadeIn);
            track.writeDoubleProperty(fadeOutKey, s.fadeOut);
            track.writeBoolProperty(reverseKey, s.reverse);
            track.writeByteProperty(rangeStartKey, s.range.start);
            track.writeByteProperty(rangeEndKey, s.range.end);
            track.writeBytes16Property(beatGroupsKey, s.beatGroups);
            auto pattern = track.object(patternKey);
            writePattern(pattern, s.steps, stepsKey);
        }
    }
}

// Restores one slot. The flags are set directly, while the record goes through a spare. An
// exception may leave from anywhere in here; deserializeSnapshots catches it and resets the slot.
void KXActionManager::readSnapshot(const vek::Reader& slots, uint8_t n)
{
    auto& flags = snapshotSlots[n];
    const auto slot = slots.object(slotKey(n));
    flags.user = slot.readBoolProperty(userKey, false);
    flags.lock = slot.readBoolProperty(lockKey, false);
    // Taken before the flag changes: a slot that was empty and stays empty is not announced to the
    // listeners.
    const bool wasFilled = flags.initialized;
    if (!slot.readBoolProperty(initializedKey, false))
    {
        flags.initialized = false;
        if (wasFilled)
            listeners.call([n](Listener& l) { l.snapshotChanged(n); });
        return;
    }
    // Filled only once every track has been read.
    flags.initialized = false;

    // Read into a copy of the slot's record (what the section does not hold stays), published
    // whole at the end; a slot that fails to read publishes nothing.
    auto spare = snapshotRecords.claim();
    // Without a spare the slot stays marked empty and its published record is not touched.
    if (!spare)
        return;
    {
        // A copy moved in: copy-assigning the sample locations' juce::URLs hands memcpy a null pointer.
        const auto current = snapshotRecord(n);
        *spare = StateRecord(*current);
    }
    auto& record = *spare;

    // One byte longer than the cue flags. A length that doesn't match clears the flags taken over
    // from the copied record.
    record.soloFlags = readFlags<NumTracks + 1>(slot, soloFlagsKey);
    record.cueFlags = readFlags<NumTracks>(slot, cueFlagsKey);
    record.masterVolume = (float)fractionOr(slot.readFloatProperty(masterVolumeKey, 0.9f), 0.9);

    for (int t = 0; t < NumTracks; ++t)
    {
        const auto track = slot.object(trackKey(t));
        // Read into the track loader's record and checked by its validator, so a snapshot can
        // hand playback nothing that a track's own section could not.
        KXTrackStateRecord r;
        r.lockSampleParams = track.readBoolProperty(lockSampleParamsKey, false);
        // Without stored bounds the range covers the whole pattern, from step 0 to NumSteps - 1.
        r.range = {track.readByteProperty(rangeStartKey, 0),
                   track.readByteProperty(rangeEndKey, NumSteps - 1)};
        r.beatGroups = vek::readBytes16Or(track, beatGroupsKey, KXTrack::defaultBeatGroups());
        r.startPosition = track.readDoubleProperty(startPositionKey, 0.0);
        r.endPosition = track.readDoubleProperty(endPositionKey, 1.0);
        r.fadeIn = track.readDoubleProperty(fadeInKey, 0.0);
        r.fadeOut = track.readDoubleProperty(fadeOutKey, 0.0);
        r.reverse = track.readBoolProperty(reverseKey, false);
        readPattern(r.steps, track.object(patternKey), stepsKey);
        r.solo = track.readBoolProperty(soloKey, false);
        r.mute = track.readBoolProperty(muteKey, false);
        r.lockTrack = track.readBoolProperty(lockTrackKey, false);
        // Checked as an integer before the cast: a negative number or one from NumNoteLengths
        // upwards is no valid note length and becomes 1/16.
        const auto quantization = track.readIntProperty(quantizationKey, NoteLength1_16);
        r.quantization =
            quantization >= 0 && quantization < NumNoteLengths ? (KXNoteLength)quantization : NoteLength1_16;
        r.shuffle = track.readDoubleProperty(shuffleKey, 0.0);
        r.delay = track.readIntProperty(delayKey, 0);
        r.tune = track.readIntProperty(transposeKey, 0);
        r.volume = track.readFloatProperty(volumeKey, 0.9f);
        r.pan = track.readInt8Property(panKey, 0);
        r.infinity = track.readBoolProperty(infinityKey, false);
        r.infinityTimes = track.readByteProperty(infinityTimesKey, 1);
        // Has to follow the last read and precede the copying below, since the record takes its
        // values from r.
        KXTrackStateValidator::validate(r, (uint8_t)t);

        // Only these fields are replaced. Whatever else the track entry holds, such as its sample
        // location, is still that of the slot's earlier record.
        auto& s = record.tracks[(size_t)t];
        s.lockSampleParams = r.lockSampleParams;
        s.range = r.range;
        s.beatGroups = r.beatGroups;
        s.sampleStart = r.startPosition;
        s.sampleEnd = r.endPosition;
        s.fadeIn = r.fadeIn;
        s.fadeOut = r.fadeOut;
        s.reverse = r.reverse;
        s.steps = r.steps;
        s.solo = r.solo;
        s.mute = r.mute;
        s.lockTrack = r.lockTrack;
        s.quantization = r.quantization;
        s.shuffle = r.shuffle;
        s.delay = r.delay;
        s.tune = r.tune;
        s.volume = r.volume;
        s.pan = r.pan;
        s.infinity = r.infinity;
        s.infinityTimes = (uint8_t)r.infinityTimes;
    }

    // Published before the flag is set: serializeSnapshots looks at the flag first and then
    // fetches the record, so the other order could pair a filled slot with the old record.
    snapshotRecords.publish(n, std::move(spare));
    flags.initialized = true;
    listeners.call([n](Listener& l) { l.snapshotChanged(n); });
}

// Reads the slots one by one, each in its own try block, so an exception in slot 2 still lets slot
// 3 load.
void KXActionManager::deserializeSnapshots(const vek::Reader& reader)
{
    for (uint8_t n = 0; n < numSnapshots; ++n)
    {
        try
        {
            readSnapshot(reader, n);
        }
        catch (const std::exception&)
        {
            // A damaged slot reads as empty; the others are read as usual.
            resetSnapshot(n);
            listeners.call([n](Listener& l) { l.snapshotChanged(n); });
        }
    }
    // The slots may now hold other contents, so no snapshot counts as current after loading,
    // whichever one was before.
    currentSnapshot = noSnapshot;
    listeners.call([](Listener& l) { l.historyChanged(); });
}
