/*
 * Turns a preset's XML element into a state document for the current format. The root is checked
 * first, then its genre tags are cleaned up, and each track's element is written as one object
 * while its complexity level is collected. Steps and dice settings come from plain attributes in
 * version 1 and from base64 byte blocks in versions 2 and 3. The two highest track levels give the
 * preset's level. The document is built in memory and goes to disk only when no track was reported
 * incomplete, and the out-arguments are set after that.
 */
#include "engine/track/KXLegacyXmlState.h"

#include "engine/dice/KXPatternComplexity.h"
#include "engine/track/KXTrackStateRecord.h"
#include "support/AtomicFileWriter.h"
#include "support/documents/Documents.h"
#include "support/tables/KXMusicalTables.h"
#include "support/tables/KXTextTables.h"

#include <algorithm>
#include <cstdlib>

namespace
{
using namespace vek::literals;
namespace Keys = KXTrackStateKeys;

constexpr uint32_t genreTagsKey = "genreTags"_key;
constexpr uint32_t complexityKey = "complexity"_key;
constexpr uint32_t masterVolumeKey = "master-Volume"_key;
constexpr uint32_t pluginKey = "plugin"_key;
constexpr uint32_t stateVersionKey = "stateVersion"_key;
constexpr uint32_t pluginVersionKey = "pluginVersion"_key;
constexpr int32_t convertedPluginVersion = 0x00040009;

// The three key tables and olderLanes share one order, Steps, Density, Pitch, Volume, Pan, because
// writeDice runs through them with a single index. Reorder them only together.
constexpr uint32_t lockKeys[] = {"lockSteps"_key, "lockDensity"_key, "lockPitch"_key, "lockVolume"_key,
                                 "lockPan"_key};
constexpr uint32_t fixedActiveKeys[] = {"fixedValueStepsActive"_key, "fixedValueDensityActive"_key,
                                        "fixedValuePitchActive"_key, "fixedValueVolumeActive"_key,
                                        "fixedValuePanActive"_key};
constexpr uint32_t fixedValueKeys[] = {"fixedValueSteps"_key, "fixedValueDensity"_key, "fixedValuePitch"_key,
                                       "fixedValueVolume"_key, "fixedValuePan"_key};
// The older generator's lanes Steps, Density, Pitch, Volume and Pan in its block (Flam, lane 3, has
// no counterpart).
constexpr int olderLanes[] = {0, 1, 2, 4, 5};
// The last field read is Pan's value, lane 5, at bytes 62 + 4 * 5 = 82 to 85, so 86 bytes are the
// least that hold every field.
constexpr size_t diceBlockSize = 86;

// Integer attributes read like atoi: leading blanks, a sign, digits; 0 when no number.
int intAttribute(const juce::XmlElement& e, const char* name, int whenMissing)
{
    // Missing and unreadable differ: without a "quantization" attribute the caller's 7 is used,
    // but an empty one gives 0.
    if (!e.hasAttribute(name))
        return whenMissing;
    return std::atoi(e.getStringAttribute(name).toRawUTF8());
}

double doubleAttribute(const juce::XmlElement& e, const char* name, double whenMissing)
{
    return e.hasAttribute(name) ? e.getStringAttribute(name).getDoubleValue() : whenMissing;
}

KXTrackBase::Steps defaultSteps()
{
    KXTrackBase::Steps steps;
    for (uint8_t i = 0; i < NumSteps; ++i)
        steps[i] = KXTrackBase::Step::defaultAt(i); // joined to itself, never 0..0
    return steps;
}

// Fills steps from the older pattern; true when a pattern was there to fill them from.
bool readSteps(const juce::XmlElement& track, int version, int sequenceLength, KXTrackBase::Steps& steps)
{
    bool filled = false;
    if (version == 1)
    {
        if (const auto* list = track.getChildByName("Steps"))
        {
            uint8_t i = 0;
            for (const auto* s : list->getChildIterator())
            {
                if (i >= NumSteps)
                    break; // the pattern holds 32 steps
                auto& step = steps[i];
                step.active = s->getBoolAttribute("active");
                step.density = (uint8_t)intAttribute(*s, "density", 0);
                // The byte cast comes before the range test, so -1 becomes 255 and falls back to
                // 60 like everything from 127 up.
                const auto pitch = (uint8_t)intAttribute(*s, "pitch", 60);
                step.pitch = pitch >= 127 ? 60 : pitch;
                step.flam = (uint8_t)intAttribute(*s, "flam", 0);
                step.volume = (uint8_t)intAttribute(*s, "volume", 100);
                step.pan = (int8_t)intAttribute(*s, "pan", 0);
                step.lock = s->getBoolAttribute("lock");
                step.joinStart = step.joinEnd = i;
                ++i;
            }
            filled = true;
        }
    }
    else if (const auto* pattern = track.getChildByName("Pattern"))
    {
        juce::MemoryBlock bytes;
        if (KXLegacyXml::decodeBlock(pattern->getAllSubText(), bytes))
        {
            const auto* b = static_cast<const uint8_t*>(bytes.getData());
            const size_t size = bytes.getSize();
            // Only the low byte of the length counts, capped at the steps the pattern has room
            // for: 16 reads 16 steps, 40 reads 32.
            const int m = std::min(sequenceLength & 0xff, (int)NumSteps);
            size_t at = 0;
            for (int i = 0; i < m && at < size; ++i)
            {
                auto& step = steps[(size_t)i];
                // Takes one byte per field, seven to a step. Once the block runs out the field
                // keeps its default: with 10 bytes, step 0 is read whole and step 1 gets active,
                // density and pitch, while its flam, volume and pan stay as defaultSteps set them.
                auto next = [&](auto& field)
                {
                    if (at < size)
                        field = static_cast<std::remove_reference_t<decltype(field)>>(b[at++]);
                };
                uint8_t active = 0, lock = 0;
                next(active);
                next(step.density);
                next(step.pitch);
                next(step.flam);
                next(step.volume);
                next(step.pan);
                next(lock);
                step.active = active != 0;
                step.lock = lock != 0;
                step.joinStart = step.joinEnd = (uint8_t)i;
            }
            filled = true;
        }
    }

    // With any length but 32 the second half repeats the first, so step 20 takes the values of
    // step 4. Without a pattern the defaults stay as they are.
    if (filled && (sequenceLength & 0xff) != 32)
        for (uint8_t i = 16; i < NumSteps; ++i)
        {
            steps[i] = steps[i - 16u];
            // Join bounds are step indices; the copied ones would still point into the first half.
            steps[i].joinStart = steps[i].joinEnd = i;
        }
    return filled;
}

// Writes nothing when the track has no Dice element, which leaves the dice object empty. The block
// of versions 2 and 3 holds lock flags by lane from byte 0, fixed-value switches from byte 56 and
// four-byte fixed values from byte 62.
void writeDice(vek::Writer& dice, const juce::XmlElement& track, int version)
{
    const auto* e = track.getChildByName("Dice");
    if (e == nullptr)
        return;
    if (version == 1)
    {
        const char* names[] = {"lock-steps", "lock-density", "lock-pitch", "lock-volume", "lock-pan"};
        for (size_t i = 0; i < 5; ++i)
            dice.writeBoolProperty(lockKeys[i], e->getBoolAttribute(names[i]));
        return;
    }

    juce::MemoryBlock bytes;
    if (!KXLegacyXml::decodeBlock(e->getAllSubText(), bytes))
        return;
    const auto* b = static_cast<const uint8_t*>(bytes.getData());
    const auto size = bytes.getSize();
    // A short block keeps only the fields it holds whole.
    for (size_t i = 0; i < 5; ++i)
        if ((size_t)olderLanes[i] < size)
            dice.writeBoolProperty(lockKeys[i], b[olderLanes[i]] != 0);
    if (size < diceBlockSize)
        return;
    for (size_t i = 0; i < 5; ++i)
        dice.writeBoolProperty(fixedActiveKeys[i], b[56 + olderLanes[i]] != 0);
    for (size_t i = 0; i < 5; ++i)
    {
        // Volume is lane 4, so its value starts at 62 + 16 = 78, lowest byte first. Widening each
        // byte to unsigned before the shift keeps a top byte of 128 or more from overflowing a
        // signed int.
        const auto* v = b + 62 + 4 * olderLanes[i];
        dice.writeIntProperty(fixedValueKeys[i],
                              (int32_t)((uint32_t)v[0] | ((uint32_t)v[1] << 8) | ((uint32_t)v[2] << 16) |
                                        ((uint32_t)v[3] << 24)));
    }
}

// One track's object; false when the track would not load (no element, or no range and pattern).
bool writeTrack(vek::Writer& w, const juce::XmlElement& root, const juce::XmlElement* e, int version, int n,
                uint8_t& level)
{
    // Sample names sit on the root as s0, s1 and so on, not in the track's element, so this one
    // can be written even when that element is missing.
    w.writeStringProperty(Keys::sample, root.getStringAttribute("s" + juce::String(n)));
    if (e == nullptr)
        return false;

    w.writeBoolProperty(Keys::mute, e->getBoolAttribute("mute"));
    w.writeBoolProperty(Keys::solo, e->getBoolAttribute("solo"));
    w.writeBoolProperty(Keys::lockTrack, e->getBoolAttribute("lockTrack"));
    w.writeEnumProperty(Keys::quantization, (KXNoteLength)(uint8_t)intAttribute(*e, "quantization", 7));
    w.writeDoubleProperty(Keys::shuffle, doubleAttribute(*e, "shuffle", 0.0));
    w.writeFloatProperty(Keys::volume, (float)doubleAttribute(*e, "volume", 0.9));
    w.writeBoolProperty(Keys::linearGroup, e->getBoolAttribute("linearGroup"));
    w.writeIntProperty(Keys::delay, intAttribute(*e, "delay", 0));
    w.writeIntProperty(Keys::transpose, intAttribute(*e, "transpose", 0));
    w.writeByteProperty(Keys::chokeGroup, (uint8_t)intAttribute(*e, "chokeGroup", 0));
    w.writeBoolProperty(Keys::lockSampleParams, e->getBoolAttribute("lockSampleParams"));
    w.writeBoolProperty(Keys::infinity, e->getBoolAttribute("infinity"));
    w.writeIntProperty(Keys::infinityTimes, intAttribute(*e, "infinity-times", 1));
    w.writeBoolProperty(Keys::bypassDensity, false);
    w.writeBoolProperty(Keys::bypassPan, false);

    if (const auto* s = e->getChildByName("s"))
    {
        w.writeDoubleProperty(Keys::startPosition, doubleAttribute(*s, "start-position", 0.0));
        w.writeDoubleProperty(Keys::endPosition, doubleAttribute(*s, "end-position", 1.0));
        w.writeDoubleProperty(Keys::fadeIn, doubleAttribute(*s, "fadeIn", 0.0));
        w.writeDoubleProperty(Keys::fadeOut, doubleAttribute(*s, "fadeOut", 0.0));
        w.writeBoolProperty(Keys::reverse, false);
    }

    // Leaving here abandons a half-written track object, which does no harm: the false result
    // keeps the caller from writing the document to disk.
    const auto* range = e->getChildByName("Range");
    if (range == nullptr)
        return false;
    const KXTrackRange r{(uint8_t)intAttribute(*range, "start", 0), (uint8_t)intAttribute(*range, "end", 31)};
    w.writeByteProperty(Keys::rangeStart, r.start);
    w.writeByteProperty(Keys::rangeEnd, r.end);

    auto steps = defaultSteps();
    // The result is not needed, since steps already holds a full default pattern if none can be
    // read. A missing length counts as 16, so the second half then repeats the first.
    readSteps(*e, version, intAttribute(root, "sequence-length", 16), steps);
    {
        // The inner scope ends the pattern object's lifetime before the dice object is opened on
        // the same writer.
        auto pattern = w.object(Keys::pattern);
        writePattern(pattern, steps, Keys::steps);
    }
    level = computePatternComplexity(steps.data(), packTrackRange(r));

    auto dice = w.object(Keys::dice);
    writeDice(dice, *e, version);
    return true;
}
} // namespace

