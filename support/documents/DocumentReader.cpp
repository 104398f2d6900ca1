/*
 * Reads documents made of nested, length-prefixed elements, straight from memory when the stream
 * is a JUCE memory stream and by seeking and reading otherwise. Opening a Reader checks the root
 * header and sets up a backend over the root's payload; a child object gets a backend over its own
 * part of the same source. The property getters ask the backend for an element by key, compare
 * type and kind, and decode the payload at its absolute position. Missing or differently typed
 * properties mostly give a default, while broken structure and wrong sizes throw. The source only
 * points at the stream, which must outlive the readers, and lookups may move its position and fill
 * caches.
 */
#include "support/documents/DocumentReader.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vek
{
namespace SerializationV2Detail
{
namespace
{
// Text up to the first zero byte. Bytes that are not valid UTF-8 are taken one code point each,
// so damaged text never makes the decoder read past its bytes.
juce::String decodeText(const char* bytes, size_t numBytes)
{
    numBytes = static_cast<size_t>(std::find(bytes, bytes + numBytes, '\0') - bytes);
    if (numBytes == 0)
        return {};
    // The check below takes its length as an int, so a larger count has to be refused before the
    // cast.
    if (numBytes > static_cast<size_t>(std::numeric_limits<int>::max()))
        throwFormatError();
    if (juce::CharPointer_UTF8::isValidString(bytes, static_cast<int>(numBytes)))
        return juce::String(juce::CharPointer_UTF8(bytes), juce::CharPointer_UTF8(bytes + numBytes));

    // The extra slot is for the terminating zero, which is how the UTF-32 constructor finds the
    // end. A byte E9 becomes the code point U+00E9.
    juce::HeapBlock<juce::juce_wchar> chars(numBytes + 1);
    for (size_t i = 0; i < numBytes; ++i)
        chars[i] = static_cast<uint8_t>(bytes[i]);
    chars[numBytes] = 0;
    return juce::String(juce::CharPointer_UTF32(chars.get()));
}

// Reads exactly numBytes from the stream's current position, in chunks; running dry is damage.
void readExactly(juce::InputStream& in, void* dest, uint64_t numBytes)
{
    auto* d = static_cast<char*>(dest);
    while (numBytes > 0)
    {
        // The stream takes an int count, so a 64-bit length is cut into pieces that fit. A short
        // read is no error: the loop asks again for the rest.
        const int chunk = static_cast<int>(std::min<uint64_t>(numBytes, static_cast<uint64_t>(maxReadChunk)));
        const int got = in.read(d, chunk);
        if (got <= 0)
            throwFormatError();
        d += got;
        numBytes -= static_cast<uint64_t>(got);
    }
}

// Text of numBytes bytes read from the stream's current position; memory grows only with bytes
// that actually arrived, so a damaged length can't ask for more than the stream holds.
juce::String readText(juce::InputStream& in, uint64_t numBytes)
{
    char small[256];
    // Texts of up to 256 bytes are collected on the stack; only longer ones need a growing buffer.
    if (numBytes <= sizeof(small))
    {
        readExactly(in, small, numBytes);
        return decodeText(small, static_cast<size_t>(numBytes));
    }
    std::string bytes;
    while (numBytes > 0)
    {
        // If a text claims 1 MiB but the stream has 100 bytes left, only the first 65536 bytes are
        // allocated before readExactly throws.
        const auto chunk = static_cast<size_t>(std::min<uint64_t>(numBytes, 65536));
        const auto old = bytes.size();
        bytes.resize(old + chunk);
        readExactly(in, bytes.data() + old, chunk);
        numBytes -= chunk;
    }
    return decodeText(bytes.data(), bytes.size());
}

// Subtracts instead of adding, because position + numBytes could wrap. With position 10, numBytes
// 2^64 - 1 and end 20 the sum would be 9 and seem to fit; here numBytes is compared with 10 and
// refused.
bool fitsIn(uint64_t position, uint64_t numBytes, uint64_t end)
{
    return position <= end && numBytes <= end - position;
}
} // namespace

// ---------------------------------------------------------------------------------------------

DocumentSource::DocumentSource(juce::InputStream& stream) : in(&stream)
{
    // The block is borrowed, not copied. Positions count from the start of the block, whatever the
    // stream's current position is.
    if (auto* m = dynamic_cast<juce::MemoryInputStream*>(&stream))
    {
        memory = static_cast<const uint8_t*>(m->getData());
        memorySize = m->getDataSize();
    }
}

// Can be negative when a stream does not know its length; openRoot then leaves out its truncation
// test.
juce::int64 DocumentSource::totalLength() const
{
    return memory != nullptr ? static_cast<juce::int64>(memorySize) : in->getTotalLength();
}

// Null means either that the source is not in memory or that the range does not fit. A caller that
// falls back to read() gets the format error in the second case.
const uint8_t* DocumentSource::memoryAt(uint64_t position, uint64_t numBytes) const
{
    if (memory == nullptr || !fitsIn(position, numBytes, memorySize))
        return nullptr;
    return memory + position;
}

void DocumentSource::read(uint64_t position, void* dest, size_t numBytes) const
{
    if (memory != nullptr)
    {
        if (!fitsIn(position, numBytes, memorySize))
            throwFormatError();
        std::memcpy(dest, memory + position, numBytes);
        return;
    }
    // Every reader of this stream shares its one position, so each read has to seek first.
    if (!in->setPosition(static_cast<juce::int64>(position)))
        throwFormatError();
    readExactly(*in, dest, numBytes);
}

uint8_t DocumentSource::readByte(uint64_t position) const
{
    if (memory != nullptr)
    {
        if (position >= memorySize)
            throwFormatError();
        return memory[position];
    }
    uint8_t b;
    read(position, &b, 1);
    return b;
}

// The width must be 1 to 8, the size of the local buffer and of the result.
uint64_t DocumentSource::readLE(uint64_t position, int width) const
{
    uint8_t bytes[8];
    if (memory != nullptr)
    {
        if (!fitsIn(position, static_cast<uint64_t>(width), memorySize))
            throwFormatError();
        return loadLE(memory + position, width);
    }
    read(position, bytes, static_cast<size_t>(width));
    return loadLE(bytes, width);
}

juce::String DocumentSource::readString(uint64_t position, uint64_t numBytes) const
{
    // Returns before the range check, so an empty text is accepted at any position.
    if (numBytes == 0)
        return {};
    if (memory != nullptr)
    {
        if (!fitsIn(position, numBytes, memorySize))
            throwFormatError();
        // Decodes in place; the bytes are not copied into a buffer first.
        return decodeText(reinterpret_cast<const char*>(memory + position), static_cast<size_t>(numBytes));
    }
    if (!in->setPosition(static_cast<juce::int64>(position)))
        throwFormatError();
    return readText(*in, numBytes);
}

// ---------------------------------------------------------------------------------------------

const FieldEntry* RecordFields::find(uint32_t id) const
{
    // The result points into entries, so it must not be kept once the fields are refilled for
    // another record.
    if (!sorted)
    {
        for (const auto& e : entries)
            if (e.id == id)
                return &e;
        return nullptr;
    }
    // Sorted by id, then by written position, so the first match is the first written.
    auto it = std::lower_bound(entries.begin(), entries.end(), id,
                               [](const FieldEntry& e, uint32_t value) { return e.id < value; });
    return it != entries.end() && it->id == id ? &*it : nullptr;
}

// Has to run after the last field was added, as find() relies on the flag set here. Sixteen fields
// stay in written order, seventeen are sorted. Position breaks ties between equal ids, which keeps
// the first written one in front.
void RecordFields::finish()
{
    // A short record is searched in written order; a sorted one yields the same first match.
    sorted = entries.size() > 16;
    if (sorted)
        std::sort(entries.begin(), entries.end(),
                  [](const FieldEntry& a, const FieldEntry& b)
                  { return a.id != b.id ? a.id < b.id : a.position < b.position; });
}

// ---------------------------------------------------------------------------------------------

size_t ElementCache::slotOf(uint32_t id) const
{
    // The low bits of the product depend only on the low bits of the id, so they are shifted out.
    // The mask stands in for a modulo and needs a power-of-two number of slots.
    return static_cast<size_t>((id * 0x9E3779B1u) >> 7) & (slots.size() - 1);
}

const ElementInfo* ElementCache::find(uint32_t id) const
{
    if (slots.empty())
    {
        for (const auto& e : entries)
            if (e.id == id)
                return &e;
        return nullptr;
    }
    // Linear probing without a bound: it ends because store() keeps at least half of the slots
    // empty, so a zero slot is reached sooner or later.
    for (size_t s = slotOf(id);; s = (s + 1) & (slots.size() - 1))
    {
        if (slots[s] == 0)
            return nullptr;
        // A slot holds the entry's index plus one, which leaves zero free to mean empty.
        const auto& e = entries[slots[s] - 1];
        if (e.id == id)
            return &e;
    }
}

void ElementCache::store(const ElementInfo& info)
{
    // An id that is already known is overwritten in place. The index stays valid and the element
    // stored last is the one find() returns.
    if (auto* existing = find(info.id))
    {
        const_cast<ElementInfo&>(*existing) = info;
        return;
    }
    entries.push_back(info);
    if (entries.size() <= linearLimit)
        return;
    // Also true when the list first outgrows linearLimit, as there are no slots yet; that is how
    // the index comes into being.
    if (slots.size() < entries.size() * 2)
    {
        rebuildIndex();
        return;
    }
    auto s = slotOf(info.id);
    while (slots[s] != 0)
        s = (s + 1) & (slots.size() - 1);
    // After the push the entry count equals the new entry's index plus one, the form that slots
    // hold.
    slots[s] = static_cast<uint32_t>(entries.size());
}

void ElementCache::rebuildIndex()
{
    // Doubling from 64 keeps the count a power of two for slotOf(), and four slots per entry leave
    // room to grow. With 20 entries n becomes 128, which lasts until the 65th entry, when 128 is
    // less than 130.
    size_t n = 64;
    while (n < entries.size() * 4)
        n *= 2;
    // Must come before the loop, since slotOf() takes its mask from slots.size().
    slots.assign(n, 0);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto s = slotOf(entries[i].id);
        while (slots[s] != 0)
            s = (s + 1) & (n - 1);
        slots[s] = static_cast<uint32_t>(i + 1);
    }
}

// ---------------------------------------------------------------------------------------------

ImmediateReaderBackend::ImmediateReaderBackend(const DocumentSource& source, uint64_t regionStart,
                                               uint64_t regionSize, ImmediateReaderCachingPolicy policy)
    : src(source), start(regionStart), size(regionSize), caching(policy), scanPosition(regionStart)
{
}

ElementInfo ImmediateReaderBackend::readHeader(uint64_t position, uint64_t end) const
{
    uint8_t h[objectHeaderLength];
    // Fetches the longest header, 14 bytes, in one read, cut off at the end of the object. For
    // shorter headers the surplus is payload and is ignored. The position must not lie beyond end,
    // or the subtraction would wrap.
    const auto available = std::min<uint64_t>(sizeof(h), end - position);
    // Five bytes are the id and the type, which must be known before the rest of the header has a
    // length.
    if (available < 5)
        throwFormatError();
    src.read(position, h, static_cast<size_t>(available));

    ElementInfo info;
    info.id = static_cast<uint32_t>(loadLE(h, 4));
    info.type = h[4];
    if (!isValidElementType(info.type))
        throwTypeError();
    const int rest = headerRestLength(info.type);
    // A small property needs 5 + 2 = 7 bytes and an object 5 + 9 = 14, so an element near the end
    // may pass the first test and fail here.
    if (static_cast<uint64_t>(5 + rest) > available)
        throwFormatError();
    // The width of the size field depends on the type: one byte for a small property, four for a
    // property, eight for the rest. Kind or checksum, where there is one, follows the size.
    switch (info.type)
    {
    case 0:
        info.size = loadLE(h + 5, 8);
        info.checksum = h[13];
        break;
    case 16:
        info.size = h[5];
        info.kind = h[6];
        break;
    case 17:
        info.size = loadLE(h + 5, 4);
        info.kind = h[9];
        break;
    default:
        info.size = loadLE(h + 5, 8);
        break;
    }
    info.payloadPosition = position + 5 + static_cast<uint64_t>(rest);
    // An element reaching past its object is damage, not something to read around.
    if (!fitsIn(info.payloadPosition, info.size, end))
        throwFormatError();
    return info;
}

std::optional<ElementInfo> ImmediateReaderBackend::findElement(uint32_t id) const
{
    const uint64_t end = start + size;
    // Without a cache each lookup walks the headers from the start of the object and stops at the
    // first match. A header is at least 7 bytes long, so the walk advances even over empty
    // payloads.
    if (caching == ImmediateReaderCachingPolicy::none)
    {
        for (uint64_t pos = start; pos < end;)
        {
            const auto info = readHeader(pos, end);
            if (info.id == id)
                return info;
            pos = info.payloadPosition + info.size;
        }
        return std::nullopt;
    }

    if (const auto* hit = cache.find(id))
        return *hit;
    // Picks up where the last lookup stopped and caches each header it passes, so no header is
    // read twice. Because this const method changes the cache and the scan position, two threads
    // must not use one backend at the same time.
    while (!scanComplete && scanPosition < end)
    {
        const auto info = readHeader(scanPosition, end);
        cache.store(info);
        scanPosition = info.payloadPosition + info.size;
        if (info.id == id)
            return info;
    }
    scanComplete = true;
    return std::nullopt;
}

// Throws at the first malformed header directly inside this object. Nested objects are stepped
// over by their size, so their contents are checked only when they are read.
void ImmediateReaderBackend::scanAll() const
{
    // Id 0 is no key's hash: the lookup passes, and so caches, the whole object.
    if (caching != ImmediateReaderCachingPolicy::none)
        findElement(0);
}

// ---------------------------------------------------------------------------------------------

SubregionStream::SubregionStream(juce::InputStream& parentStream, uint64_t windowStart, uint64_t windowLength)
    : parent(parentStream), start(windowStart), length(windowLength)
{
}

int SubregionStream::read(void* dest, int numBytes)
{
    // The position may lie past the window, because setPosition() sets no upper limit; testing it
    // here keeps the subtraction below from wrapping.
    if (numBytes <= 0 || position >= length)
        return 0;
    const auto n = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(numBytes), length - position));
    // Whoever else uses the parent may have moved it, so the window's own position is restored
    // before each read.
    if (!parent.setPosition(static_cast<juce::int64>(start + position)))
        return 0;
    const int got = parent.read(dest, n);
    if (got > 0)
        position += static_cast<uint64_t>(got);
    return std::max(got, 0);
}

