/*
 * Runs a caller's callback on a root Writer, over an atomically replaced file or a memory block,
 * and hands back what finish() reports.
 */
#include "support/documents/DocumentFile.h"

#include "support/AtomicFileWriter.h"

namespace vek
{
bool writeDocumentFile(const juce::File& file, const std::function<void(Writer&)>& writeContent)
{
    return AtomicFileWriter::write(file,
                                   [&writeContent](juce::OutputStream& out)
                                   {
                                       Writer root(out);
                                       writeContent(root);
                                       return root.finish();
                                   });
}

bool writeDocument(juce::MemoryBlock& destination, const std::function<void(Writer&)>& writeContent)
{
    // Passing false makes the new document replace what the block held instead of being appended
    // to it.
    juce::MemoryOutputStream out(destination, false);
    Writer root(out);
    writeContent(root);
    return root.finish();
}
} // namespace vek
