#include "engine/track/KXTrackFilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#if JUCE_USE_SSE_INTRINSICS &&                                                                               \
    (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define KX_FILTER_SSE2 1
#include <emmintrin.h>
#else
#define KX_FILTER_SSE2 0
#endif

// The eight-lane step is compiled for AVX2 and FMA alone and chosen at run time, so the program
// still runs on processors without them.
#if KX_FILTER_SSE2 && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KX_FILTER_WIDE 1
#define KX_FILTER_WIDE_TARGET __attribute__((target("avx2,fma")))
#include <immintrin.h>
#else
#define KX_FILTER_WIDE 0
#endif

namespace
{
// The four-lane operations the blocked step needs: lane-wise products and sums, and the shuffles
// that pair the channels. Lanes hold [left n, left n+1, right n, right n+1] or the two states of
// each channel, [left s1, left s2, right s1, right s2].
struct PortableQuad
{
    struct Type
    {
        float v[4];
    };

    static Type load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
    static void store(float* p, Type a) { std::copy(a.v, a.v + 4, p); }
    static Type zero() { return {{0.0f, 0.0f, 0.0f, 0.0f}}; }
    static Type make(float a, float b, float c, float d) { return {{a, b, c, d}}; }
    static Type add(Type a, Type b)
    {
        return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
    }
    static Type mul(Type a, Type b)
    {
        return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
    }
    // [l_j, l_j, r_j, r_j] for the four inputs j of each channel.
    static void pairInputs(Type l, Type r, Type (&p)[4])
    {
        for (int j = 0; j < 4; ++j)
            p[j] = {{l.v[j], l.v[j], r.v[j], r.v[j]}};
    }
    static Type evenLanes(Type a) { return {{a.v[0], a.v[0], a.v[2], a.v[2]}}; }
    static Type oddLanes(Type a) { return {{a.v[1], a.v[1], a.v[3], a.v[3]}}; }
    static Type lowHalves(Type a, Type b) { return {{a.v[0], a.v[1], b.v[0], b.v[1]}}; }
    static Type highHalves(Type a, Type b) { return {{a.v[2], a.v[3], b.v[2], b.v[3]}}; }
};

#if KX_FILTER_SSE2
struct SseQuad
{
    using Type = __m128;

    static Type load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, Type a) { _mm_storeu_ps(p, a); }
    static Type zero() { return _mm_setzero_ps(); }
    // Built in registers: a vector load of values just stored one by one would stall.
    static Type make(float a, float b, float c, float d) { return _mm_setr_ps(a, b, c, d); }
    static Type add(Type a, Type b) { return _mm_add_ps(a, b); }
    static Type mul(Type a, Type b) { return _mm_mul_ps(a, b); }
    static void pairInputs(Type l, Type r, Type (&p)[4])
    {
        const Type first = _mm_unpacklo_ps(l, r), last = _mm_unpackhi_ps(l, r);
        p[0] = _mm_shuffle_ps(first, first, _MM_SHUFFLE(1, 1, 0, 0));
        p[1] = _mm_shuffle_ps(first, first, _MM_SHUFFLE(3, 3, 2, 2));
        p[2] = _mm_shuffle_ps(last, last, _MM_SHUFFLE(1, 1, 0, 0));
        p[3] = _mm_shuffle_ps(last, last, _MM_SHUFFLE(3, 3, 2, 2));
    }
    static Type evenLanes(Type a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 2, 0, 0)); }
    static Type oddLanes(Type a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 1, 1)); }
    static Type lowHalves(Type a, Type b) { return _mm_movelh_ps(a, b); }
    static Type highHalves(Type a, Type b) { return _mm_movehl_ps(b, a); }
};
using NativeQuad = SseQuad;
#else
using NativeQuad = PortableQuad;
#endif

// The one-sample filter as a state-space system in double (see prepareBlocked).
using Pair = std::array<double, 2>;

struct Matrix
{
    double m11, m12, m21, m22;
    Matrix operator*(const Matrix& o) const
    {
        return {m11 * o.m11 + m12 * o.m21, m11 * o.m12 + m12 * o.m22, m21 * o.m11 + m22 * o.m21,
                m21 * o.m12 + m22 * o.m22};
    }
    Pair operator*(const Pair& v) const { return {m11 * v[0] + m12 * v[1], m21 * v[0] + m22 * v[1]}; }
};

