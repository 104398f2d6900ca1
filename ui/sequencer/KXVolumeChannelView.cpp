/*
 * Draws and drives one mixer strip: a fader with a peak meter and, for a track, solo, mute and
 * pan. Edits go from a control to the track or manager inside startAction and endAction; news
 * comes back through listener callbacks, which set the controls silently so that nothing is
 * written twice. The meter runs on its own timer, smoothing the peaks it polls and repainting just
 * the rows that changed. The master strip has no switches or pan slider, so code touching those
 * first rules the master out.
 */
#include "ui/sequencer/KXVolumeChannelView.h"

#include <cmath>

#include "state/KXExposedParameter.h"
#include "state/KXProcessor.h"
#include "support/tables/KXColourTables.h"
#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"

namespace
{
const juce::Colour masterColour{0xffc9ccdb};

juce::Colour trackColour(const KXTrack& track)
{
    return kx::trackColours[(size_t)juce::jlimit(0, kx::NumTrackColours - 1, (int)track.getColourIndex())];
}
} // namespace

// ---- KXVolumeSliderLAF

void KXVolumeSliderLAF::drawLinearSlider(juce::Graphics& g, int, int, int, int, float, float, float,
                                         juce::Slider::SliderStyle, juce::Slider& slider)
{
    slider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    const float W = (float)slider.getWidth(), H = (float)slider.getHeight();
    const float v = (float)slider.getValue();

    // The track is 15% of the width, centred on 0.4125 W, the axis resized() also uses: in a strip
    // 100 wide it runs from 33.75 to 48.75.
    const float tw = juce::jmax(0.0f, W - 2.0f * 0.425f * W);
    const float trackX = 0.4125f * W - tw / 2.0f;
    g.setColour(juce::Colour(0xff292a39));
    g.fillRoundedRectangle(trackX, 0.0f, tw, H, 0.45f * tw);

    const float m = 0.05f * W;
    const float thumbW = juce::jmax(0.0f, tw - 2.0f * m);
    // The thumb, 0.065 H tall, keeps 0.01 H clear at both ends: its top is at 0.01 H for full
    // volume and 0.925 H for zero.
    const float thumbY = H / 100.0f + (0.935f * H - 2.0f * H / 100.0f) * (1.0f - v);
    g.setColour(slider.findColour(juce::Slider::thumbColourId));
    g.fillRoundedRectangle(trackX + m, thumbY, thumbW, 0.065f * H, 0.5f * thumbW);

    // Cut, not rounded: 0.999 still reads 99%.
    const int n = (int)(v * 100.0f);
    int textY = juce::roundToInt(thumbY);
    // The text starts level with the thumb's top except near the ends: at 3% or less it drops to
    // 0.96 H, where the 0.04 H font just fits, and at 100% it sits at the very top.
    if (n <= 3)
        textY = juce::roundToInt(0.96f * H);
    else if (n == 100)
        textY = 0;
    g.setColour(juce::Colour(0xffebebeb));
    g.setFont(getNexaBoldFont(0.04f * H, 0.1f));
    g.drawText(juce::String(n) + "%",
               juce::Rectangle<int>(juce::roundToInt(0.182f * W), textY, juce::roundToInt(0.842f * W),
                                    juce::roundToInt(0.1f * H)),
               juce::Justification::topRight, true);
}

// ---- KXVolumeMeterView

KXVolumeMeterView::KXVolumeMeterView(KXManager& m, uint8_t c, bool narrow)
    : manager(m), channel(c), isMaster(c == masterChannel), narrowBars(narrow)
{
    // The strip lays the meter over the fader's left edge, so presses there must fall through to
    // the slider.
    setInterceptsMouseClicks(false, false);
    tick.start();
}

void KXVolumeMeterView::tickCallback()
{
    if (!isInVisibleWindow())
    {
        levels = {0.0f, 0.0f};
        shownForHeight = -1; // whatever it shows again is painted whole
        return;
    }
    refresh();
}

