/*
 * Turns a track's plain-value record into its document object and back, and forces loaded values
 * into the ranges playback can use. A load starts from defaultsFor, because read takes some
 * fallbacks from the record it fills, and ends with validate, because read stores the scalar
 * values as they come. Steps take their own route through a nested object and a record list, and
 * readPattern checks them before it hands them over. Writing walks the same layout and checks
 * nothing. Two further functions convert sample paths between the stored form and a file, without
 * touching the disk or the record.
 */
#include "engine/track/KXTrackStateRecord.h"

#include <algorithm>
#include <cstring>
#include <cmath>

#include "support/documents/Documents.h"
#include "support/tables/KXMusicalTables.h"

namespace Keys = KXTrackStateKeys;

// The key is computed from its name at compile time, so a change to the name or to the hash stops
// the build here instead of silently breaking the match with code that uses the number.
static_assert(Keys::sample == 0x96E382A7u, "the key other subsystems rewrite");

// ---------------------------------------------------------------------------------------------
// The record and its document form

KXTrackStateRecord KXTrackStateRecord::defaultsFor(uint8_t trackIndex)
{
    KXTrackStateRecord r;
    // An index beyond the icon table leaves the icon name empty.
    if (trackIndex < kx::DefaultTrackIcons.size())
        r.iconName = kx::DefaultTrackIcons[trackIndex];
    // Track 0 gets colour 2 and track 7 gets 9, the highest index below numColours.
    r.colour = (uint8_t)(trackIndex + 2);
    return r;
}

void KXTrackStateRecord::write(vek::Writer& w) const
{
    w.writeStringProperty(Keys::sample, sample);
    w.writeBoolProperty(Keys::mute, mute);
    w.writeBoolProperty(Keys::solo, solo);
    w.writeBoolProperty(Keys::lockTrack, lockTrack);
    w.writeEnumProperty(Keys::quantization, quantization);
    w.writeDoubleProperty(Keys::shuffle, shuffle);
    w.writeFloatProperty(Keys::volume, volume);
    w.writeInt8Property(Keys::pan, pan);
    w.writeBoolProperty(Keys::linearGroup, linearGroup);
    w.writeIntProperty(Keys::delay, delay);
    w.writeIntProperty(Keys::transpose, tune);
    w.writeByteProperty(Keys::chokeGroup, chokeGroup);
    w.writeBoolProperty(Keys::filterActive, filterActive);
    w.writeFloatProperty(Keys::filterFrequency, filterFrequency);
    w.writeFloatProperty(Keys::filterResonance, filterResonance);
    w.writeEnumProperty(Keys::filterType, filterType);
    w.writeBoolProperty(Keys::lockSampleParams, lockSampleParams);
    w.writeBoolProperty(Keys::infinity, infinity);
    w.writeIntProperty(Keys::infinityTimes, infinityTimes);
    w.writeBoolProperty(Keys::bypassDensity, bypassDensity);
    w.writeBoolProperty(Keys::bypassPan, bypassPan);
    w.writeStringProperty(Keys::iconName, iconName);
    w.writeByteProperty(Keys::colour, colour);
    w.writeDoubleProperty(Keys::startPosition, startPosition);
    w.writeDoubleProperty(Keys::endPosition, endPosition);
    w.writeDoubleProperty(Keys::fadeIn, fadeIn);
    w.writeDoubleProperty(Keys::fadeOut, fadeOut);
    w.writeBoolProperty(Keys::reverse, reverse);
    w.writeByteProperty(Keys::rangeStart, range.start);
    w.writeByteProperty(Keys::rangeEnd, range.end);
    w.writeBytes16Property(Keys::beatGroups, beatGroups);

    // The pattern is an object of its own holding just the step list, so the step fields may reuse
    // key names such as "volume" and "pan" without clashing with the track's.
    auto patternObject = w.object(Keys::pattern);
    writePattern(patternObject, steps, Keys::steps);
}