Pair rowTimes(const Pair& row, const Matrix& m)
{
    return {row[0] * m.m11 + row[1] * m.m21, row[0] * m.m12 + row[1] * m.m22};
}

double dot(const Pair& p, const Pair& q)
{
    return p[0] * q[0] + p[1] * q[1];
}

struct StateSpace
{
    Matrix a; // s' = a s + input x
    Pair input;
    Pair row; // y = row s + direct x
    double direct;
};

StateSpace makeStateSpace(double g, double damping, KXFilterType filterType)
{
    // One sample of the filter: yHP = h (x - (g + R2) s1 - s2), s1' = s1 + 2 g yHP,
    // yBP = s1 + g yHP, s2' = s2 + 2 g yBP; expanded into the states and the input.
    const double h = 1.0 / (1.0 + damping * g + g * g);
    const double b = 2.0 * g * h, c = 2.0 * g * g * h, a11 = -b * (g + damping);
    StateSpace m{{1.0 + a11, -b, b, 1.0 - c}, {b, c}, {}, 0.0};

    // Band-pass (s1 + s1') / 2, low-pass (s2 + s2') / 2, with 1 + a11 / 2 = h and 1 - c / 2 =
    // h (1 + R2 g) written so: near Nyquist both are small differences of numbers near 1.
    switch (filterType)
    {
    case FilterBandPass:
        m.row = {h, -0.5 * b};
        m.direct = 0.5 * b;
        break;
    case FilterHighPass:
        m.row = {-h * (g + damping), -h};
        m.direct = h;
        break;
    case FilterLowPass:
    default:
        m.row = {0.5 * b, h * (1.0 + damping * g)};
        m.direct = 0.5 * c;
        break;
    }
    return m;
}

#if KX_FILTER_WIDE
// Rows of the eight-lane step, four samples of both channels; see prepareWide.
enum WideRow
{
    wideOutputsFromS1,
    wideOutputsFromS2,
    wideOutputsFromX0, // .. X3
    wideStatesFromS1 = wideOutputsFromX0 + 4,
    wideStatesFromS2,
    wideStatesFromX0, // .. X3
    wideRowCount = wideStatesFromX0 + 4
};
constexpr int wideFrames = 4;

// sum_j rows[j] x[j] over four terms, in two pairs: no long chain of steps waiting on each other.
KX_FILTER_WIDE_TARGET inline __m256 sumOfProducts(const __m256* rows, const __m256* x)
{
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(rows[0], x[0]), _mm256_mul_ps(rows[1], x[1])),
                         _mm256_add_ps(_mm256_mul_ps(rows[2], x[2]), _mm256_mul_ps(rows[3], x[3])));
}

