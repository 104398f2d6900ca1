// Packs of the older form: an XML manifest "pack.kxb" and presets in the older XML form.

#include "library/KXPackImportJob.h"

#include "engine/track/KXLegacyXmlState.h"
#include "state/KXManager.h"
#include "support/tables/KXTextTables.h"
#include "support/zip/ZipReader.h"

#include <cstdlib>

namespace
{
// 16 << 20 is 16777216 bytes, the limit for the manifest and for each preset entry alike.
constexpr juce::int64 maxXmlBytes = 16 << 20;

// Returns null for a negative index, an entry that cannot be read within the limit, and text that
// is not well-formed XML, so callers have one result to test.
std::unique_ptr<juce::XmlElement> parseEntry(vek::ZipReader& reader, int index)
{
    juce::MemoryBlock bytes;
    if (index < 0 || !reader.readEntry(index, bytes, maxXmlBytes))
        return nullptr;
    return juce::XmlDocument::parse(bytes.toString());
}
} // namespace

// Fills the current form's Manifest from the XML, so that the checks, the record, the samples and
// the finish run through the shared steps. Presets take their own way: each is converted into its
// final file first and then handed to installPreset. A preset that cannot be read is counted and
// skipped, while a stop request or a failed write ends the import with false.
bool KXPresetManager::ImportPackJob::importLegacyManifest(vek::ZipReader& reader, int entryIndex)
{
    const auto root = parseEntry(reader, entryIndex);
    const auto* samplesList = root != nullptr ? root->getChildByName("Samples") : nullptr;
    const auto* presetsList = root != nullptr ? root->getChildByName("Presets") : nullptr;
    if (root == nullptr || root->getTagName() != kx::LegacyPackTag || samplesList == nullptr ||
        presetsList == nullptr)
    {
        fail(KXPopupType::packImportError);
        return false;
    }

    // The same checks as the current form, on what this manifest names.
    KXPackArchive::Manifest m;
    m.name = root->getStringAttribute("name");
    m.author = root->getStringAttribute("author");
    m.description = root->getStringAttribute("description");
    m.image = root->getStringAttribute("image");
    for (const auto* s : samplesList->getChildIterator())
        m.samples.push_back(s->getAllSubText());
    for (const auto* p : presetsList->getChildIterator())
        m.presets.push_back({p->getStringAttribute("name"), {}});
    if (!isSafeToInstall(reader, m))
        return false;

    juce::File presetFolder;
    if (!installRecordAndSamples(reader, m, presetFolder))
        return false;

    const int count = presetsList->getNumChildElements();
    const auto step = presetStep((size_t)count);
    // i counts skipped children too, because the archive entry is found by position: when child 1
    // has no name, child 2 still reads presetEntry(2).
    for (int i = 0; i < count; ++i)
    {
        if (stopRequested())
            return false;
        advanceProgress(step);

        const auto* child = presetsList->getChildElement(i);
        const auto name = child->getStringAttribute("name");
        if (name.isEmpty())
            continue;
        if (isRepeatedPresetName(name))
        {
            countUnreadable(Outcome::unreadable);
            continue;
        }
        if (!factoryPack)
        {
            // A pack that is not the factory's cannot bring in a preset under a factory name or
            // the empty preset's name. Such a preset is passed over without counting as
            // unreadable.
            bool factoryName = name == kx::EmptyPresetName;
            link->use(
                [&](KXPresetManager& owner)
                {
                    const std::lock_guard<vek::RecursiveMutex> l(owner.contentLock);
                    factoryName = factoryName ||
                                  owner.factoryPresets.count(
                                      juce::String::charToString(KXPresetKeys::factoryPrefix) + name) != 0;
                });
            if (factoryName)
                continue;
        }

        const auto preset = parseEntry(reader, reader.findEntry(KXPackArchive::presetEntry(i)));
        if (preset == nullptr)
        {
            countUnreadable(Outcome::unreadable);
            continue;
        }

        std::array<uint16_t, 8> references{};
        for (int k = 0; k < 8; ++k)
        {
            const auto attribute = "s" + juce::String(k);
            if (!child->hasAttribute(attribute))
                continue;
            const auto index = std::atoi(child->getStringAttribute(attribute).toRawUTF8());
            // Stored one higher than the attribute, which leaves 0 for a slot without a reference:
            // "0" becomes 1 and "65534" becomes 65535, the largest uint16_t, while "-1" and
            // "65535" give 0.
            references[(size_t)k] = index >= 0 && index < 65535 ? (uint16_t)(index + 1) : uint16_t(0);
        }

        const auto target = presetFolder.getChildFile(name + ".kxp");
        std::array<uint8_t, 3> tags{};
        uint8_t level = 0;
        // A name with path parts, such as "../x", can resolve outside presetFolder; it is dropped
        // before anything is noted or written.
        if (!target.isAChildOf(presetFolder))
            continue;
        // The converter writes the file in place: noted before it lands.
        if (journal != nullptr && !journal->note(KXPackImportJournal::Kind::preset, target.getFileName()))
        {
            failWrite();
            return false;
        }
        if (!convertLegacyXmlState(*preset, target, tags, level))
        {
            countUnreadable(Outcome::unreadable);
            continue;
        }
        // No reader and no entry index are passed, as the converter has already put the file at
        // target; the tags and level it found go along as PresetInfo.
        const auto outcome = installPreset(nullptr, -1, name, target, references, PresetInfo{tags, level});
        if (outcome == Outcome::writeFailed)
        {
            failWrite();
            return false;
        }
        countUnreadable(outcome);
    }
    return finishInstall((size_t)count);
}
