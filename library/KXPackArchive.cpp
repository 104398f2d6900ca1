/*
 * Turns a pack's manifest into a keyed binary record and back, and supplies the entry names for
 * its presets and samples. Writing goes through vek::Writer; reading lets vek::Reader find each
 * element by key and then walks the raw payload with Cursor, which checks bounds at each step. The
 * layout of the preset records exists only as matching code in writeManifest and readManifest, so
 * the two must change together. The name checks at the end are separate: readManifest does not
 * call them, and a caller has to do so before using the names as file names.
 */
#include "library/KXPackArchive.h"

#include "library/KXPresetKeys.h"
#include "support/documents/Documents.h"

namespace KXPackArchive
{
namespace
{
using namespace vek::literals;

constexpr uint32_t stateVersionKey = "stateVersion"_key;
constexpr uint32_t nameKey = "name"_key;
constexpr uint32_t authorKey = "author"_key;
constexpr uint32_t descriptionKey = "description"_key;
constexpr uint32_t imageKey = "image"_key;
constexpr uint32_t presetsKey = "presets"_key;
constexpr uint32_t numOfPresetsKey = "numOfPresets"_key;
constexpr uint32_t samplesKey = "samples"_key;
// The keys are part of the stored format. If a spelling or the hash behind _key changed, the build
// stops here instead of producing manifests under other keys.
static_assert(nameKey == 0x8D39BDE6u && presetsKey == 0x35713697u && samplesKey == 0x5C26F3BCu &&
                  numOfPresetsKey == 0xDD59C622u && imageKey == 0xB35135FAu,
              "manifest keys");

// Walks a payload of compact numbers and strings; any overrun or NUL inside a text spoils it.
struct Cursor
{
    // While ok holds, p has at least left readable bytes after it.
    const uint8_t* p;
    size_t left;
    bool ok = true;

    uint64_t number()
    {
        // A number is one byte giving its width, then the value in that many bytes, lowest first.
        // The bytes 02 2C 01 give width 2 and 0x2C + 0x01 * 256 = 300.
        if (left < 1)
            return fail();
        const int width = *p;
        if (width != 1 && width != 2 && width != 4 && width != 8)
            return fail();
        ++p, --left;
        return fixed(width);
    }

    // Reads a value whose width the format fixes, with no width byte before it.
    uint64_t fixed(int width)
    {
        if (left < (size_t)width)
            return fail();
        uint64_t v = 0;
        for (int i = 0; i < width; ++i)
            v |= (uint64_t)p[i] << (8 * i);
        p += width;
        left -= (size_t)width;
        return v;
    }

    juce::String text()
    {
        // A failed number returns 0, which would pass for the length of an empty text, so ok is
        // tested as well as the length.
        const auto n = number();
        if (!ok || n > left)
            return fail(), juce::String();
        for (uint64_t i = 0; i < n; ++i)
            if (p[i] == 0)
                return fail(), juce::String();
        auto s = juce::String::fromUTF8(reinterpret_cast<const char*>(p), (int)n);
        p += n;
        left -= (size_t)n;
        return s;
    }

