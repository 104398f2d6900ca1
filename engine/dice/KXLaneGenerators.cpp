#include "engine/dice/KXLaneGenerators.h"

#include <algorithm>
#include <numeric>

#include "engine/KXEngineHost.h"
#include "engine/dice/KXDice.h"
#include "engine/track/KXTrack.h"
#include "support/tables/KXMusicalTables.h"

namespace
{
// lo + nextInt(hi - lo + 1): one draw, a value in lo..hi.
int draw(juce::Random& random, int lo, int hi)
{
    return lo + random.nextInt(hi - lo + 1);
}

// Index of the table row complexityRow picks, for the tables indexed like it.
size_t rowIndex(int percent, const kx::ComplexityRanges& table)
{
    return static_cast<size_t>(&kx::complexityRow(percent, table) - table.data());
}

// Volume and Pan: one draw per step over a real range unless the lane is fixed.
template <typename Value>
void fillLane(juce::Random& random, juce::Range<int> row, bool fixed, int fixedValue,
              std::array<Value, NumSteps>& out)
{
    const int lo = row.getStart();
    const int hi = row.getEnd();
    if (lo < hi)
    {
        for (auto& value : out)
            value = static_cast<Value>(fixed ? fixedValue : draw(random, lo, hi));
        return;
    }
    out.fill(static_cast<Value>(fixed ? fixedValue : lo));
}
} // namespace

KXShuffleEngine makeShuffleEngine(juce::Random& random)
{
    // The engine's constructor reduces the seed modulo 2^31 - 1 and turns 0 into 1.
    return KXShuffleEngine(static_cast<uint32_t>(random.nextInt()));
}

uint32_t uniformIndex(KXShuffleEngine& engine, uint32_t lo, uint32_t hi)
{
    jassert(hi >= lo);
    // Wider spans would leave no accepted draw; step counts are far below this.
    constexpr uint32_t widestSpan = (1u << 30) - 1;
    if (hi - lo > widestSpan)
        hi = lo + widestSpan;
    const uint64_t count = (uint64_t)hi - lo + 1;
    if (count <= 1)
        return lo;

    int bits = 0;
    while ((uint64_t(1) << bits) < count)
        ++bits;

    // The engine yields 1..2^31 - 2: u = x - 1 takes 2^31 - 2 values; the draws above the last
    // whole block of 2^bits are rejected so that every masked value is equally likely.
    constexpr uint64_t engineValues = KXShuffleEngine::modulus - 1;
    const uint64_t accepted = (engineValues >> bits) << bits;
    const uint64_t mask = (uint64_t(1) << bits) - 1;
    for (;;)
    {
        const uint64_t u = (uint64_t)engine() - 1;
        if (u >= accepted)
            continue;
        const uint64_t candidate = u & mask;
        if (candidate < count)
            return lo + (uint32_t)candidate;
    }
}

void shuffleIndices(KXShuffleEngine& engine, uint8_t* entries, int count)
{
    for (int i = 0; i < count - 1; ++i)
    {
        const auto j = (int)uniformIndex(engine, 0, (uint32_t)(count - 1 - i));
        if (j != 0)
            std::swap(entries[i], entries[i + j]);
    }
}

// ---------------------------------------------------------------------------------------------
// The generator's lane operations

int KXDice::complexityPercentage() const
{
    // Only a damaged document brings more than 100; the tables have no rows for it.
    return std::min<int>(manager.getGlobalComplexityPercentage(), 100);
}

int32_t KXDice::boundedFixedValue(KXSequencerMode lane) const
{
    // The fields are public and a document may hold anything: a Steps count above 32 would never
    // be reached, other values would be refused by the step setters.
    const auto limits = fixedValueLimits(lane);
    return juce::jlimit(limits.getStart(), limits.getEnd(), fixedValue[(size_t)lane]);
}

void KXDice::generateSteps(std::vector<bool>& flags, bool linearGroup)
{
    jassert(flags.size() == (size_t)NumSteps);
    if (flags.size() != (size_t)NumSteps)
        flags.assign(NumSteps, false);

    int count = 0;
    if (fixedValueActive[(size_t)KXSequencerMode::Steps])
    {
        count = boundedFixedValue(KXSequencerMode::Steps);
    }
    else
    {
        const auto& row = kx::complexityRow(complexityPercentage(), kx::StepsComplexityRanges);
        count = row.getStart() >= row.getEnd() ? row.getStart() : draw(random, row.getStart(), row.getEnd());
    }
    count = juce::jlimit(0, NumSteps, count);

    if (!linearGroup)
    {
        // A step drawn twice adds nothing; the loop draws again.
        auto set = (int)std::count(flags.begin(), flags.end(), true);
        while (set < count)
        {
            const auto step = (size_t)random.nextInt(NumSteps);
            if (!flags[step])
            {
                flags[step] = true;
                ++set;
            }
        }
        return;
    }

    // The linear group shares the 32 steps: only steps no other member plays are free, and with
    // all tracks selected every member gets an equal share.
    std::array<bool, NumSteps> free;
    free.fill(true);
    int members = 1;
    for (int t = 0; t < NumTracks; ++t)
    {
        if (t == trackIndex)
            continue;
        const auto* other = manager.getTrack(t);
        if (other == nullptr || !other->isLinearGroup())
            continue;
        ++members;
        for (int s = 0; s < NumSteps; ++s)
            if (other->getStep(s).active)
                free[(size_t)s] = false;
    }

    std::array<uint8_t, NumSteps> freeSteps{};
    int length = 0;
    for (int s = 0; s < NumSteps; ++s)
        if (free[(size_t)s])
            freeSteps[(size_t)length++] = (uint8_t)s;

    auto engine = makeShuffleEngine(random); // drawn even when nothing is free
    shuffleIndices(engine, freeSteps.data(), length);

    if (manager.getSelectedTrack() == 0)
        count = std::min(count, NumSteps / members);

    for (int i = 0; i < std::min(count, length); ++i)
        flags[freeSteps[(size_t)i]] = true;
}

