#pragma once

#include <juce_core/juce_core.h>

// The library indexes are read as far as they go: a file cut short or damaged part-way still gives
// the elements that lie wholly before the damage.
namespace KXIndexDocument
{
// When the bytes begin with a sound document header, shortens the root to its top-level elements up
// to the first one that is cut short or damaged (size and header checksum rewritten), so that a
// reader sees those elements and misses the rest. Other bytes are left alone.
void trimToWholeElements(juce::MemoryBlock& bytes);
} // namespace KXIndexDocument
