#include "ui/sequencer/KXTrackView.h"

#include "support/tables/KXColourTables.h"

KXTrackView::KXTrackView(KXTrack& t) : track(t)
{
    setOpaque(true);
    track.addListener(this);
}

KXTrackView::~KXTrackView()
{
    track.removeListener(this);
}

void KXTrackView::clearStepHighlights()
{
    if (highlightedStep >= 0)
    {
        highlightedStep = -1;
        repaint();
    }
}

juce::Rectangle<float> KXTrackView::getStepBounds(int step) const
{
    const float w = (float)getWidth() / (float)NumSteps;
    // A slightly wider gap after every fourth step groups the beats.
    const float gap = juce::jmax(1.0f, w * 0.1f);
    const float beatGap = step % 4 == 0 && step > 0 ? gap : 0.0f;
    return {w * (float)step + gap * 0.5f + beatGap * 0.5f, (float)getHeight() * 0.12f,
            w - gap - beatGap * 0.5f, (float)getHeight() * 0.76f};
}

void KXTrackView::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff252533));
    const auto colourIndex = (size_t)juce::jlimit(0, kx::NumTrackColours - 1, (int)track.getColourIndex());
    const auto range = track.getRange();
    const float corner = (float)getHeight() * 0.12f;

    for (int i = 0; i < NumSteps; ++i)
    {
        const auto& step = track.getStep(i);
        const bool inRange = i >= range.start && i <= range.end;
        // Off steps of every other beat a shade lighter, so the bar reads in beats.
        const bool offBeat = (i / 4) % 2 == 1;
        auto colour = step.active ? kx::trackColours[colourIndex] : juce::Colour(offBeat ? 0xff2e2f40 : 0xff3b3c53);
        if (!inRange)
            colour = colour.withMultipliedAlpha(0.35f);
        g.setColour(colour);
        g.fillRoundedRectangle(getStepBounds(i), corner);
        if (i == highlightedStep)
        {
            g.setColour(juce::Colours::white.withAlpha(0.5f));
            g.drawRoundedRectangle(getStepBounds(i), corner, 1.5f);
        }
    }
}
