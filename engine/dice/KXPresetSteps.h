#pragma once

#include <juce_core/juce_core.h>

// Whether a preset file holds at least one active step in any of its eight tracks. A file that can't
// be read counts as holding steps: the load that follows reports it. Reads the file; not for the
// audio thread.
bool presetHoldsActiveStep(const juce::File& presetFile);
