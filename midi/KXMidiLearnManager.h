#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

#include "state/KXActionManager.h"
#include "support/ListenerList.h"
#include "support/tables/KXTextTables.h"

class KXManager;

// What the learn prompt shows.
enum class MidiLearnAssignedState : uint8_t
{
    None = 0,       // no target picked: the user is asked to click a control
    Controller = 1, // waiting for a controller message
    Key = 2         // waiting for a key
};

// Lets the user drive the learnable controls (MidiLearnTargets) from a MIDI controller. Each target
// has one mapping, a controller number or a key; in learn mode the next matching message assigns
// the picked target, otherwise every controller or note message is dispatched to the first target
// that uses it. The mappings belong to the user, not to a state: they live in "MidiMappings.kxb".
//
// The mapping table is read on the audio thread while the message thread edits it: each mapping is
// one atomic word, so a reader always sees a whole mapping and never waits.
class KXMidiLearnManager
{
public:
    struct MidiMapping
    {
        uint16_t ccNumber = unassigned;
        uint8_t noteNumber = unassigned;
        bool isController = true;
        // Key mappings of switches: true, each press inverts; false, the switch follows the key.
        bool isToggle = true;

        bool operator==(const MidiMapping& o) const
        {
            return ccNumber == o.ccNumber && noteNumber == o.noteNumber && isController == o.isController &&
                   isToggle == o.isToggle;
        }
        bool operator!=(const MidiMapping& o) const { return !(*this == o); }
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void activeChanged(bool /*active*/) {}
        virtual void mappingAssigned(uint8_t /*number*/, uint8_t /*target*/) {}
        virtual void mappingRemoved(uint8_t /*target*/) {}
        virtual void assignStateChanged(MidiLearnAssignedState) {}
    };

    static constexpr uint8_t unassigned = 255;
    static constexpr uint8_t noTarget = 255;
    static constexpr int numTargets = kx::NumMidiLearnTargets;
    static constexpr uint8_t fileVersion = 2;

    explicit KXMidiLearnManager(KXManager& manager);
    ~KXMidiLearnManager();

    // Message thread. Every mapping unassigned (isToggle kept); the file is not written.
    void removeAllMappings();
    // Message thread: learn mode on or off; off writes the file. Notifies even without a change.
    void setActive(bool on);
    bool isActive() const { return learnActive.load(); }
    void setShowAssingState(MidiLearnAssignedState state);
    MidiLearnAssignedState getAssignState() const { return assignState.load(); }
    // Message thread: the target's numbers become unassigned.
    void removeMapping(uint8_t target);

    // Audio thread (from the MIDI manager): learns or dispatches one controller or note message.
    void handleIncomingMidi(const juce::MidiMessage& message);
    // Gives the selected target the number (255 unassigns it), taking it from any other target of
    // the same kind first.
    void setMappingComponent(uint8_t number);

    // Performs a target's control with a value 0..127, as a message mapped to it would.
    void dispatch(uint8_t target, int value, bool isController, bool isToggle);

    MidiMapping getMapping(int target) const;
    // The settings panel's kind and toggle switches of a row; the file is written unless learning.
    void setMappingKind(int target, bool isController, bool isToggle);
    // Tests and the settings panel: a whole mapping at once.
    void setMapping(int target, const MidiMapping& mapping);

    // "MidiMappings.kxb" in the application-data folder. Writing replaces the file only once the
    // new one is complete; reading a damaged or newer file keeps the defaults and tells the user, and
    // the next write first keeps that file as "MidiMappings.kxb.unreadable". A write keeps what other
    // instances wrote since this one read or wrote the file, except where this one changed it.
    void writeStateToFile() const;
    void loadStateFromFile();
    static juce::File getMappingsFile();
    static juce::File getKeptAsideFile();

    void addListener(Listener* l) { listeners.add(l); }
    void removeListener(Listener* l) { listeners.remove(l); }

    // Written by the overlay when a control's box is clicked; 255 none.
    std::atomic<uint8_t> selectedTarget{noTarget};

private:
    using Mappings = std::array<MidiMapping, numTargets>;
    Mappings currentMappings() const;
    enum class FileRead
    {
        read,
        damaged,
        newer
    };
    // Reads the file's table over read (a shorter table leaves the rest as it was).
    static FileRead readMappings(const juce::File& file, Mappings& read);
    // What to write over a file holding theirs, given what this instance last read or wrote (base).
    static Mappings mergeMappings(const Mappings& base, const Mappings& mine, const Mappings& theirs);

    static uint32_t pack(const MidiMapping& m);
    static MidiMapping unpack(uint32_t word);
    int findTarget(bool controller, int number) const;
    // Commands that read files, make undo steps or drive the editor run on the message thread.
    static bool runsOnMessageThread(uint16_t controlId);
    void perform(uint16_t controlId, int value, bool isController, bool isToggle);

    KXManager& manager;
    std::array<std::atomic<uint32_t>, numTargets> mappings;
    std::atomic<bool> learnActive{false};
    std::atomic<MidiLearnAssignedState> assignState{MidiLearnAssignedState::None};
    vek::ListenerList<Listener> listeners;
    KXMessageThreadInbox inbox;
    // The file read at start could not be used (message thread only).
    mutable bool keepOldFileAside = false;
    // The table as this instance last read it from the file or wrote it there (message thread only).
    mutable Mappings storedMappings;

    JUCE_DECLARE_NON_COPYABLE(KXMidiLearnManager)
};