bool SubregionStream::setPosition(juce::int64 newPosition)
{
    // Negative targets become 0. A target past the end is kept as it is, and read() then returns
    // 0.
    position = static_cast<uint64_t>(std::max<juce::int64>(newPosition, 0));
    return true;
}

void SubregionStream::skipNextBytes(juce::int64 numBytes)
{
    // Stops at the end of the window: with length 10 and position 8, skipping 5 leads to 10.
    if (numBytes > 0)
        position = std::min(length, position + static_cast<uint64_t>(numBytes));
}

// ---------------------------------------------------------------------------------------------

uint8_t readFixedUInt8(juce::InputStream& in)
{
    uint8_t b;
    readExactly(in, &b, 1);
    return b;
}

uint16_t readFixedUInt16(juce::InputStream& in)
{
    uint8_t b[2];
    readExactly(in, b, 2);
    return static_cast<uint16_t>(loadLE(b, 2));
}

int32_t readFixedInt32(juce::InputStream& in)
{
    uint8_t b[4];
    readExactly(in, b, 4);
    // Goes through uint32_t so that the 32 bits are taken as they are: four bytes FF give -1.
    return static_cast<int32_t>(static_cast<uint32_t>(loadLE(b, 4)));
}

uint16_t readFixedInt16(juce::InputStream& in, uint64_t payloadSize)
{
    // Payloads of zero to two bytes are accepted. A single byte is widened with zeros, not with
    // its sign, so FF gives 255.
    if (payloadSize > 2)
        throwWrongPropertySize();
    if (payloadSize == 0)
        return 0;
    uint8_t b[2];
    readExactly(in, b, payloadSize);
    return static_cast<uint16_t>(loadLE(b, static_cast<int>(payloadSize)));
}

