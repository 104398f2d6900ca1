/*
 * Pins down the exact bytes vek::Writer produces, from single values up to nested objects, and how
 * it reports a stream that refuses data. Most tests build a document in memory with makeDocument
 * and compare it with bytes spelled out by hand or with a second document built another way.
 * payloadOf, le32 and concat assemble the expected bytes, while FullDiskStream provides the
 * failures. An object is closed when its writer goes out of scope, so the braces and temporaries
 * in the tests decide where one ends.
 */
#include "DocumentTestData.h"

#include <gtest/gtest.h>

using document_test_data::makeDocument;
using Bytes = std::vector<uint8_t>;
using vek::key;

namespace
{
// Four letters, five zero bytes, the content size as a little-endian u64 at offset 9, and a
// checksum at offset 17 that changes with the header.
const Bytes emptyDocument = {'k', 'x', 's', 't', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2F};

// The bytes after the 18-byte root header.
Bytes payloadOf(const Bytes& document)
{
    return {document.begin() + 18, document.end()};
}

// Keys are stored lowest byte first: 0x01020304 becomes 04 03 02 01.
Bytes le32(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A stream that accepts a fixed number of bytes and then refuses, like a full disk.
class FullDiskStream : public juce::OutputStream
{
public:
    explicit FullDiskStream(size_t capacityBytes) : capacity(capacityBytes) {}
    void flush() override {}
    bool setPosition(juce::int64 p) override { return inner.setPosition(p); }
    juce::int64 getPosition() override { return inner.getPosition(); }
    bool write(const void* data, size_t n) override
    {
        // A write is taken whole or not at all, and a refusal leaves the position alone. With a
        // capacity of 10 and 8 bytes written, 3 more are refused but a following 2 would still
        // fit, so the writer has to remember the earlier failure. The check goes by position, so
        // rewriting earlier bytes after a seek isn't refused.
        if (inner.getPosition() + static_cast<juce::int64>(n) > static_cast<juce::int64>(capacity))
            return false;
        return inner.write(data, n);
    }

private:
    juce::MemoryOutputStream inner;
    size_t capacity;
};
} // namespace

TEST(DocumentWriter, EmptyAndSmallDocumentsMatchTheGivenBytes)
{
    EXPECT_EQ(makeDocument([](vek::Writer&) {}), emptyDocument);

    // The content size is 8: the key 54 9F 06 D6, type 0x10, a size of 1, the value type 0 for
    // bool, and the value 1.
    const Bytes mute = {'k', 'x', 's', 't', 0,    0,    0,    0,    0,    8,    0,    0,    0,
                        0,   0,   0,   0,   0x96, 0x54, 0x9F, 0x06, 0xD6, 0x10, 0x01, 0x00, 0x01};
    EXPECT_EQ(makeDocument([](vek::Writer& w) { w.writeBoolProperty(key("mute"), true); }), mute);

    // An object track-0 holding 8 bytes.
    const auto doc = makeDocument(
        [](vek::Writer& w)
        {
            auto t = w.object(key("track-0"));
            t.writeBoolProperty(key("mute"), true);
        });
    // A nested header is the key, type 0, a u64 content size and a checksum, 14 bytes in all.
    // Unlike the root's it has no leading letters.
    const Bytes trackHeader = {0x89, 0xB8, 0xD3, 0x5F, 0x00, 8, 0, 0, 0, 0, 0, 0, 0, 0x4A};
    EXPECT_EQ(Bytes(doc.begin() + 18, doc.begin() + 32), trackHeader);
}

// Two element forms are covered for plain values: 0x10 with a one-byte size, and 0x11 with a u32
// size. In both, a value type follows the size and isn't counted in it, so "abc" has size 5:
// length width, length and three characters.
TEST(DocumentWriter, ValuesTakeTheirSmallestForm)
{
    const auto k = key("v");
    struct Case
    {
        const char* what;
        std::function<void(vek::Writer&)> write;
        Bytes element; // after the key
    };
    // Integers shrink to the fewest bytes that keep the value: -129 doesn't fit in one signed byte
    // and takes two (7F FF), and 32768 is one past the signed 16-bit range and takes four. The
    // Latin-1 byte E9 turns into the UTF-8 pair C3 A9, so two characters have length 3. A null C
    // string is written like an empty one.
    const Case cases[] = {
        {"int -129", [&](vek::Writer& w) { w.writeIntProperty(k, -129); }, {0x10, 2, 1, 0x7F, 0xFF}},
        {"int 127", [&](vek::Writer& w) { w.writeIntProperty(k, 127); }, {0x10, 1, 1, 0x7F}},
        {"int 32768",
         [&](vek::Writer& w) { w.writeIntProperty(k, 32768); },
         {0x10, 4, 1, 0x00, 0x80, 0x00, 0x00}},
        {"int -1", [&](vek::Writer& w) { w.writeIntProperty(k, -1); }, {0x10, 1, 1, 0xFF}},
        {"uint16 255", [&](vek::Writer& w) { w.writeUInt16Property(k, 255); }, {0x10, 1, 2, 0xFF}},
        {"uint16 256", [&](vek::Writer& w) { w.writeInt16Property(k, 256); }, {0x10, 2, 2, 0x00, 0x01}},
        {"byte", [&](vek::Writer& w) { w.writeByteProperty(k, 200); }, {0x10, 1, 2, 200}},
        {"int8", [&](vek::Writer& w) { w.writeInt8Property(k, -2); }, {0x10, 1, 1, 0xFE}},
        {"enum", [&](vek::Writer& w) { w.writeEnumProperty(k, uint8_t{7}); }, {0x10, 1, 4, 7}},
        {"string abc",
         [&](vek::Writer& w) { w.writeStringProperty(k, "abc"); },
         {0x11, 5, 0, 0, 0, 0x10, 1, 3, 'a', 'b', 'c'}},
        {"empty string",
         [&](vek::Writer& w) { w.writeStringProperty(k, {}); },
         {0x11, 2, 0, 0, 0, 0x10, 1, 0}},
        {"c string latin-1",
         [&](vek::Writer& w) { w.writeCStringProperty(k, "\xe9!"); },
         {0x11, 5, 0, 0, 0, 0x10, 1, 3, 0xC3, 0xA9, '!'}},
        {"null c string",
         [&](vek::Writer& w) { w.writeCStringProperty(k, nullptr); },
         {0x11, 2, 0, 0, 0, 0x10, 1, 0}},
        {"float",
         [&](vek::Writer& w) { w.writeFloatProperty(k, 1.0f); },
         {0x11, 4, 0, 0, 0, 3, 0, 0, 0x80, 0x3F}},
        {"double",
         [&](vek::Writer& w) { w.writeDoubleProperty(k, -2.0); },
         {0x11, 8, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0xC0}},
        {"bytes3",
         [&](vek::Writer& w) {
             w.writeBytes3Property(k, {1, 2, 3});
         },
         {0x11, 3, 0, 0, 0, 19, 1, 2, 3}},
        {"range",
         [&](vek::Writer& w) {
             w.writeRangeProperty(k, {52, 67});
         },
         {0x11, 8, 0, 0, 0, 128, 52, 0, 0, 0, 67, 0, 0, 0}},
        {"empty sequence",
         [&](vek::Writer& w)
         { w.writeSequence<uint8_t>(k, 0, [](size_t) { return std::make_tuple(uint8_t{}); }); },
         {0x20, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"empty records",
         [&](vek::Writer& w) { w.writeRecords(k, 0, [](size_t) {}); },
         {0x18, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(payloadOf(makeDocument(c.write)), concat({le32(k), c.element})) << c.what;
}

TEST(DocumentWriter, SequencesAndRecordsHoldTheirItemsBackToBack)
{
    const auto k = key("s");
    const auto seq = makeDocument(
        [&](vek::Writer& w)
        {
            int i = 0;
            // The callback fills one item per call, and the second value it returns says whether
            // to call again. The item of the last call is still written: i reaches 2 there, the
            // answer is false, and 6 is in the output.
            w.writeSequence<juce::String, uint8_t>(
                k,
                [&](std::tuple<juce::String, uint8_t>& item)
                {
                    item = {i == 0 ? "ab" : "", static_cast<uint8_t>(i + 5)};
                    ++i;
                    return std::make_tuple(true, i < 2);
                });
        });
    // Items carry no value types or sizes of their own: 1, 2, a, b, 5 and then 1, 0, 6 make the 8
    // bytes given as the size.
    EXPECT_EQ(payloadOf(seq), concat({le32(k), {0x20, 8, 0, 0, 0, 0, 0, 0, 0, 1, 2, 'a', 'b', 5, 1, 0, 6}}));

    const auto rec = makeDocument(
        [&](vek::Writer& w)
        {
            w.writeRecords(k, 1,
                           [&](size_t)
                           {
                               // Fields go through the same writer that is in the middle of the
                               // list, and land in the current record.
                               w.writeBoolField(key("a"), true);
                               w.writeStringField(key("b"), "x");
                           });
        });
    // Each record starts with its own u64 size. The bool field takes 10 bytes (key 4, u32 size 4,
    // value type, value) and the string field 12, hence 22; with the size itself the list holds
    // 30. Fields use a u32 size even for a bool, which as a property has a one-byte size.
    const Bytes record = concat({{22, 0, 0, 0, 0, 0, 0, 0},
                                 le32(key("a")),
                                 {1, 0, 0, 0, 0, 1},
                                 le32(key("b")),
                                 {3, 0, 0, 0, 16, 1, 1, 'x'}});
    EXPECT_EQ(payloadOf(rec), concat({le32(k), {0x18, 30, 0, 0, 0, 0, 0, 0, 0}, record}));
}

TEST(DocumentWriter, OnlyTheObjectClosedLastIsContinued)
{
    const auto a = key("a"), b = key("b"), p = key("p");

    // Opening k twice in a row gives one element holding both writes.
    const auto twice = makeDocument(
        [&](vek::Writer& w)
        {
            // The temporary writer closes a at the end of the statement, so the next line really
            // reopens it.
            w.object(a).writeBoolProperty(p, true);
            w.object(a).writeByteProperty(p, 2);
        });
    const auto reopened = makeDocument(
        [&](vek::Writer& w)
        {
            auto o = w.object(a);
            o.writeBoolProperty(p, true);
            o.writeByteProperty(p, 2);
        });
    EXPECT_EQ(twice, reopened);

    // Something written in between starts a second element.
    const auto separate = makeDocument(
        [&](vek::Writer& w)
        {
            w.object(a).writeBoolProperty(p, true);
            w.writeBoolProperty(b, false);
            w.object(a).writeByteProperty(p, 2);
        });
    // The extra bytes are the bool property b (8) and the header of the second a (14).
    EXPECT_EQ(separate.size(), reopened.size() + 8 + 14);

    // a{b} then a, b again: a continues, a second b starts inside it.
    const auto nested = makeDocument(
        [&](vek::Writer& w)
        {
            {
                // The inner scope closes a before it is opened again below.
                auto oa = w.object(a);
                oa.object(b).writeBoolProperty(p, true);
            }
            auto oa = w.object(a);
            oa.object(b).writeBoolProperty(p, false);
        });
    const auto expected = makeDocument(
        [&](vek::Writer& w)
        {
            auto oa = w.object(a);
            oa.object(b).writeBoolProperty(p, true);
            oa.writeBoolProperty(key("x"), false); // forces a new b
            oa.object(b).writeBoolProperty(p, false);
        });
    // Without x the two documents would match in size, so the second b has a header of its own.
    // Had it continued the first, nested would be 14 bytes smaller still.
    EXPECT_EQ(nested.size() + 8, expected.size());

    // A path opens every level; the levels close innermost first.
    const auto viaPath = makeDocument([&](vek::Writer& w) { w.object({a, b}).writeBoolProperty(p, true); });
    // Temporaries are destroyed in reverse order of creation, so b closes before a here as well.
    const auto byHand =
        makeDocument([&](vek::Writer& w) { w.object(a).object(b).writeBoolProperty(p, true); });
    EXPECT_EQ(viaPath, byHand);

    EXPECT_THROW(makeDocument([](vek::Writer& w) { w.object(vek::ElementPath()); }),
                 vek::SerializationElementIdError);
}

TEST(DocumentWriter, ARefusedWriteIsReportedAndNeverLooksLikeSuccess)
{
    const auto full = document_test_data::stateDocument();
    // makeDocument returns an empty vector on failure, and full.size() - 1 would then wrap round
    // to a huge capacity.
    ASSERT_FALSE(full.empty());

    // Every capacity short of the document fails; the full size succeeds.
    for (size_t capacity : {size_t{0}, size_t{10}, size_t{18}, full.size() / 2, full.size() - 1, full.size()})
    {
        FullDiskStream out(capacity);
        // The writer is declared after the stream it writes to, so it is destroyed first.
        vek::Writer root(out);
        document_test_data::writeStateDocument(root);
        // The writing calls before this carry on without raising anything; the refusal comes out
        // only as the result of finish().
        EXPECT_EQ(root.finish(), capacity >= full.size()) << capacity;
    }

    // finish() on a closed writer reports nothing written.
    juce::MemoryOutputStream out;
    vek::Writer root(out);
    EXPECT_TRUE(root.finish());
    EXPECT_FALSE(root.finish());
}

TEST(DocumentWriter, WriteDocumentFillsAMemoryBlockExactly)
{
    juce::MemoryBlock block(1000, true); // longer than the document: no stale tail may remain
    ASSERT_TRUE(vek::writeDocument(block, [](vek::Writer& w) { w.writeBoolProperty(key("mute"), true); }));
    // 18 bytes of root header and 8 for the bool property.
    EXPECT_EQ(block.getSize(), 26u);
}

// A tree node with no raw bytes is appended as an empty vector, whose data() is null: under UBSan
// that must not reach memcpy, and it adds nothing.
TEST(DocumentWriter, AnEmptyAppendAddsNothing)
{
    juce::MemoryOutputStream out;
    bool failed = false;
    {
        // The sink reports through the caller's flag, which is why failed can be checked after the
        // sink is gone.
        vek::SerializationV2Detail::ByteSink sink(out, failed);
        const std::vector<std::byte> none;
        sink.appendByte(1);
        // The bytes 1 and 2 on either side show that the empty append neither writes nor disturbs
        // what follows.
        sink.append(none.data(), none.size());
        sink.appendByte(2);
        sink.flush();
    }
    EXPECT_FALSE(failed);
    // Reading the second byte below needs both to be there.
    ASSERT_EQ(out.getDataSize(), 2u);
    EXPECT_EQ(static_cast<const uint8_t*>(out.getData())[1], 2);
}
