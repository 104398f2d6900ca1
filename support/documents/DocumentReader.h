#pragma once

#include "support/documents/DocumentFormat.h"

#include <boost/container/small_vector.hpp>
#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

namespace vek
{
namespace SerializationV2Detail
{
// Where a document's bytes come from. A memory stream is read straight from its memory; any
// other stream is repositioned and read. Every read that the bytes can't satisfy is a format
// error: a short document never reads as zeros.
class DocumentSource
{
public:
    explicit DocumentSource(juce::InputStream& stream);

    juce::InputStream& stream() const { return *in; }
    juce::int64 totalLength() const; // -1 when the stream doesn't know

    void read(uint64_t position, void* dest, size_t numBytes) const;
    uint8_t readByte(uint64_t position) const;
    uint64_t readLE(uint64_t position, int width) const;
    // Up to the first zero byte or numBytes, decoded as UTF-8.
    juce::String readString(uint64_t position, uint64_t numBytes) const;
    // The bytes in memory, or null when the stream is not a memory stream.
    const uint8_t* memoryAt(uint64_t position, uint64_t numBytes) const;

private:
    juce::InputStream* in;
    const uint8_t* memory = nullptr;
    uint64_t memorySize = 0;
};

// A read position inside a window of the document; reading past the window is a format error.
class ReadCursor
{
public:
    ReadCursor(const DocumentSource& source, uint64_t start, uint64_t end, uint64_t maxString = maxTextBytes)
        : src(source), pos(start), limit(end), maxStringBytes(maxString)
    {
    }

    bool atEnd() const { return pos >= limit; }
    uint64_t position() const { return pos; }
    uint64_t remaining() const { return limit > pos ? limit - pos : 0; }

    void require(uint64_t numBytes) const
    {
        if (numBytes > remaining())
            throwFormatError();
    }
    void skip(uint64_t numBytes)
    {
        require(numBytes);
        pos += numBytes;
    }
    uint8_t readU8()
    {
        require(1);
        return src.readByte(pos++);
    }
    uint64_t readLE(int width)
    {
        require(static_cast<uint64_t>(width));
        const auto v = src.readLE(pos, width);
        pos += static_cast<uint64_t>(width);
        return v;
    }
    // Width byte 1, 2, 4 or 8 and the value; any other width byte gives 0.
    uint64_t readCompactSize()
    {
        const int width = readU8();
        if (width != 1 && width != 2 && width != 4 && width != 8)
            return 0;
        return readLE(width);
    }
    juce::String readString()
    {
        const auto n = readCompactSize();
        if (n > maxStringBytes)
            throwFormatError();
        require(n);
        auto s = src.readString(pos, n);
        pos += n;
        return s;
    }

private:
    const DocumentSource& src;
    uint64_t pos;
    uint64_t limit;
    uint64_t maxStringBytes;
};

template <typename T>
struct SequenceMemberReader;

template <>
struct SequenceMemberReader<bool>
{
    static bool read(ReadCursor& c) { return c.readU8() != 0; }
};
template <>
struct SequenceMemberReader<uint8_t>
{
    static uint8_t read(ReadCursor& c) { return c.readU8(); }
};
template <>
struct SequenceMemberReader<int8_t>
{
    static int8_t read(ReadCursor& c) { return static_cast<int8_t>(c.readU8()); }
};
template <>
struct SequenceMemberReader<uint16_t>
{
    static uint16_t read(ReadCursor& c) { return static_cast<uint16_t>(c.readLE(2)); }
};
template <>
struct SequenceMemberReader<int32_t>
{
    static int32_t read(ReadCursor& c) { return static_cast<int32_t>(static_cast<uint32_t>(c.readLE(4))); }
};
template <>
struct SequenceMemberReader<uint32_t>
{
    static uint32_t read(ReadCursor& c) { return static_cast<uint32_t>(c.readLE(4)); }
};
template <>
struct SequenceMemberReader<juce::String>
{
    static juce::String read(ReadCursor& c) { return c.readString(); }
};
template <>
struct SequenceMemberReader<std::array<uint16_t, 8>>
{
    static std::array<uint16_t, 8> read(ReadCursor& c)
    {
        std::array<uint16_t, 8> v{};
        for (auto& x : v)
            x = static_cast<uint16_t>(c.readLE(2));
        return v;
    }
};

// One field of a record being read.
struct FieldEntry
{
    uint32_t id = 0;
    uint64_t position = 0;
    uint32_t size = 0;
    uint8_t kind = 0;
};

// The fields of one record, looked up by id.
class RecordFields
{
public:
    explicit RecordFields(const DocumentSource& source) : src(source) {}

