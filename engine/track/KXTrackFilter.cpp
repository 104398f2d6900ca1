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

#if KX_FILTER_WIDE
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
// Weighed (stereo only), the output is multiplied by the volume ramp's gains where it is ramped,
// stepped one sample at a time, then by numGains gain rows, lanes [left, right]; the weighing's
// lanes gather the minimum and maximum of what each lane stored, and whether it held a NaN.
template <bool stereo, int numGains = 0, bool measured = false, bool ramped = false>
KX_FILTER_WIDE_TARGET void processWideGroups(const float (*coefficients)[4], float* s1, float* s2,
                                             float* left, float* right, int grouped,
                                             KXTrackFilter::Core::Weighing* weighing = nullptr)
{
    // Loaded once, each row the same for both channels: the compiler would reload them after every
    // store to the channels, which might alias them.
    __m256 rows[wideRowCount];
#pragma GCC unroll 16
    for (int r = 0; r < wideRowCount; ++r)
        rows[r] = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(coefficients[r]));

    __m256 states =
        _mm256_setr_ps(s1[0], s2[0], 0.0f, 0.0f, stereo ? s1[1] : 0.0f, stereo ? s2[1] : 0.0f, 0.0f, 0.0f);
    __m256 lows, highs, unordered, gainRows[2];
    float rampGain = 0.0f, rampIncrement = 0.0f;
    if constexpr (measured)
    {
        lows = _mm256_load_ps(weighing->lows);
        highs = _mm256_load_ps(weighing->highs);
        unordered = _mm256_load_ps(weighing->unordered);
        for (int k = 0; k < numGains; ++k)
            gainRows[k] = _mm256_load_ps(weighing->gainRows[k]);
        rampGain = weighing->rampGain;
        rampIncrement = weighing->rampIncrement;
    }
    juce::ignoreUnused(weighing, lows, highs, unordered, gainRows, rampGain, rampIncrement);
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
        if constexpr (ramped)
        {
            // The buffer's gain ramp: each gain the one before plus the increment.
            const float g0 = rampGain, g1 = g0 + rampIncrement, g2 = g1 + rampIncrement,
                        g3 = g2 + rampIncrement;
            rampGain = g3 + rampIncrement;
            const __m128 gains = _mm_setr_ps(g0, g1, g2, g3);
            v = _mm256_mul_ps(v, _mm256_insertf128_ps(_mm256_castps128_ps256(gains), gains, 1));
        }
        if constexpr (numGains >= 1)
            v = _mm256_mul_ps(v, gainRows[0]);
        if constexpr (numGains >= 2)
            v = _mm256_mul_ps(v, gainRows[1]);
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
        _mm256_store_ps(weighing->lows, lows);
        _mm256_store_ps(weighing->highs, highs);
        _mm256_store_ps(weighing->unordered, unordered);
        weighing->rampGain = rampGain;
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

