/*
 * Pins the parts of the document format that stored files depend on: key ids, header checksums,
 * the width of compact sizes and the texts of the errors. Each is compared with literal values, so
 * a change in the code that would make existing documents unreadable fails here before any reader
 * or writer is involved.
 */
#include "support/documents/Documents.h"

#include <gtest/gtest.h>

using namespace vek::literals;
using vek::SerializationV2Detail::headerChecksum;

// Ids are compile-time constants.
static_assert("stateVersion"_key == 0x76D28A1Au, "");
// The helper must give the id of the joined text: indexedKey("track", 1) equals the id of
// "track-1" in the table below.
static_assert(vek::key("track-0") == 0x5FD3B889u, "");
static_assert(vek::indexedKey("track", 1) == 0x5ED3B6F6u, "");

// The last step of the hash XORs a byte in and multiplies by the prime 0x01000193, so "track-0"
// and "track-1" differ by exactly that: 0x5FD3B889 - 0x5ED3B6F6 = 0x01000193.
TEST(DocumentFormat, KeyIdsAreFnv1aOfTheKeyText)
{
    const std::pair<const char*, uint32_t> table[] = {
        {"stateVersion", 0x76D28A1A},
        {"track-0", 0x5FD3B889},
        {"track-1", 0x5ED3B6F6},
        {"track-7", 0x60D3BA1C},
        {"mute", 0xD6069F54},
        {"input-channel", 0xA7456C25},
        {"output-track", 0x2AF7578A},
        {"performanceOctaves", 0xEF52C88A},
        {"outputConnections", 0x38C1AF05},
        {"midiImportNotes", 0x27D614F6},
        {"midiMappings", 0xD5130583},
        {"favorite", 0x2CA135CD},
        {"packs", 0xEF09EE69},
        {"presets", 0x35713697},
        {"samples", 0x5C26F3BC},
    };
    for (const auto& [text, id] : table)
        EXPECT_EQ(vek::key(text), id) << text;

    // Going to 23 covers indices of one and of two digits.
    for (unsigned n = 0; n < 24; ++n)
        EXPECT_EQ(vek::indexedKey("S", n), vek::key(("S-" + std::to_string(n)).c_str())) << n;
}

TEST(DocumentFormat, HeaderChecksumsOfTheWorkedExamples)
{
    EXPECT_EQ(headerChecksum(0, 0, 0), 0x2F);
    EXPECT_EQ(headerChecksum(0, 0, 8), 0x96);
    // Same type and size as the line above, so the changed result shows that the id enters the
    // checksum.
    EXPECT_EQ(headerChecksum(vek::key("track-0"), 0, 8), 0x4A);
}

// A width byte of 1, 2, 4 or 8 comes first, then the value with its lowest byte first: 256 gives
// 02 00 01.
TEST(DocumentFormat, CompactSizesUseTheSmallestWidth)
{
    struct Case
    {
        uint64_t value;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {0, {1, 0}},
        {255, {0x01, 0xFF}},
        {256, {0x02, 0x00, 0x01}},
        {65535, {0x02, 0xFF, 0xFF}},
        {65536, {0x04, 0x00, 0x00, 0x01, 0x00}},
        {0xFFFFFFFFull, {0x04, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0x100000000ull, {0x08, 0, 0, 0, 0, 1, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        // The largest form needs one width byte and eight value bytes.
        uint8_t out[9];
        const int n = vek::SerializationV2Detail::encodeCompactSize(out, c.value);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << c.value;

        juce::MemoryInputStream in(out, static_cast<size_t>(n), false);
        EXPECT_EQ(vek::SerializationV2Detail::readCompressedSize(in), c.value);
    }

    // An unknown width byte reads as 0.
    const uint8_t odd[] = {3, 1, 2, 3};
    juce::MemoryInputStream in(odd, sizeof(odd), false);
    EXPECT_EQ(vek::SerializationV2Detail::readCompressedSize(in), 0u);
}

TEST(DocumentFormat, ErrorsCarryTheirTextsAndShareOneBase)
{
    auto textOf = [](auto&& raise) -> std::string
    {
        try
        {
            raise();
        }
        catch (const vek::SerializationError& e)
        {
            return e.what();
        }
        // Lets a call that fails to raise show up as a text mismatch.
        return "nothing raised";
    };
    EXPECT_EQ(textOf([] { throw vek::SerializationFormatError(); }), "wrong format structure");
    EXPECT_EQ(textOf([] { throw vek::SerializationElementNotFoundError(); }), "element not found");
    EXPECT_EQ(textOf([] { throw vek::SerializationElementIdError(); }), "wrong element id");
    EXPECT_EQ(textOf([] { throw vek::SerializationElementTypeError(); }), "element type error");
    EXPECT_EQ(textOf([] { vek::SerializationV2Detail::throwWrongPropertySize(); }), "wrong property size");
    EXPECT_EQ(textOf(
                  []
                  {
                      juce::MemoryOutputStream out;
                      vek::SerializationV2Detail::writeCompressedSize(out, 1, false);
                  }),
              "writing compressed as uncompressed");

    static_assert(std::is_base_of_v<std::runtime_error, vek::SerializationError>, "");
    EXPECT_THROW(vek::ElementPath().last(), vek::SerializationElementIdError);
}
