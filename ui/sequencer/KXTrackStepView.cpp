/*
 * Draws a step cell from the live step record and the display flags that the lane sets on it.
 * paint picks a base colour from the active state, the sample and the range, then hands over to
 * one of three painters: plain steps, pitch names or a value strip. The flam view takes priority
 * over the mode throughout. paintValue also leaves its strip in valueArea, which the lane reads on
 * a later press.
 */
#include "ui/sequencer/KXTrackStepView.h"

#include "support/tables/KXColourTables.h"
#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"

namespace
{
const juce::Colour gapColour{0xff252533};
const juce::Colour emptyCellColour{0xff343548};

juce::Colour withAlphaTimes(juce::Colour c, float k)
{
    // The cast selects the 0 to 255 overload of withAlpha instead of the float one. An opaque
    // colour at k = 0.4 gets alpha 102.
    return c.withAlpha((juce::uint8)juce::jmin(255, juce::roundToInt((float)c.getAlpha() * k)));
}

// Each channel three quarters of the way to white: the playing step.
juce::Colour whitened(juce::Colour c)
{
    // Divides the distance to white by four, rounding up: 55 is 200 away, 203 / 4 = 50, so it
    // becomes 205; 255 stays 255.
    const auto lift = [](juce::uint8 v) { return (juce::uint8)(255 - (255 - v + 3) / 4); };
    return juce::Colour(lift(c.getRed()), lift(c.getGreen()), lift(c.getBlue()), (juce::uint8)255);
}

// Dimmed colours blend with the lane behind the cell; an opaque one covers it, so the lane is not painted.
void fillCell(juce::Graphics& g, juce::Colour c)
{
    if (!c.isOpaque())
        g.fillAll(gapColour);
    g.fillAll(c);
}

juce::String valueText(const KXTrackBase::Step& s, KXSequencerMode mode, bool flamView)
{
    if (flamView)
        return juce::String(s.flam);
    switch (mode)
    {
        case KXSequencerMode::Pan:
            // The letter carries the sign, so -12 reads "L12" and 12 reads "R12".
            return s.pan > 0 ? "R" + juce::String(s.pan) : s.pan < 0 ? "L" + juce::String(-s.pan) : juce::String("C");
        case KXSequencerMode::Volume:
            return juce::String(s.volume);
        case KXSequencerMode::Density:
            // The density is an index into the hit counts, capped so that a larger stored value
            // cannot read past maxDensity.
            return juce::String(KXTrackBase::subHitCounts[juce::jmin<int>(s.density, KXTrackBase::maxDensity)]);
        default:
            return {};
    }
}

// Maps each value to 0 at the bottom of the cell and 1 at the top; pan is shifted by 50 first, so
// centre gives 0.5.
float valueFraction(const KXTrackBase::Step& s, KXSequencerMode mode, bool flamView)
{
    if (flamView)
        return (float)s.flam / 120.0f;
    switch (mode)
    {
        case KXSequencerMode::Density: return (float)s.density / 5.0f;
        case KXSequencerMode::Volume: return (float)s.volume / 127.0f;
        case KXSequencerMode::Pan: return (float)(s.pan + 50) / 100.0f;
        default: return 0.0f;
    }
}
} // namespace

KXTrackStepView::KXTrackStepView(KXTrack& t, const KXTrackBase::Step& s, uint8_t i) : track(t), step(s), index(i)
{
    // KXTrackView::findStepView recognises cells by the "sw" prefix, so the two must change
    // together.
    setName("sw" + juce::String(i));
    setInterceptsMouseClicks(false, false);
    // An opaque component must cover its whole area, which is why the painters start with
    // fillCell.
    setOpaque(true);
}

