#include "engine/track/KXAudioSource.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

#if JUCE_USE_SSE_INTRINSICS
#include <emmintrin.h>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define KX_WIDE_REGISTERS 1
#endif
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

#if KX_WIDE_REGISTERS
// Processors with AVX2 and fused multiply-add run the low-pass and the interpolation in registers
// twice as wide. Checked once at start-up.
const bool wideRegisters = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}();
std::atomic<bool> wideRegistersAllowed{true};

// The rows of coefficients the wide path loads, worked out with the others.
enum WideRow
{
    numerator,
    firstFromZero,
    thirdAndFourthFromThird,
    thirdAndFourthFromSecond,
    thirdAndFourthFromFirst,
    firstTwoFromLast,
    lastTwoFromLast,
    firstTwoFromBeforeLast,
    lastTwoFromBeforeLast
};

// The low-pass over groups of four samples of both channels, weighed by the gains on the way out.
// Registers hold two steps of both channels: (left, right) at one step, then at the next.
__attribute__((target("avx2,fma"))) void lowPassGroupsWide(float* left, float* right, int groups,
                                                           const double (&rows)[9][4], double (&memory)[8],
                                                           float leftGain, float rightGain)
{
    const auto vc = _mm256_loadu_pd(rows[numerator]), two = _mm256_set1_pd(2.0);
    const auto secondFromFirst = _mm256_loadu_pd(rows[firstFromZero]),
               fromTwo = _mm256_loadu_pd(rows[thirdAndFourthFromThird]),
               fromOne = _mm256_loadu_pd(rows[thirdAndFourthFromSecond]),
               fromZero = _mm256_loadu_pd(rows[thirdAndFourthFromFirst]);
    const auto last01 = _mm256_loadu_pd(rows[firstTwoFromLast]),
               last23 = _mm256_loadu_pd(rows[lastTwoFromLast]);
    const auto beforeLast01 = _mm256_loadu_pd(rows[firstTwoFromBeforeLast]),
               beforeLast23 = _mm256_loadu_pd(rows[lastTwoFromBeforeLast]);
    const auto gains = _mm_setr_ps(leftGain, rightGain, leftGain, rightGain);

    auto inputsBefore = _mm256_loadu_pd(memory);
    auto outputsBefore = _mm256_loadu_pd(memory + 4);
    for (int g = 0; g < groups; ++g)
    {
        const int i = 4 * g;
        const auto lefts = _mm_loadu_ps(left + i), rights = _mm_loadu_ps(right + i);
        const auto in01 = _mm256_cvtps_pd(_mm_unpacklo_ps(lefts, rights));
        const auto in23 = _mm256_cvtps_pd(_mm_unpackhi_ps(lefts, rights));
        // Each step's input and the one before it.
        const auto previous01 = _mm256_permute2f128_pd(inputsBefore, in01, 0x21);
        const auto previous23 = _mm256_permute2f128_pd(in01, in23, 0x21);
        const auto k01 =
            _mm256_mul_pd(vc, _mm256_fmadd_pd(two, previous01, _mm256_add_pd(in01, inputsBefore)));
        const auto k23 = _mm256_mul_pd(vc, _mm256_fmadd_pd(two, previous23, _mm256_add_pd(in23, in01)));
        // What the four outputs would be after silent outputs before them...
        const auto f01 = _mm256_fnmadd_pd(secondFromFirst, _mm256_permute2f128_pd(k01, k01, 0x00), k01);
        auto f23 = _mm256_fmadd_pd(fromTwo, _mm256_permute2f128_pd(k23, k23, 0x00), k23);
        f23 = _mm256_fmadd_pd(fromOne, _mm256_permute2f128_pd(f01, f01, 0x11), f23);
        f23 = _mm256_fmadd_pd(fromZero, _mm256_permute2f128_pd(f01, f01, 0x00), f23);
        // ...plus what they take from the two outputs before them.
        const auto last = _mm256_permute2f128_pd(outputsBefore, outputsBefore, 0x11);
        const auto beforeLast = _mm256_permute2f128_pd(outputsBefore, outputsBefore, 0x00);
        const auto out01 = _mm256_fmadd_pd(last01, last, _mm256_fmadd_pd(beforeLast01, beforeLast, f01));
        const auto out23 = _mm256_fmadd_pd(last23, last, _mm256_fmadd_pd(beforeLast23, beforeLast, f23));
        inputsBefore = in23;
        outputsBefore = out23;
        const auto outs01 = _mm_mul_ps(gains, _mm256_cvtpd_ps(out01));
        const auto outs23 = _mm_mul_ps(gains, _mm256_cvtpd_ps(out23));
        _mm_storeu_ps(left + i, _mm_shuffle_ps(outs01, outs23, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(right + i, _mm_shuffle_ps(outs01, outs23, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    _mm256_storeu_pd(memory, inputsBefore);
    _mm256_storeu_pd(memory + 4, outputsBefore);
}

// Linear interpolation of eight outputs at a time, as interpolate below makes them four at a time
// (the compiler may fuse a multiply and an add here, which changes only the rounding); returns how
// many outputs it made.
template <int channels>
__attribute__((target("avx2,fma"))) int interpolateWide(const float* const (&in)[2], float* const (&out)[2],
                                                        int num, double offset, double ratio,
                                                        const float (&gains)[2])
{
    const auto step = _mm256_set1_pd(ratio), start = _mm256_set1_pd(offset), eight = _mm256_set1_pd(8.0);
    const __m256 weights[2] = {_mm256_set1_ps(gains[0]), _mm256_set1_ps(gains[1])};
    auto index0 = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0), index4 = _mm256_setr_pd(4.0, 5.0, 6.0, 7.0);
    int i = 0;
    for (; i + 8 <= num; i += 8)
    {
        const auto position0 = _mm256_add_pd(start, _mm256_mul_pd(index0, step));
        const auto position4 = _mm256_add_pd(start, _mm256_mul_pd(index4, step));
        index0 = _mm256_add_pd(index0, eight);
        index4 = _mm256_add_pd(index4, eight);
        const auto whole0 = _mm256_cvttpd_epi32(position0), whole4 = _mm256_cvttpd_epi32(position4);
        const auto alpha =
            _mm256_set_m128(_mm256_cvtpd_ps(_mm256_sub_pd(position4, _mm256_cvtepi32_pd(whole4))),
                            _mm256_cvtpd_ps(_mm256_sub_pd(position0, _mm256_cvtepi32_pd(whole0))));
        alignas(32) int w[8];
        _mm256_store_si256((__m256i*)w, _mm256_set_m128i(whole4, whole0));
        for (int ch = 0; ch < channels; ++ch)
        {
            // Each input pair (a, b) around a position is one 8-byte load; the halves of the
            // registers hold outputs 0-3 and 4-7.
            const float* p = in[ch];
            const auto pair = [p](int k) { return (const __m64*)(p + k); };
            const auto pairs0 =
                _mm256_set_m128(_mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(w[4])), pair(w[5])),
                                _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(w[0])), pair(w[1])));
            const auto pairs2 =
                _mm256_set_m128(_mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(w[6])), pair(w[7])),
                                _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(w[2])), pair(w[3])));
            const auto a = _mm256_shuffle_ps(pairs0, pairs2, _MM_SHUFFLE(2, 0, 2, 0));
            const auto b = _mm256_shuffle_ps(pairs0, pairs2, _MM_SHUFFLE(3, 1, 3, 1));
            const auto v = _mm256_add_ps(a, _mm256_mul_ps(alpha, _mm256_sub_ps(b, a)));
            _mm256_storeu_ps(out[ch] + i, _mm256_mul_ps(v, weights[ch]));
        }
    }
    return i;
}
#endif

