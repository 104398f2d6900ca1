#include "library/KXIndexDocument.h"

#include "support/documents/DocumentFormat.h"

#include <cstring>

namespace KXIndexDocument
{
void clampRootToLength(juce::MemoryBlock& bytes)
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

    const auto available = static_cast<uint64_t>(bytes.getSize() - (size_t)rootHeaderLength);
    if (size <= available)
        return;

    storeLE(h + 9, available, 8);
    h[17] = headerChecksum(id, 0, available);
}
} // namespace KXIndexDocument
