#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Dates as zip archives keep them: local time in whole seconds (two-second steps), 1980 and later.
namespace vek::zipdetail
{
// Milliseconds since 1970 from the fields of an archive date; 0 when the date is not a real one.
juce::int64 timeFromFields(int year, int month0, int day, int hour, int minute, int second);

// Largest byte count passed to one stream read.
constexpr juce::int64 maxSingleRead = 0x70000000;
} // namespace vek::zipdetail
