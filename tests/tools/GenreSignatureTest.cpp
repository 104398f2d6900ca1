// Random generation from the factory set: with one genre selected, the patterns drawn at each
// complexity level carry that genre's signature.

#include <functional>

#include "tools/FactoryTestSupport.h"

using namespace factory_testing;

namespace
{
// The patterns of one generation.
struct Drawn
{
    // Indexed by track number. The checks rely on the factory presets keeping fixed roles: 0 is
    // the kick, 1 the snare or clap, 2 the closed hats, 3 the open hats, 6 the clave or rim and 7
    // the ride.
    std::array<std::set<int>, NumTracks> on;
    // The braces start every entry at false, which generate() needs because it only ever ORs into
    // them.
    std::array<bool, NumTracks> rolls{};

    const std::set<int>& kick() const { return on[0]; }
    const std::set<int>& backbeat() const { return on[1]; }
};

const std::set<int> quarters = stepsEvery(0, 4);
const std::set<int> offBeats = stepsEvery(2, 4);
// Four steps make a beat and sixteen a bar, so step 4 is beat 2, step 12 is beat 4, and 20 and 28
// are the same beats of the second bar.
const std::set<int> twoAndFour{4, 12, 20, 28};
const std::set<int> threes{8, 24};
// The two-three form is the three-two form with its bars swapped: 0, 6, 12 move to 16, 22, 28 and
// 20, 24 move to 4, 8. The rumba form plays its third hit one step later, at 13 instead of 12.
const std::set<int> sonThreeTwo{0, 6, 12, 20, 24}, sonTwoThree{4, 8, 16, 22, 28}, rumbaThreeTwo{0, 6, 13, 20, 24};

using Check = std::function<std::string(const Drawn&, int percent)>;

// Like every check, returns an empty string when the pattern fits and the reason when it does not.
// A pattern without open hats passes, but once that track is used it must have all the off-beats.
// Extra hits are allowed on both tracks.
std::string fourOnTheFloor(const Drawn& d, int)
{
    if (!containsAll(d.kick(), quarters))
        return "kick not on every quarter";
    if (!d.on[3].empty() && !containsAll(d.on[3], offBeats))
        return "open hats not on the off-beats";
    return {};
}

std::string backbeat(const Drawn& d, int)
{
    return containsAll(d.backbeat(), twoAndFour) ? std::string() : "snare not on 2 and 4";
}

// The snare must have steps 8 and 24 and none of 4, 12, 20, 28. Hits on other steps, such as ghost
// notes, do not fail it.
std::string halfTime(const Drawn& d, int)
{
    if (!containsAll(d.backbeat(), threes) || !containsNone(d.backbeat(), twoAndFour))
        return "snare not on the three alone";
    return {};
}

std::string trap(const Drawn& d, int percent)
{
    if (auto failure = halfTime(d, percent); !failure.empty())
        return failure;
    // Rolls are demanded at 100 percent only, where one rolled closed-hat step is enough.
    if (percent == 100 && !d.rolls[2])
        return "hats without rolls at full complexity";
    return {};
}

std::string brokenKick(const Drawn& d, int percent)
{
    // Fails an empty kick, one on every quarter, and one that touches none of the listed steps
    // between the beats. So {0, 8, 16, 24} fails, while {0, 10, 16} passes through step 10.
    if (d.kick().empty() || containsAll(d.kick(), quarters) || containsNone(d.kick(), {2, 7, 10, 13, 18, 23, 26, 29}))
        return "kick not syncopated";
    return backbeat(d, percent);
}

// Steps 0 and 10 are repeated a bar later as 16 and 26. Every other beat must be free of the kick,
// but additional hits between the beats are accepted.
std::string twoStep(const Drawn& d, int percent)
{
    if (!containsAll(d.kick(), {0, 10, 16, 26}) || !containsNone(d.kick(), {4, 8, 12, 20, 24, 28}))
        return "kick not in the two-step";
    return backbeat(d, percent);
}

// Beat 3 of both bars must have the kick and beat 1 of both must not. The other steps are left
// open.
std::string oneDrop(const Drawn& d, int)
{
    if (!containsAll(d.kick(), threes) || !containsNone(d.kick(), {0, 16}))
        return "kick not dropped onto the three";
    return {};
}

std::string clave(const Drawn& d, int)
{
    // Compared for equality, unlike the other checks: one hit too many breaks a clave as surely as
    // a missing one.
    const auto& c = d.on[6];
    return c == sonThreeTwo || c == sonTwoThree || c == rumbaThreeTwo ? std::string() : "no clave on the clave track";
}

std::string swingRide(const Drawn& d, int)
{
    return containsAll(d.on[7], quarters) ? std::string() : "ride not on every beat";
}

// Only the opening hits 0, 3, 6 are required. At 20 and 40 percent an empty rim track passes, but
// a used one must have them too.
std::string bossaClave(const Drawn& d, int percent)
{
    // The lowest level has the bass drum alone; from the middle up every drawn preset has the clave.
    if ((percent >= 60 || !d.on[6].empty()) && !containsAll(d.on[6], {0, 3, 6}))
        return "no bossa clave on the rim";
    return {};
}

struct Row
{
    const char* genre;
    Check check;
};

// Names must be spelled as in kx::GenreNames, because genreId turns an unknown one into 0.
const std::vector<Row> rows{
    {"House", fourOnTheFloor}, {"Techno", fourOnTheFloor}, {"Disco", fourOnTheFloor}, {"Trance", fourOnTheFloor},
    {"Rock", backbeat},        {"Pop", backbeat},          {"Funk", backbeat},        {"Hip Hop", backbeat},
    {"Country", backbeat},     {"Trap", trap},             {"Dubstep", halfTime},     {"Breakbeat", brokenKick},
    {"Breaks", brokenKick},    {"Drum & Bass", twoStep},   {"Jungle", twoStep},       {"Reggae", oneDrop},
    {"Latin", clave},          {"Afro", clave},            {"Jazz", swingRide},       {"Bossa Nova", bossaClave},
};

class GenreSignature : public FactoryLibraryFixture
{
protected:
    // Randomizes the pattern and copies the steps out of the tracks, so that the result no longer
    // depends on the instrument's state.
    Drawn generate()
    {
        manager->getControlsManager().randomize(0, true, true, KXDiceMode::Random, KXGenerationSelection::Pattern);
        Drawn d;
        for (int t = 0; t < NumTracks; ++t)
        {
            d.on[(size_t)t] = activeSteps(track(t));
            // Once a roll is found the flag stays set. A density on a step that is off does not
            // count.
            for (int i = 0; i < NumSteps; ++i)
                d.rolls[(size_t)t] = d.rolls[(size_t)t] || (track(t).getStep(i).active && track(t).getStep(i).density > 0);
        }
        return d;
    }
};
} // namespace