    uint64_t fail()
    {
        // Failure sticks: with nothing left, each later read fails too. A caller can therefore
        // read several fields in a row and test ok once at the end.
        ok = false;
        left = 0;
        return 0;
    }
};

Cursor payloadOf(const juce::MemoryBlock& bytes, const vek::SerializationV2Detail::ElementInfo& e)
{
    // The size is compared with what remains after the position, because adding the two could wrap
    // around. In a block of 100 bytes, position 90 with size 20 is refused, as 20 is more than 10.
    if (e.payloadPosition > bytes.getSize() || e.size > bytes.getSize() - e.payloadPosition)
        return {nullptr, 0, false};
    return {static_cast<const uint8_t*>(bytes.getData()) + e.payloadPosition, (size_t)e.size};
}

// A string property as raw text; empty when missing or of another kind; nothing when spoilt.
std::optional<juce::String> readText(const vek::Reader& r, const juce::MemoryBlock& bytes, uint32_t key)
{
    using namespace vek::SerializationV2Detail;
    // A payload of size 0 has to be caught here as an empty text; the cursor would miss the width
    // byte and report it as spoilt.
    const auto e = r.findElement(key);
    if (!e || !e->is(ElementType::property, ValueKind::string) || e->size == 0)
        return juce::String();
    auto c = payloadOf(bytes, *e);
    auto s = c.text();
    if (!c.ok)
        return std::nullopt;
    return s;
}
} // namespace

juce::String presetEntry(int index)
{
    // Index 3 gives "_presets/p3.kxp". The preset's own name plays no part in the path.
    return "_presets/p" + juce::String(index) + ".kxp";
}

juce::String sampleEntry(int index)
{
    return "_samples/s" + juce::String(index);
}

bool writeManifest(juce::OutputStream& out, const Manifest& m)
{
    vek::Writer w(out);
    w.writeByteProperty(stateVersionKey, 1);
    w.writeStringProperty(nameKey, m.name);
    w.writeStringProperty(authorKey, m.author);
    w.writeStringProperty(descriptionKey, m.description);
    // An empty image is left out, and readText gives an empty string for the missing key, so the
    // field comes back the same.
    if (m.image.isNotEmpty())
        w.writeStringProperty(imageKey, m.image);
    // Records follow one another without a count or separator: the name with its length, then the
    // sample numbers.
    w.writeRawSequence(presetsKey,
                       [&m](juce::OutputStream& payload)
                       {
                           for (const auto& p : m.presets)
                           {
                               const auto utf8 = p.name.toUTF8();
                               // sizeInBytes counts the terminating zero, which is not stored.
                               const auto length = utf8.sizeInBytes() - 1;
                               // The smallest width that holds the length, in the form
                               // Cursor::number reads. A name of 300 bytes gets width 2 and the
                               // bytes 2C 01.
                               const int width = length < 256 ? 1 : length < 65536 ? 2 : 4;
                               payload.writeByte((char)width);
                               for (int i = 0; i < width; ++i)
                                   payload.writeByte((char)((length >> (8 * i)) & 0xff));
                               payload.write(utf8.getAddress(), length);
                               // Two bytes per number, low byte first and no width byte, matching
                               // fixed(2) in readManifest. The size of the samples member is part
                               // of the format: another size would shift every record after the
                               // first.
                               for (const auto s : p.samples)
                                   payload.writeShort((short)s);
                           }
                       });
    w.writeUInt16Property(numOfPresetsKey, m.numOfPresets);
    w.writeStringSetProperty(samplesKey, m.samples);
    return w.finish();
}

std::optional<Manifest> readManifest(const juce::MemoryBlock& bytes)
{
    using namespace vek::SerializationV2Detail;
    try
    {
        // The stream refers to bytes without copying them. The payload positions found by the
        // reader are applied to this same block in payloadOf.
        juce::MemoryInputStream in(bytes, false);
        const vek::Reader r(in);
        Manifest m;

        // A missing text leaves its field empty and the read goes on; a spoilt one rejects the
        // whole manifest.
        for (auto [key, field] : {std::pair{nameKey, &m.name}, std::pair{authorKey, &m.author},
                                  std::pair{descriptionKey, &m.description}, std::pair{imageKey, &m.image}})
        {
            const auto text = readText(r, bytes, key);
            if (!text)
                return std::nullopt;
            *field = *text;
        }

        m.numOfPresets = r.readUInt16Property(numOfPresetsKey, 0);

        const auto presets = r.findElement(presetsKey);
        if (!presets || !presets->is(ElementType::sequence))
            return std::nullopt;
        // The end of the payload ends the list. A preset named "Kit" takes 1 + 1 + 3 bytes for its
        // name and two for each sample number.
        for (auto c = payloadOf(bytes, *presets); c.ok && c.left > 0;)
        {
            PresetRecord record;
            record.name = c.text();
            for (auto& s : record.samples)
                s = (uint16_t)c.fixed(2);
            // One test covers the name and all numbers, so a record cut off in the middle is not
            // added.
            if (!c.ok)
                return std::nullopt;
            m.presets.push_back(std::move(record));
        }

        // Unlike the presets, the sample set may be missing; the list then stays empty.
        if (const auto samples = r.findElement(samplesKey);
            samples && samples->is(ElementType::property, ValueKind::stringSet))
        {
            auto c = payloadOf(bytes, *samples);
            const auto count = c.number();
            // Each name takes at least one byte, so a count beyond the payload is a lie.
            if (!c.ok || count > c.left)
                return std::nullopt;
            // The count is bounded before memory is reserved: a payload with 40 bytes left can ask
            // for room for at most 40 names.
            m.samples.reserve((size_t)count);
            for (uint64_t i = 0; i < count; ++i)
            {
                m.samples.push_back(c.text());
                if (!c.ok)
                    return std::nullopt;
            }
        }
        return m;
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

bool hasSafeNames(const Manifest& m)
{
    if (!KXPresetKeys::isValidName(m.name))
        return false;
    // Image and preset names are stored without their extension and tested with it. Empty image,
    // sample and preset names are skipped, while the pack's name is tested even when empty.
    if (m.image.isNotEmpty() && !KXPresetKeys::isValidName(m.image + ".png"))
        return false;
    for (const auto& s : m.samples)
        if (s.isNotEmpty() && !KXPresetKeys::isValidName(s))
            return false;
    for (const auto& p : m.presets)
        if (p.name.isNotEmpty() && !KXPresetKeys::isValidName(p.name + ".kxp"))
            return false;
    return true;
}

// Returns the first name over the limit, in the order pack, image, samples, presets, and without
// the extension that was counted.
std::optional<NamedItem> findOverlongName(const Manifest& m, size_t maxBytes)
{
    const auto tooLong = [maxBytes](const juce::String& fileName)
    { return fileName.getNumBytesAsUTF8() > maxBytes; };
    // Length is counted in UTF-8 bytes, not characters, and a name exactly at the limit passes.
    // Preset "Pad" counts as "Pad.kxp", 7 bytes, so it fails a limit of 6.
    if (tooLong(m.name))
        return NamedItem{"pack", m.name};
    if (m.image.isNotEmpty() && tooLong(m.image + ".png"))
        return NamedItem{"image", m.image};
    for (const auto& s : m.samples)
        if (tooLong(s))
            return NamedItem{"sample", s};
    for (const auto& p : m.presets)
        if (tooLong(p.name + ".kxp"))
            return NamedItem{"preset", p.name};
    return std::nullopt;
}
} // namespace KXPackArchive
