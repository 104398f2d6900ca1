/*
 * Saves the instrument's state as a keyed document and restores it in two phases. On loading, the
 * version and the structure are checked, parseState collects the values in a ParsedState, and
 * applyState then hands them to the tracks, the managers and the playhead. The preset flag leaves
 * out what belongs to a session, such as editor size, tempo and MIDI settings, while the modes
 * SoundsOnly and PatternOnly keep the running volume, complexity, performance and snapshots. Both
 * directions share the key constants, so changing the text of a key cuts off the values stored
 * under it in existing documents.
 */
#include "state/KXManager.h"

#include <cmath>
#include <optional>

#include "engine/track/KXPlayhead.h"
#include "state/KXProcessor.h"
#include "support/documents/Documents.h"
#include "support/tables/KXTextTables.h"

namespace
{
using namespace vek::literals;
namespace detail = vek::SerializationV2Detail;

constexpr uint32_t performanceKey = "performance"_key;
constexpr uint32_t performanceModeKey = "performance-mode"_key;
constexpr uint32_t snapshotsKey = "snapshots"_key;
constexpr uint32_t masterVolumeKey = "master-Volume"_key;
constexpr uint32_t complexityKey = "global-complexity-percentage"_key;
constexpr uint32_t lockMidiOutNotesKey = "lockMidiOutNotes"_key;
constexpr uint32_t isSyncKey = "isSync"_key;
constexpr uint32_t tempoKey = "tempo"_key;
constexpr uint32_t editorHeightKey = "editor-height"_key;
constexpr uint32_t editorWidthKey = "editor-width"_key;
constexpr uint32_t selectedTrackKey = "selected-track"_key;
constexpr uint32_t sequencerModeKey = "sequencer-mode"_key;
constexpr uint32_t aiActiveKey = "ai-active"_key;
constexpr uint32_t loadedPresetKey = "loaded-preset"_key;
constexpr uint32_t diceModeKey = "dice-mode"_key;
constexpr uint32_t generationSelectionKey = "generation-selection"_key;
constexpr uint32_t genreTagsKey = "selectedGenreRandomTags"_key;
constexpr uint32_t midiKey = "midi"_key;
constexpr uint32_t pluginKey = "plugin"_key;
constexpr uint32_t stateVersionKey = "stateVersion"_key;
constexpr uint32_t pluginVersionKey = "pluginVersion"_key;
// Documents carry the version the build reports everywhere else.
static_assert(KXManager::pluginVersion == JucePlugin_VersionCode,
              "pluginVersion follows the project version");

constexpr float defaultMasterVolume = 0.9f;
constexpr uint8_t defaultComplexity = 40;
constexpr double defaultTempo = 120.0;
// Beyond this a step would last less than a few samples; no transport runs that fast.
constexpr double maxTempo = 999.0;
// Documents nest a few levels (root, snapshots, slot, track, pattern); far deeper is damage.
constexpr int maxObjectDepth = 16;

// saveState and parseState both build their track keys here, with n counted from 0, so the two
// cannot drift apart.
uint32_t trackKey(int n)
{
    return vek::indexedKey("track", (unsigned)n);
}

bool runsAsPlugin()
{
    return !juce::JUCEApplicationBase::isStandaloneApp();
}

// Every object of the document, however deep, is parsed once: header checksums, sizes that fit
// their parent, known element types. The readers that follow then meet only sound structure.
void checkObjects(detail::TreeReaderBackend& object, int depth)
{
    // The root has depth 0, so an object at depth 16 still passes and one at 17 raises. The limit
    // also bounds the recursion, whatever nesting a document claims.
    if (depth > maxObjectDepth)
        detail::throwFormatError();
    for (auto& [id, element] : object.children)
        if (element.type == (uint8_t)detail::ElementType::object)
            checkObjects(object.child(id), depth + 1);
}

// Walks the document with a fresh tree reader of its own instead of the caller's. Both use the
// same stream, so this call moves its position.
void checkStructure(const vek::Reader& root)
{
    auto& stream = root.getStream();
    // The region begins after the root header, so stepping back by the header's length finds the
    // document's first byte, which need not be the first byte of the stream.
    const auto documentStart = (juce::int64)root.getBackend().regionStart() - detail::rootHeaderLength;
    if (documentStart < 0 || !stream.setPosition(documentStart))
        detail::throwFormatError();
    vek::TreeReader tree(stream, nullptr);
    checkObjects(tree.getBackend(), 0);
}

// count is the number of accepted values, from 0 up. With a count of 3 a stored 2 is kept, while 3
// or 200 becomes 0, so 0 must be a usable value of each enum read this way.
template <typename Enum>
Enum enumOrDefault(const vek::Reader& reader, uint32_t key, int count)
{
    const auto value = (int)reader.readEnumProperty<uint8_t>(key, 0);
    return (Enum)(value < count ? value : 0);
}
} // namespace

