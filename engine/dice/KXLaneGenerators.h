#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <random>

#include "support/KXTypes.h"

class KXTrack;

// The minimal-standard generator (x <- 48271 x mod 2^31 - 1) that shuffles lists of steps: the
// linear group's free steps here, the Remix variation of the track.
using KXShuffleEngine = std::minstd_rand;

// An engine seeded with one draw of random, read as an unsigned 32-bit number modulo 2^31 - 1
// (0 becomes 1).
KXShuffleEngine makeShuffleEngine(juce::Random& random);

// An integer in lo..hi drawn from the engine by masked rejection; lo == hi draws nothing. Written
// out rather than taken from std::uniform_int_distribution, whose draws differ between standard
// libraries: a seeded generator must give the same pattern on every platform.
uint32_t uniformIndex(KXShuffleEngine& engine, uint32_t lo, uint32_t hi);

// Shuffles count entries in place: entry i swaps with entry i + uniformIndex(0, count - 1 - i).
void shuffleIndices(KXShuffleEngine& engine, uint8_t* entries, int count);

// Generates one lane of the track with its generator and writes it into the track's steps through
// the step setters, so locked steps keep their values. Returns false, changing nothing, while the
// track or the lane is locked, or for the Pitch lane while MIDI output notes are locked. When no
// note of the pitch range fits the scale the pitches stay as they are. Message thread: it takes
// the track's lock and allocates; the track's randomize operations call it and then notify.
bool regenerateLane(KXTrack& track, KXSequencerMode lane);