bool KXVolumeMeterView::isInVisibleWindow() const
{
    // One hidden parent hides the meter. The topmost component must also be on the desktop, since
    // a tree attached to no window can still be flagged visible.
    const juce::Component* c = this;
    for (; c->getParentComponent() != nullptr; c = c->getParentComponent())
        if (!c->isVisible())
            return false;
    return c->isVisible() && c->isOnDesktop();
}

juce::RectangleList<int> KXVolumeMeterView::refresh()
{
    pollLevels();
    const auto heights = barHeights();
    const auto colour = barColour();
    juce::RectangleList<int> changed;
    // A new track colour is noticed here by comparison, without a callback. A shownForHeight of -1
    // matches no real height and so forces a full repaint.
    if (colour != shownColour || getHeight() != shownForHeight)
    {
        changed.add(getLocalBounds());
        shownHeights = heights;
        shownColour = colour;
        shownForHeight = getHeight();
    }
    else
    {
        const float H = (float)getHeight();
        for (size_t bar = 0; bar < 2; ++bar)
        {
            const float from = shownHeights[bar], to = heights[bar];
            // A skipped change leaves shownHeights alone, so slow drift adds up: 40.0 to 40.2
            // draws nothing, but 40.4 is still measured from 40.0 and is drawn.
            if (std::abs(to - from) < 0.25f)
                continue;
            // The rows between the old and the new top of the bar, widened to whole pixels.
            const auto column = barColumn(bar);
            // y counts down while heights count up: in a meter 100 tall, a bar rising from 40 to
            // 60.5 spans y 39.5 to 60, so rows 39 to 59 are repainted.
            changed.add(column.withTop(H - juce::jmax(from, to))
                            .withBottom(H - juce::jmin(from, to))
                            .getSmallestIntegerContainer());
            shownHeights[bar] = to;
        }
    }
    for (const auto& area : changed)
        repaint(area);
    return changed;
}

juce::Rectangle<float> KXVolumeMeterView::barColumn(size_t bar) const
{
    const float W = (float)getWidth(), H = (float)getHeight();
    const float bw = juce::jmin(W, (narrowBars ? 10.0f : 34.0f) * W / 100.0f);
    if (bar == 0)
        return {0.0f, 0.0f, bw, H};
    // The right bar gets at most what the left one leaves, so they cannot overlap: narrow bars in
    // a meter 30 wide cover 0 to 3 and 27 to 30.
    const float rw = juce::jmin(W - bw, bw);
    return {W - rw, 0.0f, rw, H};
}

std::array<float, 2> KXVolumeMeterView::barHeights() const
{
    const float H = (float)getHeight();
    // Halving never quite reaches zero, so levels below 0.01 count as silence: falling from 1.0,
    // the seventh poll gives 0.0078 and the bar goes. Levels above 1.0 stop at full height.
    const auto height = [H](float level) { return level < 0.01f ? 0.0f : juce::jmin(H, level * H); };
    return {height(levels[0]), height(levels[1])};
}

void KXVolumeMeterView::pollLevels()
{
    // The audio thread writes these atomically; a mono output reports channel 0 on both sides.
    float peaks[2] = {0.0f, 0.0f};
    if (isMaster)
    {
        if (auto* processor = manager.getProcessor())
        {
            peaks[0] = processor->getOutputPeakLeft();
            peaks[1] = processor->getOutputPeakRight();
        }
    }
    else if (auto* track = manager.getTrack(channel))
    {
        peaks[0] = track->peakLeft.load(std::memory_order_relaxed);
        peaks[1] = track->peakRight.load(std::memory_order_relaxed);
    }
    // A steady peak of 1.0 gives 0.5, 0.75, 0.875. The smoothing counts calls, not time, so extra
    // calls make the bars move faster.
    for (size_t i = 0; i < 2; ++i)
        levels[i] += (peaks[i] - levels[i]) * 0.5f;
}

juce::Colour KXVolumeMeterView::barColour() const
{
    if (isMaster)
        return masterColour;
    auto* track = manager.getTrack(channel);
    return track != nullptr ? trackColour(*track) : masterColour;
}

void KXVolumeMeterView::paint(juce::Graphics& g)
{
    // Each bar shows its own channel: silence on one side leaves the other's bar standing.
    const auto heights = barHeights();
    g.setColour(barColour());
    for (size_t bar = 0; bar < 2; ++bar)
        if (heights[bar] > 0.0f)
        {
            const auto column = barColumn(bar);
            g.fillRect(column.withTop(column.getBottom() - heights[bar]));
        }
}

