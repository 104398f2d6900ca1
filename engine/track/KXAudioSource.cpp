#include "engine/track/KXAudioSource.h"

#include <algorithm>
#include <cmath>

#if JUCE_USE_SSE_INTRINSICS
#include <emmintrin.h>
#endif

namespace
{
// The resampler grows its buffer when one block needs more input than it holds. It is sized for
// this many input samples per output sample (at least 4096 input samples); higher ratios render
// in smaller pieces instead.
constexpr double sizingRatio = 8.0;
constexpr int minimumInputBlock = 4096;

// Input samples the resampler wants for n output samples, and its spare room.
constexpr int resamplerSlack = 3 + 8;

// A ring index less than one size away from the ring.
int wrapped(int index, int size)
{
    return index < 0 ? index + size : (index >= size ? index - size : index);
}

// A channel's gain: none near 1, silence at 0, else a multiply.
void copyWithGain(const float* in, float* out, int num, float g)
{
    if (juce::approximatelyEqual(g, 1.0f))
        juce::FloatVectorOperations::copy(out, in, num);
    else if (g == 0.0f)
        juce::FloatVectorOperations::clear(out, num);
    else
        juce::FloatVectorOperations::copyWithMultiply(out, in, g, num);
}

void applyGain(float* data, int num, float g)
{
    if (juce::approximatelyEqual(g, 1.0f))
        return;
    if (g == 0.0f)
        juce::FloatVectorOperations::clear(data, num);
    else
        juce::FloatVectorOperations::multiply(data, g, num);
}

} // namespace

KXAudioSource::KXAudioSource(KXSampleBase& s) : juce::ResamplingAudioSource(&s, false, 2), sample(s) {}

KXAudioSource::~KXAudioSource() = default;

void KXAudioSource::prepareToPlay(int samplesPerBlockExpected, double sampleRate)
{
    // One lock order everywhere: the voice lock before the base's own locks, which its preparation
    // takes before it prepares the sample (and so the voice lock again).
    const std::lock_guard<KXSampleBase::VoiceLock> lock(sample.getVoiceLock());
    const auto n = std::max(1, samplesPerBlockExpected);
    const double sizing = std::max(sizingRatio, (double)minimumInputBlock / n);

    // The base sizes its buffer from the ratio it has at this moment.
    setResamplingRatio(sizing);
    juce::ResamplingAudioSource::prepareToPlay(n, sampleRate);
    preparedBlockSize = n;
    preparedSampleRate = sampleRate;
    inputBlockSize = juce::roundToInt(n * sizing);
    inputSampleRate = sampleRate * sizing;
    capacity = inputBlockSize + 32;
    // The ring is followed by a copy of itself, so a piece reads its input without wrapping.
    ahead.setSize(2, 2 * capacity);

    // Render nothing once so that the base's filter matches the ratio it was prepared with; a later
    // ratio change then recomputes it.
    juce::AudioBuffer<float> scratch(2, 1);
    juce::ResamplingAudioSource::getNextAudioBlock(juce::AudioSourceChannelInfo(&scratch, 0, 0));
    forgetHit();
}

void KXAudioSource::releaseResources()
{
    const std::lock_guard<KXSampleBase::VoiceLock> lock(sample.getVoiceLock());
    juce::ResamplingAudioSource::releaseResources();
    preparedBlockSize = 0;
    capacity = 0;
    ahead.setSize(2, 0);
    forgetHit();
}

void KXAudioSource::forgetHit()
{
    // Only the voice's own state: the base's buffers are not used for playback, and resetting them
    // would take the base's lock on the audio thread.
    aheadPosition = 0;
    aheadCount = 0;
    subSampleOffset = 0.0;
    for (auto& state : lowPassStates)
        state = {};
}

void KXAudioSource::ensure(std::shared_ptr<KXAudioSource>& voice, KXSampleBase& sample, int blockSize,
                           double sampleRate)
{
    if (voice != nullptr && &voice->sample != &sample)
        voice.reset();
    if (voice == nullptr)
        voice = std::make_shared<KXAudioSource>(sample);
    if (!voice->isPreparedFor(blockSize, sampleRate))
        voice->prepareToPlay(blockSize, sampleRate);
    else if (!sample.isPrepared())
        voice->reattachSample();
}

void KXAudioSource::reattachSample()
{
    if (!isPrepared())
        return;
    sample.prepareToPlay(inputBlockSize, inputSampleRate);
    forgetHit();
}

void KXAudioSource::startHit(double ratio, float newGain, float newPan)
{
    forgetHit();
    currentRatio = std::isfinite(ratio) ? juce::jlimit(minRatio, maxRatio, ratio) : 1.0;
    // Pitched far up, the hit reads a copy of the file at a lower rate: the step through the input
    // per output sample stays small whatever the file's rate and the step's pitch.
    currentRatio = std::ldexp(currentRatio, -sample.chooseReadLevel(currentRatio));
    gain = std::isfinite(newGain) ? std::max(0.0f, newGain) : 0.0f;
    pan = std::isfinite(newPan) ? juce::jlimit(-1.0f, 1.0f, newPan) : 0.0f;
}

