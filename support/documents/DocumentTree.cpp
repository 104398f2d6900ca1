/*
 * Loads a document into a tree of elements, lets a few property values be replaced and writes the
 * tree out again. TreeReader checks the root header and has TreeReaderBackend parse one level;
 * nested objects stay raw bytes until a path leads through them, when child() swaps the bytes for
 * a parsed object. Setters change just the element itself, so updateHeader() has to run before
 * writeTo(), which emits the stored sizes and checksums; writeDocument() keeps that order.
 * Malformed input is reported through the throw helpers.
 */
#include "support/documents/DocumentTree.h"

#include "support/documents/DocumentWriter.h"

namespace vek
{
namespace SerializationV2Detail
{
namespace
{
// Payloads of 2 GiB or more are not supported.
constexpr uint64_t maxPayload = 0x7FFFFFFF;

// Loops because a stream may deliver fewer bytes than asked for; a result of zero or less before
// the count is reached is a format error.
void readExact(juce::InputStream& in, void* dest, size_t numBytes)
{
    auto* d = static_cast<char*>(dest);
    while (numBytes > 0)
    {
        // read() takes an int, so the request is capped before the narrowing cast.
        const int got = in.read(d, static_cast<int>(std::min<size_t>(numBytes, maxReadChunk)));
        if (got <= 0)
            throwFormatError();
        d += got;
        numBytes -= static_cast<size_t>(got);
    }
}

// Fills the container with numBytes from the stream; it grows only with bytes that arrived.
template <typename Container>
void readPayload(juce::InputStream& in, Container& bytes, uint64_t numBytes)
{
    bytes.clear();
    while (numBytes > 0)
    {
        // At most 64 KiB is allocated ahead of the data, so a false huge size fails at the first
        // missing chunk. A size of 150000 is read as 65536, 65536 and 18928.
        const auto chunk = static_cast<size_t>(std::min<uint64_t>(numBytes, 65536));
        const auto old = bytes.size();
        bytes.resize(old + chunk);
        readExact(in, bytes.data() + old, chunk);
        numBytes -= chunk;
    }
}

// Measures the bytes held now rather than e.size. A parsed object answers with the size from its
// last updateHeader().
uint64_t payloadLength(const TreeElement& e)
{
    return std::visit(
        [](const auto& p) -> uint64_t
        {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, std::unique_ptr<TreeReaderBackend>>)
                return p->size;
            else
                return p.size();
        },
        e.payload);
}
} // namespace

TreeReaderBackend::TreeReaderBackend(uint32_t objectId, uint64_t objectSize, uint8_t objectChecksum)
    : id(objectId), size(objectSize), checksum(objectChecksum)
{
    children.max_load_factor(1.0f);
}

void TreeReaderBackend::parse(juce::InputStream& in, uint64_t numBytes)
{
    // A negative total means the stream can't tell its length; the check is then skipped and
    // missing bytes surface in readExact().
    const auto total = in.getTotalLength();
    const auto start = in.getPosition();
    if (total >= 0 && (start < 0 || numBytes > static_cast<uint64_t>(total - start)))
        throwFormatError(); // the object claims more than the stream holds

    uint64_t remaining = numBytes;
    while (remaining > 0)
    {
        uint8_t h[objectHeaderLength];
        // Id and type come first because the type decides how long the rest of the header is. Each
        // read is checked against remaining, so an element can't run past the end of its object.
        if (remaining < 5)
            throwFormatError();
        readExact(in, h, 5);
        remaining -= 5;

        TreeElement e;
        e.id = static_cast<uint32_t>(loadLE(h, 4));
        e.type = h[4];
        if (!isValidElementType(e.type))
            throwFormatError();
        const auto rest = static_cast<uint64_t>(headerRestLength(e.type));
        if (remaining < rest)
            throwFormatError();
        readExact(in, h + 5, static_cast<size_t>(rest));
        remaining -= rest;

        // After the five common bytes, an object has an 8-byte size and a checksum, type 16 a
        // 1-byte size and a kind, type 17 a 4-byte size and a kind, and the others just an 8-byte
        // size.
        switch (e.type)
        {
        case 0:
            e.size = loadLE(h + 5, 8);
            e.checksum = h[13];
            // The checksum covers id, type and size, not the payload.
            if (e.checksum != headerChecksum(e.id, 0, e.size))
                throwFormatError();
            break;
        case 16:
            e.size = h[5];
            e.kind = h[6];
            break;
        case 17:
            e.size = loadLE(h + 5, 4);
            e.kind = h[9];
            break;
        default:
            e.size = loadLE(h + 5, 8);
            break;
        }
        if (e.size > remaining || e.size > maxPayload)
            throwFormatError();
        remaining -= e.size;

        // The type fixes which alternative the variant holds; the getters and setters below rely
        // on this pairing in std::get.
        if (e.type == 16)
            readPayload(in, e.payload.emplace<TreeSmallPayload>(), e.size);
        else if (e.type == 17)
            readPayload(in, e.payload.emplace<TreePropertyPayload>(), e.size);
        else
            readPayload(in, e.payload.emplace<TreeRawBytes>(), e.size);

        // A repeated id keeps its first element.
        const auto elementId = e.id;
        // The id goes into order just when the insertion succeeded, so order and the map hold the
        // same ids, each once. A dropped duplicate is still consumed from the stream.
        if (children.emplace(elementId, std::move(e)).second)
            order.push_back(elementId);
    }
}

TreeElement& TreeReaderBackend::element(uint32_t childId)
{
    auto it = children.find(childId);
    if (it == children.end())
        throwNotFound();
    return it->second;
}

// Parsing copies the payloads out of the raw bytes, so those can be replaced afterwards. If it
// throws, the element keeps its raw bytes.
TreeReaderBackend& TreeReaderBackend::child(uint32_t childId)
{
    auto& e = element(childId);
    if (e.type != 0)
        throwTypeError();
    if (auto* raw = std::get_if<TreeRawBytes>(&e.payload))
    {
        auto parsed = std::make_unique<TreeReaderBackend>(e.id, e.size, e.checksum);
        PayloadInputStream<TreeRawBytes> in(*raw);
        parsed->parse(in, raw->size());
        e.payload = std::move(parsed); // only once the whole level parsed
    }
    return *std::get<std::unique_ptr<TreeReaderBackend>>(e.payload);
}

// Works bottom-up, since a parent's size includes its children's headers and payloads. An object
// holding one 1-byte small property gets size 5 + 2 + 1 = 8 and returns 22. For a parsed child the
// new size lives in its backend, not in the TreeElement around it.
uint64_t TreeReaderBackend::updateHeader()
{
    uint64_t sum = 0;
    for (auto& [childId, e] : children)
    {
        if (auto* parsed = std::get_if<std::unique_ptr<TreeReaderBackend>>(&e.payload))
            sum += (*parsed)->updateHeader();
        else
            sum += 5 + static_cast<uint64_t>(headerRestLength(e.type)) + payloadLength(e);
    }
    size = sum;
    checksum = headerChecksum(id, 0, size);
    return size + objectHeaderLength;
}

// Writes size and checksum as stored, so updateHeader() must have run after the last change.
bool TreeReaderBackend::writeTo(juce::OutputStream& out) const
{
    bool failed = false;
    ByteSink sink(out, failed);
    sink.appendLE(id, 4);
    sink.appendByte(0);
    sink.appendLE(size, 8);
    sink.appendByte(checksum);

    for (auto childId : order)
    {
        const auto& e = children.at(childId);
        if (auto* parsed = std::get_if<std::unique_ptr<TreeReaderBackend>>(&e.payload))
        {
            // The child writes straight to out, so bytes still buffered here must go first or they
            // would land behind it.
            sink.flush();
            // The call stands left of the || so that an earlier failure doesn't skip it.
            failed = !(*parsed)->writeTo(out) || failed;
            continue;
        }

        const auto length = payloadLength(e);
        sink.appendLE(e.id, 4);
        sink.appendByte(e.type);
        switch (e.type)
        {
        // An object reaching this case was never opened, so the size and checksum read from the
        // input still fit its bytes.
        case 0:
            sink.appendLE(e.size, 8);
            sink.appendByte(e.checksum);
            break;
        case 16:
            sink.appendByte(static_cast<uint8_t>(length));
            sink.appendByte(e.kind);
            break;
        case 17:
            sink.appendLE(length, 4);
            sink.appendByte(e.kind);
            break;
        default:
            sink.appendLE(length, 8);
            break;
        }
        std::visit(
            [&sink](const auto& p)
            {
                using P = std::decay_t<decltype(p)>;
                if constexpr (!std::is_same_v<P, std::unique_ptr<TreeReaderBackend>>)
                    sink.append(p.data(), p.size());
            },
            e.payload);
    }
    sink.flush();
    return !failed;
}
} // namespace SerializationV2Detail

