#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vek
{
// Collects archive entries, each with a function that opens its data, and writes them as one zip
// archive (zip64 records where sizes or offsets need them). Each entry's source is opened only while
// that entry is written, so at most one is open at a time.
class ZipWriter
{
public:
    using Opener = std::function<std::unique_ptr<juce::InputStream>()>;

    struct Entry
    {
        Opener opener;
        int compressionLevel = 0; // 0 stores, 1..9 deflate
        juce::String path;        // forward slashes
        juce::int64 timeMs = 0;   // 0: no time known
    };

    ZipWriter() = default;
    ~ZipWriter() = default;

    // Queues the file's bytes under pathInArchive, dated with the file's modification time.
    void addFile(const juce::File& file, int compressionLevel, const juce::String& pathInArchive);
    void addEntry(Opener opener, int compressionLevel, const juce::String& path, juce::int64 timeMs);

    // Writes every queued entry in queue order. progress (may be null) goes from 0 by equal steps per
    // entry to 0.99, and 1.0 once the archive is complete. False with nothing queued, when an opener
    // gives no stream, when a source fails while it is read, or when the output refuses bytes; the
    // queue is then left as it was. On success the queue is emptied.
    bool writeToStream(juce::FileOutputStream& out, std::atomic<double>* progress);

    // Every entry gets the archive format's earliest date instead of its own, so that the same
    // entries always give the same bytes, whatever the files' times or the machine's time zone.
    void setUndated(bool shouldBeUndated) { undated = shouldBeUndated; }

    void clear() { entries.clear(); }
    size_t size() const { return entries.size(); }
    const std::vector<Entry>& getEntries() const { return entries; }

private:
    std::vector<Entry> entries;
    bool undated = false;

    JUCE_DECLARE_NON_COPYABLE(ZipWriter)
};
} // namespace vek