// Whether the floating-point mode already flushes denormals, read without a library call.
bool denormalsFlushed()
{
#if JUCE_USE_SSE_INTRINSICS
    constexpr unsigned int flushToZero = 0x8000, denormalsAreZero = 0x40;
    return (_mm_getcsr() & (flushToZero | denormalsAreZero)) == (flushToZero | denormalsAreZero);
#else
    return juce::FloatVectorOperations::areDenormalsDisabled();
#endif
}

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

// The multiplier a gain is applied with where it rides along another pass: exactly 1 near 1, as a
// separate pass would leave the samples alone. A gain of 0 still clears afterwards.
float passGain(float g)
{
    return juce::approximatelyEqual(g, 1.0f) ? 1.0f : g;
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

// Linear interpolation of the channels from offset in steps of ratio, weighed by the gains. Each
// output sample's position is worked out from the piece's start, so no output waits for the one
// before it; four outputs share one set of vector operations, in the same order as one at a time.
template <int channels>
void interpolate(const float* const (&in)[2], float* const (&out)[2], int num, double offset, double ratio,
                 const float (&gains)[2])
{
    int i = 0;
#if KX_WIDE_REGISTERS
    if (wideRegisters && wideRegistersAllowed.load(std::memory_order_relaxed))
        i = interpolateWide<channels>(in, out, num, offset, ratio, gains);
#endif
#if JUCE_USE_SSE_INTRINSICS
    const auto step = _mm_set1_pd(ratio), start = _mm_set1_pd(offset), four = _mm_set1_pd(4.0);
    const __m128 weights[2] = {_mm_set1_ps(gains[0]), _mm_set1_ps(gains[1])};
    const float* const p[2] = {in[0], in[1]};
    float* const o[2] = {out[0], out[1]};
    auto index01 = _mm_set_pd(i + 1.0, (double)i), index23 = _mm_set_pd(i + 3.0, i + 2.0);
    for (; i + 4 <= num; i += 4)
    {
        const auto position01 = _mm_add_pd(start, _mm_mul_pd(index01, step));
        const auto position23 = _mm_add_pd(start, _mm_mul_pd(index23, step));
        index01 = _mm_add_pd(index01, four);
        index23 = _mm_add_pd(index23, four);
        const auto whole01 = _mm_cvttpd_epi32(position01), whole23 = _mm_cvttpd_epi32(position23);
        const auto alpha = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(position01, _mm_cvtepi32_pd(whole01))),
                                         _mm_cvtpd_ps(_mm_sub_pd(position23, _mm_cvtepi32_pd(whole23))));
        const int w0 = _mm_cvtsi128_si32(whole01), w1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(whole01, 1)),
                  w2 = _mm_cvtsi128_si32(whole23), w3 = _mm_cvtsi128_si32(_mm_shuffle_epi32(whole23, 1));
        for (int ch = 0; ch < channels; ++ch)
        {
            // Each input pair (a, b) around a position is one 8-byte load.
            const auto pairs01 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), (const __m64*)(p[ch] + w0)),
                                              (const __m64*)(p[ch] + w1));
            const auto pairs23 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), (const __m64*)(p[ch] + w2)),
                                              (const __m64*)(p[ch] + w3));
            const auto a = _mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(2, 0, 2, 0));
            const auto b = _mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(3, 1, 3, 1));
            const auto v = _mm_add_ps(a, _mm_mul_ps(alpha, _mm_sub_ps(b, a)));
            _mm_storeu_ps(o[ch] + i, _mm_mul_ps(v, weights[ch]));
        }
    }