// Lanes hold [left n..n+3, right n..n+3]; the states [left s1, left s2, 0, 0, right s1, right s2,
// 0, 0]. Whole groups of four samples only. A single channel runs in the left half with silence in
// the right, so it gives the same bits as the left of a pair.
// With numGains 1 or 2 the output is also multiplied by that many gain rows, lanes [left, right].
// Measured, lowsHighs takes the minimum and maximum of what each channel stored, [low left, low
// right, high left, high right], and whether it held a NaN, as 1 or 0.
template <bool stereo, int numGains = 0, bool measured = false>
KX_FILTER_WIDE_TARGET void processWideGroups(const float (*coefficients)[4], float* s1, float* s2,
                                             float* left, float* right, int grouped,
                                             const float (*gains)[8] = nullptr, float* lowsHighs = nullptr)
{
    // Loaded once, each row the same for both channels: the compiler would reload them after every
    // store to the channels, which might alias them.
    __m256 rows[wideRowCount];
#pragma GCC unroll 16
    for (int r = 0; r < wideRowCount; ++r)
        rows[r] = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(coefficients[r]));

    __m256 states =
        _mm256_setr_ps(s1[0], s2[0], 0.0f, 0.0f, stereo ? s1[1] : 0.0f, stereo ? s2[1] : 0.0f, 0.0f, 0.0f);
    __m256 lows = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    __m256 highs = _mm256_set1_ps(-std::numeric_limits<float>::infinity()), unordered = _mm256_setzero_ps();
    juce::ignoreUnused(gains, lowsHighs, lows, highs, unordered);
    for (int i = 0; i < grouped; i += wideFrames)
    {
        const __m128 l = _mm_loadu_ps(left + i);
        __m256 both;
        if constexpr (stereo)
            both = _mm256_insertf128_ps(_mm256_castps128_ps256(l), _mm_loadu_ps(right + i), 1);
        else
            both = _mm256_insertf128_ps(_mm256_setzero_ps(), l, 0);
        // Input j of each channel in all four lanes of its half.
        const __m256 x[4] = {_mm256_permute_ps(both, 0x00), _mm256_permute_ps(both, 0x55),
                             _mm256_permute_ps(both, 0xAA), _mm256_permute_ps(both, 0xFF)};

        // The inputs' share first: it does not wait for the states.
        const __m256 fed = sumOfProducts(rows + wideStatesFromX0, x);
        const __m256 direct = sumOfProducts(rows + wideOutputsFromX0, x);

        // The chain from one group to the next: a shuffle, a fused product and a sum.
        const __m256 fromS1 = _mm256_permute_ps(states, 0x00), fromS2 = _mm256_permute_ps(states, 0x55);
        states = _mm256_add_ps(_mm256_fmadd_ps(rows[wideStatesFromS1], fromS1, fed),
                               _mm256_fmadd_ps(rows[wideStatesFromS2], fromS2, states));

        const __m256 y = _mm256_fmadd_ps(rows[wideOutputsFromS1], fromS1,
                                         _mm256_fmadd_ps(rows[wideOutputsFromS2], fromS2, direct));
        __m256 v = y;
        if constexpr (numGains >= 1)
            v = _mm256_mul_ps(v, _mm256_loadu_ps(gains[0]));
        if constexpr (numGains >= 2)
            v = _mm256_mul_ps(v, _mm256_loadu_ps(gains[1]));
        if constexpr (measured)
        {
            lows = _mm256_min_ps(lows, v);
            highs = _mm256_max_ps(highs, v);
            unordered = _mm256_or_ps(unordered, _mm256_cmp_ps(v, v, _CMP_UNORD_Q));
        }
        _mm_storeu_ps(left + i, _mm256_castps256_ps128(v));
        if constexpr (stereo)
            _mm_storeu_ps(right + i, _mm256_extractf128_ps(v, 1));
    }
    if constexpr (measured)
    {
        // Each channel's four lanes folded together: without NaNs the order makes no difference
        // to the largest magnitude but for the sign of a zero (see processWeighed).
        lows = _mm256_min_ps(lows, _mm256_permute_ps(lows, 0x4E));
        lows = _mm256_min_ps(lows, _mm256_permute_ps(lows, 0xB1));
        highs = _mm256_max_ps(highs, _mm256_permute_ps(highs, 0x4E));
        highs = _mm256_max_ps(highs, _mm256_permute_ps(highs, 0xB1));
        alignas(32) float l[8], h[8];
        _mm256_store_ps(l, lows);
        _mm256_store_ps(h, highs);
        const int nan = _mm256_movemask_ps(unordered);
        lowsHighs[0] = l[0];
        lowsHighs[1] = l[4];
        lowsHighs[2] = h[0];
        lowsHighs[3] = h[4];
        lowsHighs[4] = (nan & 0x0F) != 0 ? 1.0f : 0.0f;
        lowsHighs[5] = (nan & 0xF0) != 0 ? 1.0f : 0.0f;
    }

    alignas(32) float end[8];
    _mm256_store_ps(end, states);
    s1[0] = end[0];
    s2[0] = end[1];
    if constexpr (stereo)
    {
        s1[1] = end[4];
        s2[1] = end[5];
    }
}
#endif

// A new target this close to the current one (relative to their magnitudes) changes nothing.
bool nearlyEqual(float a, float b)
{
    const float diff = std::abs(a - b);
    return diff <= std::numeric_limits<float>::epsilon() * std::max(std::abs(a), std::abs(b)) ||
           diff <= std::numeric_limits<float>::min();
}
} // namespace

KXTrackFilter::KXTrackFilter()
{
    core.setParameters(core.cutoff, core.resonance, sampleRate);
}

void KXTrackFilter::Core::setParameters(float cutoffHertz, float newResonance, double rate)
{
    cutoff = cutoffHertz;
    resonance = newResonance;

    // g and the damping as the framework's filter computes them, in single precision.
    g = (float)std::tan(juce::MathConstants<double>::pi * cutoffHertz / rate);
    damping = (float)(1.0 / newResonance);
    blockedType = -1;
    wideType = -1;
}

