#pragma once

#include "support/documents/DocumentFormat.h"

#include <boost/container/small_vector.hpp>
#include <boost/container/static_vector.hpp>
#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <tuple>
#include <vector>

namespace vek
{
namespace SerializationV2Detail
{
// Where an open object's header lies, so that closing it can fill in size and checksum.
struct ElementMark
{
    uint32_t id = 0;
    uint8_t type = 0;
    uint64_t sizePosition = 0;
    uint64_t payloadStart = 0;
};

using RecordBuffer = boost::container::small_vector<std::byte, 256>;

// The state of one open object. Only the innermost open object holds the stream.
struct ImmediateWriterBackend
{
    juce::OutputStream* stream = nullptr;
    ImmediateWriterBackend* parent = nullptr;
    ElementMark mark;
    // The object closed last and its own last-closed chain, so that it can be continued.
    boost::container::static_vector<ElementMark, 16> reopenChain;
    RecordBuffer* record = nullptr; // fields of the record being written, if any
    bool failed = false;            // a write or reposition of the stream was refused
};

// Collects one value's payload before its header is written; small values need no heap memory.
template <std::size_t InlineBytes>
class PayloadOutputStream : public juce::OutputStream
{
public:
    using Container = boost::container::small_vector<std::byte, InlineBytes>;

    void flush() override {}
    bool setPosition(juce::int64) override { return false; }
    juce::int64 getPosition() override { return static_cast<juce::int64>(bytes.size()); }
    bool write(const void* data, size_t numBytes) override
    {
        auto* p = static_cast<const std::byte*>(data);
        bytes.insert(bytes.end(), p, p + numBytes);
        return true;
    }

    Container& data() { return bytes; }

private:
    Container bytes;
};

// A stream handed to hand-written payloads: forwards to the document's stream and remembers a refusal.
class CheckedOutputStream : public juce::OutputStream
{
public:
    CheckedOutputStream(juce::OutputStream& target, bool& failedFlag) : out(target), failed(failedFlag) {}

    void flush() override { out.flush(); }
    bool setPosition(juce::int64 pos) override { return note(out.setPosition(pos)); }
    juce::int64 getPosition() override { return out.getPosition(); }
    bool write(const void* data, size_t numBytes) override { return note(out.write(data, numBytes)); }

private:
    bool note(bool ok)
    {
        failed = failed || !ok;
        return ok;
    }

    juce::OutputStream& out;
    bool& failed;
};

// Gathers the small writes of sequences and records into few stream writes.
class ByteSink
{
public:
    ByteSink(juce::OutputStream& target, bool& failedFlag) : out(target), failed(failedFlag) {}

