/*
 * Ties controller and note numbers to a fixed table of learnable targets and keeps the assignments
 * in a file shared by several instances. An incoming message either assigns its number to the
 * selected target, in learn mode, or is looked up and dispatched to the control, directly or
 * through the message thread's inbox. Each mapping is one packed atomic word, so lookups from the
 * audio thread take no lock. Saving merges this instance's changes, measured against
 * storedMappings, with what others have written meanwhile; the constructor therefore sets defaults
 * before it loads the file.
 */
#include "midi/KXMidiLearnManager.h"

#include "state/KXManager.h"
#include "support/ApplicationDataFolder.h"
#include "support/SharedFileLock.h"
#include "support/ThreeWayMerge.h"
#include "support/documents/Documents.h"

namespace
{
using namespace vek::literals;
using vek::SerializationV2Detail::ElementType;

constexpr uint32_t stateVersionKey = "stateVersion"_key;
constexpr uint32_t midiMappingsKey = "midiMappings"_key;
// These numbers are what existing files contain. The check stops the build if a renamed key would
// make those files unreadable.
static_assert(stateVersionKey == 0x76D28A1Au && midiMappingsKey == 0xD5130583u, "stored keys");

// Two bytes for the controller number and one each for the note number and the two flags. A table
// of 42 bytes leaves 2 over and is taken as damaged.
constexpr size_t entrySize = 5;

bool onMessageThread()
{
    return juce::MessageManager::getInstance()->isThisTheMessageThread();
}

} // namespace

KXMidiLearnManager::KXMidiLearnManager(KXManager& m) : manager(m)
{
    // Every word needs a valid mapping first, because removeAllMappings reads each one back and
    // keeps its toggle flag.
    for (auto& word : mappings)
        word.store(pack({}));
    removeAllMappings();
    loadStateFromFile();
}

KXMidiLearnManager::~KXMidiLearnManager() = default;

// Bits 0 to 15 hold the controller number, 16 to 23 the note number, 24 the kind and 25 the toggle
// flag. Controller 7 with note 60, as a controller without toggle, is 0x013C0007. With everything
// in one word, a reader on another thread cannot see a half-changed mapping.
uint32_t KXMidiLearnManager::pack(const MidiMapping& m)
{
    return (uint32_t)m.ccNumber | (uint32_t)m.noteNumber << 16 | (m.isController ? 1u << 24 : 0u) |
           (m.isToggle ? 1u << 25 : 0u);
}

// The inverse of pack; a change of the bit layout must be made in both.
KXMidiLearnManager::MidiMapping KXMidiLearnManager::unpack(uint32_t word)
{
    MidiMapping m;
    m.ccNumber = (uint16_t)(word & 0xFFFFu);
    m.noteNumber = (uint8_t)((word >> 16) & 0xFFu);
    m.isController = (word & 1u << 24) != 0;
    m.isToggle = (word & 1u << 25) != 0;
    return m;
}

// A target outside the table gives a default mapping. The acquire load pairs with the release
// store in setMapping.
KXMidiLearnManager::MidiMapping KXMidiLearnManager::getMapping(int target) const
{
    if (target < 0 || target >= numTargets)
        return {};
    return unpack(mappings[(size_t)target].load(std::memory_order_acquire));
}

// Replaces all fields of the mapping at once, so a caller that changes one field starts from
// getMapping. Targets outside the table are ignored, and neither listeners nor the file are
// involved here.
void KXMidiLearnManager::setMapping(int target, const MidiMapping& mapping)
{
    if (target >= 0 && target < numTargets)
        mappings[(size_t)target].store(pack(mapping), std::memory_order_release);
}

// Both numbers stay stored when the kind changes, so a target switched from controller to note and
// back has its controller number again. While learning, the save is left to setActive(false).
void KXMidiLearnManager::setMappingKind(int target, bool isController, bool isToggle)
{
    if (target < 0 || target >= numTargets)
        return;
    auto m = getMapping(target);
    m.isController = isController;
    m.isToggle = isToggle;
    setMapping(target, m);
    if (!learnActive.load())
        writeStateToFile();
}

// ---------------------------------------------------------------------------------------------
// Learn mode

