// The samples of the factory set: each decodes as the format promised, sounds, and is clean.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <map>

#include "tools/FactoryTestSupport.h"
#include "tools/factory/KXFactorySamples.h"

using namespace factory_testing;

namespace
{
// Decodes every sample unpacked from the built factory pack and reduces its first channel to a few
// figures, which are held to limits for level, offset, clipping and silent edges. The remaining
// tests match the unpacked files against the catalogue by name and category, and render one
// catalogue entry repeatedly to see what the seed does. The unpacked folder is shared: it is
// filled on first use and deleted when the test program ends, so tests may read it but must not
// change it.
struct Measure
{
    double peak = 0.0, rms = 0.0, mean = 0.0;
    float first = 0.0f, last = 0.0f;
    int longestFullScaleRun = 0;
};

// Reads channel 0 only and needs at least one sample, since it divides by the length and reads
// both ends. The caller asserts the length first.
Measure measure(const juce::AudioBuffer<float>& audio)
{
    Measure m;
    const auto* x = audio.getReadPointer(0);
    const int n = audio.getNumSamples();
    double sum = 0.0, squares = 0.0;
    int run = 0;
    for (int i = 0; i < n; ++i)
    {
        const double v = x[i];
        m.peak = std::max(m.peak, std::abs(v));
        sum += v;
        squares += v * v;
        // A quieter sample resets the run: 1.0, 1.0, 0.5, 1.0 gives a longest run of 2. The test
        // expects 0, so a single sample at 0.999 or above already fails.
        run = std::abs(v) >= 0.999 ? run + 1 : 0;
        m.longestFullScaleRun = std::max(m.longestFullScaleRun, run);
    }
    m.mean = sum / n;
    m.rms = std::sqrt(squares / n);
    m.first = x[0];
    m.last = x[n - 1];
    return m;
}
} // namespace

TEST(FactorySamples, EverySampleDecodesAsTwentyFourBitAt48kAndIsClean)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const auto files = builtSamplesFolder().findChildFiles(juce::File::findFiles, false, "*.wav");
    // The floor also catches a folder left empty by a failed unpacking, for which the loop below
    // would check nothing.
    ASSERT_GE(files.size(), 150);
    EXPECT_EQ(files.size(), (int)KXFactorySamples::catalogue().size());

    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->getFormatName(), "WAV file");
        EXPECT_EQ(reader->sampleRate, 48000.0);
        EXPECT_EQ(reader->bitsPerSample, 24u);
        EXPECT_FALSE(reader->usesFloatingPointData);
        ASSERT_GT(reader->lengthInSamples, 480); // longer than 10 ms

        juce::AudioBuffer<float> audio((int)reader->numChannels, (int)reader->lengthInSamples);
        ASSERT_TRUE(reader->read(&audio, 0, audio.getNumSamples(), 0, true, true));
        const auto m = measure(audio);

        EXPECT_NEAR(m.peak, KXFactorySamples::peakLevel, 0.002) << "peak-normalised";
        // The limit scales with the peak and lies about 45 dB below it, so short hits with long
        // quiet tails still pass.
        EXPECT_GT(m.rms, 0.0056 * m.peak) << "not silent";
        EXPECT_LT(std::abs(m.mean), 1.0e-4) << "no DC offset";
        EXPECT_EQ(m.longestFullScaleRun, 0) << "no clipped run";
        EXPECT_LT(std::abs(m.first), 1.0e-4f) << "starts from silence";
        EXPECT_LT(std::abs(m.last), 1.0e-4f) << "ends in silence";
    }
}

TEST(FactorySamples, NamedByCategoryAndNumberAndCoverEveryCategory)
{
    std::map<juce::String, int> perCategory;
    for (const auto& s : KXFactorySamples::catalogue())
    {
        const auto name = s.fileName();
        EXPECT_TRUE(builtSamplesFolder().getChildFile(name).existsAsFile()) << name;
        // Each ? stands for exactly one character: "Kick 01.wav" matches and "Kick 1.wav" does
        // not. Case counts.
        EXPECT_TRUE(name.matchesWildcard(KXFactorySamples::categoryName(s.category) + " ??.wav", false)) << name;
        ++perCategory[KXFactorySamples::categoryName(s.category)];
    }

    for (const char* category : {"Kick", "Snare", "Clap", "Closed Hat", "Open Hat", "Ride", "Crash", "Tom", "Rim",
                                 "Stick", "Shaker", "Tambourine", "Cowbell", "Conga", "Bongo", "Woodblock", "Clave",
                                 "Snap", "Texture", "Noise"})
        EXPECT_GE(perCategory[category], 4) << category;
}

TEST(FactorySamples, TheSeedDecidesTheSound)
{
    const auto& kick = KXFactorySamples::catalogue().front();
    EXPECT_EQ(KXFactorySamples::render(kick, 7), KXFactorySamples::render(kick, 7));
    // Without this line a render that ignored its seed would pass.
    EXPECT_NE(KXFactorySamples::render(kick, 7), KXFactorySamples::render(kick, 8));
}