    // The first field with this id in written order, or null.
    const FieldEntry* find(uint32_t id) const;
    const DocumentSource& source() const { return src; }
    size_t size() const { return entries.size(); }
    const FieldEntry& operator[](size_t i) const { return entries[i]; }

    void clear()
    {
        entries.clear();
        sorted = false;
    }
    void add(const FieldEntry& e) { entries.push_back(e); }
    void finish(); // sorts long records for binary search

private:
    const DocumentSource& src;
    boost::container::small_vector<FieldEntry, 32> entries;
    bool sorted = false;
};

// Element headers met by earlier scans of one object.
class ElementCache
{
public:
    const ElementInfo* find(uint32_t id) const;
    void store(const ElementInfo& info); // replaces an earlier entry with the same id

private:
    static constexpr size_t linearLimit = 48;
    void rebuildIndex();
    size_t slotOf(uint32_t id) const;

    boost::container::small_vector<ElementInfo, 40> entries;
    std::vector<uint32_t> slots; // entry index + 1, 0 for free; used once there are many entries
};

enum class ImmediateReaderCachingPolicy : uint8_t
{
    none = 0, // scan the object on every lookup, keep nothing
    all = 3   // keep every header a scan passes
};

// One object of a document being read: its window in the stream and, when caching, the headers seen.
class ImmediateReaderBackend
{
public:
    ImmediateReaderBackend(const DocumentSource& source, uint64_t regionStart, uint64_t regionSize,
                           ImmediateReaderCachingPolicy policy);

    // The header of the element under the key in this object, or nothing.
    std::optional<ElementInfo> findElement(uint32_t id) const;

    const DocumentSource& source() const { return src; }
    uint64_t regionStart() const { return start; }
    uint64_t regionSize() const { return size; }
    ImmediateReaderCachingPolicy policy() const { return caching; }

    void scanAll() const;

private:
    ElementInfo readHeader(uint64_t position, uint64_t end) const;

    DocumentSource src;
    uint64_t start;
    uint64_t size;
    ImmediateReaderCachingPolicy caching;
    mutable ElementCache cache;
    mutable uint64_t scanPosition;
    mutable bool scanComplete = false;
};

// A juce::InputStream over a window of another stream; it never owns its parent.
class SubregionStream : public juce::InputStream
{
public:
    SubregionStream(juce::InputStream& parent, uint64_t start, uint64_t length);

    juce::int64 getTotalLength() override { return static_cast<juce::int64>(length); }
    bool isExhausted() override { return position >= length; }
    int read(void* dest, int numBytes) override;
    juce::int64 getPosition() override { return static_cast<juce::int64>(position); }
    bool setPosition(juce::int64 newPosition) override;
    void skipNextBytes(juce::int64 numBytes) override;

private:
    juce::InputStream& parent;
    uint64_t start;
    uint64_t length;
    uint64_t position = 0;
};

// Payload reads on a stream positioned at a value; a stream that runs dry is a format error.
uint8_t readFixedUInt8(juce::InputStream& in);
uint16_t readFixedUInt16(juce::InputStream& in);
int32_t readFixedInt32(juce::InputStream& in);
// A kind-2 payload of size 1 or 2 as a 16-bit value; larger sizes raise "wrong property size".
uint16_t readFixedInt16(juce::InputStream& in, uint64_t payloadSize);
uint64_t readCompressedSize(juce::InputStream& in);
// Compact length, then UTF-8 bytes; a length above maxBytes is damage.
juce::String readStringPayload(juce::InputStream& in, uint64_t maxBytes = maxTextBytes);

// Reads of a property's payload given what it holds; they guard the codec's own consistency.
uint64_t readFixedPayload(const DocumentSource& source, uint64_t position, const PayloadDescriptor& d,
                          int width);
int32_t readCompactInt32Payload(const DocumentSource& source, uint64_t position, const PayloadDescriptor& d);
uint16_t readCompactUInt16Payload(const DocumentSource& source, uint64_t position,
                                  const PayloadDescriptor& d);
uint8_t readCompactUInt8Payload(const DocumentSource& source, uint64_t position, const PayloadDescriptor& d);
} // namespace SerializationV2Detail

// Random access by key to a document. Values are read leniently (a missing key or another type or
// kind gives the caller's default); structure strictly (a required element that is missing or of
// the wrong type raises). Reading never goes beyond the bytes the stream holds: damage raises
// vek::SerializationFormatError. The stream must outlive the reader and every child reader.
class Reader
{
public:
    using CachingPolicy = SerializationV2Detail::ImmediateReaderCachingPolicy;
    using RecordFields = SerializationV2Detail::RecordFields;

    // The cached reader of the document's root (the whole top level is scanned at once).
    explicit Reader(juce::InputStream& stream, CachingPolicy policy = CachingPolicy::all);
    // Over a buffered stream: the uncached reader, which keeps no memory per element.
    explicit Reader(juce::BufferedInputStream& stream);

