#include "ui/shell/KXKeyboardPanel.h"

#include "ui/resources/KXFonts.h"

KXKeyboardPanel::KXKeyboardPanel(KXManager& m, vek::Animator& a) : manager(m), animator(a)
{
    setOpaque(true);
}

void KXKeyboardPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff252533));
    const auto W = (float)getWidth(), H = (float)getHeight();
    const float labelH = H * 0.22f;
    const float keyW = W / (float)numWhiteKeys;

    // Section names over the cue, solo and snapshot octaves.
    g.setFont(getWavehaus128BoldFont(labelH * 0.55f, 0.1f));
    g.setColour(juce::Colour(0xff858aab));
    const char* sections[] = {"SOUNDS", "SEQUENCERS", "REMIXES"};
    const float starts[] = {0.0f, 0.25f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i)
        g.drawText(sections[i], juce::Rectangle<float>(W * starts[i], 0.0f, W * (starts[i + 1] - starts[i]), labelH),
                   juce::Justification::centred, true);

    const float top = labelH, keyH = H - labelH;
    for (int k = 0; k < numWhiteKeys; ++k)
    {
        g.setColour(juce::Colour(0xffc9ccdb));
        g.fillRoundedRectangle(keyW * (float)k + 1.0f, top, keyW - 2.0f, keyH - 1.0f, keyW * 0.08f);
    }
    // Black keys after the 1st, 2nd, 4th, 5th and 6th white key of each octave.
    for (int k = 0; k < numWhiteKeys; ++k)
    {
        const int inOctave = k % 7;
        if (inOctave == 2 || inOctave == 6)
            continue;
        g.setColour(juce::Colour(0xff343548));
        g.fillRoundedRectangle(keyW * ((float)k + 0.68f), top, keyW * 0.64f, keyH * 0.58f, keyW * 0.08f);
    }
    juce::ignoreUnused(manager, animator);
}