// Everything a document holds for the instrument, read and checked before any of it is applied.
struct KXManager::ParsedState
{
    // State chunk only.
    uint8_t selectedTrack = 0;
    KXSequencerMode sequencerMode = KXSequencerMode::Steps;
    bool aiActive = false;
    int32_t editorWidth = 1024;
    int32_t editorHeight = 768;
    juce::String loadedPreset;
    KXPresetManager::LoadedPresetRestore presetRestore; // read before the callback lock is taken
    KXDiceMode diceMode = KXDiceMode::Random;
    KXGenerationSelection generationSelection = KXGenerationSelection::All;
    std::vector<uint8_t> genreTags;
    // Keeps this default outside a plug-in, where parseState does not read the key and
    // applyChunkEntries does not use the value.
    bool isSync = true;
    double tempo = defaultTempo;
    bool manualTrigger = true;
    KXMidiManager::StoredSettings midi;

    std::array<KXTrack::PreparedState, NumTracks> tracks;

    // Loading mode 0 only.
    float masterVolume = defaultMasterVolume;
    uint8_t complexity = defaultComplexity;
    bool lockMidiOutNotes = false;
    // Empty when the document has no such object; applyState then leaves the running performance
    // settings as they are.
    std::optional<KXPerformanceManager::StoredSettings> performance;
    // Held as a reader and not as values: applyState deserializes the snapshots from it, so the
    // document's stream must still exist at that point.
    std::optional<vek::Reader> snapshots;
};

// ---------------------------------------------------------------------------------------------
// Writing

void KXManager::saveState(vek::Writer& writer, bool preset) const
{
    for (int n = 0; n < NumTracks; ++n)
    {
        auto track = writer.object(trackKey(n));
        tracks[(size_t)n]->saveState(track);
    }
    {
        // The braces end the child writer's life before the next property goes to the parent. The
        // other nested objects follow the same pattern.
        auto performance = writer.object(performanceKey);
        performanceManager.saveState(performance, false);
    }
    // The key's text differs from what it holds: the playhead's manualTrigger flag.
    writer.writeBoolProperty(performanceModeKey, playhead->manualTrigger);
    {
        auto snapshots = writer.object(snapshotsKey);
        actionManager.serializeSnapshots(snapshots);
    }
    writer.writeFloatProperty(masterVolumeKey, masterVolume.load());
    writer.writeByteProperty(complexityKey, globalComplexityPercentage.load());

    if (!preset)
    {
        // The standalone app writes neither entry. A plug-in that loads such a document therefore
        // gets the fallbacks of parseState: notes not locked and sync on.
        if (runsAsPlugin())
        {
            writer.writeBoolProperty(lockMidiOutNotesKey, lockMidiOutputNotes.load());
            writer.writeBoolProperty(isSyncKey, playhead->syncToHost);
        }
        // Under host sync the playhead's own tempo is left out. Reading such a document yields
        // 120, which applyChunkEntries passes on only if the playhead is not synced.
        if (!playhead->syncToHost)
            writer.writeDoubleProperty(tempoKey, playhead->tempo);
        writer.writeIntProperty(editorHeightKey, editorHeight.load());
        writer.writeIntProperty(editorWidthKey, editorWidth.load());
        writer.writeByteProperty(selectedTrackKey, selectedTrack.load());
        writer.writeEnumProperty(sequencerModeKey, sequencerMode.load());
        writer.writeBoolProperty(aiActiveKey, aiActive.load());
        writer.writeStringProperty(loadedPresetKey, presetManager->getCurrentPreset());
        writer.writeEnumProperty(diceModeKey, diceMode.load());
        writer.writeEnumProperty(generationSelectionKey, generationSelection.load());
        const auto tags = presetManager->getSelectedGenreRandomTags();
        // Each tag is a single byte, and parseState reads bytes until the payload ends; a wider
        // element type would need a change on both sides.
        writer.writeSequence<uint8_t>(genreTagsKey, tags.size(),
                                      [&tags](size_t i) { return std::make_tuple(tags[i]); });
        {
            auto midi = writer.object(midiKey);
            midiManager.saveState(midi);
        }
    }

    writer.writeStringProperty(pluginKey, kx::ProductName);
    // loadState asks for this number first and turns away documents whose number is higher than
    // its own, so raising it shuts out builds that know only the lower one.
    writer.writeByteProperty(stateVersionKey, stateVersion);
    writer.writeIntProperty(pluginVersionKey, pluginVersion);
}

