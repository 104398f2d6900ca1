/*
 * Takes state documents through vek::TreeReader, changes some values and checks the bytes that are
 * written back, with vek::Reader reading several of the results independently of the tree.
 * editDocument runs load, edit and writeBack over a single memory block, and expectValidHeaders
 * reopens a result level by level. A level's contents are checked when that level is opened, so
 * damage deep in a document surfaces at object() and not at construction. Tests that only look at
 * a document pass the tree a null output.
 */
#include "DocumentTestData.h"

#include <gtest/gtest.h>

#include <random>

using document_test_data::blockOf;
using document_test_data::bytesOf;
using Bytes = std::vector<uint8_t>;
using vek::key;

namespace
{
// Loads the document into a tree, lets edit change it, writes it back onto the same block.
template <typename Edit>
Bytes editDocument(const Bytes& document, Edit&& edit)
{
    // The copy is what gets overwritten, so the caller's document stays intact for comparison.
    auto block = blockOf(document);
    juce::MemoryInputStream in(block, false);
    // in reads the block in place while out writes over it from the start and may reallocate it,
    // so whatever writeBack still needs must be held by the tree before the first byte goes out.
    juce::MemoryOutputStream out(block, false);
    {
        vek::TreeReader tree(in, &out);
        edit(tree);
        // EXPECT and not ASSERT, because gtest's ASSERT returns without a value and this function
        // has to return bytes.
        EXPECT_TRUE(tree.writeBack());
    }
    // Flushing trims the block to the bytes written, which matters when an edit has made the
    // document shorter.
    out.flush();
    return {static_cast<const uint8_t*>(out.getData()),
            static_cast<const uint8_t*>(out.getData()) + out.getDataSize()};
}

// Every object's header checksum, checked by opening each level in a fresh tree.
void expectValidHeaders(const Bytes& document)
{
    juce::MemoryInputStream in(document.data(), document.size(), false);
    // Nothing is asserted here: a wrong checksum makes the opening throw, and the uncaught
    // exception fails the calling test.
    vek::TreeReader tree(in, nullptr);
    for (unsigned n = 0; n < 8; ++n)
    {
        auto track = tree.object(vek::indexedKey("track", n));
        // Opening a track checks the headers of the objects directly inside it; opening those
        // objects too takes the check one level deeper.
        track.object(key("pattern"));
        track.object(key("dice"));
    }
    tree.object(key("midi"));
}
} // namespace

TEST(DocumentTree, TaggingRewritesOnlyTheTagBytes)
{
    const auto original = document_test_data::stateDocument();
    const auto edited = editDocument(
        original,
        [](vek::TreeReader& t)
        {
            EXPECT_EQ(t.requireBytes3Property(key("genreTags")), (std::array<uint8_t, 3>{12, 0, 255}));
            // Old and new values differ in each position (12, 0, 255 against 5, 6, 7), so exactly
            // three bytes have to change. An equal value in one place would lower the count below.
            t.setBytes3Property(key("genreTags"), {5, 6, 7});
        });

    // The loop indexes both vectors by the original's size, so a different length has to end the
    // test first.
    ASSERT_EQ(edited.size(), original.size());
    size_t differing = 0;
    for (size_t i = 0; i < original.size(); ++i)
        differing += original[i] != edited[i];
    EXPECT_EQ(differing, 3u);

    juce::MemoryInputStream in(edited.data(), edited.size(), false);
    std::array<uint8_t, 3> tags{};
    EXPECT_TRUE(vek::Reader(in).readBytes3Property(key("genreTags"), tags));
    EXPECT_EQ(tags, (std::array<uint8_t, 3>{5, 6, 7}));
}

