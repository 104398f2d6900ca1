#pragma once

#include <juce_core/juce_core.h>

// Credits of the material embedded in the program, for the info panel: the fonts are third-party
// work under their own licence; the pictures and the word list are the project's own.
juce::String getResourceCredits();
