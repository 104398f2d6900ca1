#include "ui/controls/KXVolumeMixerPanel.h"

#include "state/KXManager.h"
#include "support/tables/KXColourTables.h"
#include "ui/resources/KXFonts.h"

KXVolumeMixerPanel::KXVolumeMixerPanel(KXManager& m) : manager(m)
{
    setOpaque(true);
    for (int t = 0; t < NumTracks; ++t)
        manager.getTrack(t)->addListener(this);
}

KXVolumeMixerPanel::~KXVolumeMixerPanel()
{
    for (int t = 0; t < NumTracks; ++t)
        manager.getTrack(t)->removeListener(this);
}

void KXVolumeMixerPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff2b2b3b));
    const float channelW = (float)getWidth() / (float)NumTracks;
    const float H = (float)getHeight();
    g.setFont(getWavehaus128BoldFont(H * 0.09f, 0.1f));
    for (int t = 0; t < NumTracks; ++t)
    {
        auto& track = *manager.getTrack(t);
        const auto colourIndex = (size_t)juce::jlimit(0, kx::NumTrackColours - 1, (int)track.getColourIndex());
        const auto strip = juce::Rectangle<float>(channelW * (float)t, 0.0f, channelW, H).reduced(channelW * 0.08f, H * 0.06f);
        g.setColour(juce::Colour(0xff343548));
        g.fillRoundedRectangle(strip, channelW * 0.06f);

        auto fader = strip.reduced(strip.getWidth() * 0.38f, strip.getHeight() * 0.12f).withTrimmedBottom(strip.getHeight() * 0.1f);
        g.setColour(juce::Colour(0xff252533));
        g.fillRoundedRectangle(fader, fader.getWidth() * 0.4f);
        const auto level = juce::jlimit(0.0f, 1.0f, (float)track.getVolume());
        g.setColour(kx::trackColours[colourIndex]);
        g.fillRoundedRectangle(fader.withTrimmedTop(fader.getHeight() * (1.0f - level)), fader.getWidth() * 0.4f);

        g.setColour(juce::Colour(0xffc9ccdb));
        g.drawText(juce::String(t + 1), strip.withTop(strip.getBottom() - strip.getHeight() * 0.14f),
                   juce::Justification::centred, false);
    }
}