// A changed length has to reach the size and checksum of each enclosing object, here track-2 and
// the root. One string grows and another shrinks in the same edit, so both directions are covered.
TEST(DocumentTree, ALongerStringGrowsEveryObjectAroundIt)
{
    const auto original = document_test_data::stateDocument();
    // 5 characters times 60 gives 300 bytes, more than the 255 a one-byte length can hold, so the
    // length itself must widen to two bytes.
    const auto path300 = juce::String::repeatedString("abcde", 60);
    const auto sampleKey = vek::ElementPath{key("track-2"), key("sample")};

    const auto edited = editDocument(original,
                                     [&](vek::TreeReader& t)
                                     {
                                         EXPECT_EQ(t.requireByteProperty(key("stateVersion")), 2);
                                         t.setStringProperty(sampleKey, path300);
                                         // The second edit goes through an opened object and not
                                         // through a path from the root; both routes must end up
                                         // in the same written document.
                                         auto track = t.object(key("track-5"));
                                         track.setStringProperty(key("iconName"), {});
                                     });

    expectValidHeaders(edited);

    juce::MemoryInputStream in(edited.data(), edited.size(), false);
    const vek::Reader reader(in);
    EXPECT_EQ(reader.object(key("track-2")).readStringProperty(key("sample"), {}), path300);
    // The fallback "x" tells a stored empty string from a missing one, which would come back as
    // "x".
    EXPECT_EQ(reader.object(key("track-5")).readStringProperty(key("iconName"), "x"), juce::String());
    const auto sample = reader.object(key("track-2")).findElement(key("sample"));
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->size, 303u); // 02 2C 01, then 300 bytes
    EXPECT_EQ(edited[static_cast<size_t>(sample->payloadPosition)], 2);
    EXPECT_EQ(edited[static_cast<size_t>(sample->payloadPosition) + 1], 0x2C);
    EXPECT_EQ(edited[static_cast<size_t>(sample->payloadPosition) + 2], 0x01);

    // Everything else reads as before, apart from the two strings.
    juce::MemoryInputStream originalIn(original.data(), original.size(), false);
    const vek::Reader before(originalIn);
    // The fallbacks differ on the two sides (0 and 9), so a value missing from both documents
    // can't pass as equal.
    EXPECT_EQ(reader.object({key("track-2"), key("dice")}).readUInt16Property(key("pitchScaleId"), 0),
              before.object({key("track-2"), key("dice")}).readUInt16Property(key("pitchScaleId"), 9));
    EXPECT_EQ(reader.readStringProperty(key("loaded-preset"), {}),
              before.readStringProperty(key("loaded-preset"), "-"));
    // The sample payload grows from 18 bytes to 303 and the icon name shrinks from 7 to 2 (a
    // length width of 1 and a length of 0), a net gain of 280. Enclosing size fields have a fixed
    // width and add nothing.
    EXPECT_EQ(edited.size(), original.size() + (303 - 18) - (7 - 2));
}

TEST(DocumentTree, UnreachedObjectsAndReservedBlocksAreWrittenBackByteForByte)
{
    const auto original = document_test_data::makeDocument(
        [](vek::Writer& w)
        {
            w.writeByteProperty(key("stateVersion"), 1);
            w.object(key("a")).writeStringProperty(key("s"), "text");
            w.writeRawElements(
                [](juce::OutputStream& out)
                {
                    // A complete element in raw form: four key bytes, type 48, a u64 size of 3,
                    // then the three payload bytes.
                    const uint8_t reserved[] = {0x01, 0x02, 0x03, 0x04, 48, 3, 0, 0, 0, 0, 0, 0, 0, 9, 8, 7};
                    out.write(reserved, sizeof(reserved));
                });
        });
    // The edit does nothing, so object a is never opened and its contents must be carried over
    // unparsed.
    const auto edited = editDocument(original, [](vek::TreeReader&) {});
    EXPECT_EQ(edited, original);
}

TEST(DocumentTree, ErrorTable)
{
    const auto document = document_test_data::stateDocument();
    // Gives the text of the error fn raised, or an empty string if it raised none, so a call that
    // wrongly succeeds fails the comparison too.
    auto open = [&](auto&& fn) -> std::string
    {
        try
        {
            juce::MemoryInputStream in(document.data(), document.size(), false);
            vek::TreeReader tree(in, nullptr);
            fn(tree);
        }
        catch (const vek::SerializationError& e)
        {
            return e.what();
        }
        return {};
    };
    EXPECT_EQ(open([](auto& t) { t.object(key("genreTags")); }), "element type error");
    EXPECT_EQ(open([](auto& t) { t.object(key("nothing")); }), "element not found");
    EXPECT_EQ(open([](auto& t) { t.object(vek::ElementPath()); }), "wrong element id");
    EXPECT_EQ(open([](auto& t) { t.requireByteProperty(key("genreTags")); }), "element type error");
    EXPECT_EQ(open(
                  [](auto& t) {
                      t.requireBytes3Property({key("track-0"), key("nothing")});
                  }),
              "element not found");
    // Setting a value never changes an element's type: mute holds a bool and refuses a string,
    // just as the preset string below refuses three bytes.
    EXPECT_EQ(open(
                  [](auto& t) {
                      t.setStringProperty({key("track-0"), key("mute")}, "x");
                  }),
              "element type error");
    EXPECT_EQ(open(
                  [](auto& t) {
                      t.setBytes3Property(key("loaded-preset"), {1, 2, 3});
                  }),
              "element type error");

    // A nested header with a wrong checksum is refused when its level is opened.
    auto damaged = document;
    // Both positions are looked up while the copy is still intact. They stay valid afterwards
    // because the damage alters a checksum and no size.
    juce::MemoryInputStream in(damaged.data(), damaged.size(), false);
    const auto trackPos = vek::Reader(in).findElement(key("track-0"))->payloadPosition;
    const auto patternPos =
        vek::Reader(in).object(key("track-0")).findElement(key("pattern"))->payloadPosition;
    damaged[static_cast<size_t>(patternPos) - 1] ^= 0x55; // the pattern object's checksum byte
    juce::MemoryInputStream damagedIn(damaged.data(), damaged.size(), false);
    // Construction succeeds, since the root level holds only the undamaged track header; the
    // pattern header is first checked when track-0 is opened.
    vek::TreeReader tree(damagedIn, nullptr);
    EXPECT_THROW(tree.object(key("track-0")), vek::SerializationFormatError);
    EXPECT_GT(trackPos, 0u);
}