void KXTrackStateRecord::read(const vek::Reader& r, LoadingMode mode)
{
    // Taken before anything is overwritten: icon and colour fall back to what the caller put in,
    // which is why the record should come from defaultsFor. The other scalar fallbacks are
    // literals and ignore the earlier content.
    const auto defaults = *this;

    if (mode != LoadingMode::PatternOnly)
    {
        sample = r.readStringProperty(Keys::sample, {}, vek::maxPathBytes);
        startPosition = r.readDoubleProperty(Keys::startPosition, 0.0);
        endPosition = r.readDoubleProperty(Keys::endPosition, 1.0);
        fadeIn = r.readDoubleProperty(Keys::fadeIn, 0.0);
        fadeOut = r.readDoubleProperty(Keys::fadeOut, 0.0);
        reverse = r.readBoolProperty(Keys::reverse, false);
        lockSampleParams = r.readBoolProperty(Keys::lockSampleParams, false);
        filterFrequency = r.readFloatProperty(Keys::filterFrequency, 150.0f);
        filterResonance = r.readFloatProperty(Keys::filterResonance, 1.0f);
        filterActive = r.readBoolProperty(Keys::filterActive, false);
        filterType = r.readEnumProperty(Keys::filterType, FilterLowPass);
        tune = r.readIntProperty(Keys::transpose, 0);
    }

    // Leaving here means a document loaded for its sounds needs no "pattern" object, and the
    // pattern fields keep what they held.
    if (mode == LoadingMode::SoundsOnly)
        return;

    mute = r.readBoolProperty(Keys::mute, false);
    solo = r.readBoolProperty(Keys::solo, false);
    lockTrack = r.readBoolProperty(Keys::lockTrack, false);
    quantization = r.readEnumProperty(Keys::quantization, NoteLength1_16);
    shuffle = r.readDoubleProperty(Keys::shuffle, 0.0);
    volume = r.readFloatProperty(Keys::volume, 0.9f);
    pan = r.readInt8Property(Keys::pan, 0);
    linearGroup = r.readBoolProperty(Keys::linearGroup, false);
    delay = r.readIntProperty(Keys::delay, 0);
    chokeGroup = r.readByteProperty(Keys::chokeGroup, 0);
    infinity = r.readBoolProperty(Keys::infinity, false);
    infinityTimes = r.readIntProperty(Keys::infinityTimes, 2);
    bypassDensity = r.readBoolProperty(Keys::bypassDensity, false);
    bypassPan = r.readBoolProperty(Keys::bypassPan, false);
    iconName = r.readStringProperty(Keys::iconName, defaults.iconName, vek::maxNameBytes);
    colour = r.readByteProperty(Keys::colour, defaults.colour);
    // The fallback comes from a fresh record, so missing beat groups become eight 4s and eight 3s,
    // not the groups held before.
    beatGroups = vek::readBytes16Or(r, Keys::beatGroups, KXTrackStateRecord().beatGroups);
    range.start = r.readByteProperty(Keys::rangeStart, 0);
    range.end = r.readByteProperty(Keys::rangeEnd, NumSteps - 1);

    // This can raise after the fields above have already changed. The steps are then untouched but
    // the record is a mixture, so the caller must drop it.
    readPattern(steps, r.object(Keys::pattern), Keys::steps);
}

// ---------------------------------------------------------------------------------------------
// Validation

namespace
{
template <typename T>
T clampFinite(T value, T low, T high, T fallback)
{
    // NaN compares false with both bounds and would pass through std::clamp unchanged. Infinities
    // also take the fallback: a volume of 3.0 becomes 1.0, but an infinite one becomes 0.9.
    if (!std::isfinite(value))
        return fallback;
    return std::clamp(value, low, high);
}
} // namespace

// Running this on a record that is already valid changes nothing, so a record can be checked when
// it is prepared and again when it is applied.
void KXTrackStateValidator::validate(KXTrackStateRecord& r, uint8_t trackIndex)
{
    // Region: fractions of the file, start before end (the voice divides by the region's length).
    r.startPosition = clampFinite(r.startPosition, 0.0, 1.0, 0.0);
    r.endPosition = clampFinite(r.endPosition, 0.0, 1.0, 1.0);
    // Reversed ends are exchanged, not reset: 0.8 and 0.3 become 0.3 and 0.8. This must follow the
    // clamping, since a comparison with NaN would be false.
    if (r.startPosition > r.endPosition)
        std::swap(r.startPosition, r.endPosition);

    // Fades: fractions of the region that together cover it at most once.
    r.fadeIn = clampFinite(r.fadeIn, 0.0, 1.0, 0.0);
    r.fadeOut = clampFinite(r.fadeOut, 0.0, 1.0, 0.0);
    // The fade-in wins: 0.7 and 0.6 become 0.7 and about 0.3. As the fade-in is at most 1 by now,
    // the limit cannot go below zero.
    r.fadeOut = std::min(r.fadeOut, 1.0 - r.fadeIn);

    r.filterFrequency = clampFinite(r.filterFrequency, minFilterFrequency, maxFilterFrequency, 150.0f);
    r.filterResonance = clampFinite(r.filterResonance, minFilterResonance, maxFilterResonance, 1.0f);
    if (r.filterType > FilterHighPass)
        r.filterType = FilterLowPass;
    r.tune = std::clamp<int32_t>(r.tune, minTune, maxTune);

    // Playback indexes the transport's step tables with the quantization.
    if ((int)r.quantization >= NumNoteLengths)
        r.quantization = NoteLength1_16;
    r.shuffle = clampFinite(r.shuffle, 0.0, maxShuffle, 0.0);
    r.volume = clampFinite(r.volume, 0.0f, 1.0f, 0.9f);
    r.pan = std::clamp<int8_t>(r.pan, (int8_t)-KXTrackBase::maxPan, KXTrackBase::maxPan);
    r.delay = std::clamp<int32_t>(r.delay, 0, maxDelay);
    // An unknown group falls back to 0, since clamping it to the highest number would put the
    // track into a group it never named.
    if (r.chokeGroup > maxChokeGroup)
        r.chokeGroup = 0;
    r.infinityTimes = std::clamp<int32_t>(r.infinityTimes, 1, maxInfinityTimes);
    if (r.colour >= numColours)
        r.colour = KXTrackStateRecord::defaultsFor(trackIndex).colour;

    r.range = validRange(r.range);
    r.beatGroups = validBeatGroups(r.beatGroups);
    validateSteps(r.steps);
}