TEST_F(GenreSignature, RandomGenerationCarriesTheGenreAtEveryComplexity)
{
    manager->setAiActive(true);
    for (const auto& row : rows)
    {
        // Tags add up across toggles, so the previous row's genre has to be cleared first. The
        // assertion below confirms that this genre alone is selected.
        presets().resetGenreRandomTags();
        presets().toggleGenreRandomTag(genreId(row.genre), true);
        ASSERT_EQ(presets().getSelectedGenreRandomTags(), std::vector<uint8_t>{genreId(row.genre)}) << row.genre;

        for (int percent : {20, 40, 60, 80, 100})
        {
            manager->setGlobalComplexityPercentage((uint8_t)percent, false, false);
            // The draw is random, so a single fitting pattern proves little: each genre is drawn
            // 20 times, four at each percentage.
            for (int round = 0; round < 4; ++round)
            {
                const auto drawn = generate();
                // Some checks accept empty tracks, as bossaClave does at low percentages, so a
                // wholly silent pattern has to be caught here.
                size_t busy = 0;
                for (const auto& t : drawn.on)
                    busy += t.size();
                EXPECT_GT(busy, 0u) << row.genre << " at " << percent << "%";
                const auto failure = row.check(drawn, percent);
                EXPECT_TRUE(failure.empty()) << row.genre << " at " << percent << "%: " << failure;
            }
        }
    }
}

TEST_F(GenreSignature, BusierPresetsAtHigherComplexity)
{
    manager->setAiActive(true);
    presets().toggleGenreRandomTag(genreId("House"), true);
    std::map<int, size_t> hits;
    for (int percent : {20, 100})
    {
        manager->setGlobalComplexityPercentage((uint8_t)percent, false, false);
        for (int round = 0; round < 6; ++round)
            for (const auto& t : generate().on)
                hits[percent] += t.size();
    }
    // Both totals cover six generations over all tracks, which evens out the luck of single draws.
    // With 100 hits at 20 percent, 301 are needed at 100 percent.
    EXPECT_GT(hits[100], 3 * hits[20]);
}

TEST_F(GenreSignature, TracksTakeFittingFactorySamples)
{
    manager->setAiActive(true);
    presets().toggleGenreRandomTag(genreId("House"), true);
    manager->setGlobalComplexityPercentage(60, false, false);
    // All, rather than Pattern as in generate(), so that the tracks are given samples as well.
    manager->getControlsManager().randomize(0, true, true, KXDiceMode::Random, KXGenerationSelection::All);

    // One entry per track, in track order, listing the sample categories accepted there.
    const std::array<juce::StringArray, NumTracks> fitting{{{"Kick"},
                                                            {"Clap", "Snare"},
                                                            {"Closed Hat"},
                                                            {"Open Hat"},
                                                            {"Rim", "Snap", "Clap"},
                                                            {"Conga", "Bongo", "Tom"},
                                                            {"Shaker", "Tambourine"},
                                                            {"Crash", "Noise"}}};
    for (int t = 0; t < NumTracks; ++t)
    {
        const auto sample = track(t).captureState().sample;
        EXPECT_TRUE(sample.startsWith(kx::FactorySamplesFolderName + "/")) << sample;
        // Takes the category from the file name: "Closed Hat 03.wav" is cut at its last space and
        // leaves "Closed Hat".
        const auto category = sample.fromLastOccurrenceOf("/", false, false).upToLastOccurrenceOf(" ", false, false);
        EXPECT_TRUE(fitting[(size_t)t].contains(category)) << "track " << t << ": " << sample;
    }
}
