/*
 * Works out a worst-case mix peak for a whole factory set, and plays single presets in a real
 * instrument to measure theirs. loudestStack gathers through rangesOf what each track can be
 * given, lays the samples at their transpositions into one outline per track and polarity, and has
 * stackOf sum those outlines across the tracks. loadPreset and exportLoop drive a live KXManager
 * instead and wait on its message loop. Presets are rebuilt from the seed, so the results fit a
 * written set only when the seed is the one it was written with.
 */
#include "tools/factory/KXFactoryHeadroom.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/track/KXStepGain.h"
#include "engine/track/KXTrack.h"
#include "library/KXLibraryLocations.h"
#include "library/KXPresetManager.h"
#include "state/KXManager.h"
#include "state/KXOfflineProcessor.h"
#include "support/tables/KXTextTables.h"
#include "tools/factory/KXFactoryPresets.h"

namespace
{
// What the set gives one track across all its presets.
struct TrackRange
{
    // File names without their folder, to match the keys loudestStack looks them up by.
    std::set<juce::String> samples;
    // 60 leaves a sample untransposed; it is in from the start so that it counts even when no step
    // uses it.
    std::set<int> pitches{60};
    std::set<int> tunes{0}; // a fresh track's tuning, and every preset's
    int loudestStep = 0;
    float volume = KXTrackStateRecord{}.volume; // a fresh track's volume, or a preset's if louder
};

// Merges the presets value by value, not as combinations: a track's loudest step, highest pitch
// and widest tuning may come from three different presets, which is what a bound over mixed
// presets needs.
std::array<TrackRange, 8> rangesOf(uint64_t seed)
{
    std::array<TrackRange, 8> ranges;
    for (const auto& plan : KXFactoryPresets::plans())
    {
        // A plan that never reaches its level is skipped here just as writeAll skips it, so it
        // can't widen the ranges.
        const auto tracks = KXFactoryPresets::buildPreset(plan, seed);
        if (!tracks)
            continue;
        for (size_t t = 0; t < ranges.size(); ++t)
        {
            const auto& r = (*tracks)[t];
            auto& range = ranges[t];
            range.volume = std::max(range.volume, r.volume);
            range.tunes.insert(r.tune);
            if (r.sample.isNotEmpty())
                range.samples.insert(r.sample.fromLastOccurrenceOf("/", false, false));
            for (const auto& step : r.steps)
                if (step.active)
                {
                    range.loudestStep = std::max(range.loudestStep, (int)step.volume);
                    range.pitches.insert(step.pitch);
                }
        }
    }
    return ranges;
}

// Per instant, the furthest any of a track's hits reaches in one direction (up, or down), and which
// hit that is.
struct Reach
{
    // Both vectors grow together in accumulate and keep the same length. A level is never below 0:
    // a hit swinging the other way counts as silence, not as relief for the sum.
    std::vector<float> level;
    std::vector<uint16_t> hit;

    float at(size_t i) const { return i < level.size() ? level[i] : 0.0f; }
};
using Reaches = std::array<Reach, 8>;

// Adds a hit at the given transposition, read as the engine's voice reads it: the output sample i
// lies at input position i × ratio, between two samples by a straight line. sign -1 reaches down.
void accumulate(const KXDrumSynth::Buffer& audio, int semitones, float gain, float sign, uint16_t hit,
                Reach& reach)
{
    // The length counts the outputs whose input position stays within the last sample. For 101
    // samples, 12 semitones up gives ratio 2 and 100 / 2 + 1 = 51 outputs, 12 down gives 201. The
    // audio must not be empty, or size() - 1 wraps around.
    const double ratio = std::pow(2.0, semitones / 12.0);
    const auto length = (size_t)((double)(audio.size() - 1) / ratio) + 1;
    if (reach.level.size() < length)
    {
        reach.level.resize(length, 0.0f);
        reach.hit.resize(length, 0);
    }
    for (size_t i = 0; i < length; ++i)
    {
        const double position = (double)i * ratio;
        const auto whole = std::min((size_t)position, audio.size() - 1);
        const auto next = std::min(whole + 1, audio.size() - 1);
        const auto alpha = (float)(position - (double)whole);
        const float value = sign * (audio[whole] + alpha * (audio[next] - audio[whole])) * gain;
        // Only a strictly greater value replaces the entry, so the first of equal hits stays, and
        // a level of 0 says nothing about its hit number.
        if (value > reach.level[i])
        {
            reach.level[i] = value;
            reach.hit[i] = hit;
        }
    }
}

// The furthest the tracks reach together in one direction: each either hits at the stack's start or
// rings from a hit at least `spacing` earlier, whichever reaches further at the instant.
KXFactoryHeadroom::Stack stackOf(const Reaches& reach,
                                 const std::array<std::vector<KXFactoryHeadroom::Stack::Hit>, 8>& hits,
                                 int spacing)
{
    std::array<float, 8> tails{};
    std::array<size_t, 8> tailAt{};
    size_t length = 0;
    for (size_t t = 0; t < reach.size(); ++t)
    {
        const auto& level = reach[t].level;
        length = std::max(length, level.size());
        if (spacing > 0 && (size_t)spacing < level.size())
        {
            // With levels 0.9, 0.5, 0.3, 0.4 and a spacing of 2, the tail is 0.4 at index 3.
            const auto loudest = std::max_element(level.begin() + spacing, level.end());
            tails[t] = *loudest;
            tailAt[t] = (size_t)(loudest - level.begin());
        }
    }

    KXFactoryHeadroom::Stack stack;
    for (size_t i = 0; i < length; ++i)
    {
        // A tail counts with its one highest value at every instant, whatever its level there, so
        // the sum may come out too high but not too low.
        float total = 0.0f;
        for (size_t t = 0; t < reach.size(); ++t)
            total += std::max(reach[t].at(i), tails[t]);
        if (total > stack.peak)
        {
            stack.peak = total;
            stack.offset = (int)i;
        }
    }
    for (size_t t = 0; t < reach.size(); ++t)
    {
        const auto i = (size_t)stack.offset;
        const bool ringing = tails[t] > reach[t].at(i);
        const auto from = ringing ? tailAt[t] : i;
        // A track without hits has level 0 everywhere and an empty hit list, so this test also
        // guards the lookup below.
        if (reach[t].at(from) > 0.0f)
        {
            stack.hits[t] = hits[t][reach[t].hit[from]];
            stack.hits[t].ringing = ringing;
        }
    }
    return stack;
}
} // namespace

