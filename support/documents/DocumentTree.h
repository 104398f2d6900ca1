#pragma once

#include "support/documents/DocumentFormat.h"

#include <boost/container/small_vector.hpp>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <variant>
#include <vector>

namespace vek
{
namespace SerializationV2Detail
{
// A juce::InputStream over a byte container that it does not own.
template <typename Container>
class PayloadInputStream : public juce::InputStream
{
public:
    explicit PayloadInputStream(const Container& bytes) : data(bytes) {}

    juce::int64 getTotalLength() override { return static_cast<juce::int64>(data.size()); }
    bool isExhausted() override { return position >= data.size(); }
    juce::int64 getPosition() override { return static_cast<juce::int64>(position); }
    bool setPosition(juce::int64 newPosition) override
    {
        position = static_cast<size_t>(std::max<juce::int64>(newPosition, 0));
        return true;
    }
    int read(void* dest, int numBytes) override
    {
        if (numBytes <= 0 || position >= data.size())
            return 0;
        const auto n = std::min(static_cast<size_t>(numBytes), data.size() - position);
        std::memcpy(dest, data.data() + position, n);
        position += n;
        return static_cast<int>(n);
    }

private:
    const Container& data;
    size_t position = 0;
};

class TreeReaderBackend;

using TreeRawBytes = std::vector<std::byte>;
using TreeSmallPayload = boost::container::small_vector<std::byte, 8>;
using TreePropertyPayload = boost::container::small_vector<std::byte, 64>;

// One element of an object held in memory.
struct TreeElement
{
    uint32_t id = 0;
    uint8_t type = 0;
    uint8_t kind = 0;     // properties
    uint8_t checksum = 0; // objects
    uint64_t size = 0;
    // Raw bytes of an object not yet opened (and of record lists, sequences, reserved blocks),
    // the parsed object, or a property's value.
    std::variant<TreeRawBytes, std::unique_ptr<TreeReaderBackend>, TreeSmallPayload, TreePropertyPayload>
        payload;
};

// One parsed object of a document held in memory for editing.
class TreeReaderBackend
{
public:
    TreeReaderBackend(uint32_t objectId, uint64_t objectSize, uint8_t objectChecksum);

    juce::OutputStream* stream = nullptr; // the root's write-back target
    uint32_t id;
    uint8_t type = 0;
    uint64_t size;
    uint8_t checksum;
    std::unordered_map<uint32_t, TreeElement> children;

    // Reads numBytes of elements from the stream; objects' header checksums are verified.
    void parse(juce::InputStream& in, uint64_t numBytes);
    // The child object, parsed on first access.
    TreeReaderBackend& child(uint32_t childId);
    TreeElement& element(uint32_t childId); // raises "element not found"

    // Recomputes size and checksum here and in every parsed object below; returns size + 14.
    uint64_t updateHeader();
    // Writes this object's header and all its children; false when the stream refused bytes.
    bool writeTo(juce::OutputStream& out) const;

private:
    std::vector<uint32_t> order; // children in document order, written back in that order
};
} // namespace SerializationV2Detail

// A document read into memory so that a few values can be replaced in place and the whole
// written back with sizes and checksums recomputed. Nothing reaches the output until writeBack().
class TreeReader
{
public:
    // Checks the document header and parses the top level. out is where writeBack() writes.
    TreeReader(juce::InputStream& in, juce::OutputStream* out);
    TreeReader(TreeReader&&) noexcept = default;
    TreeReader& operator=(TreeReader&&) noexcept = default;

    // A reader referring to a nested object; the root reader must outlive it.
    TreeReader object(ElementPath path);

    std::array<uint8_t, 3> requireBytes3Property(ElementPath path);
    uint8_t requireByteProperty(ElementPath path);
    void setBytes3Property(uint32_t key, const std::array<uint8_t, 3>& bytes);
    void setStringProperty(ElementPath path, const juce::String& value);

    SerializationV2Detail::TreeReaderBackend& getBackend() { return *node; }

    // Recomputes the headers, sets the output's position to 0 and writes the whole document.
    bool writeBack();
    // The same onto any stream, from its current position.
    bool writeDocument(juce::OutputStream& out);

private:
    explicit TreeReader(SerializationV2Detail::TreeReaderBackend& object) : node(&object) {}
    SerializationV2Detail::TreeElement& elementAt(const ElementPath& path);

    std::unique_ptr<SerializationV2Detail::TreeReaderBackend> owned;
    SerializationV2Detail::TreeReaderBackend* node = nullptr;
};
} // namespace vek