// ---- KXVolumeChannelView

KXVolumeChannelView::KXVolumeChannelView(KXManager& m, uint8_t c)
    : manager(m), channel(c), isMaster(c == KXVolumeMeterView::masterChannel)
{
    panLookAndFeel.fontHeightPercent = 45.0f;
    panLookAndFeel.drawSquircle = true;
    panLookAndFeel.shapeColour = juce::Colour(0xff474963);
    panLookAndFeel.textColour = juce::Colour(0xffb3b5c5);
    manager.addListener(this);

    volumeSlider = std::make_unique<juce::Slider>(juce::Slider::LinearBarVertical, juce::Slider::NoTextBox);
    volumeSlider->setLookAndFeel(&volumeLookAndFeel);
    volumeSlider->setColour(juce::Slider::thumbColourId, thumbColour());
    volumeSlider->setRange(0.0, 1.0, 0.001);
    volumeSlider->setValue(isMaster ? manager.masterVolume.load() : manager.getTrack(channel)->getVolume(),
                           juce::dontSendNotification);
    // A press away from the thumb must not make the volume jump to the mouse.
    volumeSlider->setSliderSnapsToMousePosition(false);
    volumeSlider->addListener(this);
    // Double clicks on the fader go to the slider, not its parent, so the strip listens in to
    // catch them in mouseDoubleClick().
    volumeSlider->addMouseListener(this, false);
    volumeSlider->setComponentID(isMaster ? "Volume Master " : "Volume Track " + juce::String(channel + 1));
    addAndMakeVisible(*volumeSlider);

    meter = std::make_unique<KXVolumeMeterView>(manager, channel, true);
    addAndMakeVisible(*meter);

    // For the master, soloButton, muteButton and panSlider stay null, and no track is listened to.
    if (isMaster)
        return;

    auto& track = *manager.getTrack(channel);
    const auto makeSwitch = [this](const char* text, bool state, juce::Colour onShape, juce::Colour onText,
                                   std::function<void(KXTrack&, bool)> set)
    {
        auto b = std::make_unique<KXTextButton>(juce::Colours::transparentBlack);
        b->setButtonText(text);
        b->setClickingTogglesState(true);
        b->setToggleState(state, juce::dontSendNotification);
        b->shapeVisible = b->useSquircleImage = true;
        b->shapeColour = juce::Colour(0xff474963);
        b->shapeOnColour = onShape;
        b->textColour = juce::Colour(0xffb3b5c5);
        b->textOnColour = onText;
        b->textHeight = 60.0f;
        auto* raw = b.get();
        // The toggle has already flipped when onClick runs, so getToggleState() is the new state.
        // The track is looked up at the click, so the switch acts on whichever one holds this
        // channel then.
        b->onClick = [this, raw, set]
        {
            auto& actions = manager.getActionManager();
            actions.startAction();
            set(*manager.getTrack(channel), raw->getToggleState());
            actions.endAction();
        };
        addAndMakeVisible(*b);
        return b;
    };
    soloButton = makeSwitch("S", track.isSolo(), juce::Colour(0xff57344d), juce::Colour(0xffd53b67),
                            [](KXTrack& t, bool on) { t.setSolo(on, true, false, false); });
    muteButton = makeSwitch("M", track.isMute(), juce::Colour(0xff757c6c), juce::Colour(0xffecfead),
                            [](KXTrack& t, bool on) { t.setMute(on, true, false, false); });

    panSlider = std::make_unique<juce::Slider>();
    panSlider->setSliderStyle(juce::Slider::LinearBarVertical);
    panSlider->setSliderSnapsToMousePosition(false);
    panSlider->setTextBoxStyle(juce::Slider::TextBoxBelow, false, 0, 0);
    panSlider->setColour(juce::Slider::textBoxTextColourId, juce::Colour(0xffb3b5c5));
    panSlider->setLookAndFeel(&panLookAndFeel);
    // The range must come before the value: a Slider's default range starts at zero and would clip
    // a pan of -20 to 0.
    panSlider->setRange(-50.0, 50.0, 1.0);
    panSlider->textFromValueFunction = [](double v) { return panToText(v); };
    panSlider->valueFromTextFunction = [](const juce::String& t) { return textToPan(t); };
    panSlider->setValue(track.getPan(), juce::dontSendNotification);
    panSlider->onValueChange = [this]
    { manager.getTrack(channel)->setPan((int8_t)(int)panSlider->getValue(), false, false); };
    panSlider->onDragStart = [this] { manager.getActionManager().startAction(); };
    panSlider->onDragEnd = [this] { manager.getActionManager().endAction(); };
    panSlider->setComponentID("Pan Track " + juce::String(channel + 1));
    addAndMakeVisible(*panSlider);

    // Its own track first, then the others (a swap may bring this strip another track's news).
    track.addListener(this);
    for (int t = 0; t < NumTracks; ++t)
        if (t != channel)
            manager.getTrack(t)->addListener(this);
}