#endif
    for (; i < num; ++i)
    {
        const double position = offset + i * ratio;
        const auto whole = (int)position;
        const auto alpha = (float)(position - whole);
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* p = in[ch];
            out[ch][i] = (p[whole] + alpha * (p[whole + 1] - p[whole])) * gains[ch];
        }
    }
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
    std::fill(std::begin(lowPassMemory), std::end(lowPassMemory), 0.0);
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
    // The low-pass's tails decay towards zero; flushed to zero they never turn denormal. The audio
    // block has usually set the mode already, and setting it costs more than reading it.
    std::optional<juce::ScopedNoDenormals> noDenormals;
    if (!denormalsFlushed())
        noDenormals.emplace();

    // Pieces small enough that the look-ahead ring, sized at preparation, always suffices.
    const double ratio = currentRatio;
    if (ahead.getNumSamples() != 2 * capacity || capacity <= 0)
    {
        info.clearActiveBufferRegion();
        return;
    }
    const int piece =
        std::max(1, std::min(preparedBlockSize, (int)((capacity - resamplerSlack - 1) / ratio)));
    // A read starts inside the ring and takes at most this many samples: only they need a copy
    // behind the ring.
    mirrorLength = std::min(capacity, juce::roundToInt(piece * ratio) + 3 + 1);
    const float gains[2] = {(pan > 0.0f ? 1.0f - pan : 1.0f) * gain, (pan < 0.0f ? 1.0f + pan : 1.0f) * gain};
    for (int done = 0; done < info.numSamples;)
    {
        const int num = std::min(piece, info.numSamples - done);
        // Writes every channel it renders, so the gains go with it.
        resample(juce::AudioSourceChannelInfo(info.buffer, info.startSample + done, num), gains);
        done += num;
    }
}