    void append(const void* data, size_t numBytes);
    void appendByte(uint8_t b)
    {
        if (used == buffer.size())
            flush();
        buffer[used++] = b;
    }
    void appendLE(uint64_t value, int width);
    void appendCompact(uint64_t value);
    void appendString(const juce::String& text); // compact UTF-8 length, then the bytes
    void flush();

private:
    juce::OutputStream& out;
    bool& failed;
    std::array<uint8_t, 512> buffer;
    size_t used = 0;
};

// Sequence encodings of tuple members: numbers in full width, strings with a compact length.
template <typename T>
struct SequenceMember;

template <>
struct SequenceMember<bool>
{
    static void write(ByteSink& s, bool v) { s.appendByte(v ? 1 : 0); }
};
template <>
struct SequenceMember<uint8_t>
{
    static void write(ByteSink& s, uint8_t v) { s.appendByte(v); }
};
template <>
struct SequenceMember<int8_t>
{
    static void write(ByteSink& s, int8_t v) { s.appendByte(static_cast<uint8_t>(v)); }
};
template <>
struct SequenceMember<uint16_t>
{
    static void write(ByteSink& s, uint16_t v) { s.appendLE(v, 2); }
};
template <>
struct SequenceMember<int32_t>
{
    static void write(ByteSink& s, int32_t v) { s.appendLE(static_cast<uint32_t>(v), 4); }
};
template <>
struct SequenceMember<uint32_t>
{
    static void write(ByteSink& s, uint32_t v) { s.appendLE(v, 4); }
};
template <>
struct SequenceMember<juce::String>
{
    static void write(ByteSink& s, const juce::String& v) { s.appendString(v); }
};
template <>
struct SequenceMember<std::array<uint16_t, 8>>
{
    static void write(ByteSink& s, const std::array<uint16_t, 8>& v)
    {
        for (auto x : v)
            s.appendLE(x, 2);
    }
};

template <typename... Ts>
void writeTuple(ByteSink& sink, const std::tuple<Ts...>& item)
{
    std::apply([&sink](const auto&... member)
               { (SequenceMember<std::decay_t<decltype(member)>>::write(sink, member), ...); },
               item);
}

// Compact size and compact int32 written straight to a stream; both refuse the fixed-width form.
// Return false when the stream refused the bytes.
bool writeCompressedSize(juce::OutputStream& out, uint64_t value, bool compressed = true);
bool writeCompressedInt32(juce::OutputStream& out, int32_t value, bool compressed = true);

// Number of UTF-8 bytes of a string, counted code point by code point.
size_t utf8Length(const juce::String& text);
} // namespace SerializationV2Detail

// Writes one document in a single forward pass onto a repositionable stream. Each open object is
// one Writer: the root is built on the stream, children come from object(), and a writer going
// away closes its object (size and checksum filled in). A child must be gone before its parent
// is used again. The owner calls finish() on the root and must not report success when it
// returns false: a refused write means the document is incomplete.
class Writer
{
public:
    explicit Writer(juce::OutputStream& stream);
    ~Writer();

    Writer(Writer&& other) noexcept;
    Writer& operator=(Writer&&) = delete;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Opens (or continues, when it is the object closed last) a nested object.
    Writer object(const ElementPath& path);

    // Closes this writer's object; true when every write and reposition of the stream succeeded.
    [[nodiscard]] bool finish();
    bool hasFailed() const { return backend.failed; }

    void writeBoolProperty(uint32_t key, bool value);
    void writeByteProperty(uint32_t key, uint8_t value);
    void writeInt8Property(uint32_t key, int8_t value);
    void writeUInt16Property(uint32_t key, uint16_t value);
    void writeInt16Property(uint32_t key, uint16_t value) { writeUInt16Property(key, value); }
    void writeIntProperty(uint32_t key, int32_t value);
    void writeFloatProperty(uint32_t key, float value);
    void writeDoubleProperty(uint32_t key, double value);
    void writeStringProperty(uint32_t key, const juce::String& value);
    void writeCStringProperty(uint32_t key, const char* value);
    void writeBytes3Property(uint32_t key, const std::array<uint8_t, 3>& bytes);
    void writeBytes16Property(uint32_t key, const std::array<uint8_t, 16>& bytes);
    void writeBytesProperty(uint32_t key, const void* bytes, size_t numBytes); // kind 19, any length
    void writeRangeProperty(uint32_t key, juce::Range<int> range);

    template <typename Enum>
    void writeEnumProperty(uint32_t key, Enum value)
    {
        static_assert(sizeof(Enum) == 1, "enumerations are stored in one byte");
        writeSmallProperty(key, SerializationV2Detail::ValueKind::enum8, static_cast<uint8_t>(value));
    }

    // Kind 18: count, then each string, in the container's order.
    template <typename StringSet>
    void writeStringSetProperty(uint32_t key, const StringSet& strings)
    {
        uint64_t payload = SerializationV2Detail::compactLength(static_cast<uint64_t>(strings.size()));
        for (const juce::String& s : strings)
        {
            const auto n = SerializationV2Detail::utf8Length(s);
            payload += SerializationV2Detail::compactLength(n) + n;
        }
        if (!beginProperty(key, SerializationV2Detail::ValueKind::stringSet, payload))
            return;
        SerializationV2Detail::ByteSink sink(*backend.stream, backend.failed);
        sink.appendCompact(static_cast<uint64_t>(strings.size()));
        for (const juce::String& s : strings)
            sink.appendString(s);
        sink.flush();
    }

