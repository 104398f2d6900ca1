#pragma once

// The bytes of the "kxst" document container shared by every stored file of the instrument:
// element types, value kinds, key ids, header checksums, compact sizes and the document errors.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

namespace vek
{
// ---------------------------------------------------------------------------------------------
// Errors. Loaders catch SerializationError (or std::exception) around a whole document.

class SerializationError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class SerializationFormatError : public SerializationError
{
public:
    SerializationFormatError() : SerializationError("wrong format structure") {}
};

class SerializationElementNotFoundError : public SerializationError
{
public:
    SerializationElementNotFoundError() : SerializationError("element not found") {}
};

class SerializationElementIdError : public SerializationError
{
public:
    SerializationElementIdError() : SerializationError("wrong element id") {}
};

class SerializationElementTypeError : public SerializationError
{
public:
    SerializationElementTypeError() : SerializationError("element type error") {}
    explicit SerializationElementTypeError(const char* text) : SerializationError(text) {}
};

namespace SerializationV2Detail
{
constexpr const char* wrongPropertySizeText = "wrong property size";
constexpr const char* readingUncompressedAsCompressedText = "reading uncompressed as compressed";
constexpr const char* readingCompressedAsUncompressedText = "reading compressed as uncompressed";
constexpr const char* writingCompressedAsUncompressedText = "writing compressed as uncompressed";

[[noreturn]] void throwFormatError();
[[noreturn]] void throwNotFound();
[[noreturn]] void throwIdError();
[[noreturn]] void throwTypeError();
[[noreturn]] void throwWrongPropertySize();
} // namespace SerializationV2Detail

// Longest text, in stored bytes, that a document may hold, and the tighter limits of texts with a
// known use. A longer text marks the document as damaged: reading it raises the format error, so
// a hostile document can't make a load decode and carry megabytes of text.
constexpr uint64_t maxTextBytes = 1u << 20; // descriptions and other free text
constexpr uint64_t maxPathBytes = 4096;  // file paths and preset keys
constexpr uint64_t maxNameBytes = 1024;  // names: presets, packs, devices, icons

// ---------------------------------------------------------------------------------------------
// Key ids: 32-bit FNV-1a of the key text, fixed when the program is built.

constexpr uint32_t key(std::string_view text)
{
    uint32_t h = 0x811C9DC5u;
    for (char c : text)
    {
        h ^= static_cast<uint8_t>(c);
        h *= 0x01000193u;
    }
    return h;
}

// The id of "stem-index", e.g. indexedKey("track", 3) == key("track-3").
constexpr uint32_t indexedKey(std::string_view stem, unsigned index)
{
    char digits[10] = {};
    int count = 0;
    do
    {
        digits[count++] = static_cast<char>('0' + index % 10);
        index /= 10;
    } while (index != 0);

    uint32_t h = key(stem);
    auto mix = [&h](char c)
    {
        h ^= static_cast<uint8_t>(c);
        h *= 0x01000193u;
    };
    mix('-');
    while (count > 0)
        mix(digits[--count]);
    return h;
}

namespace literals
{
constexpr uint32_t operator""_key(const char* text, std::size_t length)
{
    return key({text, length});
}
} // namespace literals

static_assert(key("stateVersion") == 0x76D28A1Au, "key ids must be FNV-1a");
static_assert(indexedKey("track", 7) == 0x60D3BA1Cu, "indexed keys hash the whole text");

// ---------------------------------------------------------------------------------------------
// Element paths: the argument of every object access.

class ElementPath
{
public:
    static constexpr int maxKeys = 16;

    ElementPath() = default;
    ElementPath(uint32_t id) : count(1) { ids[0] = id; } // NOLINT: a single id is a path of one
    ElementPath(std::initializer_list<uint32_t> keys);

