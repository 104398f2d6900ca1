#pragma once

#include "support/documents/DocumentWriter.h"

#include <functional>

namespace vek
{
// Writes one document into a file through AtomicFileWriter: the old file is replaced only when
// every byte of the new document was written. Exceptions of writeContent leave the old file too.
bool writeDocumentFile(const juce::File& file, const std::function<void(Writer&)>& writeContent);

// Writes one document into memory (the plug-in state chunk); false when the stream refused bytes.
bool writeDocument(juce::MemoryBlock& destination, const std::function<void(Writer&)>& writeContent);
} // namespace vek