void KXTrackFilter::Core::prepareBlocked(KXFilterType filterType)
{
    // Everything in double, rounded once at the end.
    const StateSpace m = makeStateSpace(g, damping, filterType);
    const Matrix& a1 = m.a;
    const Matrix a2 = a1 * a1;
    const Matrix a4 = a2 * a2;
    const Pair& input = m.input;
    const Pair& row = m.row;
    const double direct = m.direct;

    // C A^n, A^n B and the impulse response D, C B, C A B, C A^2 B.
    const Pair outputRow[4] = {row, rowTimes(row, a1), rowTimes(row, a2), rowTimes(rowTimes(row, a2), a1)};
    const Pair inputColumn[4] = {input, a1 * input, a2 * input, a2 * (a1 * input)};
    const double response[4] = {direct, dot(row, inputColumn[0]), dot(row, inputColumn[1]),
                                dot(row, inputColumn[2])};

    const auto set = [this](BlockedRow r, double u, double v)
    {
#if KX_FILTER_SSE2
        // One vector store per row, so that the vector loads of the rows that follow are forwarded.
        const __m128 pair = _mm_cvtpd_ps(_mm_setr_pd(u, v));
        _mm_storeu_ps(blocked[r], _mm_movelh_ps(pair, pair));
#else
        blocked[r][0] = blocked[r][2] = (float)u;
        blocked[r][1] = blocked[r][3] = (float)v;
#endif
    };
    set(firstOutputsFromS1, outputRow[0][0], outputRow[1][0]);
    set(firstOutputsFromS2, outputRow[0][1], outputRow[1][1]);
    set(firstOutputsFromX0, response[0], response[1]);
    set(firstOutputsFromX1, 0.0, response[0]);
    set(lastOutputsFromS1, outputRow[2][0], outputRow[3][0]);
    set(lastOutputsFromS2, outputRow[2][1], outputRow[3][1]);
    set(lastOutputsFromX0, response[2], response[3]);
    set(lastOutputsFromX1, response[1], response[2]);
    set(lastOutputsFromX2, response[0], response[1]);
    set(lastOutputsFromX3, 0.0, response[0]);
    set(statesFromS1, a4.m11 - 1.0, a4.m21);
    set(statesFromS2, a4.m12, a4.m22 - 1.0);
    for (int j = 0; j < 4; ++j)
        set((BlockedRow)(statesFromX0 + j), inputColumn[3 - j][0], inputColumn[3 - j][1]);
    blockedType = filterType;
}

void KXTrackFilter::Core::prepareWide(KXFilterType filterType)
{
#if KX_FILTER_WIDE
    static_assert(wideRowCount == numWideRows, "row count in the header");
    const StateSpace m = makeStateSpace(g, damping, filterType);

    // C A^n and A^n B for n = 0..3, the impulse response D, C B, C A B, C A^2 B, and A^4.
    Pair outputRow[4], inputColumn[4];
    double response[4];
    outputRow[0] = m.row;
    inputColumn[0] = m.input;
    response[0] = m.direct;
    for (int n = 1; n < 4; ++n)
    {
        outputRow[n] = rowTimes(outputRow[n - 1], m.a);
        inputColumn[n] = m.a * inputColumn[n - 1];
        response[n] = dot(m.row, inputColumn[n - 1]);
    }
    const Matrix a2 = m.a * m.a;
    const Matrix a4 = a2 * a2;

    const auto set = [this](int r, double u0, double u1, double u2, double u3)
    {
        // One vector store per row, so that the vector loads of the rows are forwarded.
        _mm_storeu_ps(wide[r],
                      _mm_movelh_ps(_mm_cvtpd_ps(_mm_setr_pd(u0, u1)), _mm_cvtpd_ps(_mm_setr_pd(u2, u3))));
    };
    // Lane n is sample n of the group; input j reaches output n >= j through the response n - j.
    const auto responseAt = [&](int n, int j) { return n >= j ? response[n - j] : 0.0; };
    for (int st = 0; st < 2; ++st)
        set(wideOutputsFromS1 + st, outputRow[0][st], outputRow[1][st], outputRow[2][st], outputRow[3][st]);
    for (int j = 0; j < 4; ++j)
        set(wideOutputsFromX0 + j, responseAt(0, j), responseAt(1, j), responseAt(2, j), responseAt(3, j));
    // The states in lanes 0 and 1, with A^4 - I apart as in the four-lane rows.
    set(wideStatesFromS1, a4.m11 - 1.0, a4.m21, 0.0, 0.0);
    set(wideStatesFromS2, a4.m12, a4.m22 - 1.0, 0.0, 0.0);
    for (int j = 0; j < 4; ++j)
        set(wideStatesFromX0 + j, inputColumn[3 - j][0], inputColumn[3 - j][1], 0.0, 0.0);
#else
    juce::ignoreUnused(filterType);
#endif
    wideType = filterType;
}