double KXAudioSource::hitRatio(double fileSampleRate, double hostSampleRate, int semitones)
{
    if (!(hostSampleRate > 0.0) || !(fileSampleRate > 0.0))
        return 1.0;
    return fileSampleRate / hostSampleRate * std::pow(2.0, semitones / 12.0);
}

void KXAudioSource::getNextAudioBlock(const juce::AudioSourceChannelInfo& info)
{
    if (!isPrepared())
    {
        info.clearActiveBufferRegion();
        return;
    }
    // The low-pass's tails decay towards zero; flushed to zero they never turn denormal.
    const juce::ScopedNoDenormals noDenormals;

    // Pieces small enough that the look-ahead ring, sized at preparation, always suffices.
    const double ratio = currentRatio;
    if (ahead.getNumSamples() != 2 * capacity || capacity <= 0)
    {
        info.clearActiveBufferRegion();
        return;
    }
    const int piece =
        std::max(1, std::min(preparedBlockSize, (int)((capacity - resamplerSlack - 1) / ratio)));
    const float gains[2] = {(pan > 0.0f ? 1.0f - pan : 1.0f) * gain, (pan < 0.0f ? 1.0f + pan : 1.0f) * gain};
    for (int done = 0; done < info.numSamples;)
    {
        const int num = std::min(piece, info.numSamples - done);
        // Writes every channel it renders, so the gains go with it.
        resample(juce::AudioSourceChannelInfo(info.buffer, info.startSample + done, num), gains);
        done += num;
    }
}

void KXAudioSource::setLowPass(double ratio)
{
    // The resampler's second-order low-pass at the lower of the two Nyquist frequencies, normalised
    // as it normalises it.
    const double proportionalRate = ratio > 1.0 ? 0.5 / ratio : 0.5 * ratio;
    const double n = 1.0 / std::tan(juce::MathConstants<double>::pi * std::max(0.001, proportionalRate));
    const double nSquared = n * n;
    const double c1 = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * n + nSquared);
    lowPass[0] = c1;
    lowPass[1] = c1 * 2.0f;
    lowPass[2] = c1;
    lowPass[3] = c1 * 2.0 * (1.0 - nSquared);
    lowPass[4] = c1 * (1.0 - juce::MathConstants<double>::sqrt2 * n + nSquared);
    lowPassRatio = ratio;
}

void KXAudioSource::applyLowPass(float* left, float* right, int num)
{
    // The framework resampler's biquad, with the previous output's term added last: the recursion
    // then waits for one multiply and one subtraction per sample. Denormals are flushed by the
    // caller's floating-point mode instead of a test per sample. Both differ from the framework's
    // samples only in rounding.
    const double c0 = lowPass[0], c1 = lowPass[1], c2 = lowPass[2], c4 = lowPass[3], c5 = lowPass[4];
    const auto step = [&](LowPassState& fs, float& sample)
    {
        const double in = sample;
        const double out = c0 * in + c1 * fs.x1 + c2 * fs.x2 - c5 * fs.y2 - c4 * fs.y1;
        fs.x2 = fs.x1;
        fs.x1 = in;
        fs.y2 = fs.y1;
        fs.y1 = out;
        sample = (float)out;
    };

    auto& l = lowPassStates[0];
    auto& r = lowPassStates[1];
#if JUCE_USE_SSE_INTRINSICS
    // Both channels in the two lanes of one register.
    if (right != nullptr)
    {
        const auto b0 = _mm_set1_pd(c0), b1 = _mm_set1_pd(c1), b2 = _mm_set1_pd(c2), b4 = _mm_set1_pd(c4),
                   b5 = _mm_set1_pd(c5);
        auto x1 = _mm_set_pd(r.x1, l.x1), x2 = _mm_set_pd(r.x2, l.x2);
        auto y1 = _mm_set_pd(r.y1, l.y1), y2 = _mm_set_pd(r.y2, l.y2);
        for (int i = 0; i < num; ++i)
        {
            const auto in = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(left + i), _mm_load_ss(right + i)));
            const auto known =
                _mm_sub_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(b0, in), _mm_mul_pd(b1, x1)), _mm_mul_pd(b2, x2)),
                           _mm_mul_pd(b5, y2));
            const auto out = _mm_sub_pd(known, _mm_mul_pd(b4, y1));
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = out;
            const auto samples = _mm_cvtpd_ps(out);
            _mm_store_ss(left + i, samples);
            _mm_store_ss(right + i, _mm_shuffle_ps(samples, samples, 1));
        }
        const auto unpack = [](__m128d v, double& a, double& b)
        {
            a = _mm_cvtsd_f64(v);
            b = _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
        };
        unpack(x1, l.x1, r.x1);
        unpack(x2, l.x2, r.x2);
        unpack(y1, l.y1, r.y1);
        unpack(y2, l.y2, r.y2);
        return;
    }
