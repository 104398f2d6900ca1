/*
 * Writes a document front to back, going back just to fill in sizes and checksums that are unknown
 * when a header is written. The stream pointer marks who may write: openChild() takes it from the
 * parent and close() hands it back, so a writer without it records a failure instead of writing.
 * Properties carry their final size at once, while objects and blocks get a zero placeholder that
 * is patched later. Record fields are collected in memory first, because each record's length
 * precedes it. Refused writes set a failed flag that close() passes up to the parent and finish()
 * reports.
 */
#include "support/documents/DocumentWriter.h"

#include <cstring>

namespace vek
{
namespace SerializationV2Detail
{
namespace
{
// Fills the first five bytes, which all element headers share; the caller adds size and kind from
// offset 5 on.
void putKeyAndType(uint8_t* p, uint32_t id, ElementType type)
{
    storeLE(p, id, 4);
    p[4] = static_cast<uint8_t>(type);
}
} // namespace

void ByteSink::append(const void* data, size_t numBytes)
{
    // An empty vector's data() may be null, which memcpy must never get, even for no bytes.
    if (numBytes == 0)
        return;
    // When the data doesn't fit behind what is buffered, the buffer is emptied first to keep the
    // order. With 500 of 512 bytes used, 20 more cause a flush and then start the buffer anew; a
    // block larger than 512 bytes bypasses it.
    if (numBytes > buffer.size() - used)
    {
        flush();
        if (numBytes > buffer.size())
        {
            // The write stands left of the ||, so it is attempted even after an earlier failure,
            // and the flag is never reset.
            failed = !out.write(data, numBytes) || failed;
            return;
        }
    }
    std::memcpy(buffer.data() + used, data, numBytes);
    used += numBytes;
}

// width must be at most 8, the size of the local buffer.
void ByteSink::appendLE(uint64_t value, int width)
{
    uint8_t bytes[8];
    storeLE(bytes, value, width);
    append(bytes, static_cast<size_t>(width));
}

void ByteSink::appendCompact(uint64_t value)
{
    uint8_t bytes[9];
    append(bytes, static_cast<size_t>(encodeCompactSize(bytes, value)));
}

void ByteSink::appendString(const juce::String& text)
{
    const auto n = text.getNumBytesAsUTF8();
    appendCompact(n);
    append(text.toRawUTF8(), n);
}

// There is no flush on destruction, so whoever fills a sink must call this last. Refused bytes are
// dropped and remembered in the flag.
void ByteSink::flush()
{
    if (used > 0)
        failed = !out.write(buffer.data(), used) || failed;
    used = 0;
}

// Asking for the fixed-width form throws before anything is written.
bool writeCompressedSize(juce::OutputStream& out, uint64_t value, bool compressed)
{
    if (!compressed)
        throw SerializationElementTypeError(writingCompressedAsUncompressedText);
    uint8_t bytes[9];
    return out.write(bytes, static_cast<size_t>(encodeCompactSize(bytes, value)));
}

// Stores just the low bytes the value needs. The width itself isn't written, so the caller has to
// record it elsewhere.
bool writeCompressedInt32(juce::OutputStream& out, int32_t value, bool compressed)
{
    if (!compressed)
        throw SerializationElementTypeError(writingCompressedAsUncompressedText);
    uint8_t bytes[4];
    const int width = compactInt32Width(value);
    storeLE(bytes, static_cast<uint32_t>(value), width);
    return out.write(bytes, static_cast<size_t>(width));
}

// Code points below 0x80 count 1, below 0x800 2, below 0x10000 3 and the rest 4, so "aé€" gives 1
// + 2 + 3 = 6.
size_t utf8Length(const juce::String& text)
{
    size_t n = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = static_cast<uint32_t>(p.getAndAdvance());
        n += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    return n;
}
} // namespace SerializationV2Detail

using namespace SerializationV2Detail;

// The document may begin anywhere in the stream, since positions are taken relative to start. The
// root has id 0 and type 0 from the zeroed header; its size lies at start + 9, behind 4 bytes of
// magic, 4 of id and 1 of type.
Writer::Writer(juce::OutputStream& stream)
{
    backend.stream = &stream;
    const auto start = static_cast<uint64_t>(stream.getPosition());
    uint8_t header[rootHeaderLength] = {};
    std::memcpy(header, magic, 4);
    writeBytes(header, sizeof(header));
    backend.mark = {0, 0, start + 9, start + rootHeaderLength};
}

Writer::Writer(ImmediateWriterBackend&& childBackend) : backend(std::move(childBackend)) {}

// Clearing the source's stream keeps its destructor from closing the object a second time. Don't
// move a writer while it has a child open: the child's parent pointer refers to the backend inside
// this writer.
Writer::Writer(Writer&& other) noexcept
    : backend(std::move(other.backend)), intermediates(std::move(other.intermediates))
{
    other.backend.stream = nullptr;
}

// Closes from the inside out, because each level gets the stream back from the one below. For the
// path {1, 2, 3} this writer is 3 and the intermediates are 1 and 2, so the order is 3, 2, 1.
// Levels already closed by finish() have no stream and are skipped.
Writer::~Writer()
{
    close(backend);
    if (intermediates != nullptr)
        for (auto it = intermediates->rbegin(); it != intermediates->rend(); ++it)
            close(*it);
}

bool Writer::finish()
{
    // Has to be read before close() clears the stream. A second call, or a call while a child is
    // open, therefore returns false.
    const bool wasOpen = backend.stream != nullptr;
    close(backend);
    if (intermediates != nullptr)
        for (auto it = intermediates->rbegin(); it != intermediates->rend(); ++it)
            close(*it);
    return wasOpen && !backend.failed;
}

// Moves the stream from parent to child and either continues the object closed last or writes a
// new header. After closing {1, 2}, the parent's chain is 1, 2; opening {1, 3} continues 1 with
// the chain 2, and since 3 differs from 2 it gets a header of its own.
ImmediateWriterBackend Writer::openChild(ImmediateWriterBackend& parent, uint32_t id, bool keepChain)
{
    ImmediateWriterBackend child;
    child.parent = &parent;
    if (parent.stream == nullptr)
    {
        // The parent is closed or has a child open: the document can't be completed correctly.
        jassertfalse;
        // The failure is noted in the parent here because close() returns early for a child
        // without a stream and would never pass it on.
        parent.failed = true;
        child.failed = true;
        return child;
    }

    child.stream = parent.stream;
    parent.stream = nullptr;

    if (!parent.reopenChain.empty() && parent.reopenChain.front().id == id)
    {
        // Continue the object closed last: the stream already stands at its end.
        child.mark = parent.reopenChain.front();
        // Intermediate levels inherit the rest of the chain so that the next key of the path can
        // match too.
        if (keepChain)
            child.reopenChain.assign(parent.reopenChain.begin() + 1, parent.reopenChain.end());
        parent.reopenChain.clear();
        return child;
    }

    parent.reopenChain.clear();
    const auto start = static_cast<uint64_t>(child.stream->getPosition());
    uint8_t header[objectHeaderLength] = {};
    putKeyAndType(header, id, ElementType::object);
    child.failed = !child.stream->write(header, sizeof(header));
    // The size follows 4 bytes of id and 1 of type, and the payload starts behind the whole
    // 14-byte header.
    child.mark = {id, 0, start + 5, start + objectHeaderLength};
    return child;
}

// Derives the size from the stream position, patches size and checksum, and returns to the end so
// that the next element is appended there. An object begun at 100 has its size at 105 and its
// payload at 114; if the stream stands at 150, the size is 36. A continued object keeps its first
// mark, so its size covers old and new content.
void Writer::close(ImmediateWriterBackend& b)
{
    if (b.stream == nullptr)
        return;

    auto& out = *b.stream;
    const auto end = static_cast<uint64_t>(out.getPosition());
    const uint64_t size = end >= b.mark.payloadStart ? end - b.mark.payloadStart : 0;
    uint8_t patch[9];
    storeLE(patch, size, 8);
    patch[8] = headerChecksum(b.mark.id, 0, size);
    // The && chain keeps the patch from being written at the wrong place when the reposition is
    // refused.
    const bool ok = out.setPosition(static_cast<juce::int64>(b.mark.sizePosition)) &&
                    out.write(patch, sizeof(patch)) && out.setPosition(static_cast<juce::int64>(end));
    b.failed = b.failed || !ok;
    b.stream = nullptr;

    if (b.parent != nullptr)
    {
        auto& p = *b.parent;
        p.stream = &out;
        p.failed = p.failed || b.failed;
        // The parent's chain becomes this object followed by the object's own chain, outermost
        // first, as openChild() expects.
        p.reopenChain.clear();
        p.reopenChain.push_back(b.mark);
        for (const auto& m : b.reopenChain)
        {
            if (p.reopenChain.size() == p.reopenChain.capacity())
                break; // deeper levels can no longer be continued; reopening them starts new objects
            p.reopenChain.push_back(m);
        }
    }
}

Writer Writer::object(const ElementPath& path)
{
    if (path.empty())
        throwIdError();

    if (path.size() == 1)
        return Writer(openChild(backend, path[0], false));

    auto levels = std::make_unique<std::vector<ImmediateWriterBackend>>();
    // The reserve is essential: each level keeps a pointer to the one before it inside this
    // vector, and a reallocation would leave those pointers dangling.
    levels->reserve(static_cast<size_t>(path.size() - 1));
    ImmediateWriterBackend* parent = &backend;
    for (int i = 0; i + 1 < path.size(); ++i)
    {
        levels->push_back(openChild(*parent, path[i], true));
        parent = &levels->back();
    }
    Writer child(openChild(*parent, path.last(), false));
    // The vector lives on the heap, so the parent pointers into it survive when the returned
    // writer is moved.
    child.intermediates = std::move(levels);
    return child;
}

// Must precede each element written directly into this object. Once something follows the object
// closed last, that object no longer ends at the stream position and can't be continued, hence the
// emptied chain.
bool Writer::prepareWrite()
{
    if (backend.stream == nullptr)
    {
        // Written while a child is open or after finish(): the document would be wrong.
        jassertfalse;
        backend.failed = true;
        return false;
    }
    backend.reopenChain.clear();
    return true;
}

// Needs an open stream, so callers go through prepareWrite() first.
void Writer::writeBytes(const void* data, size_t numBytes)
{
    backend.failed = !backend.stream->write(data, numBytes) || backend.failed;
}

void Writer::writeSmallProperty(uint32_t key, ValueKind kind, uint8_t byte)
{
    if (!prepareWrite())
        return;
    uint8_t e[8];
    putKeyAndType(e, key, ElementType::smallProperty);
    e[5] = 1;
    e[6] = static_cast<uint8_t>(kind);
    e[7] = byte;
    writeBytes(e, sizeof(e));
}

void Writer::writeBoolProperty(uint32_t key, bool value)
{
    writeSmallProperty(key, ValueKind::boolean, value ? 1 : 0);
}
void Writer::writeByteProperty(uint32_t key, uint8_t value)
{
    writeSmallProperty(key, ValueKind::unsignedInt, value);
}

void Writer::writeInt8Property(uint32_t key, int8_t value)
{
    writeSmallProperty(key, ValueKind::signedInt, static_cast<uint8_t>(value));
}

void Writer::writeUInt16Property(uint32_t key, uint16_t value)
{
    if (!prepareWrite())
        return;
    // Small values drop the zero high byte: 200 takes one byte, 300 takes two, 2C 01.
    const int width = value < 256 ? 1 : 2;
    uint8_t e[9];
    putKeyAndType(e, key, ElementType::smallProperty);
    e[5] = static_cast<uint8_t>(width);
    e[6] = static_cast<uint8_t>(ValueKind::unsignedInt);
    storeLE(e + 7, value, width);
    writeBytes(e, static_cast<size_t>(7 + width));
}

void Writer::writeIntProperty(uint32_t key, int32_t value)
{
    if (!prepareWrite())
        return;
    const int width = compactInt32Width(value);
    uint8_t e[11];
    putKeyAndType(e, key, ElementType::smallProperty);
    e[5] = static_cast<uint8_t>(width);
    e[6] = static_cast<uint8_t>(ValueKind::signedInt);
    storeLE(e + 7, static_cast<uint32_t>(value), width);
    writeBytes(e, static_cast<size_t>(7 + width));
}

// The size is final and is not patched later, so after true the caller must write exactly
// payloadSize bytes. An oversized payload is refused before any byte goes out.
bool Writer::beginProperty(uint32_t key, ValueKind kind, uint64_t payloadSize)
{
    if (!prepareWrite())
        return false;
    if (payloadSize > 0xFFFFFFFFu)
    {
        jassertfalse; // a property holds less than 4 GiB
        backend.failed = true;
        return false;
    }
    uint8_t e[10];
    putKeyAndType(e, key, ElementType::property);
    storeLE(e + 5, payloadSize, 4);
    e[9] = static_cast<uint8_t>(kind);
    writeBytes(e, sizeof(e));
    return true;
}

void Writer::writeRawProperty(uint32_t key, uint8_t kind, const void* payload, size_t numBytes)
{
    // With no bytes to write, payload isn't touched and may be null.
    if (beginProperty(key, static_cast<ValueKind>(kind), numBytes) && numBytes > 0)
        writeBytes(payload, numBytes);
}

void Writer::writeFloatProperty(uint32_t key, float value)
{
    if (!prepareWrite())
        return;
    // The bit pattern is copied into an integer so that storeLE() fixes the byte order. Header and
    // value go out in one write of 10 + 4 bytes.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    uint8_t e[14];
    putKeyAndType(e, key, ElementType::property);
    storeLE(e + 5, 4, 4);
    e[9] = static_cast<uint8_t>(ValueKind::floatingPoint);
    storeLE(e + 10, bits, 4);
    writeBytes(e, sizeof(e));
}

void Writer::writeDoubleProperty(uint32_t key, double value)
{
    if (!prepareWrite())
        return;
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    uint8_t e[18];
    putKeyAndType(e, key, ElementType::property);
    storeLE(e + 5, 8, 4);
    e[9] = static_cast<uint8_t>(ValueKind::floatingPoint);
    storeLE(e + 10, bits, 8);
    writeBytes(e, sizeof(e));
}

void Writer::writeRangeProperty(uint32_t key, juce::Range<int> range)
{
    if (!prepareWrite())
        return;
    uint8_t e[18];
    putKeyAndType(e, key, ElementType::property);
    storeLE(e + 5, 8, 4);
    e[9] = static_cast<uint8_t>(ValueKind::range);
    // Start and end are stored as they are, not as start and length; the end is exclusive, as in
    // juce::Range.
    storeLE(e + 10, static_cast<uint32_t>(range.getStart()), 4);
    storeLE(e + 14, static_cast<uint32_t>(range.getEnd()), 4);
    writeBytes(e, sizeof(e));
}

void Writer::writeStringProperty(uint32_t key, const juce::String& value)
{
    const auto n = value.getNumBytesAsUTF8();
    if (!beginProperty(key, ValueKind::string, compactLength(n) + n))
        return;
    uint8_t prefix[9];
    writeBytes(prefix, static_cast<size_t>(encodeCompactSize(prefix, n)));
    if (n > 0)
        writeBytes(value.toRawUTF8(), n);
}

// Runs over the text twice, since the size must be known before the header is written. Null is
// treated as an empty string.
void Writer::writeCStringProperty(uint32_t key, const char* value)
{
    // Each byte is taken as the code point of the same value.
    const auto* bytes = reinterpret_cast<const uint8_t*>(value != nullptr ? value : "");
    size_t n = 0;
    for (auto* p = bytes; *p != 0; ++p)
        n += *p < 0x80 ? 1 : 2;
    if (!beginProperty(key, ValueKind::string, compactLength(n) + n))
        return;
    ByteSink sink(*backend.stream, backend.failed);
    sink.appendCompact(n);
    for (auto* p = bytes; *p != 0; ++p)
    {
        if (*p < 0x80)
        {
            sink.appendByte(*p);
        }
        else
        {
            // Values from 0x80 up become two UTF-8 bytes: 0xE9 turns into C3 A9.
            sink.appendByte(static_cast<uint8_t>(0xC0 | (*p >> 6)));
            sink.appendByte(static_cast<uint8_t>(0x80 | (*p & 0x3F)));
        }
    }
    sink.flush();
}

void Writer::writeBytesProperty(uint32_t key, const void* bytes, size_t numBytes)
{
    writeRawProperty(key, static_cast<uint8_t>(ValueKind::rawBytes), bytes, numBytes);
}

void Writer::writeBytes3Property(uint32_t key, const std::array<uint8_t, 3>& bytes)
{
    writeBytesProperty(key, bytes.data(), bytes.size());
}

void Writer::writeBytes16Property(uint32_t key, const std::array<uint8_t, 16>& bytes)
{
    writeBytesProperty(key, bytes.data(), bytes.size());
}

// Writes a 13-byte header whose size is still zero; unlike an object's, it has no checksum. If
// this writer may not write now, the mark stays invalid and writeBlock() skips the body.
Writer::BlockMark Writer::beginBlock(uint32_t key, ElementType type)
{
    if (!prepareWrite())
        return {};
    const auto start = static_cast<uint64_t>(backend.stream->getPosition());
    uint8_t e[13] = {};
    putKeyAndType(e, key, type);
    writeBytes(e, sizeof(e));
    return {start + 5, start + 13, true};
}

// Measures the payload by the stream position, so the block's sink must be flushed before. An
// object opened inside the block must be closed by then, as the stream is needed here.
void Writer::endBlock(const BlockMark& mark)
{
    auto& out = *backend.stream;
    const auto end = static_cast<uint64_t>(out.getPosition());
    uint8_t patch[8];
    storeLE(patch, end >= mark.payloadStart ? end - mark.payloadStart : 0, 8);
    const bool ok = out.setPosition(static_cast<juce::int64>(mark.sizePosition)) &&
                    out.write(patch, sizeof(patch)) && out.setPosition(static_cast<juce::int64>(end));
    backend.failed = backend.failed || !ok;
}

// record is set just while writeRecords() runs, so a field written elsewhere is refused and marks
// the document as failed.
bool Writer::checkRecord()
{
    if (backend.record != nullptr)
        return true;
    jassertfalse; // fields belong inside writeRecords
    backend.failed = true;
    return false;
}

// A field starts with 9 bytes: id, 4-byte size and kind. It goes into the record buffer, and
// writeRecords() puts the record's total length in front; a single bool field makes a record of 10
// bytes.
void Writer::appendFieldHeader(uint32_t id, uint64_t payloadSize, ValueKind kind)
{
    uint8_t h[9];
    storeLE(h, id, 4);
    storeLE(h + 4, payloadSize, 4);
    h[8] = static_cast<uint8_t>(kind);
    auto* p = reinterpret_cast<const std::byte*>(h);
    backend.record->insert(backend.record->end(), p, p + sizeof(h));
}

// Needs a current record, which callers establish with checkRecord().
void Writer::appendCompactToRecord(uint64_t value)
{
    uint8_t bytes[9];
    auto* p = reinterpret_cast<const std::byte*>(bytes);
    backend.record->insert(backend.record->end(), p, p + encodeCompactSize(bytes, value));
}

void Writer::appendStringToRecord(const juce::String& text)
{
    const auto n = text.getNumBytesAsUTF8();
    appendCompactToRecord(n);
    auto* p = reinterpret_cast<const std::byte*>(text.toRawUTF8());
    backend.record->insert(backend.record->end(), p, p + n);
}

void Writer::writeBoolField(uint32_t key, bool value)
{
    const uint32_t id = key;
    if (!checkRecord())
        return;
    appendFieldHeader(id, 1, ValueKind::boolean);
    backend.record->push_back(static_cast<std::byte>(value ? 1 : 0));
}

void Writer::writeByteField(uint32_t key, uint8_t value)
{
    const uint32_t id = key;
    if (!checkRecord())
        return;
    appendFieldHeader(id, 1, ValueKind::unsignedInt);
    backend.record->push_back(static_cast<std::byte>(value));
}

void Writer::writeInt8Field(uint32_t key, int8_t value)
{
    const uint32_t id = key;
    if (!checkRecord())
        return;
    appendFieldHeader(id, 1, ValueKind::signedInt);
    // The cast keeps the two's complement bits, so -1 is stored as FF.
    backend.record->push_back(static_cast<std::byte>(value));
}

void Writer::writeStringField(uint32_t key, const juce::String& value)
{
    const uint32_t id = key;
    if (!checkRecord())
        return;
    const auto n = value.getNumBytesAsUTF8();
    // The announced size must match what appendStringToRecord() adds: the compact length prefix
    // plus the n bytes of text.
    appendFieldHeader(id, compactLength(n) + n, ValueKind::string);
    appendStringToRecord(value);
}
} // namespace vek