bool KXTrackFilter::Core::hasWideStep()
{
#if KX_FILTER_WIDE
    static const bool wideStep = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return wideStep;
#else
    return false;
#endif
}

void KXTrackFilter::Core::reset()
{
    s1[0] = s1[1] = s2[0] = s2[1] = 0.0f;
}

void KXTrackFilter::Core::snapToZero()
{
    // The framework's snapToZero (NaN goes to zero too) written as a select: its two branches on
    // the states' signs are mispredicted about half the time, after every block of every track.
    for (auto* v : {s1, s2})
        for (int ch = 0; ch < 2; ++ch)
            v[ch] = std::abs(v[ch]) > 1.0e-8f ? v[ch] : 0.0f;
}

void KXTrackFilter::Core::processBySample(KXFilterType filterType, float* left, float* right, int numSamples)
{
    // The framework's own form, in double: it only takes the few samples left over from the groups
    // of four, where its cost does not matter, and in double it is accurate at any cutoff.
    const double h = 1.0 / (1.0 + damping * g + g * g), k = g + damping;
    float* data[2] = {left, right};
    for (int ch = 0; ch < (right != nullptr ? 2 : 1); ++ch)
    {
        double st1 = s1[ch], st2 = s2[ch];
        for (int i = 0; i < numSamples; ++i)
        {
            const double highPass = h * ((double)data[ch][i] - k * st1 - st2);
            const double bandPass = g * highPass + st1;
            st1 = g * highPass + bandPass;
            const double lowPass = g * bandPass + st2;
            st2 = g * bandPass + lowPass;
            data[ch][i] = (float)(filterType == FilterHighPass   ? highPass
                                  : filterType == FilterBandPass ? bandPass
                                                                 : lowPass);
        }
        s1[ch] = (float)st1;
        s2[ch] = (float)st2;
    }
}

template <typename Quad>
void KXTrackFilter::Core::processBlocked(KXFilterType filterType, float* left, float* right, int numSamples)
{
    if (numSamples <= 0)
        return;
    const int grouped = numSamples & ~3;
    if (grouped > 0)
    {
        if (blockedType != (int)filterType)
            prepareBlocked(filterType);

        using V = typename Quad::Type;
        const auto row = [this](BlockedRow r) { return Quad::load(blocked[r]); };
        const V ys1a = row(firstOutputsFromS1), ys2a = row(firstOutputsFromS2),
                yx0a = row(firstOutputsFromX0), yx1a = row(firstOutputsFromX1), ys1b = row(lastOutputsFromS1),
                ys2b = row(lastOutputsFromS2), yx0b = row(lastOutputsFromX0), yx1b = row(lastOutputsFromX1),
                yx2b = row(lastOutputsFromX2), yx3b = row(lastOutputsFromX3), ss1 = row(statesFromS1),
                ss2 = row(statesFromS2), sx0 = row(statesFromX0), sx1 = row(statesFromX1),
                sx2 = row(statesFromX2), sx3 = row(statesFromX3);

        // A single channel runs in the left lanes with silence in the right ones.
        V states =
            right != nullptr ? Quad::make(s1[0], s2[0], s1[1], s2[1]) : Quad::make(s1[0], s2[0], 0.0f, 0.0f);
        for (int i = 0; i < grouped; i += 4)
        {
            V x[4];
            Quad::pairInputs(Quad::load(left + i), right != nullptr ? Quad::load(right + i) : Quad::zero(),
                             x);
            const V fromS1 = Quad::evenLanes(states), fromS2 = Quad::oddLanes(states);

            const V first = Quad::add(Quad::add(Quad::mul(ys1a, fromS1), Quad::mul(ys2a, fromS2)),
                                      Quad::add(Quad::mul(yx0a, x[0]), Quad::mul(yx1a, x[1])));
            const V last = Quad::add(Quad::add(Quad::mul(ys1b, fromS1), Quad::mul(ys2b, fromS2)),
                                     Quad::add(Quad::add(Quad::mul(yx0b, x[0]), Quad::mul(yx1b, x[1])),
                                               Quad::add(Quad::mul(yx2b, x[2]), Quad::mul(yx3b, x[3]))));
            // The inputs' share does not wait for the states, so the chain from one group to the
            // next is a shuffle, a product and two sums.
            const V fed = Quad::add(Quad::add(Quad::mul(sx0, x[0]), Quad::mul(sx1, x[1])),
                                    Quad::add(Quad::mul(sx2, x[2]), Quad::mul(sx3, x[3])));
            states =
                Quad::add(Quad::add(states, fed), Quad::add(Quad::mul(ss1, fromS1), Quad::mul(ss2, fromS2)));

            Quad::store(left + i, Quad::lowHalves(first, last));
            if (right != nullptr)
                Quad::store(right + i, Quad::highHalves(first, last));
        }

        alignas(16) float end[4];
        Quad::store(end, states);
        s1[0] = end[0];
        s2[0] = end[1];
        if (right != nullptr)
        {
            s1[1] = end[2];
            s2[1] = end[3];
        }
    }

    if (grouped < numSamples)
        processBySample(filterType, left + grouped, right != nullptr ? right + grouped : nullptr,
                        numSamples - grouped);
}