// ---------------------------------------------------------------------------------------------
// Reading

KXManager::ParsedState KXManager::parseState(const vek::Reader& reader, bool preset, LoadingMode mode) const
{
    // Fields that the chosen preset flag and mode do not read keep their defaults. applyState must
    // skip the same fields, or a partial load would overwrite running values with defaults.
    ParsedState s;
    const bool plugin = runsAsPlugin();

    if (!preset)
    {
        s.midi = midiManager.readState(reader.object(midiKey));

        // Values that no setter would be given are read as their defaults.
        const auto track = reader.readByteProperty(selectedTrackKey, 0);
        // NumTracks itself is accepted, so there is one more valid selection than there are
        // tracks; anything above it becomes 0.
        s.selectedTrack = track <= NumTracks ? track : 0;
        s.sequencerMode = enumOrDefault<KXSequencerMode>(reader, sequencerModeKey, NumSequencerModes);
        s.aiActive = reader.readBoolProperty(aiActiveKey, false);
        const auto width = reader.readIntProperty(editorWidthKey, 1024);
        const auto height = reader.readIntProperty(editorHeightKey, 768);
        s.editorWidth = width > 0 ? width : 1024;
        s.editorHeight = height > 0 ? height : 768;
        s.loadedPreset = reader.readStringProperty(loadedPresetKey, {}, vek::maxPathBytes);
        // The literal 3 accepts the values 0 to 2, here and in the next line. An enumerator added
        // with value 3 would be read back as 0 until the count is raised.
        s.diceMode = enumOrDefault<KXDiceMode>(reader, diceModeKey, 3);
        s.generationSelection = enumOrDefault<KXGenerationSelection>(reader, generationSelectionKey, 3);
        reader.readSequencePayload(genreTagsKey,
                                   [&s](juce::InputStream& in)
                                   {
                                       while (!in.isExhausted())
                                           s.genreTags.push_back(detail::readFixedUInt8(in));
                                   });
        if (plugin)
            s.isSync = reader.readBoolProperty(isSyncKey, true);
        const auto tempo = reader.readDoubleProperty(tempoKey, defaultTempo);
        // NaN, infinity, zero and negative tempos become 120, while a finite one that is too fast
        // is capped: 1500 gives 999.
        s.tempo = std::isfinite(tempo) && tempo > 0.0 ? juce::jmin(tempo, maxTempo) : defaultTempo;
        s.manualTrigger = reader.readBoolProperty(performanceModeKey, true);
    }

    // A plug-in's whole state brings its own lock of MIDI output notes, applied after the tracks:
    // the tracks are restored as stored, not shaped by the lock the instance has now.
    const bool carriesNoteLock =
        !preset && plugin && mode != LoadingMode::SoundsOnly && mode != LoadingMode::PatternOnly;
    for (int n = 0; n < NumTracks; ++n)
    {
        s.tracks[(size_t)n] = tracks[(size_t)n]->prepareState(reader.object(trackKey(n)), mode);
        // True for presets, for the standalone app and for the two partial modes, since none of
        // these brings a note lock that applyState would set afterwards.
        s.tracks[(size_t)n].followNoteLock = !carriesNoteLock;
    }

    // This condition mirrors the early return in applyState; the two have to change together.
    if (mode != LoadingMode::SoundsOnly && mode != LoadingMode::PatternOnly)
    {
        const auto volume = reader.readFloatProperty(masterVolumeKey, defaultMasterVolume);
        // NaN has to be caught before the clamp, because its comparisons are all false and jlimit
        // would pass it through. A stored 1.5 gives 1.0, a NaN gives 0.9.
        s.masterVolume = std::isfinite(volume) ? juce::jlimit(0.0f, 1.0f, volume) : defaultMasterVolume;
        // Complexity is a percentage: a stored 250 is read as 100, and a document without the key
        // gives 40.
        s.complexity = juce::jmin<uint8_t>(reader.readByteProperty(complexityKey, defaultComplexity), 100);
        if (!preset && plugin)
            s.lockMidiOutNotes = reader.readBoolProperty(lockMidiOutNotesKey, false);
        if (const auto performance = reader.findObject(performanceKey))
            s.performance = KXPerformanceManager::readState(*performance, false);
        s.snapshots = reader.findObject(snapshotsKey);
    }
    return s;
}