namespace KXLegacyXml
{
bool decodeBlock(const juce::String& text, juce::MemoryBlock& bytes)
{
    const auto trimmed = text.trim();
    // A dot at position 0 means there is no size in front of it, and is refused like a missing
    // dot.
    const int dot = trimmed.indexOfChar('.');
    if (dot <= 0)
        return false;
    const auto sizeText = trimmed.substring(0, dot);
    // Digits alone rule out a sign, and at most 12 of them keep the number far inside 64 bits.
    if (!sizeText.containsOnly("0123456789") || sizeText.length() > 12)
        return false;
    const auto claimed = sizeText.getLargeIntValue();
    // Four characters after the dot carry 24 bits, so a claim of 3 bytes passes and one of 4 is
    // refused.
    const auto characters = (juce::int64)(trimmed.length() - dot - 1);
    // Six bits per character: a block can't hold more than its characters carry.
    if (claimed < 0 || claimed > (characters * 6 + 7) / 8)
        return false;
    return bytes.fromBase64Encoding(trimmed);
}
} // namespace KXLegacyXml

bool convertLegacyXmlState(const juce::XmlElement& root, const juce::File& target, std::array<uint8_t, 3>& genreTags,
                           uint8_t& complexity)
{
    // A missing version reads as 0 and is refused. Only the low byte is compared, here and when
    // the tracks are written.
    const int version = intAttribute(root, "v", 0);
    if (root.getTagName() != kx::LegacyPresetTag || (version & 0xff) < 1 || (version & 0xff) > 3)
        return false;

    std::array<uint8_t, 3> tags{};
    for (int i = 0; i < 3; ++i)
    {
        auto g = (uint8_t)intAttribute(root, ("t" + juce::String(i)).toRawUTF8(), 0);
        if (g >= kx::NumGenres)
            g = 0;
        // A genre already taken by an earlier slot is cleared to 0, so 5, 5, 7 becomes 5, 0, 7.
        // Zero itself may repeat.
        for (int j = 0; j < i; ++j)
            if (tags[(size_t)j] == g)
                g = 0;
        tags[(size_t)i] = g;
    }

    const auto* tracks = root.getChildByName("Tracks");
    if (tracks == nullptr)
        return false;

    std::array<uint8_t, NumTracks> levels{};
    bool complete = true;
    juce::MemoryBlock document;
    const bool written = vek::writeDocument(
        document,
        [&](vek::Writer& w)
        {
            w.writeBytes3Property(genreTagsKey, tags);
            for (int n = 0; n < NumTracks; ++n)
            {
                // writeTrack stands left of the && so that it runs for each track even after one
                // has failed; the other way round, the first failure would skip the rest.
                auto trackObject = w.object(vek::indexedKey("track", (unsigned)n));
                complete = writeTrack(trackObject, root, tracks->getChildElement(n), version & 0xff, n,
                                      levels[(size_t)n]) &&
                           complete;
            }
            // Sorting highest first breaks the link between level and track number, so nothing
            // after this may index levels by track.
            std::sort(levels.begin(), levels.end(), std::greater<>());
            // The mean of the two highest levels, rounded up: 6 and 3 give (6 + 3 + 1) / 2 = 5.
            w.writeByteProperty(complexityKey, (uint8_t)((levels[0] + levels[1] + 1) / 2));
            w.writeFloatProperty(masterVolumeKey, (float)doubleAttribute(root, "master-Volume", 0.9));
            w.writeStringProperty(pluginKey, "Brevonix 4");
            w.writeByteProperty(stateVersionKey, 1);
            w.writeIntProperty(pluginVersionKey, convertedPluginVersion);
        });

    // A document missing a track's pattern would fail to load: it is not written at all.
    if (!written || !complete || !vek::AtomicFileWriter::write(target, document))
        return false;

    genreTags = tags;
    // Relies on levels having been sorted inside the writing callback, which makes this the same
    // value the document holds.
    complexity = (uint8_t)((levels[0] + levels[1] + 1) / 2);
    return true;
}