void KXTrackFilter::Core::process(KXFilterType filterType, float* left, float* right, int numSamples)
{
#if KX_FILTER_WIDE
    if (hasWideStep())
    {
        if (numSamples <= 0)
            return;
        const int grouped = numSamples & ~3;
        if (grouped > 0)
        {
            if (wideType != (int)filterType)
                prepareWide(filterType);
            if (right != nullptr)
                processWideGroups<true>(wide, s1, s2, left, right, grouped);
            else
                processWideGroups<false>(wide, s1, s2, left, nullptr, grouped);
        }
        if (grouped < numSamples)
            processBySample(filterType, left + grouped, right != nullptr ? right + grouped : nullptr,
                            numSamples - grouped);
        return;
    }
#endif
    processBlocked<NativeQuad>(filterType, left, right, numSamples);
}

#if KX_FILTER_WIDE
namespace
{
// The separate pass's measure of samples already weighed, comparison for comparison: one at a time
// up to a 16-byte boundary, then four lanes each starting from those first samples' minimum and
// maximum, folded back in lane order, then the samples after the last whole four.
float measureAsSeparatePass(const float* d, int n)
{
    float low = std::numeric_limits<float>::infinity(), high = -low;
    const auto address = reinterpret_cast<uintptr_t>(d);
    const int head = std::min(n, (int)((((address + 15) & ~(uintptr_t)15) - address) / sizeof(float)));
    int i = 0;
    for (; i < head; ++i)
    {
        low = std::min(low, d[i]);
        high = std::max(high, d[i]);
    }
    if (n - i >= 4)
    {
        __m128 lows = _mm_set1_ps(low), highs = _mm_set1_ps(high);
        for (; i + 4 <= n; i += 4)
        {
            const __m128 v = _mm_load_ps(d + i);
            lows = _mm_min_ps(lows, v);
            highs = _mm_max_ps(highs, v);
        }
        alignas(16) float l[4], h[4];
        _mm_store_ps(l, lows);
        _mm_store_ps(h, highs);
        for (int j = 0; j < 4; ++j)
        {
            low = std::min(low, l[j]);
            high = std::max(high, h[j]);
        }
    }
    for (; i < n; ++i)
    {
        low = std::min(low, d[i]);
        high = std::max(high, d[i]);
    }
    return juce::jmax(low, -low, high, -high);
}
} // namespace
#endif

