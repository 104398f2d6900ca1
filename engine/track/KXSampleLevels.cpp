#include "engine/track/KXSampleLevels.h"

#include <juce_dsp/juce_dsp.h>

#include <new>

std::unique_ptr<KXSampleLevels> KXSampleLevels::build(juce::AudioBuffer<float>&& audio,
                                                      const std::function<bool()>& shouldStop)
{
    try
    {
        std::unique_ptr<KXSampleLevels> result(new KXSampleLevels(std::move(audio)));
        const juce::AudioBuffer<float>* previous = result->getAudio().get();
        for (int level = 1; level <= maxLevel; ++level)
        {
            if (shouldStop && shouldStop())
                return nullptr;
            result->levels.push_back(std::make_unique<vek::DecodedAudioSource>(decimate(*previous)));
            previous = result->levels.back()->getAudio().get();
        }
        return result;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

int KXSampleLevels::levelFor(double ratio, int numLevels)
{
    int level = 0;
    while (ratio > maxReadRatio && level < numLevels)
    {
        ratio *= 0.5;
        ++level;
    }
    return level;
}

const std::vector<double>& KXSampleLevels::halfBand()
{
    // Flat to an eighth of the input rate, -100 dB from three eighths on: a level is only read at
    // ratios above 2, where the voice's own low-pass keeps below a quarter of the level's rate, and
    // what folds into that band comes from above three eighths of the input's.
    static const std::vector<double> taps = []
    {
        auto design = juce::dsp::FilterDesign<double>::designFIRLowpassHalfBandEquirippleMethod(0.25, -100.0);
        return std::vector<double>(design->coefficients.begin(), design->coefficients.end());
    }();
    return taps;
}

juce::AudioBuffer<float> KXSampleLevels::decimate(const juce::AudioBuffer<float>& audio)
{
    // A half-band filter is symmetric and every other tap beside its centre is zero: each output
    // sample weighs the centre and pairs of inputs at odd distances from it.
    const auto& taps = halfBand();
    const int centre = (int)taps.size() / 2;
    std::vector<std::pair<int, double>> pairs;
    for (int d = 1; d <= centre; ++d)
        if (taps[(size_t)(centre + d)] != 0.0)
            pairs.emplace_back(d, taps[(size_t)(centre + d)]);
    const double middle = taps[(size_t)centre];

    const int length = audio.getNumSamples();
    const int outLength = std::max(1, (length + 1) / 2);
    juce::AudioBuffer<float> out(std::max(1, audio.getNumChannels()), outLength);
    out.clear();

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const auto* x = audio.getReadPointer(ch);
        auto* y = out.getWritePointer(ch);
        // Outside the file the input is silent.
        const auto at = [&](int i) { return i >= 0 && i < length ? (double)x[i] : 0.0; };
        for (int j = 0; j < outLength; ++j)
        {
            const int c = 2 * j;
            double sum = middle * at(c);
            if (c - centre >= 0 && c + centre < length)
                for (const auto& [d, h] : pairs)
                    sum += h * ((double)x[c - d] + (double)x[c + d]);
            else
                for (const auto& [d, h] : pairs)
                    sum += h * (at(c - d) + at(c + d));
            y[j] = (float)sum;
        }
    }
    return out;
}