uint64_t readCompressedSize(juce::InputStream& in)
{
    const int width = readFixedUInt8(in);
    // An unknown width counts as size 0, with only the width byte consumed. A valid example is 02
    // 2C 01: width 2, value 300.
    if (width != 1 && width != 2 && width != 4 && width != 8)
        return 0;
    uint8_t b[8];
    readExactly(in, b, static_cast<uint64_t>(width));
    return loadLE(b, width);
}

juce::String readStringPayload(juce::InputStream& in, uint64_t maxBytes)
{
    const auto n = readCompressedSize(in);
    // Both tests come before any text is read. A negative remaining count means the stream can't
    // tell; then readText() fails once the bytes run out.
    if (n > maxBytes)
        throwFormatError();
    const auto remaining = in.getNumBytesRemaining();
    if (remaining >= 0 && n > static_cast<uint64_t>(remaining))
        throwFormatError();
    return readText(in, n);
}

uint64_t readFixedPayload(const DocumentSource& source, uint64_t position, const PayloadDescriptor& d,
                          int width)
{
    // The descriptor has to say the same about compactness as the function called; a mismatch is a
    // type error even if the size would fit.
    if (d.compact)
        throw SerializationElementTypeError(readingUncompressedAsCompressedText);
    if (d.size != static_cast<uint64_t>(width))
        throwWrongPropertySize();
    return source.readLE(position, width);
}