void KXDice::generateDensity(LaneValues& out)
{
    out.fill(0);
    const auto& table = kx::DensityComplexityRanges;
    const auto row = rowIndex(complexityPercentage(), table);
    const int lo = table[row].getStart();
    const int hi = table[row].getEnd();
    if (hi <= 0)
        return;

    const auto& counts = kx::DensityStepCounts;
    const int picks = std::min<int>(counts[std::min(row, counts.size() - 1)], NumSteps);
    const bool fixed = fixedValueActive[(size_t)KXSequencerMode::Density];
    const int fixedDensity = boundedFixedValue(KXSequencerMode::Density);

    // Distinct steps: each pick removes its step from the list, keeping the others' order.
    std::array<uint8_t, NumSteps> remaining{};
    std::iota(remaining.begin(), remaining.end(), uint8_t(0));
    int left = NumSteps;
    for (int pick = 0; pick < picks; ++pick)
    {
        const int position = random.nextInt(left);
        const int value = fixed ? fixedDensity : (lo < hi ? draw(random, lo, hi) : lo);
        out[remaining[(size_t)position]] = (uint8_t)value;
        std::copy(remaining.begin() + position + 1, remaining.begin() + left, remaining.begin() + position);
        --left;
    }
}

bool KXDice::generatePitch(LaneValues& out)
{
    auto range = fixedPitchRangeActive ? fixedPitchRange
                                       : kx::complexityRow(complexityPercentage(), kx::PitchComplexityRanges);

    if (fixedValueActive[(size_t)KXSequencerMode::Pitch])
    {
        out.fill((uint8_t)boundedFixedValue(KXSequencerMode::Pitch));
        return true;
    }

    // The fixed range is stored as given; only note numbers are drawn.
    const int lo = std::max(range.getStart(), 0);
    const int hi = std::min(range.getEnd(), (int)KXTrackBase::maxPitch);
    if (hi < lo || pitchScale.degrees.empty())
        return false;

    std::array<bool, 12> inScale{};
    for (auto degree : pitchScale.degrees)
        if (degree < 12)
            inScale[degree] = true;
    const auto fits = [&](int note) { return inScale[(size_t)(((note - scaleRoot) % 12 + 12) % 12)]; };

    bool anyFits = false;
    for (int note = lo; note <= hi && !anyFits; ++note)
        anyFits = fits(note);
    if (!anyFits)
        return false;

    for (auto& pitch : out)
    {
        const int drawn = draw(random, lo, hi);
        // Nearest fitting note, upwards first; a fitting note in the range ends the search.
        for (int offset = 0;; ++offset)
        {
            const int up = juce::jlimit(lo, hi, drawn + offset);
            if (fits(up))
            {
                pitch = (uint8_t)up;
                break;
            }
            const int down = juce::jlimit(lo, hi, drawn - offset);
            if (offset > 0 && fits(down))
            {
                pitch = (uint8_t)down;
                break;
            }
        }
    }
    return true;
}

void KXDice::generateVolume(LaneValues& out)
{
    fillLane(random, kx::complexityRow(complexityPercentage(), kx::VolumeComplexityRanges),
             fixedValueActive[(size_t)KXSequencerMode::Volume], boundedFixedValue(KXSequencerMode::Volume),
             out);
}

void KXDice::generatePan(PanValues& out)
{
    fillLane(random, kx::complexityRow(complexityPercentage(), kx::PanComplexityRanges),
             fixedValueActive[(size_t)KXSequencerMode::Pan], boundedFixedValue(KXSequencerMode::Pan), out);
}

// ---------------------------------------------------------------------------------------------
// Writing a generated lane into a track

bool regenerateLane(KXTrack& track, KXSequencerMode lane)
{
    auto& dice = track.getDice();
    if ((int)lane >= NumSequencerModes || track.isLockTrack() || dice.isLaneLocked(lane))
        return false;
    if (lane == KXSequencerMode::Pitch && track.getManager().getLockMidiOutputNotes())
        return false;

    const KXTrack::ScopedEdit edit(track);
    if (track.isLockTrack())
        return false;

    // The step setters skip locked steps, so those keep every value whatever was generated.
    switch (lane)
    {
    case KXSequencerMode::Steps:
    {
        std::vector<bool> flags((size_t)NumSteps, false);
        dice.generateSteps(flags, track.isLinearGroup());
        for (uint8_t s = 0; s < NumSteps; ++s)
            track.setStepActive(s, flags[s]);
        break;
    }
    case KXSequencerMode::Density:
    {
        KXDice::LaneValues values;
        dice.generateDensity(values);
        for (uint8_t s = 0; s < NumSteps; ++s)
            track.setStepDensity(s, values[s]);
        break;
    }
    case KXSequencerMode::Pitch:
    {
        KXDice::LaneValues values;
        if (dice.generatePitch(values))
            for (uint8_t s = 0; s < NumSteps; ++s)
                track.setStepPitch(s, values[s]);
        break;
    }
    case KXSequencerMode::Volume:
    {
        KXDice::LaneValues values;
        dice.generateVolume(values);
        for (uint8_t s = 0; s < NumSteps; ++s)
            track.setStepVolume(s, values[s]);
        break;
    }
    case KXSequencerMode::Pan:
    {
        KXDice::PanValues values;
        dice.generatePan(values);
        for (uint8_t s = 0; s < NumSteps; ++s)
            track.setStepPan(s, values[s]);
        break;
    }
    }
    return true;
}