void KXMidiLearnManager::removeAllMappings()
{
    // Every target goes back to the controller kind, but its toggle flag is kept. Listeners are
    // called in a second loop, so that one reading other mappings finds all of them cleared
    // already.
    for (int t = 0; t < numTargets; ++t)
    {
        auto m = getMapping(t);
        m.ccNumber = unassigned;
        m.noteNumber = unassigned;
        m.isController = true;
        setMapping(t, m);
    }
    for (int t = 0; t < numTargets; ++t)
        listeners.call(&Listener::mappingRemoved, (uint8_t)t);
}

// Turning learning on or off drops the selected target and the assign state, and the fields are
// set before the listeners hear of it. Leaving learn mode saves the assignments that were not
// written while it was on.
void KXMidiLearnManager::setActive(bool on)
{
    learnActive = on;
    selectedTarget = noTarget;
    assignState = MidiLearnAssignedState::None;
    listeners.call(&Listener::activeChanged, on);
    listeners.call(&Listener::assignStateChanged, MidiLearnAssignedState::None);
    if (!on)
        writeStateToFile();
}

void KXMidiLearnManager::setShowAssingState(MidiLearnAssignedState state)
{
    // The exchange returns the previous state, so listeners are called only on a real change.
    if (assignState.exchange(state) == state)
        return;
    listeners.call(&Listener::assignStateChanged, state);
}

void KXMidiLearnManager::removeMapping(uint8_t target)
{
    if (target >= numTargets)
        return;
    // Both numbers go, while kind and toggle flag stay for the next assignment. The file is not
    // written here.
    auto m = getMapping(target);
    m.ccNumber = unassigned;
    m.noteNumber = unassigned;
    setMapping(target, m);
    listeners.call(&Listener::mappingRemoved, target);
}

// Gives the number to the selected target, as a controller or a note number depending on that
// target's kind. Example: controller 7 belongs to target 2 and target 5 is selected; target 2
// loses it and is reported as removed, then target 5 gets it and is reported as assigned.
void KXMidiLearnManager::setMappingComponent(uint8_t number)
{
    const auto target = selectedTarget.load();
    if (target >= numTargets)
        return;
    const bool controller = getMapping(target).isController;

    // The number belongs to one target of its kind: whoever had it loses it, the target included.
    int lastCleared = -1;
    // Passing unassigned clears the selected target's number. The search is skipped then, since
    // every target without a number would match.
    if (number != unassigned)
    {
        for (int t = 0; t < numTargets; ++t)
        {
            auto m = getMapping(t);
            // Compares the stored number whatever the other target's current kind, so a number
            // left over from an earlier kind is cleared too and cannot return as a duplicate.
            if (controller && m.ccNumber == number)
                m.ccNumber = unassigned;
            else if (!controller && m.noteNumber == number)
                m.noteNumber = unassigned;
            else
                continue;
            setMapping(t, m);
            lastCleared = t;
        }
    }
    if (lastCleared >= 0)
        listeners.call(&Listener::mappingRemoved, (uint8_t)lastCleared);

    // Read again, because the loop may just have cleared this target's own number.
    auto m = getMapping(target);
    if (controller)
        m.ccNumber = number;
    else
        m.noteNumber = number;
    setMapping(target, m);

    // In learn mode the file is written when learning ends; never from the audio thread.
    if (!learnActive.load() && onMessageThread())
        writeStateToFile();
    listeners.call(&Listener::mappingAssigned, number, target);
}

// Returns the first match in table order, or -1. The kind must match as well, so a leftover number
// of the other kind does not trigger a target.
int KXMidiLearnManager::findTarget(bool controller, int number) const
{
    for (int t = 0; t < numTargets; ++t)
    {
        const auto m = getMapping(t);
        if (m.isController == controller && (controller ? m.ccNumber : m.noteNumber) == number)
            return t;
    }
    return -1;
}