int32_t readCompactInt32Payload(const DocumentSource& source, uint64_t position, const PayloadDescriptor& d)
{
    if (!d.compact)
        throw SerializationElementTypeError(readingCompressedAsUncompressedText);
    // The narrow casts restore the sign: the single byte FE gives -2. Since
    // throwWrongPropertySize() does not return, the default case needs no value.
    switch (d.size)
    {
    case 1:
        return static_cast<int8_t>(source.readByte(position));
    case 2:
        return static_cast<int16_t>(source.readLE(position, 2));
    case 4:
        return static_cast<int32_t>(static_cast<uint32_t>(source.readLE(position, 4)));
    default:
        throwWrongPropertySize();
    }
}

uint16_t readCompactUInt16Payload(const DocumentSource& source, uint64_t position, const PayloadDescriptor& d)
{
    if (!d.compact)
        throw SerializationElementTypeError(readingCompressedAsUncompressedText);
    // Unsigned values are widened with zeros, so the single byte FF gives 255.
    if (d.size == 1)
        return source.readByte(position);
    if (d.size == 2)
        return static_cast<uint16_t>(source.readLE(position, 2));
    throwWrongPropertySize();
}

uint8_t readCompactUInt8Payload(const DocumentSource& source, uint64_t position, const PayloadDescriptor& d)
{
    if (!d.compact)
        throw SerializationElementTypeError(readingCompressedAsUncompressedText);
    if (d.size != 1)
        throwWrongPropertySize();
    return source.readByte(position);
}
} // namespace SerializationV2Detail