// Applies the entries that only a whole state carries. applyState calls it before the tracks, and
// also in the partial modes.
void KXManager::applyChunkEntries(const ParsedState& s)
{
    actionManager.reset();
    midiManager.applyState(s.midi);
    setSelectedTrack(s.selectedTrack);
    setSequencerMode(s.sequencerMode);
    setAiActive(s.aiActive);
    editorWidth = s.editorWidth;
    editorHeight = s.editorHeight;
    presetManager->applyLoadedPresetRestore(s.presetRestore);
    setDiceMode(s.diceMode);
    setGenerationSelection(s.generationSelection);
    // The stored selection replaces the running one, so a restored state saves back unchanged.
    presetManager->restoreGenreRandomTags(s.genreTags);
    // Sync is restored before it is tested below, so the stored flag, not the one in force before
    // the load, decides whether the stored tempo is used.
    if (runsAsPlugin())
        playhead->setSyncToHost(s.isSync, true);
    if (!playhead->syncToHost)
        playhead->setTempo(s.tempo, true);
    playhead->setManualTrigger(s.manualTrigger);
}

void KXManager::applyState(const ParsedState& s, bool preset, LoadingMode mode)
{
    if (!preset)
        applyChunkEntries(s);

    for (int n = 0; n < NumTracks; ++n)
        tracks[(size_t)n]->applyPreparedState(s.tracks[(size_t)n]);

    // A partial load ends here, leaving volume, complexity, note lock, performance and snapshots
    // as they were.
    if (mode == LoadingMode::SoundsOnly || mode == LoadingMode::PatternOnly)
        return;

    setMasterVolume(s.masterVolume, false);
    setGlobalComplexityPercentage(s.complexity, true, false);
    if (!preset && runsAsPlugin())
        setLockMidiOutputNotes(s.lockMidiOutNotes);
    if (s.performance)
        performanceManager.applyState(*s.performance, false);
    // Unlike missing performance settings, missing snapshots are not ignored: the current ones are
    // cleared, so none from before the load remain beside the new tracks.
    if (s.snapshots)
        actionManager.deserializeSnapshots(*s.snapshots);
    else
        performanceManager.clearAllSnapshots();
}

void KXManager::loadState(const vek::Reader& reader, bool preset, LoadingMode mode)
{
    // The version is tested before the structure, because a newer document may hold element types
    // this build would reject as damage. The user then gets a message and the call returns
    // normally with nothing changed; equal and lower versions go on.
    if (reader.requireByteProperty(stateVersionKey) > stateVersion)
    {
        popupController->addPopupMessage(KXPopupType::newerVersionState, {});
        return;
    }

    // Read and check the whole document first: a damaged one raises here and changes nothing.
    checkStructure(reader);
    auto parsed = parseState(reader, preset, mode);
    // File work stays outside the callback lock, which the audio thread waits for.
    if (!preset)
        parsed.presetRestore = presetManager->readLoadedPresetRestore(parsed.loadedPreset);

    // Declared after parsed, so it is destroyed first: the lock is released before the parsed
    // state frees its memory. If getCallbackLock returns null, the state is applied without a
    // lock.
    std::optional<juce::ScopedLock> lock;
    if (const auto* callbackLock = getCallbackLock())
        lock.emplace(*callbackLock);
    applyState(parsed, preset, mode);
}

void KXManager::loadState(const void* data, size_t numBytes, bool preset, LoadingMode mode)
{
    // The last argument makes the stream read the caller's memory in place, so data must stay
    // valid until this call returns.
    juce::MemoryInputStream in(data, numBytes, false);
    const vek::Reader reader(in);
    loadState(reader, preset, mode);
}
