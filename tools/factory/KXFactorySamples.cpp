/*
 * Turns the fixed table of sound categories into the list of samples in the factory set, and each
 * entry of that list into finished mono audio and a WAV file. The table is the one source for
 * names, counts and flavours: catalogue() expands it once, and categoryName() and the file names
 * look it up again by category. render() seeds its own generator for each sample, lets KXDrumSynth
 * make the raw sound and passes it through finish(), so the result doesn't depend on which samples
 * were rendered before. writeWav() stores the audio as it gets it, so finish() has to come first.
 */
#include "tools/factory/KXFactorySamples.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

using KXDrumSynth::Category;
using KXDrumSynth::Flavour;

namespace
{
// One row of the table: catalogue() turns it into count samples numbered 1 to count, and name
// becomes the start of their file names.
struct CategoryPlan
{
    Category category;
    const char* name;
    int count;
    // Must hold at least one entry, because catalogue() takes an index modulo its size. A count
    // that isn't a multiple of the size gives the first flavours one sample more: 16 kicks over 5
    // flavours make four electronic ones and three of each other flavour.
    std::vector<Flavour> flavours; // cycled over the category's samples
};

// The table is built on the first call and lives until the program ends, so the references
// planOf() hands out stay valid.
const std::vector<CategoryPlan>& plans()
{
    using F = Flavour;
    // Raising a count adds samples at the end of a category and leaves the earlier ones as they
    // are, since a sample's seed, flavour and variation follow from its number. Changing the
    // length or order of a flavour list gives existing numbers another flavour and so another
    // sound.
    static const std::vector<CategoryPlan> table{
        {Category::kick, "Kick", 16, {F::electronic, F::natural, F::boom, F::hard, F::lofi}},
        {Category::snare, "Snare", 14, {F::natural, F::electronic, F::hard, F::lofi}},
        {Category::clap, "Clap", 10, {F::electronic, F::hard, F::lofi}},
        {Category::closedHat, "Closed Hat", 12, {F::electronic, F::natural, F::hard, F::lofi}},
        {Category::openHat, "Open Hat", 10, {F::electronic, F::natural, F::hard, F::lofi}},
        {Category::ride, "Ride", 6, {F::natural, F::electronic, F::lofi}},
        {Category::crash, "Crash", 6, {F::natural, F::electronic, F::lofi}},
        // Four tunings (low to high) in each of three families.
        {Category::tom, "Tom", 12, {F::natural, F::natural, F::natural, F::natural, F::electronic, F::electronic,
                                    F::electronic, F::electronic, F::boom, F::boom, F::boom, F::boom}},
        {Category::rim, "Rim", 6, {F::natural, F::electronic, F::lofi}},
        {Category::stick, "Stick", 4, {F::natural}},
        {Category::shaker, "Shaker", 8, {F::natural}},
        {Category::tambourine, "Tambourine", 6, {F::natural, F::electronic, F::lofi}},
        {Category::cowbell, "Cowbell", 6, {F::electronic, F::natural, F::hard}},
        {Category::conga, "Conga", 8, {F::natural}},
        {Category::bongo, "Bongo", 6, {F::natural}},
        {Category::woodblock, "Woodblock", 5, {F::natural}},
        {Category::clave, "Clave", 4, {F::natural}},
        {Category::snap, "Snap", 5, {F::natural}},
        {Category::texture, "Texture", 10, {F::electronic}},
        {Category::noise, "Noise", 8, {F::electronic}},
    };
    return table;
}

const CategoryPlan& planOf(Category category)
{
    for (const auto& p : plans())
        if (p.category == category)
            return p;
    // Reached only when a category has no row in the table. Debug builds stop here; release builds
    // go on with the first row, so the sample would be named as a kick.
    jassertfalse;
    return plans().front();
}

// A one-pole high-pass at a few hertz: the slow offset that asymmetric waveforms leave behind.
void removeDcDrift(KXDrumSynth::Buffer& audio)
{
    // The feedback factor for a corner at 8 Hz: at 48 kHz it is 1 - 50.27 / 48000, about 0.99895.
    // The closer it is to 1, the lower the corner and the less of a deep kick is lost.
    const double r = 1.0 - (6.2831853 * 8.0 / KXFactorySamples::sampleRate);
    double x1 = 0.0, y1 = 0.0;
    for (auto& s : audio)
    {
        // The difference of neighbouring inputs cancels a constant offset, and the fed-back output
        // restores what changes faster than the corner. x1 has to keep the input, so it is taken
        // before s is overwritten.
        const double y = s - x1 + r * y1;
        x1 = s;
        y1 = y;
        s = (float)y;
    }
}

// Raised-cosine fade over n samples from the given end; the outermost sample becomes exactly zero.
void fade(KXDrumSynth::Buffer& audio, int n, bool atStart)
{
    // A sound shorter than the fade is faded over its whole length, which keeps the index below
    // inside the buffer. With n at 0 the loop doesn't run, so nothing is divided by zero.
    n = std::min(n, (int)audio.size());
    for (int i = 0; i < n; ++i)
    {
        // The gain is 0 at i = 0, 0.5 halfway and just under 1 at i = n - 1, so it joins the
        // untouched samples without a step.
        const double g = 0.5 - 0.5 * std::cos(3.14159265358979 * i / n);
        auto& s = atStart ? audio[(size_t)i] : audio[audio.size() - 1 - (size_t)i];
        s = (float)(s * g);
    }
}
} // namespace