// =============================================================================================

using namespace SerializationV2Detail;

namespace
{
// Opens the root: magic, object type, header checksum, and a payload that fits in the stream.
ImmediateReaderBackend openRoot(juce::InputStream& stream, ImmediateReaderCachingPolicy policy)
{
    DocumentSource source(stream);
    // The document starts at the stream's current position, so it may be embedded behind other
    // data.
    const auto start = static_cast<uint64_t>(std::max<juce::int64>(stream.getPosition(), 0));
    uint8_t h[rootHeaderLength];
    source.read(start, h, sizeof(h));
    // The 18 bytes are the magic at 0, the id at 4, the type at 8, the size at 9 and the checksum
    // at 17. The root must be an object, type 0.
    if (std::memcmp(h, magic, 4) != 0 || h[8] != 0)
        throwFormatError();
    const auto id = static_cast<uint32_t>(loadLE(h + 4, 4));
    const auto size = loadLE(h + 9, 8);
    // Tested before the size is used, so a flipped bit in id or size is reported as damage instead
    // of leading to a wrong payload range.
    if (h[17] != headerChecksum(id, 0, size))
        throwFormatError();
    const auto payloadStart = start + rootHeaderLength;
    const auto total = source.totalLength();
    if (total >= 0 && !fitsIn(payloadStart, size, static_cast<uint64_t>(total)))
        throwFormatError(); // truncated
    ImmediateReaderBackend backend(source, payloadStart, size, policy);
    // With caching on, this reads all top-level headers now, so damage among them makes the
    // Reader's constructor throw rather than some later getter.
    backend.scanAll();
    return backend;
}

PayloadDescriptor compactDescriptor(const ElementInfo& e)
{
    return {e.size, true, false};
}
PayloadDescriptor fixedDescriptor(const ElementInfo& e)
{
    return {e.size, false, false};
}
} // namespace