namespace KXFactoryHeadroom
{
Stack loudestStack(uint64_t seed, const SampleAudio& audioOf, int spacing, int stepVolume)
{
    std::map<juce::String, const KXFactorySample*> byName;
    for (const auto& s : KXFactorySamples::catalogue())
        byName[s.fileName()] = &s;

    const auto ranges = rangesOf(seed);
    std::array<std::vector<Stack::Hit>, 8> hits;
    Reaches up, down;
    for (size_t t = 0; t < ranges.size(); ++t)
    {
        const auto& range = ranges[t];
        // A set, because different pairs can meet in one transposition: pitch 65 with tuning -5
        // gives 0, as does pitch 60 with tuning 0.
        std::set<int> transpositions;
        for (int pitch : range.pitches)
            for (int tune : range.tunes)
                transpositions.insert(pitch - 60 + tune);
        const int volume = stepVolume > 0 ? stepVolume : range.loudestStep;
        const float gain = range.volume * stepGain(volume);
        for (const auto& name : range.samples)
        {
            const auto found = byName.find(name);
            if (found == byName.end())
                continue;
            // Empty audio has to be skipped before accumulate, which needs at least one sample.
            const auto audio = audioOf(*found->second);
            if (audio.empty())
                continue;
            for (int semitones : transpositions)
            {
                // The number is the index the hit gets when it is pushed below, and both
                // directions share it, so the push must follow once per transposition.
                const auto hit = (uint16_t)hits[t].size();
                accumulate(audio, semitones, gain, 1.0f, hit, up[t]);
                accumulate(audio, semitones, gain, -1.0f, hit, down[t]);
                hits[t].push_back({name, semitones, volume, range.volume});
            }
        }
    }
    // The directions are summed apart because a track's upward and downward extremes don't add up
    // at one instant. Both peaks are positive, so they compare directly.
    const auto upwards = stackOf(up, hits, spacing);
    const auto downwards = stackOf(down, hits, spacing);
    return upwards.peak >= downwards.peak ? upwards : downwards;
}

namespace
{
// Tests the condition before the clock, so one that already holds returns true without running a
// message. The loop runs in slices of 2 ms, and must be called on the message thread.
bool runUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > until)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    return true;
}
} // namespace

bool loadPreset(KXManager& manager, const KXFactoryPresetPlan& plan, uint64_t seed)
{
    // Built only to learn which samples to wait for; the preset itself comes from the library.
    // With another seed the names may differ and the wait then ends in a timeout.
    const auto tracks = KXFactoryPresets::buildPreset(plan, seed);
    if (!tracks)
        return false;
    // The stored names start with the factory samples' folder, inside the library folder.
    const auto library = KXLibraryLocations::get().getFactorySamplesFolder().getParentDirectory();
    manager.getPresetManager().loadPreset(
        juce::String::charToString(KXPresetKeys::factoryPrefix) + plan.name(), LoadingMode::Everything);
    // Each track loads its sample on its own.
    return runUntil(
        [&]
        {
            for (int t = 0; t < NumTracks; ++t)
            {
                const auto& name = (*tracks)[(size_t)t].sample;
                // Being loaded isn't enough, as the track may still hold the sample of an earlier
                // preset; the file has to match too. Tracks without a sample name aren't waited
                // for.
                auto& sample = manager.getTrack(t)->getSample();
                if (name.isNotEmpty() &&
                    (!sample.isLoaded() || sample.getFile().file != library.getChildFile(name)))
                    return false;
            }
            return true;
        },
        60000);
}

float exportLoop(KXManager& manager, const juce::File& file)
{
    bool done = false;
    if (!manager.exportAudio(0, file, [&done] { done = true; }))
        return -1.0f;
    if (!runUntil([&] { return done; }, 60000))
        return -1.0f;
    return manager.getOfflineProcessor().getLastRenderPeak();
}
} // namespace KXFactoryHeadroom
