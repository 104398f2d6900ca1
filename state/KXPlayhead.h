#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "support/KXTypes.h"

class KXProcessor;

// The instrument's transport: play state, tempo, position, and the step lengths derived from them.
// (Completed with its listener and host-following logic by the transport work.)
class KXPlayhead
{
public:
    explicit KXPlayhead(KXProcessor* owner = nullptr) : processor(owner) {}

    // Recomputes the bar and step lengths from tempo and sample rate.
    void updateStepLengths()
    {
        static constexpr double fractions[NumNoteLengths] = {1.0,        1.0 / 2,  1.0 / 3,  1.0 / 4,
                                                             1.0 / 6,    1.0 / 8,  1.0 / 12, 1.0 / 16,
                                                             1.0 / 24,   1.0 / 32, 1.0 / 48, 1.0 / 64};
        samplesPerBar = 240.0 / tempo * sampleRate;
        for (int i = 0; i < NumNoteLengths; ++i)
        {
            stepLength[(size_t)i] = samplesPerBar * fractions[i];
            stepPairLength[(size_t)i] = 2.0 * stepLength[(size_t)i];
        }
    }

    bool rendering = false;
    int64_t renderPosition = 0;
    double sampleRate = 44100.0;
    int32_t blockSize = 512;
    int64_t position = 0;
    double samplesPerBar = 0.0;
    std::array<double, NumNoteLengths> stepLength{};
    std::array<double, NumNoteLengths> stepPairLength{};
    double beatPhase = 0.0;
    KXProcessor* processor = nullptr;
    bool syncToHost = true;
    double tempo = 120.0;
    bool playing = false;
    double beatsPerBar = 4.0;
    bool manualTrigger = false;
};