bool KXTrackFilter::Core::processWeighed(KXFilterType filterType, float* left, float* right, int numSamples,
                                         OutputGains& output)
{
#if KX_FILTER_WIDE
    float* data[2] = {left, right};
    if (!hasWideStep() || numSamples <= 0 || reinterpret_cast<uintptr_t>(left) % sizeof(float) != 0 ||
        reinterpret_cast<uintptr_t>(right) % sizeof(float) != 0)
        return false;

    float low[2], high[2];
    bool unordered[2] = {};
    for (int ch = 0; ch < 2; ++ch)
    {
        low[ch] = std::numeric_limits<float>::infinity();
        high[ch] = -low[ch];
    }
    const int grouped = numSamples & ~3;
    if (grouped > 0)
    {
        if (wideType != (int)filterType)
            prepareWide(filterType);
        // A channel with fewer gains than the other is multiplied by one in the groups, which
        // leaves every value the filter's arithmetic gives as it is.
        float rows[2][8];
        for (int k = 0; k < 2; ++k)
            for (int ch = 0; ch < 2; ++ch)
                std::fill(rows[k] + 4 * ch, rows[k] + 4 * ch + 4, output.gains[ch][k]);
        float lanes[6];
        switch (std::max(output.numGains[0], output.numGains[1]))
        {
        case 0:
            processWideGroups<true, 0, true>(wide, s1, s2, left, right, grouped, rows, lanes);
            break;
        case 1:
            processWideGroups<true, 1, true>(wide, s1, s2, left, right, grouped, rows, lanes);
            break;
        default:
            processWideGroups<true, 2, true>(wide, s1, s2, left, right, grouped, rows, lanes);
            break;
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            low[ch] = lanes[ch];
            high[ch] = lanes[2 + ch];
            unordered[ch] = lanes[4 + ch] != 0.0f;
        }
    }
    if (grouped < numSamples)
    {
        processBySample(filterType, left + grouped, right + grouped, numSamples - grouped);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = grouped; i < numSamples; ++i)
            {
                float v = data[ch][i];
                for (int k = 0; k < output.numGains[ch]; ++k)
                    v *= output.gains[ch][k];
                data[ch][i] = v;
                low[ch] = std::min(low[ch], v);
                high[ch] = std::max(high[ch], v);
                unordered[ch] = unordered[ch] || std::isnan(v);
            }
    }

    // Without NaNs the largest magnitude does not depend on the order of comparisons, unless it is
    // zero (then its sign does): those blocks are measured again, as the separate pass would.
    for (int ch = 0; ch < 2; ++ch)
    {
        const float peak = juce::jmax(low[ch], -low[ch], high[ch], -high[ch]);
        output.peaks[ch] = unordered[ch] || peak == 0.0f ? measureAsSeparatePass(data[ch], numSamples) : peak;
    }
    return true;
#else
    juce::ignoreUnused(filterType, left, right, numSamples, output);
    return false;
#endif
}

void KXTrackFilter::Core::processFourLane(KXFilterType filterType, float* left, float* right, int numSamples)
{
    processBlocked<NativeQuad>(filterType, left, right, numSamples);
}

void KXTrackFilter::Core::processPortable(KXFilterType filterType, float* left, float* right, int numSamples)
{
    processBlocked<PortableQuad>(filterType, left, right, numSamples);
}

void KXTrackFilter::updateCore()
{
    // Coefficients cost a tangent: recompute them only when a value moved.
    if (core.cutoff != cutoff.getCurrentValue() || core.resonance != resonanceRamp.getCurrentValue())
        core.setParameters(cutoff.getCurrentValue(), resonanceRamp.getCurrentValue(), sampleRate);
}

float KXTrackFilter::clampCutoff(float hertz, float rate)
{
    if (hertz < minimumCutoff)
        return minimumCutoff;
    return std::min(hertz, rate * 0.5f - 1.0f);
}

int KXTrackFilter::rampLengthFor(double rate)
{
    // The 5 ms constant is single precision: 48 kHz gives 239 samples, not 240.
    return (int)std::floor(rate * (double)0.005f);
}

template <typename Smoothed>
void KXTrackFilter::retarget(Smoothed& value, float target)
{
    if (nearlyEqual(target, value.getTargetValue()))
        return;
    value.setTargetValue(target);
}