    Reader object(const ElementPath& path) const;
    std::optional<Reader> findObject(uint32_t key) const;
    std::optional<SerializationV2Detail::ElementInfo> findElement(uint32_t key) const;
    juce::InputStream& getStream() const { return backend.source().stream(); }
    const SerializationV2Detail::ImmediateReaderBackend& getBackend() const { return backend; }

    bool readBoolProperty(uint32_t key, bool defaultValue) const;
    int32_t readIntProperty(uint32_t key, int32_t defaultValue) const;
    int8_t readInt8Property(uint32_t key, int8_t defaultValue) const;
    uint8_t readByteProperty(uint32_t key, uint8_t defaultValue) const;
    uint16_t readUInt16Property(uint32_t key, uint16_t defaultValue) const;
    uint16_t readInt16Property(uint32_t key, uint16_t defaultValue) const
    {
        return readUInt16Property(key, defaultValue);
    }
    float readFloatProperty(uint32_t key, float defaultValue) const;
    double readDoubleProperty(uint32_t key, double defaultValue) const;
    // Texts longer than maxBytes raise the format error.
    juce::String readStringProperty(uint32_t key, const juce::String& defaultValue,
                                    uint64_t maxBytes = maxTextBytes) const;
    bool readBytes3Property(uint32_t key, std::array<uint8_t, 3>& bytes) const; // filled only when present
    std::array<uint8_t, 16> readBytes16Property(uint32_t key,
                                                const std::array<uint8_t, 16>& defaultValue) const;
    bool readBytesProperty(uint32_t key, void* dest, size_t numBytes) const; // kind 19, at least numBytes
    juce::Range<int> readRangeProperty(uint32_t key, juce::Range<int> defaultValue) const;

    template <typename Enum>
    Enum readEnumProperty(uint32_t key, Enum defaultValue) const
    {
        static_assert(sizeof(Enum) == 1, "enumerations are stored in one byte");
        return static_cast<Enum>(readEnumByte(key, static_cast<uint8_t>(defaultValue)));
    }

    // Leaves value as it is when the key is missing or holds another kind; a wrong size raises.
    void readBytePropertyKeep(uint32_t key, uint8_t& value) const;
    // Strict: missing raises "element not found", another type or kind "element type error".
    uint8_t requireByteProperty(uint32_t key) const;

    // Kind 18 property; the set is replaced when the key holds one, else left untouched.
    template <typename StringSet>
    bool readStringSetProperty(uint32_t key, StringSet& strings, uint64_t maxBytes = maxTextBytes) const
    {
        const auto e = findElement(key);
        if (!e ||
            !e->is(SerializationV2Detail::ElementType::property, SerializationV2Detail::ValueKind::stringSet))
            return false;
        SerializationV2Detail::ReadCursor c(backend.source(), e->payloadPosition,
                                            e->payloadPosition + e->size, maxBytes);
        readStrings(c, strings);
        return true;
    }

    // Sequence of tuples; consumer(index, std::tuple<Ts...>) is called for every item. Strict; a
    // text member longer than maxStringBytes raises the format error.
    template <typename... Ts, typename Consumer>
    void readSequence(uint32_t key, Consumer&& consumer, uint64_t maxStringBytes = maxTextBytes) const
    {
        static_assert(sizeof...(Ts) > 0, "an item has at least one member");
        const auto e = requireElement(key, SerializationV2Detail::ElementType::sequence);
        SerializationV2Detail::ReadCursor c(backend.source(), e.payloadPosition, e.payloadPosition + e.size,
                                            maxStringBytes);
        for (size_t index = 0; !c.atEnd(); ++index)
        {
            std::tuple<Ts...> item{SerializationV2Detail::SequenceMemberReader<Ts>::read(c)...};
            consumer(index, std::move(item));
        }
    }

    template <typename Consumer>
    void readStringSequence(uint32_t key, Consumer&& consumer, uint64_t maxBytes = maxTextBytes) const
    {
        readSequence<juce::String>(key, std::forward<Consumer>(consumer), maxBytes);
    }

    // A sequence of strings: fn(index, string) or fn(string) for each, in order. Strict.
    template <typename Fn>
    void readObjectArray(uint32_t key, Fn&& fn, uint64_t maxBytes = maxTextBytes) const
    {
        readSequence<juce::String>(
            key,
            [&fn](size_t index, std::tuple<juce::String> item)
            {
                if constexpr (std::is_invocable_v<Fn&, size_t, const juce::String&>)
                    fn(index, std::get<0>(item));
                else
                    fn(std::get<0>(item));
            },
            maxBytes);
    }

