/*
 * Checks how documents are read back, both intact and damaged. Documents come from the writer, or
 * are put together byte by byte where the writer would not produce the wanted damage, and
 * withReader hands them to the reader through four kinds of stream access. Most checks run the
 * same reads through several accesses and compare the values or, by way of errorOf, the text of
 * the error. The later tests cut and corrupt a whole state document, and the last one counts heap
 * allocations.
 */
#include "DocumentTestData.h"

#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using document_test_data::makeDocument;
using Bytes = std::vector<uint8_t>;
using vek::key;

namespace
{
// Lowest byte first, as the format stores numbers: le(1000, 2) gives E8 03. The width may be at
// most 8, since a shift of 64 bits or more is undefined.
Bytes le(uint64_t v, int width)
{
    Bytes b;
    for (int i = 0; i < width; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A document around hand-built top-level elements.
Bytes rawDocument(const Bytes& payload, uint32_t rootId = 0)
{
    // The header takes 18 bytes: magic at 0, root id at 4, type at 8, payload size at 9 and
    // checksum at 17. The checksum covers id, type and size but not the payload, so damage inside
    // the payload has to be noticed while elements are read. The tests below patch these offsets
    // directly.
    return concat({{'k', 'x', 's', 't'},
                   le(rootId, 4),
                   {0},
                   le(payload.size(), 8),
                   {vek::SerializationV2Detail::headerChecksum(rootId, 0, payload.size())},
                   payload});
}

// Elements share five leading bytes, the id and the type; what follows depends on the type. Unlike
// the root header, they carry no checksum.
Bytes element(uint32_t id, uint8_t type, const Bytes& rest)
{
    return concat({le(id, 4), {type}, rest});
}
// Type 16 keeps its size in a single byte, so the value must not exceed 255 bytes or the cast
// would cut the size. A one-byte value gives an element of 4 + 1 + 1 + 1 + 1 = 8 bytes.
Bytes smallProperty(uint32_t id, uint8_t kind, const Bytes& value)
{
    return element(id, 16, concat({{static_cast<uint8_t>(value.size()), kind}, value}));
}
// Type 17 has the same layout as type 16 but a four-byte size. The size counts the value only, not
// the kind byte.
Bytes property(uint32_t id, uint8_t kind, const Bytes& value)
{
    return element(id, 17, concat({le(value.size(), 4), {kind}, value}));
}
// Used for elements with a payload of their own, such as objects (type 0) and records (type 24).
// Their size takes eight bytes.
Bytes block(uint32_t id, uint8_t type, const Bytes& payload)
{
    return element(id, type, concat({le(payload.size(), 8), payload}));
}

// How a document reaches the reader.
enum class Access
{
    memoryCached,
    memoryUncached,
    bufferedUncached,
    streamCached // a stream that hides its length and trickles bytes
};

const Access allAccesses[] = {Access::memoryCached, Access::memoryUncached, Access::bufferedUncached,
                              Access::streamCached};

// The stream is a local of its case, and the reader given to fn reads from it. Neither the reader
// nor an object taken from it may be kept after fn returns. Errors raised while opening the
// document or inside fn pass through to the caller, which is what errorOf relies on.
template <typename Fn>
void withReader(const Bytes& bytes, Access access, Fn&& fn)
{
    switch (access)
    {
    case Access::memoryCached:
    {
        // The false makes the stream read from the given bytes in place, without a copy, so they
        // must outlive it.
        juce::MemoryInputStream in(bytes.data(), bytes.size(), false);
        fn(vek::Reader(in));
        break;
    }
    case Access::memoryUncached:
    {
        juce::MemoryInputStream in(bytes.data(), bytes.size(), false);
        fn(vek::Reader(in, vek::Reader::CachingPolicy::none));
        break;
    }
    case Access::bufferedUncached:
    {
        // The buffer of 32 bytes is smaller than most test documents, so reads have to cross
        // refills. The buffered stream owns the inner one and deletes it, as the last argument
        // asks. No caching policy is given here: the reader picks it by the stream.
        juce::BufferedInputStream in(new juce::MemoryInputStream(bytes.data(), bytes.size(), false), 32,
                                     true);
        fn(vek::Reader(in));
        break;
    }
    case Access::streamCached:
    {
        document_test_data::TricklingStream in(bytes);
        fn(vek::Reader(in));
        break;
    }
    }
}

std::string accessName(Access a)
{
    // Indexed by the value of the enum, so the order must follow the order of Access.
    const char* names[] = {"memory cached", "memory uncached", "buffered uncached", "stream cached"};
    return names[static_cast<int>(a)];
}

// The text of the document error fn raises, or "" when it raises none.
template <typename Fn>
std::string errorOf(Fn&& fn)
{
    // Only document errors are turned into text. Another exception leaves this function and fails
    // the test, so a standard library error cannot pass for a proper refusal of a damaged
    // document.
    try
    {
        fn();
    }
    catch (const vek::SerializationError& e)
    {
        return e.what();
    }
    return {};
}

enum class TestEnum : uint8_t
{
    zero = 0,
    eleven = 11
};
} // namespace

TEST(DocumentReader, EveryValueKindRoundTrips)
{
    // Holds UTF-8 sequences of two, three and four bytes, so that a mix-up of byte count and
    // character count would show.
    const juce::String unicode = juce::String::fromUTF8("Gro\xc3\x9f \xe2\x99\xab \xf0\x9f\xa5\x81");
    // The text has 10 * 7000 = 70000 bytes, just past the 65535 that a two-byte size can hold.
    const juce::String longText = juce::String::repeatedString("0123456789", 7000); // compact width 4
    const std::set<juce::String> set = {"", "a", unicode};

    const auto doc = makeDocument(
        [&](vek::Writer& w)
        {
            w.writeBoolProperty(key("bool"), true);
            w.writeByteProperty(key("byte"), 255);
            w.writeInt8Property(key("int8"), -128);
            w.writeEnumProperty(key("enum"), TestEnum::eleven);
            // The values sit on both sides of each signed width: 127 and -128 fit one byte, 128
            // and -129 need two, 32768 and -32769 need four. The value is part of the key, so each
            // number has an id of its own.
            for (int v : {0, -1, 127, -128, 128, -129, 32767, -32768, 32768, -32769, INT32_MAX, INT32_MIN})
                w.writeIntProperty(key(("int" + std::to_string(v)).c_str()), v);
            for (int v : {0, 255, 256, 65535})
                w.writeUInt16Property(key(("u16" + std::to_string(v)).c_str()), static_cast<uint16_t>(v));
            // -0.15625 is -5/32 and exact in binary, while 1/3 is not. Both must come back bit for
            // bit, so the checks below compare without a tolerance.
            w.writeFloatProperty(key("float"), -0.15625f);
            w.writeDoubleProperty(key("double"), 1.0 / 3.0);
            w.writeStringProperty(key("unicode"), unicode);
            w.writeStringProperty(key("empty"), {});
            w.writeStringProperty(key("long"), longText);
            // The byte E9 is not valid UTF-8 here. It is taken as the character with that code and
            // reads back as the two bytes C3 A9.
            w.writeCStringProperty(key("cstring"), "caf\xe9");
            w.writeBytes3Property(key("bytes3"), {1, 2, 3});
            w.writeBytes16Property(key("bytes16"), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 255});
            const uint8_t nine[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
            w.writeBytesProperty(key("bytes9"), nine, sizeof(nine));
            w.writeRangeProperty(key("range"), {-5, 1000000});
            w.writeStringSetProperty(key("set"), set);
            w.object({key("a"), key("b"), key("c")}).writeByteProperty(key("deep"), 42);
        });

    for (auto access : allAccesses)
    {
        SCOPED_TRACE(accessName(access));
        withReader(
            doc, access,
            [&](const vek::Reader& r)
            {
                // The defaults passed to these reads differ from the stored values. A lookup that
                // misses its element and falls back to the default therefore fails the comparison.
                EXPECT_TRUE(r.readBoolProperty(key("bool"), false));
                EXPECT_EQ(r.readByteProperty(key("byte"), 0), 255);
                EXPECT_EQ(r.readInt8Property(key("int8"), 0), -128);
                EXPECT_EQ(r.readEnumProperty(key("enum"), TestEnum::zero), TestEnum::eleven);
                // The default 7 is not among the stored values.
                for (int v :
                     {0, -1, 127, -128, 128, -129, 32767, -32768, 32768, -32769, INT32_MAX, INT32_MIN})
                    EXPECT_EQ(r.readIntProperty(key(("int" + std::to_string(v)).c_str()), 7), v);
                for (int v : {0, 255, 256, 65535})
                    EXPECT_EQ(r.readUInt16Property(key(("u16" + std::to_string(v)).c_str()), 7), v);
                EXPECT_EQ(r.readFloatProperty(key("float"), 0.0f), -0.15625f);
                EXPECT_EQ(r.readDoubleProperty(key("double"), 0.0), 1.0 / 3.0);
                EXPECT_EQ(r.readStringProperty(key("unicode"), {}), unicode);
                // A stored empty string is a value, not a missing property, so the default must
                // not replace it.
                EXPECT_EQ(r.readStringProperty(key("empty"), "default"), juce::String());
                EXPECT_EQ(r.readStringProperty(key("long"), {}), longText);
                EXPECT_EQ(r.readStringProperty(key("cstring"), {}), juce::String::fromUTF8("caf\xc3\xa9"));
                std::array<uint8_t, 3> b3{};
                EXPECT_TRUE(r.readBytes3Property(key("bytes3"), b3));
                EXPECT_EQ(b3, (std::array<uint8_t, 3>{1, 2, 3}));
                EXPECT_EQ(r.readBytes16Property(key("bytes16"), {})[15], 255);
                EXPECT_EQ(vek::readBytes16Or(r, key("bytes16"), {})[3], 3);
                uint8_t nine[9] = {};
                EXPECT_TRUE(r.readBytesProperty(key("bytes9"), nine, sizeof(nine)));
                EXPECT_EQ(nine[8], 1);
                EXPECT_EQ(r.readRangeProperty(key("range"), {}), juce::Range<int>(-5, 1000000));
                std::set<juce::String> readSet;
                EXPECT_TRUE(r.readStringSetProperty(key("set"), readSet));
                EXPECT_EQ(readSet, set);
                // The path form and the chained form below must reach the same object. The chained
                // one ends with the require call, which raises instead of taking a default.
                EXPECT_EQ(r.object({key("a"), key("b"), key("c")}).readByteProperty(key("deep"), 0), 42);
                EXPECT_EQ(
                    r.object(key("a")).object(key("b")).object(key("c")).requireByteProperty(key("deep")),
                    42);
            });
    }
}

TEST(DocumentReader, StateDocumentReadsTheSameThroughEveryAccess)
{
    const auto doc = document_test_data::stateDocument();
    uint64_t first = 0;
    for (auto access : allAccesses)
    {
        SCOPED_TRACE(accessName(access));
        withReader(doc, access,
                   [&](const vek::Reader& r)
                   {
                       const auto digest = document_test_data::readStateDocument(r);
                       // Zero means that no digest has been kept yet. The first access sets the
                       // reference and the others must match it.
                       if (first == 0)
                           first = digest;
                       EXPECT_EQ(digest, first);
                   });
    }

    // Spot checks of sequences and records.
    withReader(doc, Access::memoryCached,
               [](const vek::Reader& r)
               {
                   // Equal digests only show that the accesses agree with each other. These
                   // literal values catch a mistake that all of them share.
                   std::vector<std::tuple<juce::String, uint8_t>> outputs;
                   r.object(key("midi"))
                       .readSequence<juce::String, uint8_t>(key("outputConnections"),
                                                            [&](size_t, std::tuple<juce::String, uint8_t> e)
                                                            { outputs.push_back(e); });
                   ASSERT_EQ(outputs.size(), 8u);
                   EXPECT_EQ(std::get<0>(outputs[1]), "IAC Bus 1");
                   EXPECT_EQ(std::get<1>(outputs[7]), 8);

                   std::vector<uint8_t> pitches;
                   r.object({key("track-3"), key("pattern")})
                       .readRecords(key("steps"),
                                    [&](size_t, const vek::Reader::RecordFields& f)
                                    {
                                        pitches.push_back(vek::Reader::readByteField(f, key("pitch"), 0));
                                        // A record without the field gives the default and does
                                        // not raise.
                                        EXPECT_EQ(vek::Reader::readByteField(f, key("missing"), 77), 77);
                                    });
                   ASSERT_EQ(pitches.size(), 32u);
                   EXPECT_EQ(pitches[13], 61);

                   std::vector<juce::String> packNames;
                   r.readRecords(key("packs"), [&](size_t, const vek::Reader::RecordFields& f)
                                 { packNames.push_back(vek::Reader::readStringField(f, key("name"), {})); });
                   EXPECT_EQ(packNames, (std::vector<juce::String>{"Pack 0", "Pack 1"}));

                   std::vector<juce::String> presetNames;
                   r.readSequence<juce::String, std::array<uint16_t, 8>>(
                       key("presets"), [&](size_t, std::tuple<juce::String, std::array<uint16_t, 8>> p)
                       { presetNames.push_back(std::get<0>(p)); });
                   EXPECT_EQ(presetNames, (std::vector<juce::String>{"Preset 0", "Preset 1"}));
               });
}

TEST(DocumentReader, ErrorTable)
{
    const auto k = key("k");
    const auto wrongSize = std::string("wrong property size");
    const auto typeError = std::string("element type error");
    const auto notFound = std::string("element not found");
    const auto format = std::string("wrong format structure");

    struct Case
    {
        const char* what;
        Bytes document;
        std::function<void(const vek::Reader&)> read;
        std::string error; // "" for none
    };

    // The documents below pair one stored kind with reads of another. Float and double share a
    // kind, so reading one as the other finds the property but raises for its size. Float and int
    // are of different kinds, so that read gives the default.
    const auto floatDoc = makeDocument([&](vek::Writer& w) { w.writeFloatProperty(k, 1.0f); });
    const auto doubleDoc = makeDocument([&](vek::Writer& w) { w.writeDoubleProperty(k, 1.0); });
    // 1000 does not fit one byte, so it is stored in two. That is why reading it as int8 raises
    // for its size, although the kind is right.
    const auto intDoc = makeDocument([&](vek::Writer& w) { w.writeIntProperty(k, 1000); });
    const auto u16Doc = makeDocument([&](vek::Writer& w) { w.writeUInt16Property(k, 1000); });
    const auto boolDoc = makeDocument([&](vek::Writer& w) { w.writeBoolProperty(k, true); });
    // The same id is used for the object and for the property inside it, since ids only need to
    // differ within one parent.
    const auto objectDoc = makeDocument([&](vek::Writer& w) { w.object(k).writeBoolProperty(k, true); });
    const auto seqDoc =
        makeDocument([&](vek::Writer& w)
                     { w.writeSequence<uint8_t>(k, 1, [](size_t) { return std::make_tuple(uint8_t{1}); }); });
    // The element takes 9 bytes: 7 before the value and 2 of value. The case below keeps only the
    // first 7, so the child claims two bytes that its object does not have.
    const auto childHeaderOnly = smallProperty(key("b"), 0, {1, 2});
    // One record of 11 bytes: 4 for the field id, 4 for its size, 1 for the kind and 2 for the
    // value. The kind is that of a byte but the size is 2, so the field is found and then refused.
    const auto fieldDoc =
        rawDocument(block(k, 24, concat({le(11, 8), le(key("f"), 4), le(2, 4), {2, 1, 0}})));

    // The outcomes follow a few rules. A missing object, sequence or record list raises, and so
    // does an element of the wrong type; findObject returns nothing instead. A property of another
    // kind gives the default, unless it is read with a require call. The right kind with a wrong
    // size raises, except that an int of three bytes gives the default. A range whose end lies
    // below its start is no error: 70 to 60 reads as the empty range at 70.
    const Case cases[] = {
        {"missing object", boolDoc, [&](auto& r) { r.object(key("x")); }, notFound},
        {"object on a property", boolDoc, [&](auto& r) { r.object(k); }, typeError},
        {"findObject on a property", boolDoc, [&](auto& r) { EXPECT_FALSE(r.findObject(k).has_value()); },
         ""},
        {"empty path", objectDoc, [&](auto& r) { r.object(vek::ElementPath()); }, "wrong element id"},
        {"float read as double", floatDoc, [&](auto& r) { r.readDoubleProperty(k, 0.0); }, wrongSize},
        {"double read as float", doubleDoc, [&](auto& r) { r.readFloatProperty(k, 0.0f); }, wrongSize},
        {"int read as byte", intDoc, [&](auto& r) { EXPECT_EQ(r.readByteProperty(k, 9), 9); }, ""},
        {"float read as int", floatDoc, [&](auto& r) { EXPECT_EQ(r.readIntProperty(k, 9), 9); }, ""},
        {"2-byte int read as int8", intDoc, [&](auto& r) { r.readInt8Property(k, 0); }, wrongSize},
        {"2-byte value read as byte", u16Doc, [&](auto& r) { r.readByteProperty(k, 0); }, wrongSize},
        {"3-byte int", rawDocument(smallProperty(k, 1, {1, 2, 3})),
         [&](auto& r) { EXPECT_EQ(r.readIntProperty(k, 9), 9); }, ""},
        {"5-byte int", rawDocument(smallProperty(k, 1, {1, 2, 3, 4, 5})),
         [&](auto& r) { r.readIntProperty(k, 9); }, wrongSize},
        {"short range", rawDocument(property(k, 128, {1, 0, 0, 0})),
         [&](auto& r) { r.readRangeProperty(k, {}); }, wrongSize},
        {"range end below start", rawDocument(property(k, 128, concat({le(70, 4), le(60, 4)}))),
         [&](auto& r) { EXPECT_EQ(r.readRangeProperty(k, {}), juce::Range<int>(70, 70)); }, ""},
        {"require missing byte", boolDoc, [&](auto& r) { r.requireByteProperty(key("x")); }, notFound},
        {"require byte of a bool", boolDoc, [&](auto& r) { r.requireByteProperty(k); }, typeError},
        {"keep byte when missing", boolDoc,
         [&](auto& r)
         {
             // The Keep form has no default argument: it leaves the variable as it was when the
             // property is missing.
             uint8_t v = 5;
             r.readBytePropertyKeep(key("x"), v);
             EXPECT_EQ(v, 5);
         },
         ""},
        {"missing sequence", boolDoc,
         [&](auto& r) { r.template readSequence<uint8_t>(key("x"), [](size_t, auto) {}); }, notFound},
        {"sequence on an object", objectDoc,
         [&](auto& r) { r.template readSequence<uint8_t>(k, [](size_t, auto) {}); }, typeError},
        {"string array on a property", boolDoc,
         [&](auto& r) { r.readObjectArray(k, [](size_t, const juce::String&) {}); }, typeError},
        {"missing records", boolDoc, [&](auto& r) { r.readRecords(key("x"), [](size_t, auto&) {}); },
         notFound},
        {"records on a sequence", seqDoc, [&](auto& r) { r.readRecords(k, [](size_t, auto&) {}); },
         typeError},
        {"2-byte field read as byte", fieldDoc,
         [&](auto& r)
         { r.readRecords(k, [](size_t, auto& f) { vek::Reader::readByteField(f, key("f"), 0); }); },
         wrongSize},
        {"element type 7", rawDocument(concat({element(k, 7, {}), smallProperty(key("b"), 0, {1})})),
         [&](auto& r) { r.readBoolProperty(key("b"), false); }, typeError},
        {"reserved block skipped",
         rawDocument(concat({block(key("r"), 48, {1, 2, 3}), smallProperty(k, 0, {1})})),
         [&](auto& r) { EXPECT_TRUE(r.readBoolProperty(k, false)); }, ""},
        {"string stops at a zero byte", rawDocument(property(k, 16, {1, 3, 'a', 0, 'b'})),
         [&](auto& r) { EXPECT_EQ(r.readStringProperty(k, {}), "a"); }, ""},
        {"child claims more than its object",
         rawDocument(block(k, 0, Bytes(childHeaderOnly.begin(), childHeaderOnly.begin() + 7))),
         [&](auto& r) { r.object(k).readBoolProperty(key("b"), false); }, format},
        {"string longer than its property", rawDocument(property(k, 16, {1, 200, 'a'})),
         [&](auto& r) { r.readStringProperty(k, {}); }, format},
        {"string set count beyond its bytes", rawDocument(property(k, 18, {4, 0xFF, 0xFF, 0xFF, 0x7F})),
         [&](auto& r)
         {
             // The count is 0x7FFFFFFF, more than two thousand million strings, and no byte
             // follows it. The reader must refuse it instead of trying to read that many.
             std::set<juce::String> s;
             r.readStringSetProperty(k, s);
         },
         format},
        {"invalid UTF-8 stays inside its bytes", rawDocument(property(k, 16, {1, 2, 'a', 0xF0})),
         [&](auto& r) { EXPECT_EQ(r.readStringProperty(k, {}).length(), 2); }, ""},
    };

    for (const auto& c : cases)
        for (auto access : allAccesses)
            EXPECT_EQ(errorOf([&] { withReader(c.document, access, c.read); }), c.error)
                << c.what << ", " << accessName(access);
}

TEST(DocumentReader, TextsLongerThanTheirLimitAreDamage)
{
    const auto k = key("k");
    const auto format = std::string("wrong format structure");
    // An ASCII letter takes one byte, so the length in characters is also the length in bytes that
    // the limits count.
    const auto text = [](uint64_t length) { return juce::String::repeatedString("a", (int)length); };

    struct Case
    {
        const char* what;
        uint64_t length;
        std::function<juce::String(const vek::Reader&)> read;
        bool refused;
    };
    // A text exactly at its limit is accepted and one byte more is refused. Reads that pass no
    // limit are held to maxTextBytes.
    const Case cases[] = {
        {"path at its limit", vek::maxPathBytes,
         [&](auto& r) { return r.readStringProperty(k, {}, vek::maxPathBytes); }, false},
        {"path one byte over", vek::maxPathBytes + 1,
         [&](auto& r) { return r.readStringProperty(k, {}, vek::maxPathBytes); }, true},
        {"free text at its limit", vek::maxTextBytes, [&](auto& r) { return r.readStringProperty(k, {}); },
         false},
        {"free text one byte over", vek::maxTextBytes + 1, [&](auto& r) { return r.readStringProperty(k, {}); },
         true},
        {"sixteen megabytes", 16u << 20, [&](auto& r) { return r.readStringProperty(k, {}); }, true},
    };

    for (const auto& c : cases)
    {
        const auto value = text(c.length);
        // The writer accepts a text of any length used here, so the refusal comes from the reader
        // alone.
        const auto doc = makeDocument([&](vek::Writer& w) { w.writeStringProperty(k, value); });
        for (const auto access : allAccesses)
        {
            SCOPED_TRACE(std::string(c.what) + ", " + accessName(access));
            // Declared outside the callback because the reader and its stream are gone when the
            // length is checked. The length shows that an accepted text was not cut short.
            juce::String read;
            const auto error = errorOf([&] { withReader(doc, access, [&](const vek::Reader& r) { read = c.read(r); }); });
            EXPECT_EQ(error, c.refused ? format : std::string());
            if (!c.refused)
                EXPECT_EQ(read.length(), (int)c.length);
        }
    }

    // Names in a sequence obey the limit given to the sequence.
    const auto longName = text(vek::maxNameBytes + 1);
    // The first name is short and the second one byte too long, so the limit has to be applied to
    // each element, not just to the first.
    const auto seqDoc = makeDocument(
        [&](vek::Writer& w)
        { w.writeSequence<juce::String>(k, 2, [&](size_t i) { return std::make_tuple(i == 0 ? juce::String("ok") : longName); }); });
    for (const auto access : allAccesses)
    {
        SCOPED_TRACE(accessName(access));
        EXPECT_EQ(errorOf([&] { withReader(seqDoc, access, [&](const vek::Reader& r) { r.readObjectArray(k, [](const juce::String&) {}, vek::maxNameBytes); }); }), format);
        // Without a limit argument the same names are read, which shows that the error above came
        // from the limit and not from the document.
        EXPECT_EQ(errorOf([&] { withReader(seqDoc, access, [&](const vek::Reader& r) { r.readObjectArray(k, [](const juce::String&) {}); }); }), "");
    }
}

TEST(DocumentReader, OpeningChecksTheRootHeader)
{
    auto good = makeDocument([](vek::Writer& w) { w.writeBoolProperty(key("mute"), true); });
    // Each broken document is a fresh copy of the good one with a single byte replaced, so the
    // faults do not add up.
    auto withByte = [&](size_t index, uint8_t value)
    {
        auto b = good;
        b[index] = value;
        return b;
    };
    const std::pair<const char*, Bytes> broken[] = {
        {"magic", withByte(0, 'K')},
        {"root type", withByte(8, 1)},
        {"checksum", withByte(17, 0x97)},
        {"size beyond the stream", withByte(9, 9)},
        {"empty stream", {}},
    };
    // The callback reads nothing, so the error has to come from opening the document.
    for (const auto& [what, bytes] : broken)
        for (auto access : allAccesses)
            EXPECT_EQ(errorOf([&] { withReader(bytes, access, [](const vek::Reader&) {}); }),
                      "wrong format structure")
                << what << ", " << accessName(access);

    // Any root id opens; bytes after the root payload are never read.
    auto otherRoot = rawDocument(smallProperty(key("mute"), 0, {1}), 0x12345678);
    // The size in the header covers only the 8 bytes of the property, which leaves these two
    // outside the root.
    otherRoot.insert(otherRoot.end(), {0xDE, 0xAD});
    for (auto access : allAccesses)
        withReader(otherRoot, access,
                   [](const vek::Reader& r) { EXPECT_TRUE(r.readBoolProperty(key("mute"), false)); });
}

TEST(DocumentReader, RepeatedIdsCachedTakesTheLastUncachedTheFirst)
{
    const auto k = key("k");
    // The same id and kind twice, first with the value 1, then with 2, so the value read tells
    // which element was taken.
    const auto doc = rawDocument(concat({smallProperty(k, 2, {1}), smallProperty(k, 2, {2})}));
    withReader(doc, Access::memoryCached,
               [&](const vek::Reader& r) { EXPECT_EQ(r.readByteProperty(k, 0), 2); });
    withReader(doc, Access::bufferedUncached,
               [&](const vek::Reader& r) { EXPECT_EQ(r.readByteProperty(k, 0), 1); });
}

TEST(DocumentReader, EmptySequencesAndRecordsCallNothing)
{
    const auto doc = makeDocument(
        [](vek::Writer& w)
        {
            w.writeSequence<uint8_t>(key("s"), 0, [](size_t) { return std::make_tuple(uint8_t{}); });
            w.writeRecords(key("r"), 0, [](size_t) {});
            // Two records without fields are not the same as no records: the callback must still
            // run twice, each time with an empty field list.
            w.writeRecords(key("e"), 2, [](size_t) {});
        });
    withReader(doc, Access::memoryCached,
               [](const vek::Reader& r)
               {
                   int calls = 0;
                   r.readSequence<uint8_t>(key("s"), [&](size_t, std::tuple<uint8_t>) { ++calls; });
                   r.readRecords(key("r"), [&](size_t, const vek::Reader::RecordFields&) { ++calls; });
                   // The counter is not reset afterwards, so the 2 expected at the end comes from
                   // the records without fields alone.
                   EXPECT_EQ(calls, 0);
                   r.readRecords(key("e"),
                                 [&](size_t, const vek::Reader::RecordFields& f)
                                 {
                                     EXPECT_EQ(f.size(), 0u);
                                     ++calls;
                                 });
                   EXPECT_EQ(calls, 2);
               });
}

// With eight or more fields a lookup used to take the nearest id, reading a neighbour's value.
TEST(DocumentReader, RecordLookupNeedsTheExactIdAtAnyFieldCount)
{
    for (int fieldCount = 1; fieldCount <= 24;
         ++fieldCount) // short records are searched in order, long ones sorted
    {
        const auto doc = makeDocument(
            [&](vek::Writer& w)
            {
                w.writeRecords(key("r"), 1,
                               [&](size_t)
                               {
                                   // Ids are 100, 200 and so on, with the values 1, 2 and so on.
                                   // The gaps leave room for ids that lie between two neighbours.
                                   for (int f = 0; f < fieldCount; ++f)
                                       w.writeByteField(static_cast<uint32_t>(100 * (f + 1)),
                                                        static_cast<uint8_t>(f + 1));
                                   w.writeByteField(static_cast<uint32_t>(100),
                                                    99); // a repeat: the first written wins
                               });
            });
        withReader(doc, Access::memoryCached,
                   [&](const vek::Reader& r)
                   {
                       r.readRecords(key("r"),
                                     [&](size_t, const vek::Reader::RecordFields& f)
                                     {
                                         // For i = 0 the id is 100, which was written twice. The
                                         // expected 1 shows that the repeat with 99 did not win.
                                         for (int i = 0; i < fieldCount; ++i)
                                             EXPECT_EQ(vek::Reader::readByteField(
                                                           f, static_cast<uint32_t>(100 * (i + 1)), 0),
                                                       i + 1);
                                         // 1 lies below every id, 150 and 250 fall between
                                         // neighbours once those are written, and 99999 lies above
                                         // all. None may yield the value of a field close by.
                                         for (uint32_t missing : {1u, 150u, 250u, 99999u})
                                             EXPECT_EQ(vek::Reader::readByteField(f, missing, 222), 222)
                                                 << fieldCount << " " << missing;
                                         // The bool lookup takes no default and gives false for a
                                         // missing field.
                                         EXPECT_FALSE(vek::Reader::readBoolField(f, 150u));
                                         EXPECT_EQ(vek::Reader::readStringField(f, 150u, "d"), "d");
                                     });
                   });
    }
}

// A truncated document used to hang the sequence and record readers: every cut must raise.
TEST(DocumentReader, EveryTruncationEndsWithADocumentError)
{
    // The argument selects the document to write, and the reading side must be given the same
    // number. Each prefix is read anew, so the run time grows steeply with the size of the
    // document.
    const auto full = document_test_data::stateDocument(2);
    const auto readAll = [](const vek::Reader& r) { document_test_data::readStateDocument(r, 2); };
    for (auto access : allAccesses)
    {
        for (size_t length = 0; length < full.size(); ++length)
        {
            const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
            const auto error = errorOf([&] { withReader(cut, access, readAll); });
            EXPECT_FALSE(error.empty()) << "length " << length << ", " << accessName(access);
        }
        // The uncut document must read without error; otherwise the errors above could come from
        // readAll itself.
        EXPECT_EQ(errorOf([&] { withReader(full, access, readAll); }), "");
    }
}

// The same cuts with the root header repaired to the cut length, so the damage lies inside.
TEST(DocumentReader, TruncationInsideARepairedRootNeverHangsOrOverreads)
{
    const auto full = document_test_data::stateDocument(2);
    const auto readAll = [](const vek::Reader& r) { document_test_data::readStateDocument(r, 2); };
    // 18 is the length of the root header, so the first cut has a valid header and an empty
    // payload. Even that must raise, because the reads that follow need objects that are not
    // there.
    for (size_t length = 18; length < full.size(); ++length)
    {
        Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
        const auto size = length - 18;
        // Writes the new payload size over bytes 9 to 16, lowest first. For a cut of 118 bytes the
        // size is 100: byte 9 becomes 100 and the next seven become 0. The checksum has to be
        // computed again after that, since it covers the size.
        for (int i = 0; i < 8; ++i)
            cut[9 + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
        cut[17] = vek::SerializationV2Detail::headerChecksum(0, 0, size);
        for (auto access : {Access::memoryCached, Access::streamCached})
            EXPECT_FALSE(errorOf([&] { withReader(cut, access, readAll); }).empty()) << length;
    }
}

// Random damage may read as other values or raise a document error, nothing else.
TEST(DocumentReader, RandomDamageNeverCrashesOrHangs)
{
    const auto golden = document_test_data::stateDocument();
    // The fixed seed gives the same damage in each execution, so the run number in a failure
    // message is enough to find the case again. Adding or removing a draw changes all the later
    // ones.
    std::mt19937 random(20240611);
    int documentErrors = 0, otherErrors = 0;
    constexpr int runs = 20000;

    for (int run = 0; run < runs; ++run)
    {
        auto bytes = golden;
        const int damage = 1 + static_cast<int>(random() % 4);
        for (int d = 0; d < damage; ++d)
        {
            const auto at = random() % bytes.size();
            // Three kinds of damage: a random byte, a single flipped bit, or a byte of all ones or
            // all zeros. The last kind tends to produce extreme sizes and counts.
            switch (random() % 3)
            {
            case 0:
                bytes[at] = static_cast<uint8_t>(random());
                break;
            case 1:
                bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            default:
                bytes[at] = (random() % 2) ? 0xFF : 0x00;
                break;
            }
        }
        // Keep the root header valid half of the time so that the damage is met inside.
        if (run % 2 == 0)
        {
            // Puts back all 18 bytes of the root header, after the damage and not before it, so
            // that no hit on the header survives in these runs.
            std::copy(golden.begin(), golden.begin() + 18, bytes.begin());
        }

        // Of each eight runs one uses the stream, one the buffered access and six the cached
        // memory. The stream runs are even and so have a valid header, while the buffered runs are
        // odd and keep whatever damage the header took.
        const auto access = run % 8 == 0   ? Access::streamCached
                            : run % 8 == 1 ? Access::bufferedUncached
                                           : Access::memoryCached;
        try
        {
            withReader(bytes, access, [](const vek::Reader& r) { document_test_data::readStateDocument(r); });
        }
        catch (const vek::SerializationError&)
        {
            ++documentErrors;
        }
        catch (const std::exception& e)
        {
            ++otherErrors;
            // Reported without ending the loop, so one execution lists each failing run.
            ADD_FAILURE() << "run " << run << ": " << e.what();
        }
    }
    EXPECT_EQ(otherErrors, 0);
    // At least 2001 of the 20000 runs must raise. A far lower number would mean that the damage
    // hardly reaches the parts that are read.
    EXPECT_GT(documentErrors, runs / 10);
}

TEST(DocumentReader, ReadingPropertiesAndRecordsNeedsNoHeapMemory)
{
    const auto doc = document_test_data::stateDocument();
    juce::MemoryInputStream in(doc.data(), doc.size(), false);
    // Opened before the count starts, so whatever memory opening takes is not counted. The objects
    // taken from it in the loop are.
    const vek::Reader root(in);

    testing_support::ScopedAllocationCount count;
    // The sum uses each result. All the defaults are zero, so the check for a positive sum also
    // shows that stored values were found.
    int values = 0;
    for (unsigned n = 0; n < 8; ++n)
    {
        const auto track = root.object(vek::indexedKey("track", n));
        values += track.readBoolProperty(key("mute"), false);
        values += static_cast<int>(track.readDoubleProperty(key("shuffle"), 0.0));
        values += static_cast<int>(track.readFloatProperty(key("volume"), 0.0f));
        values += track.readIntProperty(key("delay"), 0);
        values += track.readInt8Property(key("pan"), 0);
        values += track.readByteProperty(key("colour"), 0);
        values += static_cast<int>(track.readEnumProperty(key("quantization"), TestEnum::zero));
        values += vek::readBytes16Or(track, 0xF6A14F22, {})[0];
        // A lookup that finds nothing must manage without heap memory as well.
        values += track.readBoolProperty(key("absent"), false);
        track.object(key("pattern"))
            .readRecords(key("steps"),
                         [&](size_t, const vek::Reader::RecordFields& f)
                         {
                             // Only numbers and flags are read here; a text would need memory for
                             // its string.
                             values += vek::Reader::readByteField(f, key("pitch"), 0);
                             values += vek::Reader::readInt8Field(f, key("pan"), 0);
                             values += vek::Reader::readBoolField(f, key("active"));
                         });
        const auto dice = track.object(key("dice"));
        values += dice.readUInt16Property(key("pitchScaleId"), 0);
        values += dice.readRangeProperty(key("fixedPitchRange"), {}).getEnd();
    }
    EXPECT_EQ(count.count(), 0u);
    EXPECT_GT(values, 0);
}