void KXMidiLearnManager::handleIncomingMidi(const juce::MidiMessage& message)
{
    const bool controller = message.isController();
    if (!controller && !message.isNoteOnOrOff())
        return;

    // While learning, no message operates a control, even when no target is selected. A message of
    // the wrong kind and a note-off assign nothing.
    if (learnActive.load())
    {
        const auto target = selectedTarget.load();
        if (target >= numTargets)
            return;
        const bool wantsController = getMapping(target).isController;
        if (wantsController && controller)
            setMappingComponent((uint8_t)message.getControllerNumber());
        else if (!wantsController && message.isNoteOn())
            setMappingComponent((uint8_t)message.getNoteNumber());
        return;
    }

    const int number = controller ? message.getControllerNumber() : message.getNoteNumber();
    const int target = findTarget(controller, number);
    if (target < 0)
        return;
    // Velocity is dropped: a key gives 127 when pressed and 0 when released. A note-on with
    // velocity 0 counts as a release.
    const int value = controller ? message.getControllerValue() : (message.isNoteOn() ? 127 : 0);
    dispatch((uint8_t)target, value, controller, getMapping(target).isToggle);
}

// Turns the table index into a control id and picks the thread. The posted call carries copies of
// the values, because it runs after this method has returned.
void KXMidiLearnManager::dispatch(uint8_t target, int value, bool isController, bool isToggle)
{
    if (target >= numTargets)
        return;
    const auto id = kx::MidiLearnTargets[target].controlId;
    if (runsOnMessageThread(id) && !onMessageThread())
        inbox.post([this, id, value, isController, isToggle] { perform(id, value, isController, isToggle); });
    else
        perform(id, value, isController, isToggle);
}

// ---------------------------------------------------------------------------------------------
// The mappings file

juce::File KXMidiLearnManager::getMappingsFile()
{
    // Without an application-data folder the result is an empty file, which loading and saving
    // both take as nothing to do.
    const auto folder = vek::applicationDataFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile(kx::MidiMappingsFileName);
}

juce::File KXMidiLearnManager::getKeptAsideFile()
{
    const auto file = getMappingsFile();
    return file == juce::File() ? juce::File() : file.getSiblingFile(file.getFileName() + ".unreadable");
}

KXMidiLearnManager::Mappings KXMidiLearnManager::currentMappings() const
{
    Mappings current;
    for (int t = 0; t < numTargets; ++t)
        current[(size_t)t] = getMapping(t);
    return current;
}

// A three-way merge: base is what this instance last read or wrote, mine its state now and theirs
// the file's content.
KXMidiLearnManager::Mappings KXMidiLearnManager::mergeMappings(const Mappings& base, const Mappings& mine,
                                                               const Mappings& theirs)
{
    // A target this instance changed keeps its mapping; every other takes the file's.
    Mappings merged;
    for (size_t t = 0; t < merged.size(); ++t)
        merged[t] = vek::merge::value(base[t], mine[t], theirs[t]);

    // A number belongs to one target of its kind: the one this instance gave it keeps it.
    for (size_t t = 0; t < merged.size(); ++t)
    {
        // Only targets changed here can take a number from others, and only from targets not
        // changed here. Example: this instance moved target 3 from controller 10 to 20 while
        // another gave 20 to target 6; the merge keeps 20 on target 3 and clears it on target 6.
        if (mine[t] == base[t])
            continue;
        for (size_t u = 0; u < merged.size(); ++u)
        {
            if (u == t || mine[u] != base[u])
                continue;
            if (merged[t].ccNumber != unassigned && merged[u].ccNumber == merged[t].ccNumber)
                merged[u].ccNumber = unassigned;
            if (merged[t].noteNumber != unassigned && merged[u].noteNumber == merged[t].noteNumber)
                merged[u].noteNumber = unassigned;
        }
    }
    return merged;
}

