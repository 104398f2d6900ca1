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
    const auto& taps = halfBand();
    const int centre = (int)taps.size() / 2;
    const int length = audio.getNumSamples();
    const int outLength = std::max(1, (length + 1) / 2);
    juce::AudioBuffer<float> out(std::max(1, audio.getNumChannels()), outLength);
    out.clear();

    // Zeros around the input, so that every output sample takes the same path.
    std::vector<double> padded((size_t)(length + 2 * centre + 1), 0.0);
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const auto* in = audio.getReadPointer(ch);
        std::copy(in, in + length, padded.begin() + centre);
        auto* y = out.getWritePointer(ch);
        for (int j = 0; j < outLength; ++j)
        {
            // Input sample 2j sits at padded[2j + centre]; the taps are symmetric.
            const double* x = padded.data() + 2 * j;
            double sum = 0.0;
            for (size_t i = 0; i < taps.size(); ++i)
                if (taps[i] != 0.0)
                    sum += taps[i] * x[i];
            y[j] = (float)sum;
        }
    }
    return out;
}
