/*
 * Measures what it costs to turn one fixed eight-track model into bytes and back, once through
 * vek::Writer and vek::Reader and once through juce::ValueTree. makeState supplies the model;
 * writeDocument and readDocument carry it through the container, toValueTree and fromValueTree
 * through the tree. The timings are comparable only while both paths carry the same fields, so a
 * new field has to be added to writeTrack, readTrack, toValueTree and fromValueTree alike. Both
 * readers fill an existing State, which the benchmarks reuse from one iteration to the next.
 */
#include <benchmark/benchmark.h>

#include "support/documents/Documents.h"

#include <juce_data_structures/juce_data_structures.h>

// A state about the size of a real preset: eight tracks with their properties, a 32-step pattern
// of nine-byte steps and a generator object each. Both round trips go from the model values to
// bytes and back to model values.
namespace
{
using vek::key;

// One step of a pattern: nine one-byte values. The defaults are also what both readers fall back
// to for a missing field, except joinStart and joinEnd, where the readers use the step's own index
// instead of 0.
struct Step
{
    bool active = false;
    uint8_t density = 0, pitch = 60, flam = 0, volume = 100;
    int8_t pan = 0;
    bool lock = false;
    uint8_t joinStart = 0, joinEnd = 0;
};

// One track's model values. Enumerations are held as plain bytes here. The scalar defaults are
// repeated as fallbacks in readTrack and fromValueTree, for example quantization 7, colour 2 and
// end 31, so a changed default has to be changed in all three places.
struct Track
{
    juce::String sample, iconName;
    bool mute = false, solo = false, lockTrack = false, linearGroup = false, filterActive = false,
         lockSampleParams = false, infinity = false, bypassDensity = false, bypassPan = false,
         reverse = false;
    uint8_t quantization = 7, chokeGroup = 0, filterType = 0, colour = 2, start = 0, end = 31;
    double shuffle = 0, startPosition = 0, endPosition = 1, fadeIn = 0, fadeOut = 0;
    float volume = 0.9f, filterFrequency = 150.0f, filterResonance = 1.0f;
    int8_t pan = 0;
    int delay = 0, transpose = 0, infinityTimes = 2;
    std::array<uint8_t, 16> beatGroups{};
    std::array<Step, 32> steps{};
    std::array<bool, 5> locks{}, fixedActive{};
    std::array<uint8_t, 5> fixedValues{};
    uint8_t scaleRoot = 0;
    uint16_t pitchScaleId = 1;
    bool fixedPitchRangeActive = false;
    juce::Range<int> fixedPitchRange{52, 67};
};

// The whole model. The position of a track in the array is its identity: the container finds it by
// trackKeys[n], the tree by its child index n.
struct State
{
    std::array<Track, 8> tracks;
};

// Fills the model by formula, without random numbers, so every run and both formats handle the
// same content. Most values depend on the track number, so tracks that got swapped on the way
// would differ. Fields not set here, such as solo and the filter values, keep their defaults but
// are still written and read.
State makeState()
{
    State s;
    for (int n = 0; n < 8; ++n)
    {
        auto& t = s.tracks[static_cast<size_t>(n)];
        t.sample = "Factory Samples/Kits/Kit " + juce::String(n) + "/Sample " + juce::String(n) + ".wav";
        t.iconName = "kick" + juce::String(n);
        t.mute = n == 2;
        t.shuffle = 3.5 * n;
        t.volume = 0.8f;
        t.delay = 10 * n;
        t.transpose = -n;
        t.colour = static_cast<uint8_t>(n + 2);
        t.pan = static_cast<int8_t>(n * 5 - 20);
        // The first eight groups are 4 and the last eight 3, so the array differs from its
        // all-zero default.
        for (int i = 0; i < 16; ++i)
            t.beatGroups[static_cast<size_t>(i)] = i < 8 ? 4 : 3;
        for (int i = 0; i < 32; ++i)
        {
            auto& st = t.steps[static_cast<size_t>(i)];
            // The pattern of active steps shifts with the track: track 0 has steps 0, 3, 6 and so
            // on up to 30 active, track 1 starts at step 2.
            st.active = (i + n) % 3 == 0;
            st.density = static_cast<uint8_t>(i % 6);
            // Pitches stay within 48 to 71. Step 7 of track 5 gives 49 + 5 = 54, 54 % 24 = 6, so
            // 48 + 6 = 54, which differs from the default of 60. The round-trip benchmarks compare
            // exactly this step, so a lost pitch would show.
            st.pitch = static_cast<uint8_t>(48 + (i * 7 + n) % 24);
            st.volume = static_cast<uint8_t>(80 + i);
            // Runs from -16 to 15, so negative values go through the signed byte field too.
            st.pan = static_cast<int8_t>(i - 16);
            st.joinStart = st.joinEnd = static_cast<uint8_t>(i);
        }
        t.scaleRoot = static_cast<uint8_t>(n);
        t.pitchScaleId = static_cast<uint16_t>(n + 1);
    }
    return s;
}

// The writer and the reader index the same table, which ties tracks[n] to the same key on both
// sides. The entries must stay in track order.
const uint32_t trackKeys[8] = {vek::indexedKey("track", 0), vek::indexedKey("track", 1),
                               vek::indexedKey("track", 2), vek::indexedKey("track", 3),
                               vek::indexedKey("track", 4), vek::indexedKey("track", 5),
                               vek::indexedKey("track", 6), vek::indexedKey("track", 7)};
// These three tables and the three arrays at the end of Ids share one order: steps, density,
// pitch, volume, pan. Index i in the model's locks, fixedActive and fixedValues means the same
// lane everywhere, so reordering one table alone would mix lanes up between the formats.
const uint32_t lockKeys[5] = {key("lockSteps"), key("lockDensity"), key("lockPitch"), key("lockVolume"),
                              key("lockPan")};
const uint32_t fixedActiveKeys[5] = {key("fixedValueStepsActive"), key("fixedValueDensityActive"),
                                     key("fixedValuePitchActive"), key("fixedValueVolumeActive"),
                                     key("fixedValuePanActive")};
const uint32_t fixedValueKeys[5] = {key("fixedValueSteps"), key("fixedValueDensity"), key("fixedValuePitch"),
                                    key("fixedValueVolume"), key("fixedValuePan")};
// Given directly as a number instead of through key(). writeTrack and readTrack both use this
// constant, so the two sides agree on it.
constexpr uint32_t beatGroupsKey = 0xF6A14F22;

// ---------------------------------------------------------------------------------------------
// The document container.

void writeTrack(vek::Writer& w, const Track& t)
{
    // Writes the track's own properties straight into the given object, then the pattern and the
    // dice values as two nested objects. Every key and value type here has its counterpart in
    // readTrack; a change to one side alone would make the reader miss the value or ask for it as
    // another type.
    w.writeStringProperty(key("sample"), t.sample);
    w.writeBoolProperty(key("mute"), t.mute);
    w.writeBoolProperty(key("solo"), t.solo);
    w.writeBoolProperty(key("lockTrack"), t.lockTrack);
    w.writeEnumProperty(key("quantization"), t.quantization);
    w.writeDoubleProperty(key("shuffle"), t.shuffle);
    w.writeFloatProperty(key("volume"), t.volume);
    w.writeInt8Property(key("pan"), t.pan);
    w.writeBoolProperty(key("linearGroup"), t.linearGroup);
    w.writeIntProperty(key("delay"), t.delay);
    w.writeIntProperty(key("transpose"), t.transpose);
    w.writeByteProperty(key("chokeGroup"), t.chokeGroup);
    w.writeBoolProperty(key("filterActive"), t.filterActive);
    w.writeFloatProperty(key("filterFrequency"), t.filterFrequency);
    w.writeFloatProperty(key("filterResonance"), t.filterResonance);
    w.writeEnumProperty(key("filterType"), t.filterType);
    w.writeBoolProperty(key("lockSampleParams"), t.lockSampleParams);
    w.writeBoolProperty(key("infinity"), t.infinity);
    w.writeIntProperty(key("infinity-times"), t.infinityTimes);
    w.writeBoolProperty(key("bypassDensity"), t.bypassDensity);
    w.writeBoolProperty(key("bypassPan"), t.bypassPan);
    w.writeStringProperty(key("iconName"), t.iconName);
    w.writeByteProperty(key("colour"), t.colour);
    w.writeDoubleProperty(key("start-position"), t.startPosition);
    w.writeDoubleProperty(key("end-position"), t.endPosition);
    w.writeDoubleProperty(key("fadeIn"), t.fadeIn);
    w.writeDoubleProperty(key("fadeOut"), t.fadeOut);
    w.writeBoolProperty(key("reverse"), t.reverse);
    w.writeByteProperty(key("start"), t.start);
    w.writeByteProperty(key("end"), t.end);
    w.writeBytes16Property(beatGroupsKey, t.beatGroups);
    {
        // The enclosing block ends the life of this nested writer before the next one is created
        // from the same parent.
        auto pattern = w.object(key("pattern"));
        // The callback gets the record index and writes that step's nine fields through the
        // captured pattern writer. The count of 32 must match the size of Track::steps, since i
        // indexes the array unchecked.
        pattern.writeRecords(key("steps"), 32,
                             [&](size_t i)
                             {
                                 const auto& s = t.steps[i];
                                 pattern.writeBoolField(key("active"), s.active);
                                 pattern.writeByteField(key("density"), s.density);
                                 pattern.writeByteField(key("pitch"), s.pitch);
                                 pattern.writeByteField(key("flam"), s.flam);
                                 pattern.writeByteField(key("volume"), s.volume);
                                 pattern.writeInt8Field(key("pan"), s.pan);
                                 pattern.writeBoolField(key("lock"), s.lock);
                                 pattern.writeByteField(key("joinStart"), s.joinStart);
                                 pattern.writeByteField(key("joinEnd"), s.joinEnd);
                             });
    }
    // This nested writer lives until the function returns, so nothing more is written to the track
    // itself after it.
    auto dice = w.object(key("dice"));
    // The locks go in one loop and the active flags with their values in another, with the scale
    // properties between them; readTrack follows the same sequence.
    for (int i = 0; i < 5; ++i)
        dice.writeBoolProperty(lockKeys[i], t.locks[static_cast<size_t>(i)]);
    dice.writeByteProperty(key("scaleRoot"), t.scaleRoot);
    dice.writeUInt16Property(key("pitchScaleId"), t.pitchScaleId);
    for (int i = 0; i < 5; ++i)
    {
        dice.writeBoolProperty(fixedActiveKeys[i], t.fixedActive[static_cast<size_t>(i)]);
        dice.writeByteProperty(fixedValueKeys[i], t.fixedValues[static_cast<size_t>(i)]);
    }
    dice.writeBoolProperty(key("fixedPitchRangeActive"), t.fixedPitchRangeActive);
    dice.writeRangeProperty(key("fixedPitchRange"), t.fixedPitchRange);
}

void readTrack(const vek::Reader& r, Track& t)
{
    // Reads what writeTrack wrote, giving each property a fallback for when it is absent. As the
    // target State is reused between iterations, these constant fallbacks also keep an absent
    // property from showing the value of an earlier read.
    t.sample = r.readStringProperty(key("sample"), {});
    t.mute = r.readBoolProperty(key("mute"), false);
    t.solo = r.readBoolProperty(key("solo"), false);
    t.lockTrack = r.readBoolProperty(key("lockTrack"), false);
    t.quantization = r.readEnumProperty(key("quantization"), uint8_t{7});
    t.shuffle = r.readDoubleProperty(key("shuffle"), 0.0);
    t.volume = r.readFloatProperty(key("volume"), 0.9f);
    t.pan = r.readInt8Property(key("pan"), 0);
    t.linearGroup = r.readBoolProperty(key("linearGroup"), false);
    t.delay = r.readIntProperty(key("delay"), 0);
    t.transpose = r.readIntProperty(key("transpose"), 0);
    t.chokeGroup = r.readByteProperty(key("chokeGroup"), 0);
    t.filterActive = r.readBoolProperty(key("filterActive"), false);
    t.filterFrequency = r.readFloatProperty(key("filterFrequency"), 150.0f);
    t.filterResonance = r.readFloatProperty(key("filterResonance"), 1.0f);
    t.filterType = r.readEnumProperty(key("filterType"), uint8_t{0});
    t.lockSampleParams = r.readBoolProperty(key("lockSampleParams"), false);
    t.infinity = r.readBoolProperty(key("infinity"), false);
    t.infinityTimes = r.readIntProperty(key("infinity-times"), 2);
    t.bypassDensity = r.readBoolProperty(key("bypassDensity"), false);
    t.bypassPan = r.readBoolProperty(key("bypassPan"), false);
    t.iconName = r.readStringProperty(key("iconName"), {});
    t.colour = r.readByteProperty(key("colour"), 2);
    t.startPosition = r.readDoubleProperty(key("start-position"), 0.0);
    t.endPosition = r.readDoubleProperty(key("end-position"), 1.0);
    t.fadeIn = r.readDoubleProperty(key("fadeIn"), 0.0);
    t.fadeOut = r.readDoubleProperty(key("fadeOut"), 0.0);
    t.reverse = r.readBoolProperty(key("reverse"), false);
    t.start = r.readByteProperty(key("start"), 0);
    t.end = r.readByteProperty(key("end"), 31);
    // The fallback here is the value already in the track, not a constant, so without a stored
    // array the groups stay as they were.
    t.beatGroups = vek::readBytes16Or(r, beatGroupsKey, t.beatGroups);
    // The temporary reader for the pattern lives until the end of this whole statement, so it is
    // still there while the callbacks run.
    r.object(key("pattern"))
        .readRecords(key("steps"),
                     [&](size_t i, const vek::Reader::RecordFields& f)
                     {
                         // Keeps a document with more records than the model has steps from
                         // writing past the array; the surplus records are skipped. Steps that get
                         // no callback keep their earlier contents.
                         if (i >= 32)
                             return;
                         auto& s = t.steps[i];
                         // A step without stored join values starts and ends at itself: step 7
                         // gets 7 and 7. That is also what makeState sets.
                         const auto index = static_cast<uint8_t>(i);
                         s.active = vek::Reader::readBoolField(f, key("active"), false);
                         s.density = vek::Reader::readByteField(f, key("density"), 0);
                         s.pitch = vek::Reader::readByteField(f, key("pitch"), 60);
                         s.flam = vek::Reader::readByteField(f, key("flam"), 0);
                         s.volume = vek::Reader::readByteField(f, key("volume"), 100);
                         s.pan = vek::Reader::readInt8Field(f, key("pan"), 0);
                         s.lock = vek::Reader::readBoolField(f, key("lock"), false);
                         s.joinStart = vek::Reader::readByteField(f, key("joinStart"), index);
                         s.joinEnd = vek::Reader::readByteField(f, key("joinEnd"), index);
                     });
    // Kept in a variable because both loops and the properties between and after them read from
    // the same nested object.
    const auto dice = r.object(key("dice"));
    for (int i = 0; i < 5; ++i)
        t.locks[static_cast<size_t>(i)] = dice.readBoolProperty(lockKeys[i], false);
    t.scaleRoot = dice.readByteProperty(key("scaleRoot"), 0);
    t.pitchScaleId = dice.readUInt16Property(key("pitchScaleId"), 1);
    for (int i = 0; i < 5; ++i)
    {
        t.fixedActive[static_cast<size_t>(i)] = dice.readBoolProperty(fixedActiveKeys[i], false);
        t.fixedValues[static_cast<size_t>(i)] = dice.readByteProperty(fixedValueKeys[i], 0);
    }
    t.fixedPitchRangeActive = dice.readBoolProperty(key("fixedPitchRangeActive"), false);
    t.fixedPitchRange = dice.readRangeProperty(key("fixedPitchRange"), {52, 67});
}

// Writes a version number and the eight tracks to the stream's current position. It doesn't clear
// the stream, so a caller that reuses one must reset it first.
void writeDocument(juce::MemoryOutputStream& out, const State& s)
{
    vek::Writer root(out);
    root.writeByteProperty(key("stateVersion"), 2);
    for (size_t n = 0; n < 8; ++n)
    {
        // Each track's writer is destroyed at the end of its pass, so none is left open when
        // finish is called on the root.
        auto track = root.object(trackKeys[n]);
        writeTrack(track, s.tracks[n]);
    }
    // finish reports whether the document was completed. A failure ends the process, since timings
    // of an incomplete document would be worthless.
    if (!root.finish())
        std::abort();
}

// Reads a document into an existing State, overwriting it field by field instead of building a new
// one.
void readDocument(const void* data, size_t size, State& s)
{
    // With false the stream reads the caller's memory without copying it, so the buffer has to
    // stay alive and unchanged until this function returns.
    juce::MemoryInputStream in(data, size, false);
    const vek::Reader root(in);
    // The version has no fallback, unlike the track properties. Anything above the 2 that
    // writeDocument stores ends the process; lower numbers are accepted.
    if (root.requireByteProperty(key("stateVersion")) > 2)
        std::abort();
    for (size_t n = 0; n < 8; ++n)
        readTrack(root.object(trackKeys[n]), s.tracks[n]);
}

// ---------------------------------------------------------------------------------------------
// The same content as a juce::ValueTree.

struct Ids
{
    // Property and node names for the tree, built once because making a juce::Identifier from text
    // means a lookup in the shared string pool. The texts match the container's names, including
    // the hyphenated "infinity-times", "start-position" and "end-position". The pitch range needs
    // two names, as a juce::var has no range type.
    juce::Identifier state{"state"}, track{"track"}, pattern{"pattern"}, step{"step"}, dice{"dice"};
    juce::Identifier stateVersion{"stateVersion"}, sample{"sample"}, mute{"mute"}, solo{"solo"},
        lockTrack{"lockTrack"}, quantization{"quantization"}, shuffle{"shuffle"}, volume{"volume"},
        pan{"pan"}, linearGroup{"linearGroup"}, delay{"delay"}, transpose{"transpose"},
        chokeGroup{"chokeGroup"}, filterActive{"filterActive"}, filterFrequency{"filterFrequency"},
        filterResonance{"filterResonance"}, filterType{"filterType"}, lockSampleParams{"lockSampleParams"},
        infinity{"infinity"}, infinityTimes{"infinity-times"}, bypassDensity{"bypassDensity"},
        bypassPan{"bypassPan"}, iconName{"iconName"}, colour{"colour"}, startPosition{"start-position"},
        endPosition{"end-position"}, fadeIn{"fadeIn"}, fadeOut{"fadeOut"}, reverse{"reverse"}, start{"start"},
        end{"end"}, beatGroups{"beatGroups"}, active{"active"}, density{"density"}, pitch{"pitch"},
        flam{"flam"}, lock{"lock"}, joinStart{"joinStart"}, joinEnd{"joinEnd"}, scaleRoot{"scaleRoot"},
        pitchScaleId{"pitchScaleId"}, fixedPitchRangeActive{"fixedPitchRangeActive"},
        fixedPitchRangeStart{"fixedPitchRangeStart"}, fixedPitchRangeEnd{"fixedPitchRangeEnd"};
    juce::Identifier locks[5] = {"lockSteps", "lockDensity", "lockPitch", "lockVolume", "lockPan"};
    juce::Identifier fixedActive[5] = {"fixedValueStepsActive", "fixedValueDensityActive",
                                       "fixedValuePitchActive", "fixedValueVolumeActive",
                                       "fixedValuePanActive"};
    juce::Identifier fixedValues[5] = {"fixedValueSteps", "fixedValueDensity", "fixedValuePitch",
                                       "fixedValueVolume", "fixedValuePan"};
};

const Ids& ids()
{
    // Built on the first call and reused afterwards, so later iterations don't pay for creating
    // the names.
    static const Ids i;
    return i;
}

// Builds one node per track, pattern, dice and step. For the full model that is 1 + 8 * (1 + 1 + 1
// + 32) = 281 nodes, where the container stores the steps as records. Passing nullptr as the undo
// manager keeps undo bookkeeping out of the measurement.
juce::ValueTree toValueTree(const State& s)
{
    const auto& id = ids();
    juce::ValueTree root(id.state);
    root.setProperty(id.stateVersion, 2, nullptr);
    for (const auto& t : s.tracks)
    {
        juce::ValueTree v(id.track);
        v.setProperty(id.sample, t.sample, nullptr);
        v.setProperty(id.mute, t.mute, nullptr);
        v.setProperty(id.solo, t.solo, nullptr);
        v.setProperty(id.lockTrack, t.lockTrack, nullptr);
        v.setProperty(id.quantization, t.quantization, nullptr);
        v.setProperty(id.shuffle, t.shuffle, nullptr);
        v.setProperty(id.volume, t.volume, nullptr);
        v.setProperty(id.pan, t.pan, nullptr);
        v.setProperty(id.linearGroup, t.linearGroup, nullptr);
        v.setProperty(id.delay, t.delay, nullptr);
        v.setProperty(id.transpose, t.transpose, nullptr);
        v.setProperty(id.chokeGroup, t.chokeGroup, nullptr);
        v.setProperty(id.filterActive, t.filterActive, nullptr);
        v.setProperty(id.filterFrequency, t.filterFrequency, nullptr);
        v.setProperty(id.filterResonance, t.filterResonance, nullptr);
        v.setProperty(id.filterType, t.filterType, nullptr);
        v.setProperty(id.lockSampleParams, t.lockSampleParams, nullptr);
        v.setProperty(id.infinity, t.infinity, nullptr);
        v.setProperty(id.infinityTimes, t.infinityTimes, nullptr);
        v.setProperty(id.bypassDensity, t.bypassDensity, nullptr);
        v.setProperty(id.bypassPan, t.bypassPan, nullptr);
        v.setProperty(id.iconName, t.iconName, nullptr);
        v.setProperty(id.colour, t.colour, nullptr);
        v.setProperty(id.startPosition, t.startPosition, nullptr);
        v.setProperty(id.endPosition, t.endPosition, nullptr);
        v.setProperty(id.fadeIn, t.fadeIn, nullptr);
        v.setProperty(id.fadeOut, t.fadeOut, nullptr);
        v.setProperty(id.reverse, t.reverse, nullptr);
        v.setProperty(id.start, t.start, nullptr);
        v.setProperty(id.end, t.end, nullptr);
        // This constructor copies the 16 bytes into a binary var. fromValueTree accepts the value
        // only as binary data of exactly that size.
        v.setProperty(id.beatGroups, juce::var(t.beatGroups.data(), t.beatGroups.size()), nullptr);
        juce::ValueTree pattern(id.pattern);
        for (const auto& st : t.steps)
        {
            // Steps carry no index; their order among the pattern's children is their number,
            // which fromValueTree relies on.
            juce::ValueTree step(id.step);
            step.setProperty(id.active, st.active, nullptr);
            step.setProperty(id.density, st.density, nullptr);
            step.setProperty(id.pitch, st.pitch, nullptr);
            step.setProperty(id.flam, st.flam, nullptr);
            step.setProperty(id.volume, st.volume, nullptr);
            step.setProperty(id.pan, st.pan, nullptr);
            step.setProperty(id.lock, st.lock, nullptr);
            step.setProperty(id.joinStart, st.joinStart, nullptr);
            step.setProperty(id.joinEnd, st.joinEnd, nullptr);
            pattern.appendChild(step, nullptr);
        }
        // A ValueTree is a handle to a shared node, so this attaches the node just filled and
        // doesn't copy its steps.
        v.appendChild(pattern, nullptr);
        juce::ValueTree dice(id.dice);
        for (size_t i = 0; i < 5; ++i)
            dice.setProperty(id.locks[i], t.locks[i], nullptr);
        dice.setProperty(id.scaleRoot, t.scaleRoot, nullptr);
        dice.setProperty(id.pitchScaleId, t.pitchScaleId, nullptr);
        for (size_t i = 0; i < 5; ++i)
        {
            dice.setProperty(id.fixedActive[i], t.fixedActive[i], nullptr);
            dice.setProperty(id.fixedValues[i], t.fixedValues[i], nullptr);
        }
        dice.setProperty(id.fixedPitchRangeActive, t.fixedPitchRangeActive, nullptr);
        // The range is stored as two integers, which fromValueTree joins again.
        dice.setProperty(id.fixedPitchRangeStart, t.fixedPitchRange.getStart(), nullptr);
        dice.setProperty(id.fixedPitchRangeEnd, t.fixedPitchRange.getEnd(), nullptr);
        v.appendChild(dice, nullptr);
        root.appendChild(v, nullptr);
    }
    return root;
}

// Copies the tree's values into an existing State, with the same constant fallbacks as readTrack.
// The tree has been parsed completely before this runs.
void fromValueTree(const juce::ValueTree& root, State& s)
{
    const auto& id = ids();
    // A tree without this property yields an empty var, which converts to 0 and passes the check.
    if (static_cast<int>(root.getProperty(id.stateVersion)) > 2)
        std::abort();
    for (int n = 0; n < 8; ++n)
    {
        // Tracks are taken by position, not by name. Past the last child getChild returns an
        // invalid tree, whose properties all give their fallbacks, so a short document resets the
        // scalar values of the remaining tracks.
        const auto v = root.getChild(n);
        auto& t = s.tracks[static_cast<size_t>(n)];
        t.sample = v.getProperty(id.sample).toString();
        t.mute = v.getProperty(id.mute, false);
        t.solo = v.getProperty(id.solo, false);
        t.lockTrack = v.getProperty(id.lockTrack, false);
        // A var converts to int but not to a byte type, and a direct cast would be ambiguous
        // between its numeric conversions. Small integers therefore go through int and are then
        // narrowed, here and below.
        t.quantization = static_cast<uint8_t>(static_cast<int>(v.getProperty(id.quantization, 7)));
        t.shuffle = v.getProperty(id.shuffle, 0.0);
        t.volume = v.getProperty(id.volume, 0.9f);
        t.pan = static_cast<int8_t>(static_cast<int>(v.getProperty(id.pan, 0)));
        t.linearGroup = v.getProperty(id.linearGroup, false);
        t.delay = v.getProperty(id.delay, 0);
        t.transpose = v.getProperty(id.transpose, 0);
        t.chokeGroup = static_cast<uint8_t>(static_cast<int>(v.getProperty(id.chokeGroup, 0)));
        t.filterActive = v.getProperty(id.filterActive, false);
        t.filterFrequency = v.getProperty(id.filterFrequency, 150.0f);
        t.filterResonance = v.getProperty(id.filterResonance, 1.0f);
        t.filterType = static_cast<uint8_t>(static_cast<int>(v.getProperty(id.filterType, 0)));
        t.lockSampleParams = v.getProperty(id.lockSampleParams, false);
        t.infinity = v.getProperty(id.infinity, false);
        t.infinityTimes = v.getProperty(id.infinityTimes, 2);
        t.bypassDensity = v.getProperty(id.bypassDensity, false);
        t.bypassPan = v.getProperty(id.bypassPan, false);
        t.iconName = v.getProperty(id.iconName).toString();
        t.colour = static_cast<uint8_t>(static_cast<int>(v.getProperty(id.colour, 2)));
        t.startPosition = v.getProperty(id.startPosition, 0.0);
        t.endPosition = v.getProperty(id.endPosition, 1.0);
        t.fadeIn = v.getProperty(id.fadeIn, 0.0);
        t.fadeOut = v.getProperty(id.fadeOut, 0.0);
        t.reverse = v.getProperty(id.reverse, false);
        t.start = static_cast<uint8_t>(static_cast<int>(v.getProperty(id.start, 0)));
        t.end = static_cast<uint8_t>(static_cast<int>(v.getProperty(id.end, 31)));
        // getBinaryData returns null for any other kind of value. With that or a wrong size the
        // copy is skipped and the groups keep their earlier contents, as in readTrack.
        if (auto* block = v.getProperty(id.beatGroups).getBinaryData();
            block != nullptr && block->getSize() == 16)
            block->copyTo(t.beatGroups.data(), 0, 16);
        const auto pattern = v.getChildWithName(id.pattern);
        // A missing pattern gives an invalid tree with no children, so the loop doesn't run and
        // the steps stay as they were. The second condition protects the array of 32 from extra
        // children.
        for (int i = 0; i < pattern.getNumChildren() && i < 32; ++i)
        {
            const auto step = pattern.getChild(i);
            auto& st = t.steps[static_cast<size_t>(i)];
            st.active = step.getProperty(id.active, false);
            st.density = static_cast<uint8_t>(static_cast<int>(step.getProperty(id.density, 0)));
            st.pitch = static_cast<uint8_t>(static_cast<int>(step.getProperty(id.pitch, 60)));
            st.flam = static_cast<uint8_t>(static_cast<int>(step.getProperty(id.flam, 0)));
            st.volume = static_cast<uint8_t>(static_cast<int>(step.getProperty(id.volume, 100)));
            st.pan = static_cast<int8_t>(static_cast<int>(step.getProperty(id.pan, 0)));
            st.lock = step.getProperty(id.lock, false);
            // The child position serves as the fallback, matching the index used in readTrack.
            st.joinStart = static_cast<uint8_t>(static_cast<int>(step.getProperty(id.joinStart, i)));
            st.joinEnd = static_cast<uint8_t>(static_cast<int>(step.getProperty(id.joinEnd, i)));
        }
        // Found by type, so its position beside the pattern doesn't matter. If it is missing, the
        // reads below give their fallbacks.
        const auto dice = v.getChildWithName(id.dice);
        for (size_t i = 0; i < 5; ++i)
            t.locks[i] = dice.getProperty(id.locks[i], false);
        t.scaleRoot = static_cast<uint8_t>(static_cast<int>(dice.getProperty(id.scaleRoot, 0)));
        t.pitchScaleId = static_cast<uint16_t>(static_cast<int>(dice.getProperty(id.pitchScaleId, 1)));
        for (size_t i = 0; i < 5; ++i)
        {
            t.fixedActive[i] = dice.getProperty(id.fixedActive[i], false);
            t.fixedValues[i] = static_cast<uint8_t>(static_cast<int>(dice.getProperty(id.fixedValues[i], 0)));
        }
        t.fixedPitchRangeActive = dice.getProperty(id.fixedPitchRangeActive, false);
        t.fixedPitchRange = {static_cast<int>(dice.getProperty(id.fixedPitchRangeStart, 52)),
                             static_cast<int>(dice.getProperty(id.fixedPitchRangeEnd, 67))};
    }
}

// ---------------------------------------------------------------------------------------------

void BM_DocumentContainerRoundTrip(benchmark::State& state)
{
    // The model and the target are made outside the loop, so building them isn't timed.
    const auto model = makeState();
    State loaded;
    size_t bytes = 0;
    for (auto _ : state)
    {
        // A new stream for each iteration puts its memory allocation and growth into the timing,
        // just as in the ValueTree round trip.
        juce::MemoryOutputStream out;
        writeDocument(out, model);
        readDocument(out.getData(), out.getDataSize(), loaded);
        bytes = out.getDataSize();
        benchmark::DoNotOptimize(loaded);
    }
    // Checked once after the loop, outside the timing. Both values differ from the defaults, a
    // pitch of 54 against 60 and a path against an empty string, so a read that stored nothing
    // would be caught.
    if (loaded.tracks[5].steps[7].pitch != model.tracks[5].steps[7].pitch ||
        loaded.tracks[3].sample != model.tracks[3].sample)
        state.SkipWithError("round trip lost data");
    // The size comes from the last iteration, but the model is fixed and so is the size. The
    // ValueTree round trip reports the same counter for comparison.
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DocumentContainerRoundTrip);

void BM_DocumentContainerWrite(benchmark::State& state)
{
    const auto model = makeState();
    juce::MemoryOutputStream out;
    for (auto _ : state)
    {
        // Sets the stream back to empty but keeps its memory, so after the first iteration this
        // times the writing with little allocation. Without it every document would be appended to
        // the one before.
        out.reset();
        writeDocument(out, model);
        benchmark::DoNotOptimize(out.getData());
    }
}
BENCHMARK(BM_DocumentContainerWrite);

void BM_DocumentContainerRead(benchmark::State& state)
{
    juce::MemoryOutputStream out;
    // Written once before timing starts. The stream must outlive the loop because readDocument
    // reads its memory in place.
    writeDocument(out, makeState());
    State loaded;
    for (auto _ : state)
    {
        readDocument(out.getData(), out.getDataSize(), loaded);
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_DocumentContainerRead);

// Model to tree to bytes and back to model: what a ValueTree-based state would cost.
void BM_DocumentValueTreeRoundTrip(benchmark::State& state)
{
    const auto model = makeState();
    State loaded;
    size_t bytes = 0;
    for (auto _ : state)
    {
        juce::MemoryOutputStream out;
        // The temporary tree is built, written and destroyed in this one statement, so all three
        // costs are part of the timing.
        toValueTree(model).writeToStream(out);
        juce::MemoryInputStream in(out.getData(), out.getDataSize(), false);
        // readFromStream builds a complete second tree from the bytes before fromValueTree takes
        // out the first value.
        fromValueTree(juce::ValueTree::readFromStream(in), loaded);
        bytes = out.getDataSize();
        benchmark::DoNotOptimize(loaded);
    }
    if (loaded.tracks[5].steps[7].pitch != model.tracks[5].steps[7].pitch ||
        loaded.tracks[3].sample != model.tracks[3].sample)
        state.SkipWithError("round trip lost data");
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DocumentValueTreeRoundTrip);

// The tree built once outside the loop: only writeToStream, readFromStream and the value reads.
void BM_DocumentValueTreeStreamOnly(benchmark::State& state)
{
    const auto model = makeState();
    // Apart from this line the timed work equals that of the ValueTree round trip, so the
    // difference between the two results is roughly the cost of building and releasing the source
    // tree. Reading still creates a new tree in each iteration.
    const auto tree = toValueTree(model);
    State loaded;
    for (auto _ : state)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream(out);
        juce::MemoryInputStream in(out.getData(), out.getDataSize(), false);
        fromValueTree(juce::ValueTree::readFromStream(in), loaded);
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_DocumentValueTreeStreamOnly);
} // namespace
