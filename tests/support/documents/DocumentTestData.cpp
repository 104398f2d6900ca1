/*
 * Builds a serialized test document whose values are computed from track and row indices, and
 * reads such a document back into one 64-bit digest. Writing puts one child object per track under
 * the root, then root-level properties, sequences and records; reading looks up the same keys and
 * mixes the results into a running hash in a fixed order. Equal values read in equal order give an
 * equal digest, so whole documents can be compared by one number. Both sides repeat the same keys,
 * element types and column order, so change them together. A separate input stream returns at most
 * three bytes per read, exercising callers that must handle short reads.
 */
#include "DocumentTestData.h"

#include <set>

namespace document_test_data
{
namespace
{
using vek::key;

// Used directly as a property key, without passing through key(). writeTrack and readTrack share
// this constant, so both sides address the same property.
constexpr uint32_t beatGroupsKey = 0xF6A14F22;

// The values have gaps, so a stored value differs from the enumerator's ordinal position for b and
// c. Mixing up the two would show in the digest.
enum class TestEnum : uint8_t
{
    a = 0,
    b = 7,
    c = 11
};

// Fills one track object. Many values depend on n so that neighbouring tracks differ, and several
// flags are set on one track only: mute on 2, solo on 3, filterActive on 5, infinity on 6, reverse
// on 7. A document needs at least eight tracks to contain all of these as true.
void writeTrack(vek::Writer& w, int n)
{
    w.writeStringProperty(key("sample"), "Drums/Kick " + juce::String(n) + ".wav");
    w.writeBoolProperty(key("mute"), n == 2);
    w.writeBoolProperty(key("solo"), n == 3);
    w.writeBoolProperty(key("lockTrack"), false);
    // Track 4 alone stores c; the other tracks store b, which is also the default readTrack
    // passes.
    w.writeEnumProperty(key("quantization"), n == 4 ? TestEnum::c : TestEnum::b);
    w.writeDoubleProperty(key("shuffle"), 12.5 * n);
    w.writeFloatProperty(key("volume"), 0.9f - 0.05f * static_cast<float>(n));
    // Starts negative, at -25 for track 0, and turns positive from track 4 with 3. Track 21 gives
    // 122; track 22 would give 129, which no longer fits in int8_t.
    w.writeInt8Property(key("pan"), static_cast<int8_t>(n * 7 - 25));
    w.writeBoolProperty(key("linearGroup"), n % 2 == 0);
    w.writeIntProperty(key("delay"), n * 30);
    w.writeIntProperty(key("transpose"), -n);
    // Cycles through 0 to 4, so track 5 stores 0 again.
    w.writeByteProperty(key("chokeGroup"), static_cast<uint8_t>(n % 5));
    w.writeBoolProperty(key("filterActive"), n == 5);
    w.writeFloatProperty(key("filterFrequency"), 150.0f * static_cast<float>(n + 1));
    w.writeFloatProperty(key("filterResonance"), 1.0f);
    w.writeEnumProperty(key("filterType"), TestEnum::a);
    w.writeBoolProperty(key("lockSampleParams"), false);
    w.writeBoolProperty(key("infinity"), n == 6);
    w.writeIntProperty(key("infinity-times"), 2 + n);
    w.writeBoolProperty(key("bypassDensity"), false);
    w.writeBoolProperty(key("bypassPan"), false);
    w.writeStringProperty(key("iconName"), "icon" + juce::String(n));
    w.writeByteProperty(key("colour"), static_cast<uint8_t>(n + 2));
    w.writeDoubleProperty(key("start-position"), 0.0);
    w.writeDoubleProperty(key("end-position"), 1.0 - 0.01 * n);
    w.writeDoubleProperty(key("fadeIn"), 0.0);
    w.writeDoubleProperty(key("fadeOut"), 0.02);
    w.writeBoolProperty(key("reverse"), n == 7);
    w.writeByteProperty(key("start"), 0);
    w.writeByteProperty(key("end"), 31);
    // Exactly sixteen bytes, eight fours followed by eight threes, so a swap of the two halves
    // changes the digest.
    w.writeBytes16Property(beatGroupsKey, {4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3});
    {
        // The braces end the lifetime of pattern before dice is opened on the same writer, so the
        // two child objects never overlap.
        auto pattern = w.object(key("pattern"));
        // The callback runs per step and writes its fields through the captured pattern object,
        // which therefore has to outlive this call.
        pattern.writeRecords(key("steps"), 32,
                             [&](size_t s)
                             {
                                 const auto i = static_cast<int>(s);
                                 // Every third step is active, shifted by the track: track 0 has
                                 // steps 0, 3, 6 and so on, track 1 has 2, 5, 8.
                                 pattern.writeBoolField(key("active"), (i + n) % 3 == 0);
                                 pattern.writeByteField(key("density"), static_cast<uint8_t>(i % 6));
                                 pattern.writeByteField(key("pitch"), static_cast<uint8_t>(60 + i % 12));
                                 pattern.writeByteField(key("flam"), 0);
                                 pattern.writeByteField(key("volume"), static_cast<uint8_t>(100 + i % 20));
                                 // Spans -16 at step 0 to 15 at step 31, covering both signs.
                                 pattern.writeInt8Field(key("pan"), static_cast<int8_t>(i - 16));
                                 pattern.writeBoolField(key("lock"), i == 5);
                                 pattern.writeByteField(key("joinStart"), static_cast<uint8_t>(i));
                                 pattern.writeByteField(key("joinEnd"), static_cast<uint8_t>(i));
                             });
    }
    {
        auto dice = w.object(key("dice"));
        for (const char* lane : {"lockSteps", "lockDensity", "lockPitch", "lockVolume", "lockPan"})
            dice.writeBoolProperty(key(lane), false);
        dice.writeByteProperty(key("scaleRoot"), static_cast<uint8_t>(n));
        // Track 1 stores 300, which does not fit in one byte, so reading this property at the
        // wrong width would be noticed.
        dice.writeUInt16Property(key("pitchScaleId"), static_cast<uint16_t>(n == 1 ? 300 : 1));
        dice.writeBoolProperty(key("fixedPitchRangeActive"), false);
        dice.writeRangeProperty(key("fixedPitchRange"), {52, 67});
    }
}
} // namespace

// Writes the tracks first and then the root-level values. A trackCount of zero writes no track
// objects but still produces everything else.
void writeStateDocument(vek::Writer& root, int trackCount)
{
    root.writeByteProperty(key("stateVersion"), 2);
    for (int n = 0; n < trackCount; ++n)
    {
        // Each track object lives for one loop pass, so it is destroyed before the next one is
        // opened. Reader and writer build the key with the same "track" prefix and index.
        auto track = root.object(vek::indexedKey("track", static_cast<unsigned>(n)));
        writeTrack(track, n);
    }
    root.writeBytes3Property(key("genreTags"), {12, 0, 255});
    // The escapes are a two-byte and a three-byte UTF-8 character. fromUTF8 is needed because a
    // juce::String built from a plain char pointer expects ASCII.
    root.writeStringProperty(key("loaded-preset"), juce::String::fromUTF8("F\xc3\xbcnk/Groove \xe2\x99\xab"));
    // Written from a C string but read back with readStringProperty, so both forms have to be
    // readable the same way.
    root.writeCStringProperty(key("productName"), "Brevonix 4");
    const uint8_t selected[] = {3, 17};
    // The callback emits two bare bytes with no count of its own; the reader recovers the length
    // by reading until the payload is exhausted.
    root.writeRawSequence(key("selectedGenreRandomTags"),
                          [&](juce::OutputStream& out) { out.write(selected, 2); });
    root.writeStringSetProperty(key("samples"), std::set<juce::String>{"a.wav", "b.flac", "c.mp3"});
    {
        auto midi = root.object(key("midi"));
        midi.writeByteProperty(key("input-channel"), 3);
        // The template arguments fix the column types and order, and the reader repeats them. The
        // four rows are (0, 3), (0, 4), (0, 5) and (0, 6).
        midi.writeSequence<uint8_t, uint8_t>(
            key("performanceOctaves"), 4,
            [](size_t r) { return std::make_tuple(static_cast<uint8_t>(0), static_cast<uint8_t>(3 + r)); });
        // Only row 1 carries a name; the other seven hold empty strings, so rows have different
        // lengths. The second column runs from 1 to 8.
        midi.writeSequence<juce::String, uint8_t>(key("outputConnections"), 8,
                                                  [](size_t t)
                                                  {
                                                      return std::make_tuple(
                                                          t == 1 ? juce::String("IAC Bus 1") : juce::String(),
                                                          static_cast<uint8_t>(t + 1));
                                                  });
        const uint8_t notes[8] = {24, 25, 26, 27, 28, 29, 30, 31};
        midi.writeBytesProperty(key("midiImportNotes"), notes, sizeof(notes));
    }
    // Gives the rows (0, 0, false, false), (300, 1, true, false) and (600, 2, false, true). Each
    // bool column is true in a different row, so swapping them changes the digest.
    root.writeSequence<uint16_t, uint8_t, bool, bool>(
        key("midiMappings"), 3,
        [](size_t i)
        { return std::make_tuple(static_cast<uint16_t>(i * 300), static_cast<uint8_t>(i), i == 1, i == 2); });
    // Gives (true, 0) and (false, -100000); the second number needs more than 16 bits and a sign.
    root.writeSequence<bool, int32_t>(
        key("flags"), 2,
        [](size_t i)
        { return std::make_tuple(i == 0, static_cast<int32_t>(-100000 * static_cast<int>(i))); });
    // The two rows differ in the name and in the last array element, which holds the row index.
    root.writeSequence<juce::String, std::array<uint16_t, 8>>(
        key("presets"), 2,
        [](size_t i)
        {
            return std::make_tuple(juce::String("Preset ") + juce::String(static_cast<int>(i)),
                                   std::array<uint16_t, 8>{1, 2, 0, 0, 3, 0, 0, static_cast<uint16_t>(i)});
        });
    // Fields are written through root itself, since these records belong directly to the root
    // object.
    root.writeRecords(key("packs"), 2,
                      [&](size_t i)
                      {
                          root.writeStringField(key("name"), "Pack " + juce::String(static_cast<int>(i)));
                          root.writeStringField(key("image"), {});
                          root.writeStringSetField(key("presets"), std::set<juce::String>{"x", "y"});
                      });
}

// Wraps writeStateDocument for callers that want the finished bytes. trackCount is captured by
// value, so the callback does not depend on this parameter's lifetime.
std::vector<uint8_t> stateDocument(int trackCount)
{
    return makeDocument([trackCount](vek::Writer& w) { writeStateDocument(w, trackCount); });
}

namespace
{
// Running hash over the values read. Each add xors the value in and then multiplies, wrapping
// modulo 2^64, so the result depends on order as well as content. The overloads reduce their
// argument to a uint64_t first; int, bool and float arguments are cast by callers to choose an
// overload, since int and bool would otherwise be ambiguous.
struct Digest
{
    // Starts non-zero so that a leading zero value still changes the state.
    uint64_t h = 1469598103934665603ull;
    void add(uint64_t v) { h = (h ^ v) * 1099511628211ull; }
    void add(const juce::String& s) { add(static_cast<uint64_t>(s.hashCode64())); }
    // Keeps three decimals and truncates toward zero, so 12.5 is hashed as 12500 and differences
    // below a thousandth usually vanish. The step through int64_t keeps negative values well
    // defined, which a direct cast to uint64_t would not.
    void add(double d) { add(static_cast<uint64_t>(static_cast<int64_t>(d * 1000.0))); }
    void add(uint8_t v) { add(static_cast<uint64_t>(v)); }
    void add(uint16_t v) { add(static_cast<uint64_t>(v)); }
};

// Reads by key in its own order, with the flags gathered in one loop, not in the order writeTrack
// uses. The digest follows this order, so moving a line here generally changes the result.
void readTrack(const vek::Reader& t, Digest& d)
{
    d.add(t.readStringProperty(key("sample"), {}));
    for (const char* k : {"mute", "solo", "lockTrack", "linearGroup", "filterActive", "lockSampleParams",
                          "infinity", "bypassDensity", "bypassPan", "reverse"})
        d.add(static_cast<uint64_t>(t.readBoolProperty(key(k), false)));
    d.add(static_cast<uint64_t>(t.readEnumProperty(key("quantization"), TestEnum::b)));
    d.add(t.readDoubleProperty(key("shuffle"), 0.0));
    d.add(static_cast<double>(t.readFloatProperty(key("volume"), 0.9f)));
    // A negative value is sign-extended by the cast: -25 becomes 2^64 - 25, distinct from any
    // positive pan.
    d.add(static_cast<uint64_t>(t.readInt8Property(key("pan"), 0)));
    d.add(static_cast<uint64_t>(t.readIntProperty(key("delay"), 0)));
    d.add(static_cast<uint64_t>(t.readIntProperty(key("transpose"), 0)));
    d.add(t.readByteProperty(key("chokeGroup"), 0));
    d.add(static_cast<double>(t.readFloatProperty(key("filterFrequency"), 150.0f)));
    d.add(static_cast<double>(t.readFloatProperty(key("filterResonance"), 1.0f)));
    d.add(static_cast<uint64_t>(t.readEnumProperty(key("filterType"), TestEnum::a)));
    d.add(static_cast<uint64_t>(t.readIntProperty(key("infinity-times"), 2)));
    d.add(t.readStringProperty(key("iconName"), {}));
    d.add(t.readByteProperty(key("colour"), 0));
    for (const char* k : {"start-position", "end-position", "fadeIn", "fadeOut"})
        d.add(t.readDoubleProperty(key(k), 0.0));
    d.add(t.readByteProperty(key("start"), 0));
    d.add(t.readByteProperty(key("end"), 31));
    for (auto b : vek::readBytes16Or(t, beatGroupsKey, {}))
        d.add(b);

    const auto pattern = t.object(key("pattern"));
    pattern.readRecords(key("steps"),
                        [&](size_t index, const vek::Reader::RecordFields& f)
                        {
                            // Mixing in the index ties each record's values to its position.
                            d.add(index);
                            d.add(static_cast<uint64_t>(vek::Reader::readBoolField(f, key("active"), false)));
                            d.add(vek::Reader::readByteField(f, key("density"), 0));
                            d.add(vek::Reader::readByteField(f, key("pitch"), 60));
                            d.add(vek::Reader::readByteField(f, key("flam"), 0));
                            d.add(vek::Reader::readByteField(f, key("volume"), 100));
                            d.add(static_cast<uint64_t>(vek::Reader::readInt8Field(f, key("pan"), 0)));
                            d.add(static_cast<uint64_t>(vek::Reader::readBoolField(f, key("lock"), false)));
                            // The fallback is the record's own index, the same value the writer
                            // stores, so a missing field hashes like a present one.
                            d.add(
                                vek::Reader::readByteField(f, key("joinStart"), static_cast<uint8_t>(index)));
                            d.add(vek::Reader::readByteField(f, key("joinEnd"), static_cast<uint8_t>(index)));
                        });

    const auto dice = t.object(key("dice"));
    for (const char* lane : {"lockSteps", "lockDensity", "lockPitch", "lockVolume", "lockPan"})
        d.add(static_cast<uint64_t>(dice.readBoolProperty(key(lane), false)));
    // Initialised so that the digest gets a defined value even if the call below leaves it
    // untouched.
    uint8_t root = 0;
    dice.readBytePropertyKeep(key("scaleRoot"), root);
    d.add(root);
    d.add(dice.readUInt16Property(key("pitchScaleId"), 1));
    d.add(static_cast<uint64_t>(dice.readBoolProperty(key("fixedPitchRangeActive"), false)));
    const auto range = dice.readRangeProperty(key("fixedPitchRange"), {52, 67});
    d.add(static_cast<uint64_t>(range.getStart()));
    d.add(static_cast<uint64_t>(range.getEnd()));
}
} // namespace

// Returns the digest of the whole document. trackCount comes from the caller, not from the
// document, and must be non-negative because it is cast to unsigned; pass the count used for
// writing to cover all tracks.
uint64_t readStateDocument(const vek::Reader& root, int trackCount)
{
    Digest d;
    d.add(root.requireByteProperty(key("stateVersion")));
    for (unsigned n = 0; n < static_cast<unsigned>(trackCount); ++n)
        readTrack(root.object(vek::indexedKey("track", n)), d);

    std::array<uint8_t, 3> tags{};
    root.readBytes3Property(key("genreTags"), tags);
    for (auto b : tags)
        d.add(b);
    d.add(root.readStringProperty(key("loaded-preset"), {}));
    d.add(root.readStringProperty(key("productName"), {}));
    // Consumes the raw payload byte by byte, matching the uncounted bytes the writer emitted.
    root.readSequencePayload(key("selectedGenreRandomTags"),
                             [&](juce::InputStream& in)
                             {
                                 while (!in.isExhausted())
                                     d.add(vek::SerializationV2Detail::readFixedUInt8(in));
                             });
    // A std::set iterates in sorted order, so the digest does not depend on the order in which the
    // names were stored.
    std::set<juce::String> samples;
    root.readStringSetProperty(key("samples"), samples);
    for (const auto& s : samples)
        d.add(s);

    // If the object is not found, the block is skipped and contributes nothing to the digest.
    if (auto midi = root.findObject(key("midi")))
    {
        d.add(midi->readByteProperty(key("input-channel"), 0));
        midi->readSequence<uint8_t, uint8_t>(key("performanceOctaves"),
                                             [&](size_t i, std::tuple<uint8_t, uint8_t> e)
                                             {
                                                 d.add(i);
                                                 d.add(std::get<0>(e));
                                                 d.add(std::get<1>(e));
                                             });
        // Decodes by hand the rows written with writeSequence: a string, then one byte, until the
        // payload ends. The two reads must stay in this order, since the string's length decides
        // where the byte begins.
        midi->readSequencePayload(key("outputConnections"),
                                  [&](juce::InputStream& in)
                                  {
                                      while (!in.isExhausted())
                                      {
                                          d.add(vek::SerializationV2Detail::readStringPayload(in));
                                          d.add(vek::SerializationV2Detail::readFixedUInt8(in));
                                      }
                                  });
        uint8_t notes[8] = {};
        midi->readBytesProperty(key("midiImportNotes"), notes, sizeof(notes));
        for (auto n : notes)
            d.add(n);
    }

    root.readSequence<uint16_t, uint8_t, bool, bool>(key("midiMappings"),
                                                     [&](size_t, std::tuple<uint16_t, uint8_t, bool, bool> m)
                                                     {
                                                         d.add(std::get<0>(m));
                                                         d.add(std::get<1>(m));
                                                         d.add(static_cast<uint64_t>(std::get<2>(m)));
                                                         d.add(static_cast<uint64_t>(std::get<3>(m)));
                                                     });
    root.readSequence<bool, int32_t>(key("flags"),
                                     [&](size_t, std::tuple<bool, int32_t> f)
                                     {
                                         d.add(static_cast<uint64_t>(std::get<0>(f)));
                                         d.add(static_cast<uint64_t>(std::get<1>(f)));
                                     });
    root.readSequence<juce::String, std::array<uint16_t, 8>>(
        key("presets"),
        [&](size_t, std::tuple<juce::String, std::array<uint16_t, 8>> p)
        {
            d.add(std::get<0>(p));
            for (auto r : std::get<1>(p))
                d.add(r);
        });
    root.readRecords(key("packs"),
                     [&](size_t, const vek::Reader::RecordFields& f)
                     {
                         d.add(vek::Reader::readStringField(f, key("name"), {}));
                         // This default is not empty, unlike the other string defaults, so a
                         // missing image does not hash like an empty one.
                         d.add(vek::Reader::readStringField(f, key("image"), "none"));
                         std::set<juce::String> presets;
                         vek::Reader::readStringSetField(f, key("presets"), presets);
                         for (const auto& p : presets)
                             d.add(p);
                     });
    return d.h;
}

// Copies at most three bytes per call, however many are requested, and advances position by that
// amount. With ten bytes in total, a request for five returns 3 at position 0 and 2 at position 8.
int TricklingStream::read(void* dest, int numBytes)
{
    // A negative request counts as zero, and position is capped at the size before subtracting, so
    // the unsigned remainder cannot wrap around.
    const auto n = std::min<size_t>(
        {static_cast<size_t>(std::max(numBytes, 0)), bytes.size() - std::min(position, bytes.size()), 3});
    // Covers both the end of the data and an empty request, and leaves before memcpy sees a
    // pointer that might be null.
    if (n == 0)
        return 0;
    std::memcpy(dest, bytes.data() + position, n);
    position += n;
    return static_cast<int>(n);
}

// Clamps instead of failing: -5 moves to 0, and anything past the end moves to bytes.size(), where
// the next read returns 0. The result is true even when the position was clamped.
bool TricklingStream::setPosition(juce::int64 newPosition)
{
    position = static_cast<size_t>(
        juce::jlimit<juce::int64>(0, static_cast<juce::int64>(bytes.size()), newPosition));
    return true;
}
} // namespace document_test_data
