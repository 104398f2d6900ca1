/*
 * Builds the mixer page and lays it out from percentages of its own size, so that it scales with
 * the window. Each strip gets the manager and a channel number and does its own work; this panel
 * passes no values between them. Only the reset button acts on the model here, through the
 * manager's action and controls managers.
 */
#include "ui/controls/KXVolumeMixerPanel.h"

#include "state/KXManager.h"
#include "support/tables/KXTextTables.h"
#include "ui/resources/KXFonts.h"

namespace
{
// Truncates to whole pixels: 6.3 % of 1010 is 63.63 and gives 63.
int share(int size, double percent)
{
    return (int)((double)size * percent / 100.0);
}
} // namespace

void KXTextButtonResetLAF::drawButtonBackground(juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool)
{
    g.setColour(juce::Colour(0xff474963));
    g.fillRoundedRectangle(b.getLocalBounds().toFloat(), (float)b.getHeight() / 2.0f);
}

juce::Font KXTextButtonResetLAF::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    return getNexaBoldFont((float)buttonHeight * 0.38f, 0.1f);
}

void KXTextButtonResetLAF::drawButtonText(juce::Graphics& g, juce::TextButton& b, bool, bool down)
{
    g.setFont(getTextButtonFont(b, b.getHeight()));
    g.setColour(down ? juce::Colour(0xffffffff) : juce::Colour(0xffc9ccdb));
    g.drawFittedText(b.getButtonText(), 2, 2, juce::jmax(b.getWidth() - 4, 0), juce::jmax(b.getHeight() - 4, 0),
                     juce::Justification::centred, 1, 0.8f);
}

KXVolumeMixerPanel::KXVolumeMixerPanel(KXManager& m) : manager(m)
{
    for (int n = 0; n < NumTracks; ++n)
    {
        channelViews[(size_t)n] = std::make_unique<KXVolumeChannelView>(manager, (uint8_t)n);
        addAndMakeVisible(*channelViews[(size_t)n]);
    }
    // The slot after the last track belongs to the master, and resized() relies on that index.
    auto& master = channelViews[NumTracks];
    master = std::make_unique<KXVolumeChannelView>(manager, KXVolumeMeterView::masterChannel);
    master->setComponentID(kx::ControlId::VolumeMaster);
    addAndMakeVisible(*master);

    resetButton = std::make_unique<juce::TextButton>("RESET");
    resetButton->setLookAndFeel(&resetLookAndFeel);
    resetButton->setComponentID(kx::ControlId::ResetMixer);
    resetButton->setWantsKeyboardFocus(false);
    resetButton->onClick = [this]
    {
        auto& actions = manager.getActionManager();
        // The reset has to stay between these two calls to remain a single undo step.
        actions.startAction();
        manager.getControlsManager().resetMixer();
        actions.endAction();
    };
    addAndMakeVisible(*resetButton);
}

KXVolumeMixerPanel::~KXVolumeMixerPanel()
{
    // The button lets go of the look before either is destroyed, as JUCE expects no component to
    // still use a look that goes away.
    resetButton->setLookAndFeel(nullptr);
    resetButton.reset();
    for (auto& view : channelViews)
        view.reset();
}

void KXVolumeMixerPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // The truncated strip width is also the spacing, so neighbouring strips touch without gaps or
    // overlap. With W = 1010, s is 63 and x is 189, the eighth track spans 630 to 693 and the
    // master, aligned by its right edge, 765 to 828.
    const int s = share(W, 6.3), x = share(W, 18.8), y = share(H, 13.69), h = share(H, 80.0);
    for (int n = 0; n < NumTracks; ++n)
        channelViews[(size_t)n]->setBounds(x + n * s, y, s, h);
    channelViews[NumTracks]->setBounds(share(W, 82.0) - s, y, s, h);
    resetButton->setBounds(share(W, 83.1), share(H, 83.5), juce::jmax(share(W, 7.0), 0), juce::jmax(share(H, 5.0), 0));
}

void KXVolumeMixerPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff252533));
    g.setColour(juce::Colour(0xff343548));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), (float)getWidth() * 0.4f / 100.0f);
}
