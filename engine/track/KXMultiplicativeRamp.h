#pragma once

#include <cmath>

// A value that moves to its target by a constant factor per sample, with the behaviour of the
// framework's multiplicative SmoothedValue to the bit. Advancing by n samples takes factor^n, a
// call to pow: the filter advances its cutoff by the same sub-block length again and again while a
// ramp runs, so that power is kept until the factor or the length changes.
class KXMultiplicativeRamp
{
public:
    explicit KXMultiplicativeRamp(float initialValue) : current(initialValue), target(initialValue) {}

    bool isSmoothing() const { return countdown > 0; }
    float getCurrentValue() const { return current; }
    float getTargetValue() const { return target; }

    // The ramp length in samples; the value jumps to its target.
    void reset(int numSteps)
    {
        stepsToTarget = numSteps;
        setCurrentAndTargetValue(target);
    }

    void setCurrentAndTargetValue(float value)
    {
        target = current = value;
        countdown = 0;
    }

    // A ramp of the full length from the current value; neither may be 0.
    void setTargetValue(float value)
    {
        if (value == target)
            return;
        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue(value);
            return;
        }
        target = value;
        countdown = stepsToTarget;
        step = std::exp((std::log(std::abs(target)) - std::log(std::abs(current))) / (float)countdown);
        poweredSteps = -1;
    }

    float skip(int numSamples)
    {
        if (numSamples >= countdown)
        {
            setCurrentAndTargetValue(target);
            return target;
        }
        if (numSamples != poweredSteps)
        {
            power = (float)std::pow(step, numSamples);
            poweredSteps = numSamples;
        }
        current *= power;
        countdown -= numSamples;
        return current;
    }

private:
    float current, target;
    int countdown = 0, stepsToTarget = 0;
    float step = 1.0f;
    // step^poweredSteps; -1 steps when not worked out for this step yet.
    float power = 1.0f;
    int poweredSteps = -1;
};
