#pragma once

#include <juce_core/juce_core.h>

// The library indexes are read as far as they go: a file cut short (a crash while an older version
// wrote it in place) still gives the elements that lie wholly before the cut.
namespace KXIndexDocument
{
// When the bytes begin with a sound document header whose root reaches past their end, shortens the
// root to what is there (size and header checksum rewritten). Other bytes are left alone.
void clampRootToLength(juce::MemoryBlock& bytes);
} // namespace KXIndexDocument
