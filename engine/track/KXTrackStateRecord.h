#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>

#include "engine/track/KXTrackBase.h"
#include "support/KXTypes.h"
#include "support/documents/DocumentFormat.h"

namespace vek
{
class Writer;
class Reader;
} // namespace vek

// Keys of a track's object in state documents (plug-in state, presets, snapshots).
namespace KXTrackStateKeys
{
using vek::key;
constexpr uint32_t sample = key("sample");
constexpr uint32_t mute = key("mute");
constexpr uint32_t solo = key("solo");
constexpr uint32_t lockTrack = key("lockTrack");
constexpr uint32_t quantization = key("quantization");
constexpr uint32_t shuffle = key("shuffle");
constexpr uint32_t volume = key("volume");
constexpr uint32_t pan = key("pan");
constexpr uint32_t linearGroup = key("linearGroup");
constexpr uint32_t delay = key("delay");
constexpr uint32_t transpose = key("transpose");
constexpr uint32_t chokeGroup = key("chokeGroup");
constexpr uint32_t filterActive = key("filterActive");
constexpr uint32_t filterFrequency = key("filterFrequency");
constexpr uint32_t filterResonance = key("filterResonance");
constexpr uint32_t filterType = key("filterType");
constexpr uint32_t lockSampleParams = key("lockSampleParams");
constexpr uint32_t infinity = key("infinity");
constexpr uint32_t infinityTimes = key("infinity-times");
constexpr uint32_t bypassDensity = key("bypassDensity");
constexpr uint32_t bypassPan = key("bypassPan");
constexpr uint32_t iconName = key("iconName");
constexpr uint32_t colour = key("colour");
constexpr uint32_t startPosition = key("start-position");
constexpr uint32_t endPosition = key("end-position");
constexpr uint32_t fadeIn = key("fadeIn");
constexpr uint32_t fadeOut = key("fadeOut");
constexpr uint32_t reverse = key("reverse");
constexpr uint32_t rangeStart = key("start");
constexpr uint32_t rangeEnd = key("end");
// Fixed by the first documents ever written; it is not the hash of its name.
constexpr uint32_t beatGroups = 0xF6A14F22u;
constexpr uint32_t pattern = key("pattern");
constexpr uint32_t dice = key("dice");

// The record list of a pattern and the fields of its records.
constexpr uint32_t steps = key("steps");
constexpr uint32_t stepActive = key("active");
constexpr uint32_t stepDensity = key("density");
constexpr uint32_t stepPitch = key("pitch");
constexpr uint32_t stepFlam = key("flam");
constexpr uint32_t stepVolume = key("volume");
constexpr uint32_t stepPan = key("pan");
constexpr uint32_t stepLock = key("lock");
constexpr uint32_t stepJoinStart = key("joinStart");
constexpr uint32_t stepJoinEnd = key("joinEnd");
} // namespace KXTrackStateKeys

// Everything a track's object holds except the generator's part, as plain values. Loaders fill one
// completely (reading can fail half way), validate it, and only then hand it to the track, so a
// damaged document never leaves a half-loaded track and no unchecked value reaches playback.
struct KXTrackStateRecord
{
    using BeatGroups = std::array<uint8_t, 16>;

    // Sound: the sample (stored form of its path), its region, fades, reverse and lock, filter, tune.
    juce::String sample;
    double startPosition = 0.0;
    double endPosition = 1.0;
    double fadeIn = 0.0;
    double fadeOut = 0.0;
    bool reverse = false;
    bool lockSampleParams = false;
    bool filterActive = false;
    float filterFrequency = 150.0f;
    float filterResonance = 1.0f;
    KXFilterType filterType = FilterLowPass;
    int32_t tune = 0;

    // Pattern and playing settings.
    bool mute = false;
    bool solo = false;
    bool lockTrack = false;
    KXNoteLength quantization = NoteLength1_16;
    double shuffle = 0.0;
    float volume = 0.9f;
    int8_t pan = 0;
    bool linearGroup = false;
    int32_t delay = 0;
    uint8_t chokeGroup = 0;
    bool infinity = false;
    int32_t infinityTimes = 2;
    bool bypassDensity = false;
    bool bypassPan = false;
    juce::String iconName;
    uint8_t colour = 2;
    KXTrackRange range;
    BeatGroups beatGroups{4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3};
    KXTrackBase::Steps steps = KXTrackBase::defaultSteps();

    // What a document that lacks every key gives track n (its icon and colour depend on n).
    static KXTrackStateRecord defaultsFor(uint8_t trackIndex);

    // The keys in stored order, then the object "pattern"; the caller writes "dice" after it.
    void write(vek::Writer& trackObject) const;

    // Reads the keys that the mode applies; missing values and values of another kind take the
    // defaults, steps without a record keep what this record held. Raises the reader's errors
    // (a required "pattern" or "steps" missing, a value of a size its reader cannot take).
    void read(const vek::Reader& trackObject, LoadingMode mode);
};

// The one check between a document (or a converted older preset, or a snapshot) and the track: every
// value is clamped into the range that the setters and playback rely on, or replaced by its default
// where no nearest value makes sense.
class KXTrackStateValidator
{
public:
    static constexpr int minTune = -24;
    static constexpr int maxTune = 24;
    static constexpr int maxDelay = 250;
    static constexpr double maxShuffle = 100.0;
    static constexpr float minFilterFrequency = 20.0f;
    static constexpr float maxFilterFrequency = 20000.0f;
    static constexpr float minFilterResonance = 1.0f;
    static constexpr float maxFilterResonance = 15.0f;
    static constexpr uint8_t maxChokeGroup = 4;
    static constexpr int maxInfinityTimes = 32;
    static constexpr uint8_t numColours = 10;

    static void validate(KXTrackStateRecord& record, uint8_t trackIndex);

    // Step values into their ranges; joins made whole: each join is a run of steps that all name the
    // same first and last step, anything else becomes an unjoined step.
    static void validateSteps(KXTrackBase::Steps& steps);
    static KXTrackRange validRange(KXTrackRange range);
    static KXTrackStateRecord::BeatGroups validBeatGroups(KXTrackStateRecord::BeatGroups groups);

    // The file a stored sample path names: "\" read as "/", a path absolute on this platform taken as
    // it is, any other resolved inside the sample library. Nothing for a relative path that climbs out
    // of the library ("..") or when the library folder is unknown.
    static std::optional<juce::File> resolveSamplePath(const juce::String& stored,
                                                       const juce::File& libraryFolder);
    // The stored form of a sample file: relative to the library when inside it, else the full path.
    static juce::String storedSamplePath(const juce::File& file, const juce::File& libraryFolder);
};

// The record list of a pattern: 32 records of nine one-byte fields, shared by the track's object, the
// snapshot store and the generator.
void writePattern(vek::Writer& writer, const KXTrackBase::Steps& steps, uint32_t key);
// Fills the steps from the record list under key (records past the 32nd are ignored, steps without a
// record keep their values) and validates them. Either all steps change or, when the reader raises,
// none do. The list must exist: missing raises "element not found", another type "element type error".
void readPattern(KXTrackBase::Steps& steps, const vek::Reader& reader, uint32_t key);
