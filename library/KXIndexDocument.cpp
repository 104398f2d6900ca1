/*
 * Walks the top-level elements by their header and payload lengths and writes the length of the
 * whole ones back as the root size. Only element types and lengths are checked; what lies inside a
 * payload is not looked at.
 */
#include "library/KXIndexDocument.h"

#include "support/documents/DocumentFormat.h"

#include <cstring>

namespace KXIndexDocument
{
void trimToWholeElements(juce::MemoryBlock& bytes)
{
    using namespace vek::SerializationV2Detail;

    if (bytes.getSize() < (size_t)rootHeaderLength)
        return;

    auto* h = static_cast<uint8_t*>(bytes.getData());
    if (std::memcmp(h, magic, 4) != 0 || h[8] != 0)
        return;

    const auto id = static_cast<uint32_t>(loadLE(h + 4, 4));
    const auto size = loadLE(h + 9, 8);
    if (h[17] != headerChecksum(id, 0, size))
        return; // a damaged header stays damaged

    // A stored size beyond the buffer is cut to the bytes present, so the walk cannot read past
    // them.
    const uint64_t end =
        rootHeaderLength + std::min<uint64_t>(size, bytes.getSize() - (size_t)rootHeaderLength);
    uint64_t position = rootHeaderLength;

    while (end - position >= 5)
    {
        const auto* e = h + position;
        const uint8_t type = e[4];
        if (!isValidElementType(type))
            break;
        const uint64_t headerLength = 5 + (uint64_t)headerRestLength(type);
        if (end - position < headerLength)
            break;

        const uint64_t payload = type == 16 ? e[5] : type == 17 ? loadLE(e + 5, 4) : loadLE(e + 5, 8);
        // Compared with what is left instead of added to position, since a damaged 8-byte length
        // could overflow the sum.
        if (payload > end - position - headerLength)
            break;
        position += headerLength + payload;
    }

    const auto whole = position - rootHeaderLength;
    if (whole == size)
        return;
    storeLE(h + 9, whole, 8);
    h[17] = headerChecksum(id, 0, whole);
}
} // namespace KXIndexDocument
