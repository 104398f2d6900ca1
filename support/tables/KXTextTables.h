#pragma once

#include <juce_core/juce_core.h>

namespace kx
{
inline const juce::String ProductName{"Brevonix 4"};
} // namespace kx