KXTrackRange KXTrackStateValidator::validRange(KXTrackRange range)
{
    range.start = std::min<uint8_t>(range.start, NumSteps - 1);
    range.end = std::min<uint8_t>(range.end, NumSteps - 1);
    // Both ends are valid indices by now. With 32 steps, a start of 200 and an end of 5 become 31
    // and 5, then 5 and 31.
    if (range.start > range.end)
        std::swap(range.start, range.end);
    return range;
}

KXTrackStateRecord::BeatGroups KXTrackStateValidator::validBeatGroups(KXTrackStateRecord::BeatGroups groups)
{
    // A straight beat is played as 1 to 4 notes, a triplet beat as 1 or 3.
    for (size_t g = 0; g < 8; ++g)
    {
        // Entries 0 to 7 are the straight beats and 8 to 15 the triplet ones. A bad count goes to
        // the full division, not the nearest: a straight 0 becomes 4, a triplet 2 becomes 3.
        if (groups[g] < 1 || groups[g] > 4)
            groups[g] = 4;
        if (groups[8 + g] != 1 && groups[8 + g] != 3)
            groups[8 + g] = 3;
    }
    return groups;
}

void KXTrackStateValidator::validateSteps(KXTrackBase::Steps& steps)
{
    for (auto& s : steps)
    {
        // A damaged pattern may hold any byte in a bool; read the byte, not the bool.
        for (bool* flag : {&s.active, &s.lock})
        {
            uint8_t raw = 0;
            std::memcpy(&raw, flag, 1);
            *flag = raw != 0;
        }
        // These fields are unsigned bytes, so an upper bound is enough; pan is signed and needs
        // both.
        s.density = std::min(s.density, KXTrackBase::maxDensity);
        s.pitch = std::min(s.pitch, KXTrackBase::maxPitch);
        s.flam = std::min(s.flam, KXTrackBase::maxFlam);
        s.volume = std::min(s.volume, KXTrackBase::maxVolume);
        s.pan = std::clamp<int8_t>(s.pan, (int8_t)-KXTrackBase::maxPan, KXTrackBase::maxPan);
    }

    // Playback walks a join from its first to its last step: keep only runs that agree on both ends.
    int k = 0;
    while (k < NumSteps)
    {
        const auto& head = steps[(size_t)k];
        const int last = head.joinEnd;
        // A join must begin at the step that names it, cover at least two steps and end inside the
        // pattern. The last test also keeps the loop below within the array.
        bool whole = head.joinStart == k && last > k && last < NumSteps;
        for (int j = k + 1; whole && j <= last; ++j)
            whole = steps[(size_t)j].joinStart == k && steps[(size_t)j].joinEnd == last;
        if (whole)
        {
            // The steps inside an accepted join have just been checked, so the walk resumes behind
            // it: a join of 4 to 7 continues at 8.
            k = last + 1;
            continue;
        }
        // Only this step is released, so the next one can still head a join. If step 4 claims 4 to
        // 7 while steps 5 and 6 both name 5 and 6, step 4 becomes single and the pair survives. A
        // broken join with no such run inside dissolves step by step.
        steps[(size_t)k].joinStart = (uint8_t)k;
        steps[(size_t)k].joinEnd = (uint8_t)k;
        ++k;
    }
}