void KXTrackFilter::prepare(double newSampleRate, int maximumBlockSize)
{
    const juce::SpinLock::ScopedLockType sl(lock);

    sampleRate = (float)newSampleRate;
    juce::ignoreUnused(maximumBlockSize);
    // Settles the processor check here, so the audio thread never runs its one-time guarded start.
    juce::ignoreUnused(Core::hasWideStep());
    core.reset();
    idle = false;

    rampLength = rampLengthFor(newSampleRate);
    cutoff.reset(rampLength);
    resonanceRamp.reset(rampLength);
    mix.reset(rampLength);

    cutoff.setCurrentAndTargetValue(clampCutoff(frequency.load(), sampleRate));
    resonanceRamp.setCurrentAndTargetValue(std::max(resonance.load(), 1.0f));
    mix.setCurrentAndTargetValue(active ? 1.0f : 0.0f);
    // The coefficients belong to the rate: a new rate with the same cutoff needs them again.
    core.setParameters(cutoff.getCurrentValue(), resonanceRamp.getCurrentValue(), sampleRate);
}

void KXTrackFilter::process(juce::AudioBuffer<float>& buffer)
{
    processWith(buffer, nullptr);
}

bool KXTrackFilter::process(juce::AudioBuffer<float>& buffer, OutputGains& output)
{
    return processWith(buffer, &output);
}

bool KXTrackFilter::processWith(juce::AudioBuffer<float>& buffer, OutputGains* output)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    takeRequests();

    const int numChannels = std::min(buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    if (numChannels == 0 || numSamples <= 0)
        return false;

    float* channels[2] = {buffer.getWritePointer(0), numChannels > 1 ? buffer.getWritePointer(1) : nullptr};

    // Off and faded out: the output is the dry signal, so the filter need not run. Its state is
    // cleared once; switching on again starts from silence under the dry-to-wet cross-fade.
    if (!mix.isSmoothing() && mix.getCurrentValue() <= 0.0f)
    {
        cutoff.skip(numSamples);
        resonanceRamp.skip(numSamples);
        if (!idle)
            core.reset();
        idle = true;
        return false;
    }
    idle = false;

    // At rest and fully wet: one pass over the block with fixed coefficients.
    if (!isRamping() && mix.getCurrentValue() >= 1.0f)
    {
        updateCore();
        const bool weighed = output != nullptr && buffer.getNumChannels() == 2 &&
                             core.processWeighed(type, channels[0], channels[1], numSamples, *output);
        if (!weighed)
            core.process(type, channels[0], channels[1], numSamples);
        core.snapToZero();
        return weighed;
    }

    for (int start = 0; start < numSamples; start += subBlockSize)
    {
        const int k = std::min(subBlockSize, numSamples - start);

        // Fully wet (only the cutoff or resonance moving), the dry signal is not needed.
        const float wet = juce::jlimit(0.0f, 1.0f, mix.getCurrentValue());
        mix.skip(k);
        if (wet < 1.0f)
            for (int ch = 0; ch < numChannels; ++ch)
                std::copy(channels[ch] + start, channels[ch] + start + k, dry[ch]);

        updateCore();
        cutoff.skip(k);
        resonanceRamp.skip(k);

        core.process(type, channels[0] + start, numChannels > 1 ? channels[1] + start : nullptr, k);

        // Linear cross-fade, constant over the sub-block; fully dry gives the input back exactly.
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* out = channels[ch] + start;
            if (wet <= 0.0f)
                std::copy(dry[ch], dry[ch] + k, out);
            else if (wet < 1.0f)
                for (int i = 0; i < k; ++i)
                    out[i] = dry[ch][i] * (1.0f - wet) + out[i] * wet;
        }
    }

    core.snapToZero();
    return false;
}

void KXTrackFilter::setFrequency(float hertz)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    frequency.store(hertz, std::memory_order_relaxed);
    retarget(cutoff, clampCutoff(hertz, sampleRate));
}

void KXTrackFilter::setResonance(float newResonance)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    resonance.store(newResonance, std::memory_order_relaxed);
    retarget(resonanceRamp, std::max(newResonance, 1.0f));
}

void KXTrackFilter::takeRequests()
{
    // Cleared before the values are read: a request stored meanwhile is taken by the next block.
    if (!requestPending.load(std::memory_order_relaxed) || !requestPending.exchange(false, std::memory_order_acquire))
        return;
    retarget(cutoff, clampCutoff(frequency.load(std::memory_order_relaxed), sampleRate));
    retarget(resonanceRamp, std::max(resonance.load(std::memory_order_relaxed), 1.0f));
}

void KXTrackFilter::setType(KXFilterType newType)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    type = newType;
}

void KXTrackFilter::setActive(bool on)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    active = on;
    retarget(mix, on ? 1.0f : 0.0f);
}