using namespace SerializationV2Detail;

// The root header is 18 bytes: 4 of magic, then id, type 0, size and checksum laid out as in a
// nested object's header.
TreeReader::TreeReader(juce::InputStream& in, juce::OutputStream* out)
{
    uint8_t h[rootHeaderLength];
    readExact(in, h, sizeof(h));
    if (std::memcmp(h, magic, 4) != 0 || h[8] != 0)
        throwFormatError();
    const auto rootId = static_cast<uint32_t>(loadLE(h + 4, 4));
    const auto rootSize = loadLE(h + 9, 8);
    if (h[17] != headerChecksum(rootId, 0, rootSize))
        throwFormatError();

    owned = std::make_unique<TreeReaderBackend>(rootId, rootSize, h[17]);
    owned->stream = out;
    owned->parse(in, rootSize);
    // node points to the heap object, so it stays valid when the reader is moved.
    node = owned.get();
}

// The returned reader owns nothing and has no write-back stream of its own; its edits land in the
// shared tree.
TreeReader TreeReader::object(ElementPath path)
{
    if (path.empty())
        throwIdError();
    auto* o = node;
    for (int i = 0; i < path.size(); ++i)
        o = &o->child(path[i]);
    return TreeReader(*o);
}

// Opens an object for each key but the last: a path of three keys parses up to two levels and
// looks the third key up in the inner one.
TreeElement& TreeReader::elementAt(const ElementPath& path)
{
    const auto last = path.last();
    auto* o = node;
    for (int i = 0; i + 1 < path.size(); ++i)
        o = &o->child(path[i]);
    return o->element(last);
}

