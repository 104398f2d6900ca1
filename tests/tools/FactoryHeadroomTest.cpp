// How loud the factory set plays at the default volumes: the loudest factory loops, a busy generation
// and the worst stack of hits a generation can make all stay at or below -1 dBFS in the exported mix.

#include "engine/SampleTestAudio.h"
#include "tools/FactoryTestSupport.h"
#include "tools/factory/KXFactoryHeadroom.h"
#include "tools/factory/KXFactorySoundset.h"

using namespace factory_testing;

namespace
{
const float ceiling = juce::Decibels::decibelsToGain(-1.0f);

juce::String dbfs(float peak)
{
    return juce::String(juce::Decibels::gainToDecibels(peak, -200.0f), 2) + " dBFS";
}

// The peak of a WAV file as it lies on disk.
float filePeak(const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(new juce::FileInputStream(file), true));
    if (reader == nullptr)
        return -1.0f;
    juce::AudioBuffer<float> audio((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read(&audio, 0, (int)reader->lengthInSamples, 0, true, true);
    return audio.getMagnitude(0, audio.getNumSamples());
}

class FactoryHeadroom : public FactoryLibraryFixture
{
protected:
    void SetUp() override
    {
        FactoryLibraryFixture::SetUp();
        transport.sampleRate = 48000.0;
        transport.updateStepLengths();
    }

    juce::File exported() const { return home.getChildFile("loop.wav"); }

    // A fresh instrument on the installed library: tracks without samples, at the default volumes.
    void rebuild()
    {
        destroy();
        build();
        presets().updateContent();
    }

    // Runs the message loop until every track that was asked for a sample has it.
    bool waitForSamples()
    {
        return sample_test::waitUntil(
            [&]
            {
                for (int t = 0; t < NumTracks; ++t)
                    if (track(t).captureState().sample.isNotEmpty() && !track(t).getSample().isLoaded())
                        return false;
                return true;
            },
            60000);
    }
};

const KXFactoryPresetPlan* planNamed(const juce::String& name)
{
    static const auto plans = KXFactoryPresets::plans();
    for (const auto& plan : plans)
        if (plan.name() == name)
            return &plan;
    return nullptr;
}
} // namespace

// The presets whose loops came out loudest when every factory loop was exported (the factory
// benchmark lists them), before and after the set was given its headroom.
TEST_F(FactoryHeadroom, TheLoudestFactoryLoopsStayBelowMinusOneDbfs)
{
    for (const char* name : {"EDM 5-2", "Trance 5-3", "Hardcore 4-1", "EDM 4-3", "Reggae 4-5"})
    {
        SCOPED_TRACE(name);
        const auto* plan = planNamed(name);
        ASSERT_NE(plan, nullptr);
        ASSERT_TRUE(KXFactoryHeadroom::loadPreset(*manager, *plan, KXFactorySoundset::defaultSeed));
        ASSERT_GE(KXFactoryHeadroom::exportLoop(*manager, exported()), 0.0f);
        const auto peak = filePeak(exported());
        EXPECT_GT(peak, 0.1f);
        EXPECT_LE(peak, ceiling) << dbfs(peak);
    }
}

// Busy generations from the set, the way a new user makes them: a fresh instrument at its default
// volumes, A.I. on with one genre, high complexity, RANDOM generating sounds and patterns.
TEST_F(FactoryHeadroom, BusyGenerationsStayBelowMinusOneDbfs)
{
    for (const auto& [genre, percent] : std::vector<std::pair<const char*, int>>{
             {"Techno", 90}, {"Techno", 100}, {"Drum & Bass", 100}, {"Trap", 90}, {"Latin", 100}})
    {
        SCOPED_TRACE(juce::String(genre) + " at " + juce::String(percent) + " %");
        rebuild();
        manager->setAiActive(true);
        presets().resetGenreRandomTags();
        presets().toggleGenreRandomTag(genreId(genre), true);
        manager->setGlobalComplexityPercentage((uint8_t)percent, false, false);
        manager->getControlsManager().randomize(0, true, true, KXDiceMode::Random,
                                                KXGenerationSelection::All);
        ASSERT_TRUE(waitForSamples());

        ASSERT_GE(KXFactoryHeadroom::exportLoop(*manager, exported()), 0.0f);
        const auto peak = filePeak(exported());
        EXPECT_GT(peak, 0.1f);
        EXPECT_LE(peak, ceiling) << dbfs(peak);
    }
}

// The worst a generation can do: every track starting a hit at once with whichever sample and pitch
// the set gives it, at full step volume (the most the volume lane's dice give), or ringing from a
// hit a sixteenth or more earlier at 120 bpm. The bound stays below -1 dBFS, and the instrument
// playing that very stack stays within the bound.
TEST_F(FactoryHeadroom, EveryTrackHittingAtOnceStaysBelowMinusOneDbfs)
{
    const auto samples = music.getChildFile(kx::FactorySamplesFolderName);
    const auto audioOf = [&](const KXFactorySample& s)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader(
            wav.createReaderFor(new juce::FileInputStream(samples.getChildFile(s.fileName())), true));
        KXDrumSynth::Buffer audio;
        if (reader == nullptr)
            return audio;
        juce::AudioBuffer<float> buffer(1, (int)reader->lengthInSamples);
        reader->read(&buffer, 0, (int)reader->lengthInSamples, 0, true, false);
        audio.assign(buffer.getReadPointer(0), buffer.getReadPointer(0) + buffer.getNumSamples());
        return audio;
    };
    const auto stack = KXFactoryHeadroom::loudestStack(KXFactorySoundset::defaultSeed, audioOf, 0, 127);
    EXPECT_GT(stack.peak, 0.1f);
    EXPECT_LE(stack.peak, ceiling) << dbfs(stack.peak) << " " << stack.offset << " samples after the hits";
    const auto ringing = KXFactoryHeadroom::loudestStack(KXFactorySoundset::defaultSeed, audioOf, 6000, 127);
    EXPECT_LE(ringing.peak, ceiling) << dbfs(ringing.peak) << " with tails";

    rebuild();
    for (int t = 0; t < NumTracks; ++t)
    {
        const auto& hit = stack.hits[(size_t)t];
        ASSERT_TRUE(hit.sample.isNotEmpty()) << "track " << t;
        auto& tr = track(t);
        tr.loadSampleByName(kx::FactorySamplesFolderName + "/" + hit.sample);
        tr.setVolume(hit.trackVolume, true, false);
        tr.setStepActive(0, true);
        tr.setStepVolume(0, (uint8_t)hit.stepVolume);
        tr.setStepPitch(0, (uint8_t)(60 + hit.semitones));
    }
    ASSERT_TRUE(waitForSamples());
    ASSERT_GE(KXFactoryHeadroom::exportLoop(*manager, exported()), 0.0f);
    const auto peak = filePeak(exported());
    EXPECT_GT(peak, 0.5f * stack.peak);
    EXPECT_LE(peak, stack.peak * 1.01f) << dbfs(peak) << " against " << dbfs(stack.peak);
}