Reader::Reader(juce::InputStream& stream, CachingPolicy policy) : backend(openRoot(stream, policy)) {}

// Buffered streams are read without a cache: opening checks only the root header, and each lookup
// walks its object again from the start.
Reader::Reader(juce::BufferedInputStream& stream) : backend(openRoot(stream, CachingPolicy::none)) {}

std::optional<ElementInfo> Reader::findElement(uint32_t key) const
{
    return backend.findElement(key);
}

ElementInfo Reader::requireElement(uint32_t key, ElementType type) const
{
    const auto e = backend.findElement(key);
    if (!e)
        throwNotFound();
    if (!e->is(type))
        throwTypeError();
    return *e;
}

Reader Reader::child(uint32_t key) const
{
    const auto e = requireElement(key, ElementType::object);
    // The child starts with an empty cache. Keep the returned Reader when reading several
    // properties, since another call scans the child's headers afresh.
    return Reader(ImmediateReaderBackend(backend.source(), e.payloadPosition, e.size, backend.policy()));
}

Reader Reader::object(const ElementPath& path) const
{
    if (path.empty())
        throwIdError();
    // Follows the path one key at a time, so {a, b} is child(a) and then child(b). A missing step
    // raises the not-found error, a step that is no object the type error.
    Reader r = child(path[0]);
    for (int i = 1; i < path.size(); ++i)
        r = r.child(path[i]);
    return r;
}

// An absent key and an element of another type both give nullopt, but a malformed header met
// during the lookup still throws.
std::optional<Reader> Reader::findObject(uint32_t key) const
{
    const auto e = backend.findElement(key);
    if (!e || !e->is(ElementType::object))
        return std::nullopt;
    return Reader(ImmediateReaderBackend(backend.source(), e->payloadPosition, e->size, backend.policy()));
}

bool Reader::readBoolProperty(uint32_t key, bool defaultValue) const
{
    const auto e = backend.findElement(key);
    // A stored but empty value also means the default. Otherwise the first payload byte decides,
    // and anything but zero is true.
    if (!e || !e->is(ElementType::smallProperty, ValueKind::boolean) || e->size == 0)
        return defaultValue;
    return backend.source().readByte(e->payloadPosition) != 0;
}

int32_t Reader::readIntProperty(uint32_t key, int32_t defaultValue) const
{
    const auto e = backend.findElement(key);
    // Sizes 0 and 3 give the default, 1, 2 and 4 are decoded, and larger ones raise the size error
    // in the payload reader.
    if (!e || !e->is(ElementType::smallProperty, ValueKind::signedInt) || e->size == 0 || e->size == 3)
        return defaultValue;
    return readCompactInt32Payload(backend.source(), e->payloadPosition, compactDescriptor(*e));
}

int8_t Reader::readInt8Property(uint32_t key, int8_t defaultValue) const
{
    const auto e = backend.findElement(key);
    if (!e || !e->is(ElementType::smallProperty, ValueKind::signedInt) || e->size == 0)
        return defaultValue;
    // A wider integer is refused rather than truncated: a stored 300 takes two bytes and throws
    // here.
    if (e->size != 1)
        throwWrongPropertySize();
    return static_cast<int8_t>(
        readCompactInt32Payload(backend.source(), e->payloadPosition, compactDescriptor(*e)));
}

uint8_t Reader::readByteProperty(uint32_t key, uint8_t defaultValue) const
{
    const auto e = backend.findElement(key);
    if (!e || !e->is(ElementType::smallProperty, ValueKind::unsignedInt) || e->size == 0)
        return defaultValue;
    return readCompactUInt8Payload(backend.source(), e->payloadPosition, compactDescriptor(*e));
}

// The byte is returned as stored, without a test against any enum's range, so the caller must
// check it before casting.
uint8_t Reader::readEnumByte(uint32_t key, uint8_t defaultValue) const
{
    const auto e = backend.findElement(key);
    if (!e || !e->is(ElementType::smallProperty, ValueKind::enum8) || e->size == 0)
        return defaultValue;
    return readCompactUInt8Payload(backend.source(), e->payloadPosition, compactDescriptor(*e));
}