void KXTrackFilter::Core::makeWideRows(double g, double damping, KXFilterType filterType, WideRows& rows)
{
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

    const auto set = [&rows](int r, double u0, double u1, double u2, double u3)
    {
        const double u[4] = {u0, u1, u2, u3};
        for (int lane = 0; lane < 4; ++lane)
            rows[r][lane] = (float)u[lane];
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
}

#if KX_FILTER_WIDE
namespace
{
// The square of a 2x2 matrix [11, 12, 21, 22], each element the sum of two products as the matrix
// product has it.
__attribute__((target("avx2"))) inline __m256d square(__m256d p)
{
    return _mm256_add_pd(_mm256_mul_pd(_mm256_permute_pd(p, 0x0), _mm256_permute2f128_pd(p, p, 0x00)),
                         _mm256_mul_pd(_mm256_permute_pd(p, 0xF), _mm256_permute2f128_pd(p, p, 0x11)));
}

// makeWideRows on four doubles at a time: each value comes from the same products and sums in the
// same order, so it rounds alike. Compiled without FMA, so that no product and sum fuse.
__attribute__((target("avx2"))) void makeWideRowsOnVectors(double g, double damping, KXFilterType filterType,
                                                           float (*rows)[4])
{
    const StateSpace m = makeStateSpace(g, damping, filterType);
    const __m256d a = _mm256_setr_pd(m.a.m11, m.a.m12, m.a.m21, m.a.m22);

    // [C A^n, A^n B] one step on: [r1 a11 + r2 a21, r1 a12 + r2 a22, a11 b1 + a12 b2, a21 b1 + a22 b2].
    const __m256d firstFactors = _mm256_permute4x64_pd(a, _MM_SHUFFLE(2, 0, 1, 0));
    const __m256d secondFactors = _mm256_permute4x64_pd(a, _MM_SHUFFLE(3, 1, 3, 2));
    __m256d powers[4];
    powers[0] = _mm256_setr_pd(m.row[0], m.row[1], m.input[0], m.input[1]);
    for (int n = 1; n < 4; ++n)
        powers[n] = _mm256_add_pd(_mm256_mul_pd(_mm256_permute_pd(powers[n - 1], 0x0), firstFactors),
                                  _mm256_mul_pd(_mm256_permute_pd(powers[n - 1], 0xF), secondFactors));

    // A^2 and A^4.
    const __m256d a4LessI = _mm256_sub_pd(square(square(a)), _mm256_setr_pd(1.0, 0.0, 0.0, 1.0));

    // The responses C A^(n-1) B, the row times the columns of n - 1 = 0, 1 and 2, paired by hadd
    // into [n = 1, 3, 2, 3]; then [D, 1, 2, 3].
    const __m256d row = _mm256_setr_pd(m.row[0], m.row[1], m.row[0], m.row[1]);
    const __m256d paired =
        _mm256_hadd_pd(_mm256_mul_pd(_mm256_permute2f128_pd(powers[0], powers[1], 0x31), row),
                       _mm256_mul_pd(_mm256_permute2f128_pd(powers[2], powers[2], 0x11), row));
    const __m256d response = _mm256_blend_pd(_mm256_permute4x64_pd(paired, _MM_SHUFFLE(1, 2, 0, 0)),
                                             _mm256_set1_pd(m.direct), 0x1);

    __m128 rounded[4];
    for (int n = 0; n < 4; ++n)
        rounded[n] = _mm256_cvtpd_ps(powers[n]); // [C A^n, A^n B]
    const __m128 firstPairs = _mm_unpacklo_ps(rounded[0], rounded[1]);
    const __m128 lastPairs = _mm_unpacklo_ps(rounded[2], rounded[3]);
    _mm_storeu_ps(rows[wideOutputsFromS1], _mm_movelh_ps(firstPairs, lastPairs));
    _mm_storeu_ps(rows[wideOutputsFromS2], _mm_movehl_ps(lastPairs, firstPairs));

    // Input j reaches output n >= j through the response n - j: the responses moved up j lanes.
    const __m128i responses = _mm_castps_si128(_mm256_cvtpd_ps(response));
    _mm_storeu_ps(rows[wideOutputsFromX0], _mm_castsi128_ps(responses));
    _mm_storeu_ps(rows[wideOutputsFromX0 + 1], _mm_castsi128_ps(_mm_slli_si128(responses, 4)));
    _mm_storeu_ps(rows[wideOutputsFromX0 + 2], _mm_castsi128_ps(_mm_slli_si128(responses, 8)));
    _mm_storeu_ps(rows[wideOutputsFromX0 + 3], _mm_castsi128_ps(_mm_slli_si128(responses, 12)));

    const __m128 zero = _mm_setzero_ps(), states = _mm256_cvtpd_ps(a4LessI); // [11, 12, 21, 22]
    _mm_storeu_ps(rows[wideStatesFromS1], _mm_shuffle_ps(states, zero, _MM_SHUFFLE(0, 0, 2, 0)));
    _mm_storeu_ps(rows[wideStatesFromS2], _mm_shuffle_ps(states, zero, _MM_SHUFFLE(0, 0, 3, 1)));
    for (int j = 0; j < 4; ++j)
        _mm_storeu_ps(rows[wideStatesFromX0 + j], _mm_movehl_ps(zero, rounded[3 - j]));
}
} // namespace
#endif

bool KXTrackFilter::Core::makeWideRowsVector(double g, double damping, KXFilterType filterType,
                                             WideRows& rows)
{
#if KX_FILTER_WIDE
    if (!hasWideStep())
        return false;
    makeWideRowsOnVectors(g, damping, filterType, rows);
    return true;
#else
    juce::ignoreUnused(g, damping, filterType, rows);
    return false;
#endif
}

void KXTrackFilter::Core::prepareWide(KXFilterType filterType)
{
    // Only reached where the processor has the eight-lane step.
#if KX_FILTER_WIDE
    makeWideRowsOnVectors(g, damping, filterType, wide);
#else
    makeWideRows(g, damping, filterType, wide);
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
// An empty measure, and the gain rows: a channel with fewer gains than the other is multiplied by
// one, which leaves every value the filter's arithmetic gives as it is.
KX_FILTER_WIDE_TARGET void startWeighing(const KXTrackFilter::OutputGains& output,
                                         KXTrackFilter::Core::Weighing& weighing)
{
    _mm256_store_ps(weighing.lows, _mm256_set1_ps(std::numeric_limits<float>::infinity()));
    _mm256_store_ps(weighing.highs, _mm256_set1_ps(-std::numeric_limits<float>::infinity()));
    _mm256_store_ps(weighing.unordered, _mm256_setzero_ps());
    for (int k = 0; k < 2; ++k)
        _mm256_store_ps(weighing.gainRows[k],
                        _mm256_setr_m128(_mm_set1_ps(output.gains[0][k]), _mm_set1_ps(output.gains[1][k])));
}

// Each channel's four lanes of a weighing folded together: [low left, low right, high left, high
// right], and whether each held a NaN, as 1 or 0.
KX_FILTER_WIDE_TARGET void foldWeighing(const KXTrackFilter::Core::Weighing& weighing, float* lowsHighs)
{
    __m256 lows = _mm256_load_ps(weighing.lows), highs = _mm256_load_ps(weighing.highs);
    lows = _mm256_min_ps(lows, _mm256_permute_ps(lows, 0x4E));
    lows = _mm256_min_ps(lows, _mm256_permute_ps(lows, 0xB1));
    highs = _mm256_max_ps(highs, _mm256_permute_ps(highs, 0x4E));
    highs = _mm256_max_ps(highs, _mm256_permute_ps(highs, 0xB1));
    const int nan = _mm256_movemask_ps(_mm256_load_ps(weighing.unordered));
    lowsHighs[0] = _mm256_cvtss_f32(lows);
    lowsHighs[1] = _mm_cvtss_f32(_mm256_extractf128_ps(lows, 1));
    lowsHighs[2] = _mm256_cvtss_f32(highs);
    lowsHighs[3] = _mm_cvtss_f32(_mm256_extractf128_ps(highs, 1));
    lowsHighs[4] = (nan & 0x0F) != 0 ? 1.0f : 0.0f;
    lowsHighs[5] = (nan & 0xF0) != 0 ? 1.0f : 0.0f;
}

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

// Inlined into its two callers here: a call apiece would weigh on every block.
__attribute__((always_inline)) inline bool
KXTrackFilter::Core::beginWeighing(const float* left, const float* right, int numSamples,
                                   const OutputGains& output, Weighing& weighing)
{
#if KX_FILTER_WIDE
    if (!hasWideStep() || numSamples <= 0 || left == nullptr || right == nullptr ||
        reinterpret_cast<uintptr_t>(left) % sizeof(float) != 0 ||
        reinterpret_cast<uintptr_t>(right) % sizeof(float) != 0)
        return false;
    startWeighing(output, weighing);
    weighing.numGains = std::max(output.numGains[0], output.numGains[1]);
    // The increment as the buffer's gain ramp works it out.
    weighing.ramped = output.ramped;
    weighing.rampGain = output.rampFrom;
    weighing.rampIncrement = output.ramped ? (output.rampTo - output.rampFrom) / (float)numSamples : 0.0f;
    return true;
#else
    juce::ignoreUnused(left, right, numSamples, output, weighing);
    return false;
#endif
}

// Inlined into its two callers here: a call apiece would weigh on every block.
__attribute__((always_inline)) inline void
KXTrackFilter::Core::processWeighedPart(KXFilterType filterType, float* left, float* right, int numSamples,
                                        const OutputGains& output, Weighing& weighing)
{
#if KX_FILTER_WIDE
    if (numSamples <= 0)
        return;
    const int grouped = numSamples & ~3;
    if (grouped > 0)
    {
        if (wideType != (int)filterType)
            prepareWide(filterType);
        const auto run = [&](auto numGains)
        {
            if (weighing.ramped)
                processWideGroups<true, decltype(numGains)::value, true, true>(wide, s1, s2, left, right,
                                                                               grouped, &weighing);
            else
                processWideGroups<true, decltype(numGains)::value, true, false>(wide, s1, s2, left, right,
                                                                                grouped, &weighing);
        };
        switch (weighing.numGains)
        {
        case 0:
            run(std::integral_constant<int, 0>());
            break;
        case 1:
            run(std::integral_constant<int, 1>());
            break;
        default:
            run(std::integral_constant<int, 2>());
            break;
        }
    }
    if (grouped < numSamples)
    {
        // The few samples after the last whole group, one at a time; their measure joins the first
        // lane of each channel.
        processBySample(filterType, left + grouped, right + grouped, numSamples - grouped);
        float* data[2] = {left, right};
        const float firstGain = weighing.rampGain;
        for (int ch = 0; ch < 2; ++ch)
        {
            float gain = firstGain;
            for (int i = grouped; i < numSamples; ++i)
            {
                float v = data[ch][i];
                if (weighing.ramped)
                {
                    v *= gain;
                    gain += weighing.rampIncrement;
                }
                for (int k = 0; k < output.numGains[ch]; ++k)
                    v *= output.gains[ch][k];
                data[ch][i] = v;
                float& low = weighing.lows[4 * ch];
                float& high = weighing.highs[4 * ch];
                low = std::min(low, v);
                high = std::max(high, v);
                if (std::isnan(v))
                    weighing.unordered[4 * ch] = -1.0f; // the sign bit, as the vector comparison sets it
            }
            weighing.rampGain = gain;
        }
    }
#else
    juce::ignoreUnused(filterType, left, right, numSamples, output, weighing);
#endif
}

// Inlined into its two callers here: a call apiece would weigh on every block.
__attribute__((always_inline)) inline void
KXTrackFilter::Core::endWeighing(const float* left, const float* right, int numSamples,
                                 const Weighing& weighing, OutputGains& output)
{
#if KX_FILTER_WIDE
    const float* data[2] = {left, right};
    float lowsHighs[6];
    foldWeighing(weighing, lowsHighs);
    for (int ch = 0; ch < 2; ++ch)
    {
        // Without NaNs the largest magnitude does not depend on the order of comparisons, unless it
        // is zero (then its sign does): those blocks are measured again, as the separate pass would.
        const float low = lowsHighs[ch], high = lowsHighs[2 + ch];
        const float peak = juce::jmax(low, -low, high, -high);
        output.peaks[ch] =
            lowsHighs[4 + ch] != 0.0f || peak == 0.0f ? measureAsSeparatePass(data[ch], numSamples) : peak;
    }
#else
    juce::ignoreUnused(left, right, numSamples, weighing, output);
#endif
}

bool KXTrackFilter::Core::processWeighed(KXFilterType filterType, float* left, float* right, int numSamples,
                                         OutputGains& output)
{
    Weighing weighing;
    if (!beginWeighing(left, right, numSamples, output, weighing))
        return false;
    processWeighedPart(filterType, left, right, numSamples, output, weighing);
    endWeighing(left, right, numSamples, weighing, output);
    return true;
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
    mix.setCurrentAndTargetValue(isActive() ? 1.0f : 0.0f);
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
    takeRequests();
    const auto type = getType();

    const int numChannels = std::min(buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    if (numChannels == 0 || numSamples <= 0)
        return false;

    // Off and faded out: the output is the dry signal, so the filter need not run. Its state is
    // cleared once; switching on again starts from silence under the dry-to-wet cross-fade. The
    // buffer is not touched, so a silent one stays marked clear and costs its mixing nothing.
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

    float* channels[2] = {buffer.getWritePointer(0), numChannels > 1 ? buffer.getWritePointer(1) : nullptr};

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

    // Fully wet, only the cutoff or resonance moving: no dry signal to keep or fade in, and the
    // output stage may go along. Once both ramps have ended, the rest of the block is one piece.
    if (!mix.isSmoothing() && mix.getCurrentValue() >= 1.0f)
    {
        Core::Weighing weighing;
        const bool weighed = output != nullptr && buffer.getNumChannels() == 2 &&
                             Core::beginWeighing(channels[0], channels[1], numSamples, *output, weighing);
        for (int start = 0; start < numSamples;)
        {
            const int k = cutoff.isSmoothing() || resonanceRamp.isSmoothing()
                              ? std::min(subBlockSize, numSamples - start)
                              : numSamples - start;
            updateCore();
            cutoff.skip(k);
            resonanceRamp.skip(k);
            float* right = numChannels > 1 ? channels[1] + start : nullptr;
            if (weighed)
                core.processWeighedPart(type, channels[0] + start, right, k, *output, weighing);
            else
                core.process(type, channels[0] + start, right, k);
            start += k;
        }
        if (weighed)
            Core::endWeighing(channels[0], channels[1], numSamples, weighing, *output);
        core.snapToZero();
        return weighed;
    }

    for (int start = 0; start < numSamples; start += subBlockSize)
    {
        const int k = std::min(subBlockSize, numSamples - start);

        // The mix moving: the dry signal is kept for the cross-fade unless the sub-block is fully wet.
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

void KXTrackFilter::takeRequests()
{
    // Cleared before the values are read: a request stored meanwhile is taken by the next block.
    if (!requestPending.load(std::memory_order_relaxed) || !requestPending.exchange(false, std::memory_order_acquire))
        return;
    retarget(cutoff, clampCutoff(frequency.load(std::memory_order_relaxed), sampleRate));
    retarget(resonanceRamp, std::max(resonance.load(std::memory_order_relaxed), 1.0f));
    retarget(mix, active.load(std::memory_order_relaxed) ? 1.0f : 0.0f);
}

void KXTrackFilter::setType(KXFilterType newType)
{
    type.store(newType, std::memory_order_relaxed);
}

void KXTrackFilter::setActive(bool on)
{
    active.store(on, std::memory_order_relaxed);
    requestPending.store(true, std::memory_order_release);
}