    // A sequence whose payload the caller walks itself (readFixedUInt8, readStringPayload, ...)
    // on a stream over exactly the payload. Strict.
    template <typename ReadPayload>
    void readSequencePayload(uint32_t key, ReadPayload&& readPayload) const
    {
        const auto e = requireElement(key, SerializationV2Detail::ElementType::sequence);
        if (const auto* bytes = backend.source().memoryAt(e.payloadPosition, e.size))
        {
            juce::MemoryInputStream payload(bytes, static_cast<size_t>(e.size), false);
            readPayload(static_cast<juce::InputStream&>(payload));
        }
        else
        {
            SerializationV2Detail::SubregionStream payload(getStream(), e.payloadPosition, e.size);
            readPayload(static_cast<juce::InputStream&>(payload));
        }
    }

    // Record list: perRecord(index, const RecordFields&) for every record. Strict.
    template <typename PerRecord>
    void readRecords(uint32_t key, PerRecord&& perRecord) const
    {
        const auto e = requireElement(key, SerializationV2Detail::ElementType::recordList);
        SerializationV2Detail::ReadCursor c(backend.source(), e.payloadPosition, e.payloadPosition + e.size);
        RecordFields fields(backend.source());
        for (size_t index = 0; !c.atEnd(); ++index)
        {
            readRecordFields(c, fields);
            perRecord(index, static_cast<const RecordFields&>(fields));
        }
    }

    // Fields are found by the path's last key.
    static bool readBoolField(const RecordFields& fields, uint32_t key, bool defaultValue = false);
    static uint8_t readByteField(const RecordFields& fields, uint32_t key, uint8_t defaultValue);
    static int8_t readInt8Field(const RecordFields& fields, uint32_t key, int8_t defaultValue);
    static juce::String readStringField(const RecordFields& fields, uint32_t key,
                                        const juce::String& defaultValue, uint64_t maxBytes = maxTextBytes);

    static bool readBoolField(const RecordFields& fields, const ElementPath& path, bool defaultValue = false)
    {
        return readBoolField(fields, path.last(), defaultValue);
    }
    static uint8_t readByteField(const RecordFields& fields, const ElementPath& path, uint8_t defaultValue)
    {
        return readByteField(fields, path.last(), defaultValue);
    }
    static int8_t readInt8Field(const RecordFields& fields, const ElementPath& path, int8_t defaultValue)
    {
        return readInt8Field(fields, path.last(), defaultValue);
    }
    static juce::String readStringField(const RecordFields& fields, const ElementPath& path,
                                        const juce::String& defaultValue, uint64_t maxBytes = maxTextBytes)
    {
        return readStringField(fields, path.last(), defaultValue, maxBytes);
    }

    // Replaces the set's content when the field is there; leaves it untouched when missing.
    template <typename StringSet>
    static void readStringSetField(const RecordFields& fields, const ElementPath& path, StringSet& strings,
                                   uint64_t maxBytes = maxTextBytes)
    {
        const auto* f = fields.find(path.last());
        if (f == nullptr)
            return;
        SerializationV2Detail::ReadCursor c(fields.source(), f->position, f->position + f->size, maxBytes);
        readStrings(c, strings);
    }

private:
    explicit Reader(SerializationV2Detail::ImmediateReaderBackend&& b) : backend(std::move(b)) {}

    SerializationV2Detail::ElementInfo requireElement(uint32_t key,
                                                      SerializationV2Detail::ElementType type) const;
    Reader child(uint32_t key) const;
    uint8_t readEnumByte(uint32_t key, uint8_t defaultValue) const;
    static void readRecordFields(SerializationV2Detail::ReadCursor& c, RecordFields& fields);

    template <typename StringSet>
    static void readStrings(SerializationV2Detail::ReadCursor& c, StringSet& strings)
    {
        const auto count = c.readCompactSize();
        c.require(count); // every string takes at least its width byte
        strings.clear();
        for (uint64_t i = 0; i < count; ++i)
            strings.insert(strings.end(), c.readString());
    }

    SerializationV2Detail::ImmediateReaderBackend backend;
};

// A 16-byte raw-bytes value, else the default.
std::array<uint8_t, 16> readBytes16Or(const Reader& reader, uint32_t key,
                                      const std::array<uint8_t, 16>& defaultValue);
// A one-byte small property of any kind, else the default.
uint8_t readFlagOr(const Reader& reader, uint32_t key, uint8_t defaultValue);
// Reads a one-byte kind-2 value into value; a missing key leaves it as it is.
inline void readBytePropertyKeep(const Reader& reader, uint32_t key, uint8_t& value)
{
    reader.readBytePropertyKeep(key, value);
}
} // namespace vek