uint16_t Reader::readUInt16Property(uint32_t key, uint16_t defaultValue) const
{
    const auto e = backend.findElement(key);
    if (!e || !e->is(ElementType::smallProperty, ValueKind::unsignedInt) || e->size == 0)
        return defaultValue;
    return readCompactUInt16Payload(backend.source(), e->payloadPosition, compactDescriptor(*e));
}

float Reader::readFloatProperty(uint32_t key, float defaultValue) const
{
    const auto e = backend.findElement(key);
    if (!e || !e->is(ElementType::property, ValueKind::floatingPoint))
        return defaultValue;
    // Exactly four bytes are required; an eight-byte double under this key throws instead of being
    // converted. The bits are then copied unchanged into the float.
    const auto bits =
        static_cast<uint32_t>(readFixedPayload(backend.source(), e->payloadPosition, fixedDescriptor(*e), 4));
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

double Reader::readDoubleProperty(uint32_t key, double defaultValue) const
{
    const auto e = backend.findElement(key);
    if (!e || !e->is(ElementType::property, ValueKind::floatingPoint))
        return defaultValue;
    const auto bits = readFixedPayload(backend.source(), e->payloadPosition, fixedDescriptor(*e), 8);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

juce::String Reader::readStringProperty(uint32_t key, const juce::String& defaultValue,
                                        uint64_t maxBytes) const
{
    const auto e = backend.findElement(key);
    // An element with no payload at all gives the default, not an empty text.
    if (!e || !e->is(ElementType::property, ValueKind::string) || e->size == 0)
        return defaultValue;
    ReadCursor c(backend.source(), e->payloadPosition, e->payloadPosition + e->size, maxBytes);
    return c.readString();
}

bool Reader::readBytesProperty(uint32_t key, void* dest, size_t numBytes) const
{
    const auto e = backend.findElement(key);
    // A longer payload is accepted and its surplus ignored; a shorter one returns false and leaves
    // dest untouched.
    if (!e || !e->is(ElementType::property, ValueKind::rawBytes) || e->size < numBytes)
        return false;
    backend.source().read(e->payloadPosition, dest, numBytes);
    return true;
}

bool Reader::readBytes3Property(uint32_t key, std::array<uint8_t, 3>& bytes) const
{
    // Read into a local first, so the caller's array changes only after all three bytes have
    // arrived.
    std::array<uint8_t, 3> value;
    if (!readBytesProperty(key, value.data(), value.size()))
        return false;
    bytes = value;
    return true;
}

std::array<uint8_t, 16> Reader::readBytes16Property(uint32_t key,
                                                    const std::array<uint8_t, 16>& defaultValue) const
{
    std::array<uint8_t, 16> value;
    return readBytesProperty(key, value.data(), value.size()) ? value : defaultValue;
}

juce::Range<int> Reader::readRangeProperty(uint32_t key, juce::Range<int> defaultValue) const
{
    const auto e = backend.findElement(key);
    if (!e || !e->is(ElementType::property, ValueKind::range))
        return defaultValue;
    if (e->size != 8)
        throwWrongPropertySize();
    const auto first =
        static_cast<int32_t>(static_cast<uint32_t>(backend.source().readLE(e->payloadPosition, 4)));
    const auto second =
        static_cast<int32_t>(static_cast<uint32_t>(backend.source().readLE(e->payloadPosition + 4, 4)));
    // An end before the start is raised to the start, so a stored pair 10, 4 becomes the empty
    // range at 10.
    return {first, std::max(first, second)};
}

// For values that already hold something sensible: an absent, empty or differently typed property
// leaves value as it was.
void Reader::readBytePropertyKeep(uint32_t key, uint8_t& value) const
{
    const auto e = backend.findElement(key);
    if (!e || !e->is(ElementType::smallProperty, ValueKind::unsignedInt) || e->size == 0)
        return;
    value = readCompactUInt8Payload(backend.source(), e->payloadPosition, compactDescriptor(*e));
}

uint8_t Reader::requireByteProperty(uint32_t key) const
{
    const auto e = backend.findElement(key);
    if (!e)
        throwNotFound();
    if (!e->is(ElementType::smallProperty, ValueKind::unsignedInt))
        throwTypeError();
    // The key is required but its payload may be empty, which reads as 0.
    if (e->size == 0)
        return 0;
    return readCompactUInt8Payload(backend.source(), e->payloadPosition, compactDescriptor(*e));
}

void Reader::readRecordFields(ReadCursor& c, RecordFields& fields)
{
    // Clearing first lets one RecordFields be reused from record to record.
    fields.clear();
    const auto recordSize = c.readLE(8);
    c.require(recordSize);
    const auto recordStart = c.position();
    // Moves the cursor past the whole record before its fields are parsed. The fields are read by
    // absolute position, so the cursor already stands behind this record when the function
    // returns.
    c.skip(recordSize);

    uint64_t offset = 0;
    const auto* memory = fields.source().memoryAt(recordStart, recordSize);
    while (offset < recordSize)
    {
        // A field header takes nine bytes: id 4, size 4, kind 1. A record of 10 bytes thus holds
        // one field with a one-byte payload.
        if (recordSize - offset < 9)
            throwFormatError();
        uint8_t h[9];
        if (memory != nullptr)
            std::memcpy(h, memory + offset, sizeof(h));
        else
            fields.source().read(recordStart + offset, h, sizeof(h));
        FieldEntry f;
        f.id = static_cast<uint32_t>(loadLE(h, 4));
        f.size = static_cast<uint32_t>(loadLE(h + 4, 4));
        f.kind = h[8];
        offset += 9;
        if (f.size > recordSize - offset)
            throwFormatError(); // a field reaching past its record
        // Only the place of the payload is noted; the bytes are fetched from the source when a
        // getter asks for them.
        f.position = recordStart + offset;
        offset += f.size;
        fields.add(f);
    }
    fields.finish();
}

bool Reader::readBoolField(const RecordFields& fields, uint32_t key, bool defaultValue)
{
    const auto* f = fields.find(key);
    if (f == nullptr || f->size == 0)
        return defaultValue;
    return fields.source().readByte(f->position) != 0;
}

uint8_t Reader::readByteField(const RecordFields& fields, uint32_t key, uint8_t defaultValue)
{
    const auto* f = fields.find(key);
    if (f == nullptr)
        return defaultValue;
    // Unlike the bool and string fields, an empty byte field is an error and does not fall back to
    // the default.
    if (f->size != 1)
        throwWrongPropertySize();
    return fields.source().readByte(f->position);
}

int8_t Reader::readInt8Field(const RecordFields& fields, uint32_t key, int8_t defaultValue)
{
    // The default travels through uint8_t and back unchanged: -1 becomes 255 and then -1 again.
    return static_cast<int8_t>(readByteField(fields, key, static_cast<uint8_t>(defaultValue)));
}

juce::String Reader::readStringField(const RecordFields& fields, uint32_t key,
                                     const juce::String& defaultValue, uint64_t maxBytes)
{
    const auto* f = fields.find(key);
    if (f == nullptr || f->size == 0)
        return defaultValue;
    ReadCursor c(fields.source(), f->position, f->position + f->size, maxBytes);
    return c.readString();
}

std::array<uint8_t, 16> readBytes16Or(const Reader& reader, uint32_t key,
                                      const std::array<uint8_t, 16>& defaultValue)
{
    const auto e = reader.findElement(key);
    // Needs exactly 16 bytes, whereas readBytes16Property also takes the first 16 of a longer
    // payload.
    if (!e || !e->is(ElementType::property, ValueKind::rawBytes) || e->size != 16)
        return defaultValue;
    std::array<uint8_t, 16> value;
    reader.getBackend().source().read(e->payloadPosition, value.data(), value.size());
    return value;
}

uint8_t readFlagOr(const Reader& reader, uint32_t key, uint8_t defaultValue)
{
    const auto e = reader.findElement(key);
    // The kind is left open, so a one-byte bool, integer or enum is accepted alike; other sizes
    // give the default without throwing.
    if (!e || !e->is(ElementType::smallProperty) || e->size != 1)
        return defaultValue;
    return reader.getBackend().source().readByte(e->payloadPosition);
}
} // namespace vek