    // A type-17 element written by hand: key, size, kind, payload.
    void writeRawProperty(uint32_t key, uint8_t kind, const void* payload, size_t numBytes);

    // Sequence, pull form: generator(std::tuple<Ts...>&) returns (produced a value, more follow).
    template <typename... Ts, typename Generator>
    void writeSequence(uint32_t key, Generator&& generator)
    {
        static_assert(sizeof...(Ts) > 0, "an item has at least one member");
        writeBlock(key, SerializationV2Detail::ElementType::sequence,
                   [&](SerializationV2Detail::ByteSink& sink)
                   {
                       for (;;)
                       {
                           std::tuple<Ts...> item{};
                           const auto [produced, more] = generator(item);
                           if (produced)
                               SerializationV2Detail::writeTuple(sink, item);
                           if (!more)
                               break;
                       }
                   });
    }

    // Sequence, counted form: itemAt(index) returns the tuple for 0 .. count-1.
    template <typename... Ts, typename ItemAt>
    void writeSequence(uint32_t key, size_t count, ItemAt&& itemAt)
    {
        static_assert(sizeof...(Ts) > 0, "an item has at least one member");
        writeBlock(key, SerializationV2Detail::ElementType::sequence,
                   [&](SerializationV2Detail::ByteSink& sink)
                   {
                       for (size_t i = 0; i < count; ++i)
                           SerializationV2Detail::writeTuple(sink, std::tuple<Ts...>(itemAt(i)));
                   });
    }

    template <typename Generator>
    void writeStringSequence(uint32_t key, Generator&& generator)
    {
        writeSequence<juce::String>(key, std::forward<Generator>(generator));
    }

    // A sequence of strings from a producer: producer(juce::String&) returns (written, more follow).
    template <typename Producer>
    void writeStringSetArray(uint32_t key, Producer&& producer)
    {
        writeSequence<juce::String>(key, [&](std::tuple<juce::String>& item)
                                    { return producer(std::get<0>(item)); });
    }

    // A sequence whose payload the caller writes itself (single bytes, 16-bit values, compact strings).
    template <typename WritePayload>
    void writeRawSequence(uint32_t key, WritePayload&& writePayload)
    {
        writeBlock(key, SerializationV2Detail::ElementType::sequence,
                   [&](SerializationV2Detail::ByteSink& sink)
                   {
                       sink.flush();
                       SerializationV2Detail::CheckedOutputStream out(*backend.stream, backend.failed);
                       writePayload(static_cast<juce::OutputStream&>(out));
                   });
    }

    // Whole elements written by hand between other elements.
    template <typename WriteElements>
    void writeRawElements(WriteElements&& writeElements)
    {
        if (!prepareWrite())
            return;
        SerializationV2Detail::CheckedOutputStream out(*backend.stream, backend.failed);
        writeElements(static_cast<juce::OutputStream&>(out));
    }

    // Record list: writeRecord(index) is called for 0 .. count-1 and writes that record's fields.
    template <typename WriteRecord>
    void writeRecords(uint32_t key, size_t count, WriteRecord&& writeRecord)
    {
        writeBlock(key, SerializationV2Detail::ElementType::recordList,
                   [&](SerializationV2Detail::ByteSink& sink)
                   {
                       SerializationV2Detail::RecordBuffer fields;
                       RecordScope scope(backend, fields);
                       for (size_t i = 0; i < count; ++i)
                       {
                           fields.clear();
                           writeRecord(i);
                           sink.appendLE(fields.size(), 8);
                           sink.append(fields.data(), fields.size());
                       }
                   });
    }

