#pragma once

#include <juce_core/juce_core.h>

#include "support/tables/KXTextTables.h"

namespace testing_support
{
// The MIDI-learn target with the given name, or -1 when there is none.
inline int midiLearnTargetNamed(const juce::String& name)
{
    for (int t = 0; t < kx::NumMidiLearnTargets; ++t)
        if (kx::MidiLearnTargets[(size_t)t].name == name)
            return t;
    return -1;
}
} // namespace testing_support