    int size() const { return count; }
    bool empty() const { return count == 0; }
    uint32_t operator[](int index) const { return ids[static_cast<std::size_t>(index)]; }
    uint32_t last() const; // raises SerializationElementIdError for an empty path

private:
    std::array<uint32_t, maxKeys> ids{};
    uint8_t count = 0;
};

namespace SerializationV2Detail
{
// ---------------------------------------------------------------------------------------------
// Element types and value kinds.

enum class ElementType : uint8_t
{
    object = 0,
    smallProperty = 16,
    property = 17,
    recordList = 24,
    sequence = 32,
    reserved = 48
};

enum class ValueKind : uint8_t
{
    boolean = 0,
    signedInt = 1,
    unsignedInt = 2,
    floatingPoint = 3,
    enum8 = 4,
    string = 16,
    stringSet = 18,
    rawBytes = 19,
    range = 128
};

constexpr bool isValidElementType(uint8_t type)
{
    return type == 0 || type == 16 || type == 17 || type == 24 || type == 32 || type == 48;
}

// Length of the header after id and type.
constexpr int headerRestLength(uint8_t type)
{
    switch (type)
    {
    case 0:
        return 9;
    case 16:
        return 2;
    case 17:
        return 5;
    default:
        return 8;
    }
}

constexpr char magic[4] = {'k', 'x', 's', 't'};
constexpr int rootHeaderLength = 18; // magic + object header
constexpr int objectHeaderLength = 14;

// Largest number of bytes a reader asks of its stream in one call.
constexpr int maxReadChunk = 0x70000000;

// ---------------------------------------------------------------------------------------------
// Header checksum: Pearson hash with start value 13 over id, type and size (little-endian).

constexpr std::array<uint8_t, 256> pearsonTable = {
    172, 232, 249, 117, 224, 109, 9,   35,  92,  184, 26,  205, 193, 176, 96,  88,  169, 66,  175, 4,
    216, 157, 56,  161, 147, 179, 229, 119, 70,  112, 214, 204, 125, 209, 245, 159, 90,  100, 196, 116,
    78,  12,  27,  235, 104, 111, 226, 54,  114, 79,  18,  247, 42,  243, 123, 197, 11,  87,  228, 75,
    236, 199, 187, 0,   36,  190, 218, 14,  165, 153, 3,   238, 158, 64,  29,  208, 5,   178, 185, 13,
    202, 93,  6,   181, 77,  52,  49,  200, 101, 210, 221, 99,  230, 174, 137, 34,  2,   58,  25,  194,
    140, 138, 145, 82,  233, 220, 186, 155, 22,  72,  60,  65,  30,  222, 24,  51,  95,  180, 97,  19,
    213, 133, 152, 59,  84,  76,  68,  241, 253, 63,  32,  255, 237, 135, 223, 231, 16,  81,  85,  167,
    45,  41,  102, 53,  240, 160, 173, 254, 107, 143, 132, 48,  17,  168, 250, 164, 151, 80,  61,  215,
    130, 191, 89,  227, 198, 136, 38,  251, 86,  142, 192, 105, 83,  7,   67,  106, 108, 20,  57,  189,
    10,  122, 244, 21,  154, 203, 212, 139, 127, 120, 177, 225, 170, 126, 28,  31,  124, 211, 149, 118,
    44,  239, 115, 43,  15,  162, 47,  156, 74,  150, 217, 188, 248, 1,   110, 40,  134, 234, 219, 242,
    252, 201, 131, 146, 73,  69,  91,  121, 62,  33,  144, 163, 113, 246, 206, 166, 195, 148, 23,  207,
    183, 129, 171, 94,  71,  55,  141, 182, 128, 8,   50,  39,  46,  37,  98,  103};

constexpr uint8_t headerChecksum(uint32_t id, uint8_t type, uint64_t size)
{
    uint8_t h = 13;
    for (int i = 0; i < 4; ++i)
        h = pearsonTable[h ^ static_cast<uint8_t>(id >> (8 * i))];
    h = pearsonTable[h ^ type];
    for (int i = 0; i < 8; ++i)
        h = pearsonTable[h ^ static_cast<uint8_t>(size >> (8 * i))];
    return h;
}

static_assert(headerChecksum(0, 0, 0) == 0x2F, "empty root header checksum");

// ---------------------------------------------------------------------------------------------
// Little-endian helpers and compact sizes.

inline void storeLE(uint8_t* dest, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        dest[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint64_t loadLE(const uint8_t* src, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= static_cast<uint64_t>(src[i]) << (8 * i);
    return value;
}

constexpr int compactWidth(uint64_t value)
{
    return value <= 0xFFu ? 1 : value <= 0xFFFFu ? 2 : value <= 0xFFFFFFFFu ? 4 : 8;
}

constexpr int compactLength(uint64_t value)
{
    return 1 + compactWidth(value);
}

// Writes width byte and value into dest (room for 9 bytes); returns the bytes written.
inline int encodeCompactSize(uint8_t* dest, uint64_t value)
{
    const int width = compactWidth(value);
    dest[0] = static_cast<uint8_t>(width);
    storeLE(dest + 1, value, width);
    return 1 + width;
}

// Signed values: 1 byte when they survive int8, 2 when they survive int16, else 4.
constexpr int compactInt32Width(int32_t value)
{
    return value == static_cast<int8_t>(value) ? 1 : value == static_cast<int16_t>(value) ? 2 : 4;
}

// ---------------------------------------------------------------------------------------------
// Decoded element header.

struct ElementInfo
{
    uint32_t id = 0;
    uint8_t type = 0;
    uint8_t kind = 0;     // small property and property only
    uint8_t checksum = 0; // object only
    uint64_t size = 0;    // payload bytes
    uint64_t payloadPosition = 0;

    ElementType elementType() const { return static_cast<ElementType>(type); }
    bool is(ElementType t) const { return type == static_cast<uint8_t>(t); }
    bool is(ElementType t, ValueKind k) const { return is(t) && kind == static_cast<uint8_t>(k); }
};

// What a payload read is told.
struct PayloadDescriptor
{
    uint64_t size = 0;
    bool compact = false;
    bool lengthPrefixed = false;
};
} // namespace SerializationV2Detail
} // namespace vek