    // Fields of the current record; the id is the path's last key.
    void writeBoolField(uint32_t key, bool value);
    void writeByteField(uint32_t key, uint8_t value);
    void writeInt8Field(uint32_t key, int8_t value);
    void writeStringField(uint32_t key, const juce::String& value);

    void writeBoolField(const ElementPath& path, bool value) { writeBoolField(path.last(), value); }
    void writeByteField(const ElementPath& path, uint8_t value) { writeByteField(path.last(), value); }
    void writeInt8Field(const ElementPath& path, int8_t value) { writeInt8Field(path.last(), value); }
    void writeStringField(const ElementPath& path, const juce::String& value)
    {
        writeStringField(path.last(), value);
    }

    template <typename StringSet>
    void writeStringSetField(const ElementPath& path, const StringSet& strings)
    {
        const uint32_t id = path.last();
        if (!checkRecord())
            return;
        uint64_t payload = SerializationV2Detail::compactLength(static_cast<uint64_t>(strings.size()));
        for (const juce::String& s : strings)
        {
            const auto n = SerializationV2Detail::utf8Length(s);
            payload += SerializationV2Detail::compactLength(n) + n;
        }
        appendFieldHeader(id, payload, SerializationV2Detail::ValueKind::stringSet);
        appendCompactToRecord(static_cast<uint64_t>(strings.size()));
        for (const juce::String& s : strings)
            appendStringToRecord(s);
    }

private:
    struct RecordScope
    {
        RecordScope(SerializationV2Detail::ImmediateWriterBackend& b,
                    SerializationV2Detail::RecordBuffer& fields)
            : backend(b), previous(b.record)
        {
            backend.record = &fields;
        }
        ~RecordScope() { backend.record = previous; }
        SerializationV2Detail::ImmediateWriterBackend& backend;
        SerializationV2Detail::RecordBuffer* previous;
    };

    explicit Writer(SerializationV2Detail::ImmediateWriterBackend&& childBackend);

    static SerializationV2Detail::ImmediateWriterBackend
    openChild(SerializationV2Detail::ImmediateWriterBackend& parent, uint32_t id, bool keepChain);
    static void close(SerializationV2Detail::ImmediateWriterBackend& b);

    bool prepareWrite(); // empties the reopen chain; false when this writer may not write now
    void writeBytes(const void* data, size_t numBytes);
    void writeSmallProperty(uint32_t key, SerializationV2Detail::ValueKind kind, uint8_t byte);
    bool beginProperty(uint32_t key, SerializationV2Detail::ValueKind kind, uint64_t payloadSize);

    struct BlockMark
    {
        uint64_t sizePosition = 0;
        uint64_t payloadStart = 0;
        bool valid = false;
    };
    BlockMark beginBlock(uint32_t key, SerializationV2Detail::ElementType type);
    void endBlock(const BlockMark& mark);

    template <typename Body>
    void writeBlock(uint32_t key, SerializationV2Detail::ElementType type, Body&& body)
    {
        const auto mark = beginBlock(key, type);
        if (!mark.valid)
            return;
        struct Ender
        {
            Writer& w;
            const BlockMark& m;
            SerializationV2Detail::ByteSink& s;
            ~Ender()
            {
                s.flush();
                w.endBlock(m);
            }
        };
        SerializationV2Detail::ByteSink sink(*backend.stream, backend.failed);
        Ender ender{*this, mark, sink};
        body(sink);
    }

    bool checkRecord();
    void appendFieldHeader(uint32_t id, uint64_t payloadSize, SerializationV2Detail::ValueKind kind);
    void appendCompactToRecord(uint64_t value);
    void appendStringToRecord(const juce::String& text);

    SerializationV2Detail::ImmediateWriterBackend backend;
    // Intermediate levels of a path of several keys; they close after this writer.
    std::unique_ptr<std::vector<SerializationV2Detail::ImmediateWriterBackend>> intermediates;
};
} // namespace vek