KXVolumeChannelView::~KXVolumeChannelView()
{
    manager.removeListener(this);
    if (!isMaster)
        for (int t = 0; t < NumTracks; ++t)
            manager.getTrack(t)->removeListener(this);
    // Both look-and-feel members are declared after the sliders and so destroyed before them; the
    // sliders must let go of them first.
    volumeSlider->setLookAndFeel(nullptr);
    if (panSlider != nullptr)
        panSlider->setLookAndFeel(nullptr);
}

// Rounds first, so 0.4 reads C, -12.4 reads L12 and 33 reads R33.
juce::String KXVolumeChannelView::panToText(double value)
{
    const auto n = (int8_t)juce::roundToInt(value);
    if (n == 0)
        return "C";
    return n < 0 ? "L" + juce::String(-(int)n) : "R" + juce::String((int)n);
}

double KXVolumeChannelView::textToPan(const juce::String& text)
{
    if (text == "C")
        return 0.0;
    // Walks back over the digits at the end: for L30 it stops at index 1 and reads 30, which the
    // leading L turns into -30. A minus just before the digits counts too, as in -12. Text that
    // does not end in a digit gives 0.
    int first = text.length();
    while (first > 0 && juce::CharacterFunctions::isDigit(text[first - 1]))
        --first;
    int a = text.substring(first).getIntValue();
    if (first > 0 && text[first - 1] == '-')
        a = -a;
    return text.startsWith("L") ? -a : a;
}

juce::Colour KXVolumeChannelView::thumbColour() const
{
    return isMaster ? masterColour : trackColour(*manager.getTrack(channel));
}

juce::AudioProcessorParameter* KXVolumeChannelView::hostParameter() const
{
    const int id = isMaster ? (int)MasterVolumeParameter : (int)trackParameterId(TrackVolumeParameter, channel);
    return manager.getControlsManager().getHostParameter(id);
}

void KXVolumeChannelView::setHostGesture(bool on)
{
    auto* parameter = hostParameter();
    if (parameter == nullptr)
        return; // the standalone application has no host
    if (auto* exposed = dynamic_cast<KXControlsManager::ExposedParameter*>(parameter))
        exposed->inGesture.store(on);
    if (on)
        parameter->beginChangeGesture();
    else
        parameter->endChangeGesture();
}

void KXVolumeChannelView::sliderValueChanged(juce::Slider* slider)
{
    if (slider != volumeSlider.get())
        return;
    const auto v = (float)volumeSlider->getValue();
    if (isMaster)
        manager.setMasterVolume(v, false);
    else
        manager.getTrack(channel)->setVolume(v, false, false);
}

void KXVolumeChannelView::sliderDragStarted(juce::Slider* slider)
{
    if (slider != volumeSlider.get())
        return;
    manager.getActionManager().startAction();
    setHostGesture(true);
}

void KXVolumeChannelView::sliderDragEnded(juce::Slider* slider)
{
    if (slider != volumeSlider.get())
        return;
    manager.getActionManager().endAction();
    setHostGesture(false);
}