#endif
    // The channels' recursions are independent: interleaved, one runs while the other waits.
    if (right != nullptr)
        for (int i = 0; i < num; ++i)
        {
            step(l, left[i]);
            step(r, right[i]);
        }
    else
        for (int i = 0; i < num; ++i)
            step(l, left[i]);
}

void KXAudioSource::resample(const juce::AudioSourceChannelInfo& info, const float (&gains)[2])
{
    const double ratio = currentRatio;
    if (ratio != lowPassRatio)
        setLowPass(ratio);

    const int size = capacity;
    const int channels = std::min(2, info.buffer->getNumChannels());
    const auto num = info.numSamples;

    // The resampler's reads: three samples beyond what the output needs, split where the ring
    // wraps; when pitching up, each piece is low-passed as it arrives. Each piece is copied behind
    // the ring as well.
    const int needed = juce::roundToInt(num * ratio) + 3;
    if (aheadPosition >= size)
        aheadPosition %= size;
    int end = aheadPosition + aheadCount;
    while (needed > aheadCount)
    {
        end = wrapped(end, size);
        const int n = std::min(needed - aheadCount, size - end);
        sample.getNextAudioBlock(juce::AudioSourceChannelInfo(&ahead, end, n));
        if (ratio > 1.0001 && channels > 0)
            applyLowPass(ahead.getWritePointer(0, end),
                         channels > 1 ? ahead.getWritePointer(1, end) : nullptr, n);
        for (int ch = 0; ch < channels; ++ch)
            ahead.copyFrom(ch, end + size, ahead, ch, end, n);
        aheadCount += n;
        end += n;
    }

    float* out[2] = {};
    const float* in[2] = {};
    for (int ch = 0; ch < channels; ++ch)
    {
        out[ch] = info.buffer->getWritePointer(ch, info.startSample);
        in[ch] = ahead.getReadPointer(ch, aheadPosition); // needed samples on, unwrapped
    }

    if (ratio == 1.0)
    {
        // Every interpolation weight is 0: the input comes out as it is, weighed by the hit's gain.
        for (int ch = 0; ch < channels; ++ch)
        {
            copyWithGain(in[ch], out[ch], num, gains[ch]);
            if (num > 0)
                feedLowPass(lowPassStates[ch], in[ch][num - 1], num > 1 ? in[ch][num - 2] : 0.0f, num);
        }
        aheadPosition = wrapped(aheadPosition + num, size);
        aheadCount -= num;
        return;
    }

    // Linear interpolation; each output sample's position is worked out from the piece's start, so
    // no output waits for the one before it.
    const double offset = subSampleOffset;
    if (channels == 2)
        for (int i = 0; i < num; ++i)
        {
            const double position = offset + i * ratio;
            const auto whole = (int)position;
            const auto alpha = (float)(position - whole);
            out[0][i] = in[0][whole] + alpha * (in[0][whole + 1] - in[0][whole]);
            out[1][i] = in[1][whole] + alpha * (in[1][whole + 1] - in[1][whole]);
        }
    else if (channels == 1)
        for (int i = 0; i < num; ++i)
        {
            const double position = offset + i * ratio;
            const auto whole = (int)position;
            const auto alpha = (float)(position - whole);
            out[0][i] = in[0][whole] + alpha * (in[0][whole + 1] - in[0][whole]);
        }
    const double reached = offset + num * ratio;
    const auto consumed = (int)reached;
    aheadPosition = wrapped(aheadPosition + consumed, size);
    aheadCount -= consumed;
    subSampleOffset = reached - consumed;

    if (ratio < 0.9999)
    {
        // Pitching down: the output is low-passed instead.
        if (channels > 0)
            applyLowPass(out[0], out[1], num);
    }
    else if (ratio <= 1.0001 && num > 0)
    {
        for (int ch = 0; ch < channels; ++ch)
            feedLowPass(lowPassStates[ch], out[ch][num - 1], num > 1 ? out[ch][num - 2] : 0.0f, num);
    }

    for (int ch = 0; ch < channels; ++ch)
        applyGain(out[ch], num, gains[ch]);
}

void KXAudioSource::feedLowPass(LowPassState& fs, float last, float beforeLast, int num)
{
    // Unfiltered, the low-pass is kept fed with the last samples so that it starts smoothly.
    if (num > 1)
        fs.y2 = fs.x2 = beforeLast;
    else
    {
        fs.y2 = fs.y1;
        fs.x2 = fs.x1;
    }
    fs.y1 = fs.x1 = last;
}
