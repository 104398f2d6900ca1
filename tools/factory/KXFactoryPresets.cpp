/*
 * Turns the genre templates into finished presets and stores them through the instrument's preset
 * manager. plans lists every style, level and number; buildTracks turns one plan into eight track
 * records from pattern text, sample choice and mix values, and buildPreset repeats that with new
 * draws until ratePreset gives the wanted level. The draws come from one generator seeded by the
 * set's seed, the plan and the attempt, so other code can rebuild a preset instead of reading it
 * back. Adding, removing or reordering a draw therefore changes the presets. writeAll checks the
 * templates first, then overwrites the instrument's tracks for each preset.
 */
#include "tools/factory/KXFactoryPresets.h"

#include <algorithm>
#include <map>
#include <optional>

#include "engine/dice/KXPatternComplexity.h"
#include "library/KXPresetManager.h"
#include "state/KXManager.h"
#include "support/tables/KXMusicalTables.h"
#include "support/tables/KXTextTables.h"

using KXDrumSynth::Category;
using KXDrumSynth::Flavour;

namespace
{
// How each track sits in the mix: level, place in the stereo field, and how far its tuning and
// place may wander between presets.
struct TrackMix
{
    float volume;
    // On the scale of -50 to 50 that buildTracks clamps to; panSpread is the largest distance from
    // it either way.
    int pan;
    int panSpread;
    // The largest tuning offset either way, in semitones; 0 keeps the track at its own pitch.
    int tuneSpread;
};

// The index is the track number. buildTracks also relies on this order, with 1 as the backbeat and
// 2 and 3 as the hats, so rows can't be moved on their own.
constexpr std::array<TrackMix, 8> mixes{{
    {0.9f, 0, 0, 0},     // kick
    {0.82f, 0, 4, 1},    // backbeat
    {0.62f, 12, 8, 2},   // closed hat
    {0.58f, 16, 8, 2},   // open hat
    {0.6f, -10, 10, 2},  // ghost / rim
    {0.68f, -20, 12, 3}, // percussion
    {0.58f, 24, 12, 2},  // small percussion
    {0.5f, -14, 10, 2},  // cymbal / effect
}};

// Both hat tracks get this same group.
constexpr uint8_t hatChokeGroup = 1;
constexpr int maxAttempts = 64;

// Searches by casting 0 to numCategories - 1 to the enum, so that count has to match the
// enumerators, and these must stay without gaps. The name has to match exactly.
std::optional<Category> categoryNamed(const juce::String& name)
{
    for (int c = 0; c < KXDrumSynth::numCategories; ++c)
        if (KXFactorySamples::categoryName((Category)c) == name)
            return (Category)c;
    return std::nullopt;
}

// An unknown name gives nullopt, which equals no sample's flavour, so pickSample passes over it.
std::optional<Flavour> flavourNamed(const juce::String& name)
{
    static const std::map<juce::String, Flavour> names{{"natural", Flavour::natural},
                                                       {"electronic", Flavour::electronic},
                                                       {"boom", Flavour::boom},
                                                       {"hard", Flavour::hard},
                                                       {"lofi", Flavour::lofi}};
    const auto it = names.find(name);
    return it == names.end() ? std::nullopt : std::optional<Flavour>(it->second);
}

// The pattern text of a track at a level: "=" repeats the level below.
juce::String patternAt(const KXGrooveTemplate::Track& track, int level)
{
    // With "=" at levels 3 and 2, level 3 gets the text of level 1. When nothing but "=" is found
    // down to level 1, the result is empty and the track stays without hits.
    for (int l = level; l >= 1; --l)
    {
        const juce::String text(track.levels[(size_t)l - 1]);
        if (text != "=")
            return text;
    }
    return {};
}

// The step stores a code, not the digit itself: '6' becomes 4. Characters without a case get 0,
// which stepFor also reads as "no density given".
uint8_t densityOf(juce::juce_wchar c)
{
    switch (c)
    {
    case '2': return 1;
    case '3': return 2;
    case '4': return 3;
    case '6': return 4;
    case '8': return 5;
    default: return 0;
    }
}

bool isHit(juce::juce_wchar c)
{
    return c != '.' && c != ' ';
}

// One step from its character, humanised by the generator.
KXTrackBase::Step stepFor(juce::juce_wchar c, uint8_t index, KXFactoryRandom& random)
{
    // A rest returns before anything is drawn, so turning a rest into a hit shifts the draws of
    // all later steps and tracks.
    auto step = KXTrackBase::Step::defaultAt(index);
    if (!isHit(c))
        return step;

    // 94 holds for 'o', 'l' and 'h'. After the variation of up to 5 either way, 'x' lies at 107 to
    // 117 and 'o' at 89 to 99, which is how buildTracks can tell accents by a volume above 100.
    int volume = 94;
    switch (c)
    {
    case 'x': volume = 112; break;
    case 'g': volume = 56; break;
    case 'f': volume = 100; break;
    default: if (densityOf(c) != 0) volume = 90; break;
    }
    step.active = true;
    step.volume = (uint8_t)juce::jlimit(1, 127, volume + (int)std::lround(random.range(-5.0, 5.0)));
    step.density = densityOf(c);
    step.pitch = c == 'l' ? 55 : c == 'h' ? 65 : 60;
    if (c == 'f')
        step.flam = (uint8_t)(12 + random.below(19));
    return step;
}

KXTrackBase::Steps stepsFor(const juce::String& pattern, KXFactoryRandom& random)
{
    KXTrackBase::Steps steps = KXTrackBase::defaultSteps();
    // Has to come before the loop, which would otherwise divide by a length of 0.
    if (pattern.isEmpty())
        return steps;
    // A pattern shorter than the track starts over, so one bar of 16 characters fills all steps.
    for (uint8_t i = 0; i < NumSteps; ++i)
        steps[i] = stepFor(pattern[(int)i % pattern.length()], i, random);
    return steps;
}

// The sample for a track: one of its categories (the first is the usual one), then one of that
// category's samples in the genre's sound families, or any of the category when none is.
const KXFactorySample* pickSample(const juce::String& sounds, const juce::StringArray& flavours,
                                  KXFactoryRandom& random)
{
    juce::StringArray names;
    names.addTokens(sounds, "|", {});
    names.removeEmptyStrings();
    if (names.isEmpty())
        return nullptr;
    // With three names the first is taken at 0.55 and the others at 0.225 each. A single name
    // draws nothing from the generator.
    const int choice = names.size() == 1 || random.chance(0.55) ? 0 : 1 + random.below(names.size() - 1);
    const auto category = categoryNamed(names[choice]);
    jassert(category.has_value());

    // Both lists are filled in one pass, so the fallback to the whole category needs no second
    // search.
    std::vector<const KXFactorySample*> fitting, any;
    for (const auto& s : KXFactorySamples::catalogue())
    {
        if (s.category != *category)
            continue;
        any.push_back(&s);
        for (const auto& f : flavours)
            if (flavourNamed(f) == s.flavour)
                fitting.push_back(&s);
    }
    const auto& from = fitting.empty() ? any : fitting;
    return from.empty() ? nullptr : from[(size_t)random.below((int)from.size())];
}

uint8_t genreIdOf(const juce::String& name)
{
    // Starts at 1 because 0 is the answer for a name that isn't found; plans asserts against it.
    for (int g = 1; g < kx::NumGenres; ++g)
        if (kx::GenreNames[(size_t)g] == name)
            return (uint8_t)g;
    return 0;
}
} // namespace