// Resets the volume to 0.9. The event may come from the fader or from the strip's own surface,
// caption and icon included.
void KXVolumeChannelView::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (e.eventComponent != this && e.eventComponent != volumeSlider.get())
        return;
    auto& actions = manager.getActionManager();
    actions.startAction();
    if (isMaster)
        manager.setMasterVolume(0.9f, false);
    else
        manager.getTrack(channel)->setVolume(0.9f, true, false);
    actions.endAction();
}

// Set silently, because a notification would reach sliderValueChanged() and send the volume back
// to the track.
void KXVolumeChannelView::volumeChanged(uint8_t track, double volume)
{
    if (isOwnTrack(track))
        volumeSlider->setValue(volume, juce::dontSendNotification);
}

void KXVolumeChannelView::panChanged(uint8_t track, double pan)
{
    if (isOwnTrack(track))
        panSlider->setValue(pan, juce::dontSendNotification);
}

void KXVolumeChannelView::soloChanged(uint8_t track, bool on)
{
    if (isOwnTrack(track))
        soloButton->setToggleState(on, juce::dontSendNotification);
}

void KXVolumeChannelView::muteChanged(uint8_t track, bool on)
{
    if (isOwnTrack(track))
        muteButton->setToggleState(on, juce::dontSendNotification);
}

void KXVolumeChannelView::colourChanged(uint8_t track, uint8_t, uint8_t)
{
    if (!isOwnTrack(track))
        return;
    // The slider holds its own copy of the thumb colour. The repaint renews the tinted icon, and
    // the meter finds the new colour at its next tick.
    volumeSlider->setColour(juce::Slider::thumbColourId, thumbColour());
    repaint();
}

void KXVolumeChannelView::masterVolumeChanged(float volume)
{
    if (isMaster)
        volumeSlider->setValue(volume, juce::dontSendNotification);
}

// This channel now shows another track, so colour and icon are fetched afresh; colourChanged()
// ignores the two zeros.
void KXVolumeChannelView::tracksSwapped(uint8_t a, uint8_t b)
{
    if (channel == a || channel == b)
        colourChanged(channel, 0, 0);
}

void KXVolumeChannelView::resized()
{
    const int W = getWidth(), H = getHeight();
    const int cx = (int)(0.4125f * (float)W);
    if (!isMaster)
    {
        // With H = 1000 the three controls start at 0, 66 and 145, each 44 high.
        const int s = juce::jmax(0, (int)(0.044f * (float)H));
        soloButton->setBounds(cx - s / 2, 0, s, s);
        muteButton->setBounds(soloButton->getX(), soloButton->getY() + (int)(0.066f * (float)H), s, s);
        panSlider->setBounds(muteButton->getX(), muteButton->getY() + (int)(0.0795f * (float)H), s, s);
    }
    // With H = 1000 the fader covers 238 to 869, the caption starts at 896 and the icon fills 960
    // to 1000. The master uses the same figures, so strips of equal height line up.
    const int y0 = (int)(0.2382f * (float)H), hs = juce::jmax(0, (int)(0.6318f * (float)H));
    volumeSlider->setBounds(0, y0, W, hs);
    meter->setBounds(0, y0, juce::jmin(W, (int)(0.1375f * (float)W)), hs);
    captionArea = {cx - W / 2, y0 + hs + (int)(0.02707f * (float)H), W, (int)(0.0235f * (float)H)};
    const int y1 = captionArea.getY() + (int)(0.064f * (float)H);
    iconArea = {cx - W / 2, juce::jmin(H, y1), W, juce::jmax(0, H - y1)};
}

void KXVolumeChannelView::paint(juce::Graphics& g)
{
    const float H = (float)getHeight();
    g.setColour(juce::Colour(0xff858aab));
    g.setFont(getNexaBoldFont((isMaster ? 0.022f : 0.027f) * H, 0.1f));
    g.drawText(isMaster ? juce::String("MASTER") : juce::String(channel + 1), captionArea,
               juce::Justification::centred, true);
    if (isMaster)
        return;
    const auto& track = *manager.getTrack(channel);
    drawImageTinted(g, KXImageStore::getTrackIcon(track.getIconName()), iconArea.toFloat(),
                    trackColour(track), juce::RectanglePlacement::centred);
}