void KXMidiLearnManager::writeStateToFile() const
{
    const auto file = getMappingsFile();
    if (file == juce::File() || !file.getParentDirectory().createDirectory())
        return;

    // Other instances (the plug-ins of a project, the standalone program) write the file too: under
    // its shared lock, what they wrote since this one read or wrote it stays, and only this
    // instance's own changes are applied to it.
    const vek::SharedFileLock shared(file);
    const auto mine = currentMappings();
    auto toWrite = mine;
    if (!keepOldFileAside && file.existsAsFile())
    {
        // Starts from the base, so a target missing from a shorter table in the file counts as
        // unchanged by the others.
        auto theirs = storedMappings;
        if (readMappings(file, theirs) == FileRead::read)
            toWrite = mergeMappings(storedMappings, mine, theirs);
    }

    // A file that could not be read is kept before anything replaces it; when it cannot be kept, it
    // is not replaced.
    if (keepOldFileAside && file.existsAsFile() && !file.copyFileTo(getKeptAsideFile()))
        return;
    // Written beside the old file and renamed over it: a failed write leaves the old mappings.
    const bool written = vek::writeDocumentFile(
        file,
        [&toWrite](vek::Writer& writer)
        {
            writer.writeByteProperty(stateVersionKey, fileVersion);
            // Field order and widths must match the read in readMappings and add up to entrySize.
            writer.writeSequence<uint16_t, uint8_t, uint8_t, uint8_t>(
                midiMappingsKey, (size_t)numTargets,
                [&toWrite](size_t t)
                {
                    const auto& m = toWrite[t];
                    return std::make_tuple(m.ccNumber, m.noteNumber, (uint8_t)(m.isController ? 1 : 0),
                                           (uint8_t)(m.isToggle ? 1 : 0));
                });
        });
    if (written)
    {
        // The file is now one this instance can read, so later saves merge with it again. After a
        // failed write neither field changes, and the next save applies the same changes again.
        keepOldFileAside = false;
        // The base becomes mine and not the merged result, since the live mappings do not take
        // over the others' changes. If another instance set a target to 12 where this one still
        // has 10, base and mine both stay 10, so the next save keeps the 12; with 12 as base, the
        // 10 would look like a change made here and overwrite it.
        storedMappings = mine;
    }
}

// The output may be partly filled when the reader throws midway, so callers use it only when the
// result is FileRead::read.
KXMidiLearnManager::FileRead KXMidiLearnManager::readMappings(const juce::File& file, Mappings& read)
{
    try
    {
        juce::FileInputStream in(file);
        if (!in.openedOk())
            return FileRead::damaged;
        const vek::Reader reader(in);
        const auto version = reader.findElement(stateVersionKey);
        if (!version)
            return FileRead::damaged;
        // Checked before the table, so that a later format with another layout is reported as
        // newer and not as damaged. Lower versions are accepted.
        if (reader.readByteProperty(stateVersionKey, 0) > fileVersion)
            return FileRead::newer;

        const auto entries = reader.findElement(midiMappingsKey);
        // Whole 5-byte entries only; a cut-off table is damage, not a shorter table.
        if (!entries || !entries->is(ElementType::sequence) || entries->size % entrySize != 0)
            return FileRead::damaged;
        reader.readSequence<uint16_t, uint8_t, uint8_t, uint8_t>(
            midiMappingsKey,
            [&read](size_t t, std::tuple<uint16_t, uint8_t, uint8_t, uint8_t> e)
            {
                // Entries beyond this table are ignored, and targets without an entry keep the
                // value the caller put in.
                if (t >= read.size())
                    return;
                auto& m = read[t];
                m.ccNumber = std::get<0>(e);
                m.noteNumber = std::get<1>(e);
                m.isController = std::get<2>(e) != 0;
                m.isToggle = std::get<3>(e) != 0;
            });
        return FileRead::read;
    }
    catch (...)
    {
        return FileRead::damaged;
    }
}

void KXMidiLearnManager::loadStateFromFile()
{
    const auto file = getMappingsFile();
    // Set even when there is no file, so the first save has the defaults to compare against.
    storedMappings = currentMappings();
    if (file == juce::File() || !file.existsAsFile())
        return;

    auto read = storedMappings;
    const auto result = readMappings(file, read);
    if (result == FileRead::damaged)
    {
        // A damaged file changes nothing: the defaults stay, the user is told, and the file is kept.
        keepOldFileAside = true;
        manager.getPopupController().addPopupMessage(
            KXPopupType::emptyError, juce::String("The MIDI mappings file \"") + kx::MidiMappingsFileName +
                                         "\" is damaged and was not read.\r\nNo MIDI mappings are assigned. The "
                                         "file will be kept as \"" + getKeptAsideFile().getFileName() +
                                         "\" when mappings are saved.");
        return;
    }

    if (result == FileRead::newer)
    {
        keepOldFileAside = true;
        manager.getPopupController().addPopupMessage(KXPopupType::newerVersionState, {});
        return;
    }
    // Applied without calling listeners. The base is then set to the same values, so nothing
    // loaded counts as a change made here.
    for (int t = 0; t < numTargets; ++t)
        setMapping(t, read[(size_t)t]);
    storedMappings = read;
}
