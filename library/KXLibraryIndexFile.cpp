/*
 * Turns a library snapshot into a document of keyed elements and back. The order in which write
 * lays the elements down decides what survives damage: the offer and the marks come before the
 * packs, and the factory file count comes last. read trims the bytes to whole elements, then fills
 * Contents part by part and ends at the first exception, returning what it has by then.
 */
#include "library/KXLibraryIndexFile.h"

#include "library/KXIndexDocument.h"
#include "support/documents/Documents.h"

#include <algorithm>
#include <cstdint>

namespace KXLibraryIndexFile
{
namespace
{
using namespace vek::literals;

constexpr uint32_t stateVersionKey = "stateVersion"_key;
constexpr uint32_t shouldDownloadFactoryKey = "shouldDownloadFactory"_key;
constexpr uint32_t favoriteKey = "favorite"_key;
constexpr uint32_t smartKey = "smart"_key;
constexpr uint32_t packsKey = "packs"_key;
constexpr uint32_t nameKey = "name"_key;
constexpr uint32_t authorKey = "author"_key;
constexpr uint32_t descriptionKey = "description"_key;
constexpr uint32_t imageKey = "image"_key;
constexpr uint32_t presetsKey = "presets"_key;
constexpr uint32_t samplesKey = "samples"_key;
constexpr uint32_t factoryFileCountKey = "factoryFileCount"_key;

// These hashes are what the files on disk hold. Were a key's text or the hash function to change,
// existing indexes would no longer be matched, so the build stops instead.
static_assert(shouldDownloadFactoryKey == 0xCB25031Cu && favoriteKey == 0x2CA135CDu &&
                  smartKey == 0xAE97E7D2u && packsKey == 0xEF09EE69u,
              "index keys");
static_assert(nameKey == 0x8D39BDE6u && authorKey == 0x4F7ABA56u && descriptionKey == 0x346F3B69u &&
                  imageKey == 0xB35135FAu && presetsKey == 0x35713697u,
              "pack record keys");

constexpr uint8_t currentVersion = 1;

// The writer pulls the strings one at a time: the first flag says that s was filled, the second
// that another follows. Two strings give (true, true) and then (true, false); an empty list gives
// (false, false) at once.
template <typename Strings>
void writeStrings(vek::Writer& w, uint32_t key, const Strings& strings)
{
    auto it = strings.begin();
    w.writeStringSetArray(key,
                          [&](juce::String& s)
                          {
                              if (it == strings.end())
                                  return std::make_pair(false, false);
                              s = *it++;
                              return std::make_pair(true, it != strings.end());
                          });
}
} // namespace

bool write(juce::OutputStream& out, const Snapshot& snapshot)
{
    vek::Writer w(out);
    w.writeByteProperty(stateVersionKey, currentVersion);
    w.writeBoolProperty(shouldDownloadFactoryKey, snapshot.shouldDownloadFactory);
    writeStrings(w, favoriteKey, snapshot.favorites);
    writeStrings(w, smartKey, snapshot.smart);
    w.writeRecords(packsKey, snapshot.packs.size(),
                   [&](size_t i)
                   {
                       const auto& pack = snapshot.packs[i];
                       w.writeStringField(nameKey, pack.name);
                       w.writeStringField(authorKey, pack.author);
                       w.writeStringField(descriptionKey, pack.description);
                       w.writeStringField(imageKey, pack.image);
                       w.writeStringSetField(presetsKey, pack.presets);
                       // The field is left out when no list was kept, and read looks for the field
                       // before it sets samples, so an unknown list is not mistaken for an empty
                       // one.
                       if (pack.samples)
                           w.writeStringSetField(samplesKey, *pack.samples);
                   });
    // The property is a signed 32-bit number: a count of 3000000000 is stored as 2147483647, where
    // a plain cast would turn it negative and read would make it 0.
    if (snapshot.factoryFileCount > 0)
        w.writeIntProperty(factoryFileCountKey, (int32_t)std::min<uint32_t>(snapshot.factoryFileCount, INT32_MAX));
    return w.finish();
}

Contents read(const void* data, size_t numBytes)
{
    Contents contents;
    try
    {
        // A copy, since trimming rewrites the header in place. The stream reads from this block
        // without copying it again, so the block has to outlive the stream and the reader.
        juce::MemoryBlock bytes(data, numBytes);
        KXIndexDocument::trimToWholeElements(bytes);
        juce::MemoryInputStream in(bytes, false);
        // Elements are found by a walk from the start, so a damaged one hides only what follows it.
        vek::Reader r(in, vek::Reader::CachingPolicy::none);
        // If this throws, headerRead stays false and every part stays empty, which tells a caller
        // that nothing was recovered.
        r.requireByteProperty(stateVersionKey); // any version reads the same way
        contents.headerRead = true;

        // An offer that is not in the document stays unset rather than becoming a default, so a
        // caller can tell the two apart.
        if (r.findElement(shouldDownloadFactoryKey))
            contents.shouldDownloadFactory = vek::readFlagOr(r, shouldDownloadFactoryKey, 1) != 0;

        // Set before the read and filled key by key, so the favourites read before an exception
        // are kept. The smart marks and the packs below work the same way.
        contents.favorites.emplace();
        r.readObjectArray(
            favoriteKey, [&](const juce::String& key) { contents.favorites->insert(key); }, vek::maxPathBytes);

        contents.smart.emplace();
        r.readObjectArray(
            smartKey, [&](const juce::String& key) { contents.smart->insert(key); }, vek::maxPathBytes);

        contents.packs.emplace();
        r.readRecords(packsKey,
                      [&](size_t, const vek::Reader::RecordFields& fields)
                      {
                          Snapshot::Pack pack;
                          pack.name = vek::Reader::readStringField(fields, nameKey, {}, vek::maxNameBytes);
                          pack.author = vek::Reader::readStringField(fields, authorKey, {}, vek::maxNameBytes);
                          pack.description = vek::Reader::readStringField(fields, descriptionKey, {});
                          pack.image = vek::Reader::readStringField(fields, imageKey, {}, vek::maxPathBytes);
                          // Read through a set, so a preset listed twice in the record comes out
                          // once.
                          KXPresetKeySet presets;
                          vek::Reader::readStringSetField(fields, presetsKey, presets, vek::maxPathBytes);
                          pack.presets.assign(presets.begin(), presets.end());
                          if (fields.find(samplesKey) != nullptr)
                              vek::Reader::readStringSetField(fields, samplesKey, pack.samples.emplace(),
                                                              vek::maxPathBytes);
                          // Appended only after all its fields were read: an exception in the
                          // middle of a pack loses that pack and keeps the ones before it.
                          contents.packs->push_back(std::move(pack));
                      });

        // A negative number counts as 0, the value for a factory set that was never installed.
        if (r.findElement(factoryFileCountKey))
            contents.factoryFileCount = (uint32_t)std::max(0, r.readIntProperty(factoryFileCountKey, 0));
    }
    catch (const std::exception&)
    {
        // A damaged index keeps what was read before the damage.
    }
    return contents;
}
} // namespace KXLibraryIndexFile
