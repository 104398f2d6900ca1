#pragma once

#include <cstdint>

// Host parameter ids; a parameter's id is also its index in the host. Per-track parameters are
// the base plus the track index 0..7.
enum KXExposedParameterId : uint8_t
{
    MasterVolumeParameter = 0,
    TrackVolumeParameter = 1,
    TrackPanParameter = 9,
    TrackQuantizationParameter = 17,
    TrackFilterFrequencyParameter = 25,
    TrackFilterResonanceParameter = 33,
    TrackMuteParameter = 41,
    TrackSoloParameter = 49,
    RandomizeAllParameter = 57,
    RandomizeTrackParameter = 58,
    TemporarilyRandomizeAllParameter = 66,
    TemporarilyRandomizeTrackParameter = 67,
    TrackFilterActiveParameter = 75,
    ComplexityParameter = 83
};
constexpr int NumExposedParameters = 84;

constexpr KXExposedParameterId trackParameterId(KXExposedParameterId base, int track)
{
    return (KXExposedParameterId)(base + track);
}