// The second element with the same id is dropped on writing. A byte property takes 8 bytes (key 4,
// type, size, value type, value), so 34 bytes become 26.
TEST(DocumentTree, RepeatedIdsKeepTheFirst)
{
    const auto original = document_test_data::makeDocument(
        [](vek::Writer& w)
        {
            w.writeByteProperty(key("stateVersion"), 1);
            w.writeByteProperty(key("stateVersion"), 2);
        });
    const auto edited = editDocument(original, [](vek::TreeReader& t)
                                     { EXPECT_EQ(t.requireByteProperty(key("stateVersion")), 1); });
    EXPECT_EQ(edited.size(), original.size() - 8);
}

// Sizes in a damaged document are never trusted for memory or reads.
TEST(DocumentTree, DamageRaisesDocumentErrorsOnly)
{
    const auto golden = document_test_data::stateDocument();

    // Every truncation.
    for (size_t length = 0; length < golden.size(); length += 7)
    {
        // Lengths go up from 0 in steps of 7, so 0, 7 and 14 cut into the 18-byte root header and
        // the later ones into the content. The constructor itself has to refuse them, before any
        // object is opened.
        juce::MemoryInputStream in(golden.data(), length, false);
        EXPECT_THROW(vek::TreeReader(in, nullptr), vek::SerializationError) << length;
    }

    // A huge claimed size inside an object is refused without allocating it.
    const auto doc = document_test_data::makeDocument(
        [](vek::Writer& w) { w.object(key("a")).writeRecords(key("r"), 1, [&](size_t) {}); });
    auto huge = doc;
    // 18 bytes of root header, 14 of object header, then the list's key (4) and type (1) put the
    // size at offset 37.
    const size_t sizeField = 18 + 14 + 5; // the record list's u64 size
    for (int i = 0; i < 8; ++i)
        huge[sizeField + static_cast<size_t>(i)] = 0x7F;
    juce::MemoryInputStream in(huge.data(), huge.size(), false);
    // The root and the header of a are still valid, so only opening a meets the bad size.
    vek::TreeReader tree(in, nullptr);
    EXPECT_THROW(tree.object(key("a")), vek::SerializationFormatError);

    // Random damage: open, reach into every track, edit, write back and read again.
    std::mt19937 random(77);
    // The fixed seed makes each run repeatable, so the run number in a failure message is enough
    // to find the damaged bytes again.
    for (int run = 0; run < 4000; ++run)
    {
        auto bytes = golden;
        for (int d = 0; d < 3; ++d)
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        // Even runs get their root header back, so that damage reaches the code behind the header
        // check instead of being turned away there.
        if (run % 2 == 0)
            std::copy(golden.begin(), golden.begin() + 18, bytes.begin());
        try
        {
            // Either outcome is fine, a document that can be edited and read again or a
            // serialization error. Another exception, such as std::bad_alloc from a size taken at
            // its word, counts as a failure.
            const auto edited = editDocument(
                bytes,
                [](vek::TreeReader& t)
                {
                    for (unsigned n = 0; n < 8; ++n)
                        t.setStringProperty({vek::indexedKey("track", n), key("sample")}, "new/path.wav");
                    t.setBytes3Property(key("genreTags"), {1, 2, 3});
                });
            juce::MemoryInputStream editedIn(edited.data(), edited.size(), false);
            document_test_data::readStateDocument(vek::Reader(editedIn));
        }
        catch (const vek::SerializationError&)
        {
        }
        catch (const std::exception& e)
        {
            ADD_FAILURE() << "run " << run << ": " << e.what();
        }
    }
}