juce::String KXFactorySample::fileName() const
{
    // Two digits keep the files of a category in number order when sorted by name: 1 becomes "01",
    // while 12 stays as it is.
    return KXFactorySamples::categoryName(category) + " " + juce::String(number).paddedLeft('0', 2) + ".wav";
}

namespace KXFactorySamples
{
juce::String categoryName(Category category)
{
    return planOf(category).name;
}

const std::vector<KXFactorySample>& catalogue()
{
    // Built once from the table, in table order and then by number; later calls return the same
    // list.
    static const std::vector<KXFactorySample> samples = []
    {
        std::vector<KXFactorySample> list;
        // The flavour comes from the zero-based index, the number is one higher: kick 6 has i = 5,
        // and 5 % 5 = 0 makes it electronic again, like kick 1.
        for (const auto& plan : plans())
            for (int i = 0; i < plan.count; ++i)
                list.push_back({plan.category, plan.flavours[(size_t)i % plan.flavours.size()], i + 1});
        return list;
    }();
    return samples;
}

KXDrumSynth::Buffer render(const KXFactorySample& sample, uint64_t seed)
{
    // Category and number go into the seed, so each sample has its own random sequence. The
    // category counts by its enumerator value, so reordering the enum changes the sounds.
    KXFactoryRandom random(KXFactoryRandom::mix({seed, (uint64_t)sample.category, (uint64_t)sample.number}));
    // The synth takes a zero-based variation, hence the number less one.
    auto audio = KXDrumSynth::render(sample.category, sample.flavour, sample.number - 1, random);
    finish(audio);
    return audio;
}

void finish(KXDrumSynth::Buffer& audio)
{
    if (audio.empty())
        return;
    // Comes before the peak is measured: an offset would raise the peak and could hold a silent
    // tail above the trim threshold.
    removeDcDrift(audio);

    // Trim the tail once it stays 70 dB below the peak, leaving room for the fade-out.
    float peak = 0.0f;
    for (auto s : audio)
        peak = std::max(peak, std::abs(s));
    // Silence has no level to trim against or normalise to, so it is left at its full length.
    if (peak <= 0.0f)
        return;
    // Walks back from the end to the last sample that reaches 0.0003 of the peak, which is about
    // -70.5 dB. For a peak of 0.5 that is 0.00015. At least one sample is kept.
    size_t last = audio.size();
    while (last > 1 && std::abs(audio[last - 1]) < peak * 3.0e-4f)
        --last;
    // 0.006 s at 48 kHz is 288 samples. Up to that many are kept after the last audible one, so
    // the fade-out falls on the quiet tail; a sound that ends sooner is faded in its audible part.
    const auto fadeOut = (size_t)(0.006 * sampleRate);
    audio.resize(std::min(audio.size(), last + fadeOut));

    // 38 samples at 48 kHz, short enough to keep the attack. Both fades come after the resize,
    // since the closing fade must sit at the new end.
    fade(audio, (int)(0.0008 * sampleRate), true);
    fade(audio, (int)fadeOut, false);

    // What offset is left goes with a smooth bump that is zero at both ends, so the ends stay silent.
    double sum = 0.0, weight = 0.0;
    const double n = (double)audio.size();
    std::vector<double> bump(audio.size());
    for (size_t i = 0; i < audio.size(); ++i)
    {
        // A squared half sine over the whole length: 0 at the first sample, 1 in the middle and
        // practically 0 at the last. The lower bound of 1 avoids a division by zero for a single
        // sample, whose weight is then 0, so the correction is skipped.
        const double w = std::sin(3.14159265358979 * (double)i / std::max(1.0, n - 1.0));
        bump[i] = w * w;
        sum += audio[i];
        weight += bump[i];
    }
    // Scaling the bump by sum / weight makes the amounts taken away add up to sum, which brings
    // the mean to zero. With a sum of 12 and a weight of 6000, the middle is lowered by 0.002 and
    // the ends hardly at all.
    if (weight > 0.0)
        for (size_t i = 0; i < audio.size(); ++i)
            audio[i] = (float)(audio[i] - sum / weight * bump[i]);

    // The filter, the fades and the bump have all changed the level, so the first peak no longer
    // holds. Normalising comes last for that reason: a step added after it would move the peak
    // away from peakLevel.
    peak = 0.0f;
    for (auto s : audio)
        peak = std::max(peak, std::abs(s));
    if (peak > 0.0f)
        for (auto& s : audio)
            s *= peakLevel / peak;
}

bool writeWav(const KXDrumSynth::Buffer& audio, const juce::File& file)
{
    // The old file has to go first, because a JUCE file stream opens an existing file at its end
    // and would append to it. The folder is made before that, so the stream can create the file.
    if (!file.getParentDirectory().createDirectory() || (file.exists() && !file.deleteFile()))
        return false;
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    // createWriterFor() takes over the stream only when it succeeds. On a null result the
    // unique_ptr still owns the stream and closes it.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), sampleRate, 1, bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    // One channel pointer, matching the channel count of 1 given to the writer. On return the
    // writer is destroyed, which completes the WAV header and closes the file.
    const float* channels[] = {audio.data()};
    return writer->writeFromFloatArrays(channels, 1, (int)audio.size());
}
} // namespace KXFactorySamples