// A shorter payload is padded with zeros and a longer one is cut after three bytes.
std::array<uint8_t, 3> TreeReader::requireBytes3Property(ElementPath path)
{
    auto& e = elementAt(path);
    if (e.type != 17 || e.kind != static_cast<uint8_t>(ValueKind::rawBytes))
        throwTypeError();
    const auto& p = std::get<TreePropertyPayload>(e.payload);
    std::array<uint8_t, 3> bytes{};
    for (size_t i = 0; i < bytes.size() && i < p.size(); ++i)
        bytes[i] = static_cast<uint8_t>(p[i]);
    return bytes;
}

// An empty payload reads as 0; two or more bytes raise an error instead of being truncated.
uint8_t TreeReader::requireByteProperty(ElementPath path)
{
    auto& e = elementAt(path);
    if (e.type != 16 || e.kind != static_cast<uint8_t>(ValueKind::unsignedInt))
        throwTypeError();
    const auto& p = std::get<TreeSmallPayload>(e.payload);
    if (p.size() > 1)
        throwWrongPropertySize();
    return p.empty() ? 0 : static_cast<uint8_t>(p[0]);
}

// Replaces an existing property of this object, whatever its old length; a missing key raises an
// error rather than adding one. Enclosing sizes stay outdated until updateHeader().
void TreeReader::setBytes3Property(uint32_t key, const std::array<uint8_t, 3>& bytes)
{
    auto& e = node->element(key);
    if (e.type != 17 || e.kind != static_cast<uint8_t>(ValueKind::rawBytes))
        throwTypeError();
    auto& p = std::get<TreePropertyPayload>(e.payload);
    auto* b = reinterpret_cast<const std::byte*>(bytes.data());
    p.assign(b, b + bytes.size());
    e.size = p.size();
}

// The payload is the compact byte count followed by the UTF-8 bytes without a terminator, the same
// form Writer::writeStringProperty() produces.
void TreeReader::setStringProperty(ElementPath path, const juce::String& value)
{
    auto& e = elementAt(path);
    if (e.type != 17 || e.kind != static_cast<uint8_t>(ValueKind::string))
        throwTypeError();
    const auto n = value.getNumBytesAsUTF8();
    uint8_t prefix[9];
    const auto prefixLength = encodeCompactSize(prefix, n);
    auto& p = std::get<TreePropertyPayload>(e.payload);
    p.clear();
    p.reserve(static_cast<size_t>(prefixLength) + n);
    auto* pb = reinterpret_cast<const std::byte*>(prefix);
    p.insert(p.end(), pb, pb + prefixLength);
    auto* sb = reinterpret_cast<const std::byte*>(value.toRawUTF8());
    p.insert(p.end(), sb, sb + n);
    e.size = p.size();
}

// Starts at node, so a nested reader writes its own object as the document's root.
bool TreeReader::writeDocument(juce::OutputStream& out)
{
    node->updateHeader();
    return out.write(magic, sizeof(magic)) && node->writeTo(out);
}

// Returns false when there is no stream, which includes readers obtained from object().
bool TreeReader::writeBack()
{
    if (node->stream == nullptr)
        return false;
    auto& out = *node->stream;
    return out.setPosition(0) && writeDocument(out);
}
} // namespace vek