void KXAudioSource::allowWideRegisters([[maybe_unused]] bool allowed)
{
#if KX_WIDE_REGISTERS
    wideRegistersAllowed.store(allowed, std::memory_order_relaxed);
#endif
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

    // Output j of four takes fromLast[j] of the output before the four and fromBeforeLast[j] of the
    // one before that: the recursion's response to those two alone.
    double last = 1.0, beforeLast = 0.0, lastOfBefore = 0.0, beforeLastOfBefore = 1.0;
    for (int j = 0; j < 4; ++j)
    {
        const double p = -lowPass[3] * last - lowPass[4] * beforeLast;
        const double q = -lowPass[3] * lastOfBefore - lowPass[4] * beforeLastOfBefore;
        fromLast[j] = p;
        fromBeforeLast[j] = q;
        beforeLast = last;
        last = p;
        beforeLastOfBefore = lastOfBefore;
        lastOfBefore = q;
    }
#if KX_WIDE_REGISTERS
    // Two steps of both channels: the first value for the first step, the second for the next.
    const auto setRow = [this](int row, double first, double second)
    {
        auto& r = wideRows[row];
        r[0] = r[1] = first;
        r[2] = r[3] = second;
    };
    const double a1 = lowPass[3], a2 = lowPass[4];
    setRow(numerator, lowPass[0], lowPass[0]);
    setRow(firstFromZero, 0.0, a1);
    setRow(thirdAndFourthFromThird, 0.0, -a1);
    setRow(thirdAndFourthFromSecond, -a1, a1 * a1 - a2);
    setRow(thirdAndFourthFromFirst, -a2, a1 * a2);
    setRow(firstTwoFromLast, fromLast[0], fromLast[1]);
    setRow(lastTwoFromLast, fromLast[2], fromLast[3]);
    setRow(firstTwoFromBeforeLast, fromBeforeLast[0], fromBeforeLast[1]);
    setRow(lastTwoFromBeforeLast, fromBeforeLast[2], fromBeforeLast[3]);
#endif
    lowPassRatio = ratio;
}