std::optional<juce::File> KXTrackStateValidator::resolveSamplePath(const juce::String& stored,
                                                                   const juce::File& libraryFolder)
{
    // Documents written on Windows separate with backslashes.
    const auto path = stored.replaceCharacter('\\', '/');
    if (path.isEmpty())
        return std::nullopt;
    // Taken without asking whether the file exists; the caller finds that out. A path with a drive
    // letter is absolute on Windows only, and elsewhere is treated as relative to the library.
    if (juce::File::isAbsolutePath(path))
        return juce::File(path);

    if (libraryFolder.getFullPathName().isEmpty())
        return std::nullopt;
    // A document names samples inside the library only; it never reaches a file beside it.
    auto parts = juce::StringArray::fromTokens(path, "/", "");
    // Whole path parts are compared, so "kit..old/a.wav" passes, while "kits/../a.wav" is refused
    // even though it would end up inside the library.
    if (parts.contains(".."))
        return std::nullopt;
    const auto file = libraryFolder.getChildFile(path);
    // A folder is not its own child, so a path that resolves to the library folder itself is
    // refused as well.
    if (!file.isAChildOf(libraryFolder))
        return std::nullopt;
    return file;
}

juce::String KXTrackStateValidator::storedSamplePath(const juce::File& file, const juce::File& libraryFolder)
{
    if (file.getFullPathName().isEmpty())
        return {};
    // The relative form keeps a document valid when the library lies elsewhere on another machine.
    // Either separator may be stored, because resolveSamplePath accepts both.
    if (libraryFolder.getFullPathName().isNotEmpty() && file.isAChildOf(libraryFolder))
        return file.getRelativePathFrom(libraryFolder);
    return file.getFullPathName();
}

// ---------------------------------------------------------------------------------------------
// The pattern's record list

void writePattern(vek::Writer& writer, const KXTrackBase::Steps& steps, uint32_t key)
{
    // A step's number is not stored: its place in the list is its index, so all steps are written,
    // in order, even inactive ones.
    writer.writeRecords(key, steps.size(),
                        [&](size_t k)
                        {
                            const auto& s = steps[k];
                            writer.writeBoolField(Keys::stepActive, s.active);
                            writer.writeByteField(Keys::stepDensity, s.density);
                            writer.writeByteField(Keys::stepPitch, s.pitch);
                            writer.writeByteField(Keys::stepFlam, s.flam);
                            writer.writeByteField(Keys::stepVolume, s.volume);
                            writer.writeInt8Field(Keys::stepPan, s.pan);
                            writer.writeBoolField(Keys::stepLock, s.lock);
                            writer.writeByteField(Keys::stepJoinStart, s.joinStart);
                            writer.writeByteField(Keys::stepJoinEnd, s.joinEnd);
                        });
}

void readPattern(KXTrackBase::Steps& steps, const vek::Reader& reader, uint32_t key)
{
    // Filled aside, so that a damaged record list changes nothing.
    auto read = steps;
    reader.readRecords(key,
                       [&](size_t k, const vek::Reader::RecordFields& fields)
                       {
                           // The list's length comes from the document, so this guards the array
                           // against surplus records.
                           if (k >= read.size())
                               return;
                           const auto index = (uint8_t)k;
                           auto& s = read[k];
                           s.active = vek::Reader::readBoolField(fields, Keys::stepActive, false);
                           s.density = vek::Reader::readByteField(fields, Keys::stepDensity, 0);
                           s.pitch = vek::Reader::readByteField(fields, Keys::stepPitch, 60);
                           s.flam = vek::Reader::readByteField(fields, Keys::stepFlam, 0);
                           s.volume = vek::Reader::readByteField(fields, Keys::stepVolume, 100);
                           s.pan = vek::Reader::readInt8Field(fields, Keys::stepPan, 0);
                           s.lock = vek::Reader::readBoolField(fields, Keys::stepLock, false);
                           // A record without join fields points to itself, which is how an
                           // unjoined step is stored.
                           s.joinStart = vek::Reader::readByteField(fields, Keys::stepJoinStart, index);
                           s.joinEnd = vek::Reader::readByteField(fields, Keys::stepJoinEnd, index);
                       });
    // Joins can be judged only once all records are in. A short list may also leave old steps
    // behind: if 4 to 7 were joined and just six unjoined records arrive, steps 6 and 7 still name
    // 4 and are made single here.
    KXTrackStateValidator::validateSteps(read);
    steps = read;
}