void KXTrackStepView::paint(juce::Graphics& g)
{
    // Steps outside the range are dimmed to 0.4 of their alpha; the empty cell colour is not.
    const float k = inRange ? 1.0f : 0.4f;
    const auto ci = (size_t)juce::jlimit(0, kx::NumTrackColours - 1, (int)track.getColourIndex());
    const auto base = step.active ? withAlphaTimes(kx::trackColours[ci], k)
                      : hasSample ? withAlphaTimes(kx::trackColoursDark[ci], k)
                                  : emptyCellColour;
    if (mode == KXSequencerMode::Steps && !flamView)
    {
        paintSteps(g, base, ci);
        return;
    }
    if (highlighted)
    {
        // The playing step is a flat fill without text, so valueArea keeps the strip of an earlier
        // paint.
        fillCell(g, whitened(base));
        return;
    }
    g.setFont(getNexaBoldFont((float)getHeight() * 0.2f, 0.1f));
    if (mode == KXSequencerMode::Pitch && !flamView)
        paintPitch(g, base, ci, k);
    else
        paintValue(g, ci, k);
}

void KXTrackStepView::paintSteps(juce::Graphics& g, juce::Colour base, size_t ci)
{
    const float w = (float)getWidth(), h = (float)getHeight();
    fillCell(g, highlighted ? whitened(base) : base);
    // The lock sits in the middle fifth: with h = 50 its box runs from 20 to 30.
    if (step.lock)
        drawImageTinted(g, KXImageStore::getImage("lockblack"), {0.0f, h * 0.4f, w, h - h * 0.8f},
                        step.active ? kx::trackColoursContrast[ci] : kx::trackColours[ci],
                        juce::RectanglePlacement::centred);
    // A beat played as triplets over four steps: thirds marked on each of its cells.
    if (!track.isTripletMode() && track.getBeatGroups()[(size_t)(index / 4)] == 3)
    {
        g.setColour(gapColour);
        g.fillRect(juce::Rectangle<float>(w / 3.0f, 0.0f, 1.0f, h));
        g.fillRect(juce::Rectangle<float>(2.0f * w / 3.0f, 0.0f, 1.0f, h));
    }
}

void KXTrackStepView::paintPitch(juce::Graphics& g, juce::Colour base, size_t ci, float k)
{
    const float w = (float)getWidth(), h = (float)getHeight();
    // A lock fades the fill further: an out-of-range cell at alpha 102 drops to 71.
    fillCell(g, step.lock
                    ? base.withAlpha((juce::uint8)juce::jmin(255, juce::roundToInt(base.getAlpha() * 0.7f)))
                    : base);
    const auto text = withAlphaTimes(step.active ? kx::trackColoursContrast[ci] : kx::trackColours[ci], k);
    g.setColour(text);
    // The last argument puts middle C in octave 3, so pitch 60 reads "C3".
    const auto name = juce::MidiMessage::getMidiNoteName(step.pitch, true, true, 3);
    // A narrow cell keeps a margin beside the name at every font size.
    g.setFont(fittedToWidth(g.getCurrentFont(), name, w * 0.8f));
    g.drawText(name, getLocalBounds(), juce::Justification::centred, true);
    drawImageTinted(g, KXImageStore::getImage("arrowwhiteup"), {0.0f, h * 0.115f, w, h * 0.07f}, text,
                    juce::RectanglePlacement::centred);
    drawImageTinted(g, KXImageStore::getImage("arrowwhitedown"), {0.0f, h * 0.815f, w, h * 0.07f}, text,
                    juce::RectanglePlacement::centred);
}

void KXTrackStepView::paintValue(juce::Graphics& g, size_t ci, float k)
{
    const float w = (float)getWidth(), h = (float)getHeight();
    fillCell(g, step.active ? withAlphaTimes(kx::trackColoursMid[ci], k)
                : hasSample ? withAlphaTimes(kx::trackColoursDark[ci], k)
                            : emptyCellColour);
    const float u = juce::jlimit(0.0f, 1.0f, valueFraction(step, mode, flamView));
    const float s = h * 0.25f;
    // The strip is a quarter of the height and travels over the rest: with h = 80, volume 127 puts
    // its top at 0, volume 0 at 60 and centre pan at 30.
    valueArea = {0.0f, (h - s) * (1.0f - u), w, s};
    g.setColour(withAlphaTimes(kx::trackColours[ci], k));
    g.fillRect(valueArea);
    g.setColour(kx::trackColoursContrast[ci]);
    g.drawText(valueText(step, mode, flamView), valueArea.toNearestInt(), juce::Justification::centred, true);
}