void KXAudioSource::applyLowPass(float* left, float* right, int num, const float (&gains)[2])
{
    // The framework resampler's biquad. Its numerator is c * (1, 2, 1): the sum of three floats is
    // exact in a double and is weighed once. The outputs are worked out four at a time from the two
    // before them, so the recursion waits on the previous outputs once per four samples. Denormals
    // are flushed by the caller's floating-point mode instead of a test per sample. All of this
    // differs from the framework's samples only in rounding.
    const double c = lowPass[0], a1 = lowPass[3], a2 = lowPass[4];
    const float g[2] = {passGain(gains[0]), passGain(gains[1])};
    auto* memory = lowPassMemory;
    int i = 0;
#if KX_WIDE_REGISTERS
    if (right != nullptr && wideRegisters && num >= 4 && wideRegistersAllowed.load(std::memory_order_relaxed))
    {
        lowPassGroupsWide(left, right, num / 4, wideRows, lowPassMemory, g[0], g[1]);
        i = num / 4 * 4;
    }
    else
#endif
#if JUCE_USE_SSE_INTRINSICS
        // Both channels in the two lanes of one register.
        if (right != nullptr)
        {
            const auto vc = _mm_set1_pd(c), va1 = _mm_set1_pd(a1), va2 = _mm_set1_pd(a2);
            __m128d p[4], q[4];
            for (int j = 0; j < 4; ++j)
            {
                p[j] = _mm_set1_pd(fromLast[j]);
                q[j] = _mm_set1_pd(fromBeforeLast[j]);
            }
            const auto gl = _mm_set1_ps(g[0]), gr = _mm_set1_ps(g[1]);
            auto x1 = _mm_loadu_pd(memory + lastInput), x2 = _mm_loadu_pd(memory + inputBeforeLast);
            auto y1 = _mm_loadu_pd(memory + lastOutput), y2 = _mm_loadu_pd(memory + outputBeforeLast);
            for (; i + 4 <= num; i += 4)
            {
                const auto lefts = _mm_loadu_ps(left + i), rights = _mm_loadu_ps(right + i);
                const auto low = _mm_unpacklo_ps(lefts, rights), high = _mm_unpackhi_ps(lefts, rights);
                const auto in0 = _mm_cvtps_pd(low), in1 = _mm_cvtps_pd(_mm_movehl_ps(low, low));
                const auto in2 = _mm_cvtps_pd(high), in3 = _mm_cvtps_pd(_mm_movehl_ps(high, high));
                const auto k0 = _mm_mul_pd(vc, _mm_add_pd(_mm_add_pd(in0, x2), _mm_add_pd(x1, x1)));
                const auto k1 = _mm_mul_pd(vc, _mm_add_pd(_mm_add_pd(in1, x1), _mm_add_pd(in0, in0)));
                const auto k2 = _mm_mul_pd(vc, _mm_add_pd(_mm_add_pd(in2, in0), _mm_add_pd(in1, in1)));
                const auto k3 = _mm_mul_pd(vc, _mm_add_pd(_mm_add_pd(in3, in1), _mm_add_pd(in2, in2)));
                // What the four outputs would be after silent outputs before them...
                const auto f0 = k0;
                const auto f1 = _mm_sub_pd(k1, _mm_mul_pd(va1, f0));
                const auto f2 = _mm_sub_pd(_mm_sub_pd(k2, _mm_mul_pd(va2, f0)), _mm_mul_pd(va1, f1));
                const auto f3 = _mm_sub_pd(_mm_sub_pd(k3, _mm_mul_pd(va2, f1)), _mm_mul_pd(va1, f2));
                // ...plus what they take from the two outputs before them.
                const auto out0 = _mm_add_pd(f0, _mm_add_pd(_mm_mul_pd(p[0], y1), _mm_mul_pd(q[0], y2)));
                const auto out1 = _mm_add_pd(f1, _mm_add_pd(_mm_mul_pd(p[1], y1), _mm_mul_pd(q[1], y2)));
                const auto out2 = _mm_add_pd(f2, _mm_add_pd(_mm_mul_pd(p[2], y1), _mm_mul_pd(q[2], y2)));
                const auto out3 = _mm_add_pd(f3, _mm_add_pd(_mm_mul_pd(p[3], y1), _mm_mul_pd(q[3], y2)));
                x2 = in2;
                x1 = in3;
                y2 = out2;
                y1 = out3;
                const auto outs01 = _mm_movelh_ps(_mm_cvtpd_ps(out0), _mm_cvtpd_ps(out1));
                const auto outs23 = _mm_movelh_ps(_mm_cvtpd_ps(out2), _mm_cvtpd_ps(out3));
                _mm_storeu_ps(left + i,
                              _mm_mul_ps(gl, _mm_shuffle_ps(outs01, outs23, _MM_SHUFFLE(2, 0, 2, 0))));
                _mm_storeu_ps(right + i,
                              _mm_mul_ps(gr, _mm_shuffle_ps(outs01, outs23, _MM_SHUFFLE(3, 1, 3, 1))));
            }
            _mm_storeu_pd(memory + lastInput, x1);
            _mm_storeu_pd(memory + inputBeforeLast, x2);
            _mm_storeu_pd(memory + lastOutput, y1);
            _mm_storeu_pd(memory + outputBeforeLast, y2);
        }
#endif
    const auto step = [&](int ch, float& sample, float weight)
    {
        const double in = sample;
        auto& x1 = memory[lastInput + ch];
        auto& x2 = memory[inputBeforeLast + ch];
        auto& y1 = memory[lastOutput + ch];
        auto& y2 = memory[outputBeforeLast + ch];
        const double out = c * (in + x2 + (x1 + x1)) - a2 * y2 - a1 * y1;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = out;
        sample = (float)out * weight;
    };
    // The channels' recursions are independent: interleaved, one runs while the other waits.
    if (right != nullptr)
        for (; i < num; ++i)
        {
            step(0, left[i], g[0]);
            step(1, right[i], g[1]);
        }
    else
        for (; i < num; ++i)
            step(0, left[i], g[0]);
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
    // wraps; when pitching up, each piece is low-passed as it arrives. What a read can reach past
    // the ring's end is copied behind it as well.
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
                         channels > 1 ? ahead.getWritePointer(1, end) : nullptr, n, {1.0f, 1.0f});
        const int mirrored = std::min(n, mirrorLength - end);
        for (int ch = 0; ch < channels && mirrored > 0; ++ch)
            ahead.copyFrom(ch, end + size, ahead, ch, end, mirrored);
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
                feedLowPass(ch, in[ch][num - 1], num > 1 ? in[ch][num - 2] : 0.0f, num);
        }
        aheadPosition = wrapped(aheadPosition + num, size);
        aheadCount -= num;
        return;
    }

    // Pitching down, the output is low-passed after the interpolation, which takes the gains along;
    // near its own pitch the low-pass is only fed, with the samples before the gains.
    const double offset = subSampleOffset;
    const float unity[2] = {1.0f, 1.0f};
    const bool filterOutput = ratio < 0.9999;
    const bool feedOnly = !filterOutput && ratio <= 1.0001;
    const float weights[2] = {passGain(gains[0]), passGain(gains[1])};
    const auto& interpolationGains = filterOutput || feedOnly ? unity : weights;
    if (channels == 2)
        interpolate<2>(in, out, num, offset, ratio, interpolationGains);
    else if (channels == 1)
        interpolate<1>(in, out, num, offset, ratio, interpolationGains);
    const double reached = offset + num * ratio;
    const auto consumed = (int)reached;
    aheadPosition = wrapped(aheadPosition + consumed, size);
    aheadCount -= consumed;
    subSampleOffset = reached - consumed;

    if (filterOutput)
    {
        if (channels > 0)
            applyLowPass(out[0], out[1], num, gains);
    }
    else if (feedOnly && num > 0)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            feedLowPass(ch, out[ch][num - 1], num > 1 ? out[ch][num - 2] : 0.0f, num);
            applyGain(out[ch], num, gains[ch]);
        }
        return;
    }

    // A gain of 0 clears, as a separate pass would, whatever the samples held.
    for (int ch = 0; ch < channels; ++ch)
        if (gains[ch] == 0.0f)
            juce::FloatVectorOperations::clear(out[ch], num);
}

void KXAudioSource::feedLowPass(int ch, float last, float beforeLast, int num)
{
    // Unfiltered, the low-pass is kept fed with the last samples so that it starts smoothly.
    auto* memory = lowPassMemory;
    if (num > 1)
        memory[outputBeforeLast + ch] = memory[inputBeforeLast + ch] = beforeLast;
    else
    {
        memory[outputBeforeLast + ch] = memory[lastOutput + ch];
        memory[inputBeforeLast + ch] = memory[lastInput + ch];
    }
    memory[lastOutput + ch] = memory[lastInput + ch] = last;
}