juce::String KXFactoryPresetPlan::name() const
{
    // Level 3, number 2 of a genre called Techno reads "Techno 3-2". Saving and loading both build
    // the preset's key from this, so a change here needs the set written again.
    return juce::String(style->genre) + " " + juce::String(level) + "-" + juce::String(number);
}

namespace KXFactoryPresets
{
std::vector<KXFactoryPresetPlan> plans()
{
    std::vector<KXFactoryPresetPlan> list;
    for (const auto& style : KXGenreTemplates::styles())
    {
        const auto id = genreIdOf(style.genre);
        jassert(id != 0);
        const int count =
            style.common ? KXGenreTemplates::commonPresetsPerLevel : KXGenreTemplates::presetsPerLevel;
        // Each plan keeps a pointer to its style, so the styles must outlive the list.
        for (int level = 1; level <= KXGenreTemplates::numLevels; ++level)
            for (int n = 1; n <= count; ++n)
                list.push_back({&style, id, level, n});
    }
    return list;
}

std::array<KXTrackStateRecord, 8> buildTracks(const KXFactoryPresetPlan& plan, uint64_t seed, int attempt)
{
    // The attempt is part of the seed, so a retry redraws everything, including the choice of
    // pattern and samples, while the same five numbers give the same tracks again.
    KXFactoryRandom random(
        KXFactoryRandom::mix({seed, plan.genreId, (uint64_t)plan.level, (uint64_t)plan.number, (uint64_t)attempt}));
    juce::StringArray flavours;
    flavours.addTokens(plan.style->flavours, " ", {});

    // The whole preset swings alike; the genre's swing varies a little between presets.
    const double shuffle =
        plan.style->shuffle > 0.0 ? juce::jlimit(0.0, 100.0, plan.style->shuffle + random.range(-4.0, 4.0)) : 0.0;

    std::array<KXTrackStateRecord, 8> tracks;
    for (uint8_t t = 0; t < NumTracks; ++t)
    {
        const auto& source = plan.style->groove->tracks[t];
        auto& r = tracks[t];
        r = KXTrackStateRecord::defaultsFor(t);

        // Alternatives: the presets of a level go through them in turn, from a seeded start.
        juce::StringArray alternatives;
        alternatives.addTokens(patternAt(source, plan.level), "|", {});
        alternatives.removeEmptyStrings();
        juce::String pattern;
        if (!alternatives.isEmpty())
            pattern = alternatives[(plan.number - 1 + random.below(alternatives.size())) % alternatives.size()];

        r.steps = stepsFor(pattern, random);
        // A flam now and then on the accents of the backbeat, from the middle levels up.
        if (t == 1 && plan.level >= 3)
            for (auto& s : r.steps)
                if (s.active && s.volume > 100 && random.chance(0.2))
                    s.flam = (uint8_t)(8 + random.below(13));

        const auto& mix = mixes[t];
        const auto* sounds = plan.style->sounds[t] != nullptr ? plan.style->sounds[t] : source.sounds;
        // The stored name is the folder, a slash and the file name. loadPreset resolves it against
        // the library folder, and rangesOf cuts it at the last slash.
        if (const auto* sample = pickSample(sounds, flavours, random))
            r.sample = juce::String(kx::FactorySamplesFolderName) + "/" + sample->fileName();
        r.volume = juce::jlimit(0.0f, 1.0f, mix.volume + (float)random.range(-0.04, 0.04));
        r.pan = (int8_t)juce::jlimit(-50, 50, mix.pan + (int)std::lround(random.range(-mix.panSpread, mix.panSpread)));
        // A spread of 2 draws 0 to 4 and subtracts 2, giving -2 to 2.
        r.tune = mix.tuneSpread == 0 ? 0 : random.below(2 * mix.tuneSpread + 1) - mix.tuneSpread;
        r.shuffle = shuffle;
        if (t == 2 || t == 3)
            r.chokeGroup = hatChokeGroup;
    }
    return tracks;
}

// Averages the two most complex tracks, rounding halves up: 4 and 1 give (4 + 1 + 1) / 2 = 3. One
// busy track alone thus can't carry a preset to the top, and the other six don't count.
uint8_t ratePreset(const std::array<KXTrackStateRecord, 8>& tracks)
{
    std::array<uint8_t, 8> levels{};
    for (size_t t = 0; t < tracks.size(); ++t)
        levels[t] = computePatternComplexity(tracks[t].steps.data(), packTrackRange(tracks[t].range));
    std::sort(levels.begin(), levels.end(), std::greater<>());
    return (uint8_t)((levels[0] + levels[1] + 1) / 2);
}

// Returns the first attempt that rates at the plan's level, so every caller with the same seed
// gets the same tracks. After maxAttempts it gives nullopt, which callers have to handle.
std::optional<std::array<KXTrackStateRecord, 8>> buildPreset(const KXFactoryPresetPlan& plan, uint64_t seed)
{
    for (int attempt = 0; attempt < maxAttempts; ++attempt)
        if (auto candidate = buildTracks(plan, seed, attempt); ratePreset(candidate) == plan.level)
            return candidate;
    return std::nullopt;
}

// Appends to the error text and judges by the whole of it, so the caller must pass an empty
// string. It goes on after a problem, to report all of them in one run.
bool checkTemplates(juce::String& error)
{
    for (const auto& style : KXGenreTemplates::styles())
        for (const auto& track : style.groove->tracks)
        {
            if (!categoryNamed(juce::StringArray::fromTokens(track.sounds, "|", {})[0]))
                error << style.groove->name << ": unknown sound " << track.sounds << "\n";
            // Patterns are checked after "=" is resolved, so a bad one is reported again for each
            // level that repeats it.
            for (int level = 1; level <= KXGenreTemplates::numLevels; ++level)
                for (const auto& pattern : juce::StringArray::fromTokens(patternAt(track, level), "|", {}))
                    if ((pattern.length() != 16 && pattern.length() != NumSteps) ||
                        !pattern.containsOnly(".xogflh234568"))
                        error << style.groove->name << ": pattern \"" << pattern << "\" is not one or two bars\n";
        }
    return error.isEmpty();
}

// A preset that can't be built or saved is noted in the error text and left out, and the rest
// still get written. The names can therefore come back together with an error.
std::vector<juce::String> writeAll(KXManager& manager, uint64_t seed, juce::String& error)
{
    std::vector<juce::String> names;
    if (!checkTemplates(error))
        return names;
    auto& presets = manager.getPresetManager();
    for (const auto& plan : plans())
    {
        const auto tracks = buildPreset(plan, seed);
        if (!tracks)
        {
            // The rating quoted is that of attempt 0 alone, as a hint at how far the template lies
            // from the level.
            error << "the " << plan.style->groove->name << " template does not reach level " << plan.level
                  << " for " << plan.name() << " (it rates "
                  << (int)ratePreset(buildTracks(plan, seed, 0)) << ")\n";
            continue;
        }

        // savePreset is handed no track data, so all tracks must carry the new state before it is
        // called.
        for (uint8_t t = 0; t < NumTracks; ++t)
            manager.getTrack(t)->applyState((*tracks)[t], LoadingMode::Everything);

        const auto key = juce::String::charToString(KXPresetKeys::factoryPrefix) + plan.name();
        if (!presets.savePreset(key, {plan.genreId, 0, 0}, true))
        {
            error << "could not save " << plan.name() << "\n";
            continue;
        }
        // Reads the entry back to confirm that the manager's own rating agrees with ratePreset. A
        // mismatch is reported, with -1 for a missing entry, but the name still goes into the
        // list.
        const auto stored = presets.getPresetInfo(key);
        if (!stored || stored->complexity != plan.level)
            error << plan.name() << " was stored at level " << (stored ? (int)stored->complexity : -1) << "\n";
        names.push_back(plan.name());
    }
    return names;
}
} // namespace KXFactoryPresets
