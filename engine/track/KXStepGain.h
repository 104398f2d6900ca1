#pragma once

// The gain of a step volume: 127 is unity, each step below takes 24/127 dB off, and -24 dB or less
// is silence.
float stepGain(int volume);
