/*
 * Connects a play button, a tempo slider and a host sync button to the shared playhead. User input
 * goes to the playhead, and its listener callbacks set the controls without notification, so a
 * change never echoes back. When a plugin follows its host, followHost locks the tempo and takes
 * away the Space shortcut, and play ignores starts and stops.
 */
#include "ui/controls/KXTransportComponent.h"

#include "state/KXManager.h"
#include "ui/shell/KXPanelLook.h"

// Dragging moves in whole beats per minute, while typed values keep their fraction: 127.4 becomes
// 127 in a drag but stays 127.4 when typed.
double KXTransportSlider::snapValue(double attemptedValue, juce::Slider::DragMode dragMode)
{
    return dragMode == juce::Slider::notDragging ? attemptedValue : (double)juce::roundToInt(attemptedValue);
}

double KXTransportSlider::getValueFromText(const juce::String& text)
{
    // The stripped copy serves only the check below. "+ 120" passes, while "abc" keeps the current
    // tempo.
    auto t = text.trim();
    while (t.startsWithChar('+'))
        t = t.substring(1).trimStart();
    // A typo is not a tempo: without a leading number the framework would read 0 and clamp it to 10.
    if (!t.initialSectionContainingOnly("0123456789.,-").containsAnyOf("0123456789"))
        return getValue();
    return juce::Slider::getValueFromText(text);
}

KXTransportComponent::KXTransportComponent(KXManager& m, bool isPlugin) : manager(m), plugin(isPlugin)
{
    auto& playhead = manager.getTransport();
    playhead.listeners.add(this);

    syncButton.setClickingTogglesState(true);
    syncButton.setLookAndFeel(&buttonLook);
    syncButton.setInterceptsMouseClicks(plugin, plugin);
    syncButton.setToggleState(playhead.syncToHost, juce::dontSendNotification);
    syncButton.onClick = [this] { manager.getTransport().setSyncToHost(syncButton.getToggleState(), true); };
    syncButton.setWantsKeyboardFocus(false);
    addChildComponent(syncButton);
    syncButton.setVisible(plugin);

    tempoSlider.setSliderStyle(juce::Slider::LinearBarVertical);
    tempoSlider.setSliderSnapsToMousePosition(false);
    // A drag of 3000 pixels covers the whole range of 989, so about three pixels change the tempo
    // by one.
    tempoSlider.setMouseDragSensitivity(3000);
    tempoSlider.setRange(10.0, 999.0, 0.01);
    tempoSlider.setValue(playhead.tempo, juce::dontSendNotification);
    sliderLook.fontHeightPercent = 40.0f;
    tempoSlider.setLookAndFeel(&sliderLook);
    tempoSlider.setTextBoxIsEditable(true);
    tempoSlider.setWantsKeyboardFocus(false);
    addAndMakeVisible(tempoSlider);
    tempoSlider.addListener(this);

    playButton.shapeVisible = false;
    playButton.imageMargin = 15.0f;
    kxshell::setButtonImages(playButton, "PlayV2", "StopV2");
    addAndMakeVisible(playButton);
    playButton.setToggleState(playhead.playing, juce::dontSendNotification);
    playButton.onClick = [this] { play(); };
    playButton.setWantsKeyboardFocus(false);

    // Applies the present sync state once, since the callback reports only later changes.
    followHost(plugin && playhead.syncToHost);
}

KXTransportComponent::~KXTransportComponent()
{
    manager.getTransport().listeners.remove(this);
    tempoSlider.removeListener(this);
    // The looks are members, so the controls must let go of them before they are destroyed.
    tempoSlider.setLookAndFeel(nullptr);
    syncButton.setLookAndFeel(nullptr);
}

void KXTransportComponent::followHost(bool sync)
{
    // While the host drives the transport the play button and the tempo only mirror it.
    playButton.clearShortcuts();
    // The old shortcut was removed just above, so repeated calls never bind Space twice.
    if (!sync)
        playButton.addShortcut(juce::KeyPress(juce::KeyPress::spaceKey));
    tempoSlider.setInterceptsMouseClicks(!sync, !sync);
}

void KXTransportComponent::play()
{
    auto& presets = manager.getPresetManager();
    // While a preset is previewed, the press goes to the preview and leaves the playhead alone.
    if (presets.getPreviewedPresetKey().isNotEmpty())
    {
        presets.previewPreset({});
        return;
    }
    auto& playhead = manager.getTransport();
    if (plugin && playhead.syncToHost)
        return;
    const bool start = !playButton.getToggleState();
    // Only a start can be refused; stopping doesn't ask.
    if (start && mayStart != nullptr && !mayStart())
        return;
    playhead.setPlaying(start, false, false);
}

void KXTransportComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    const int m = juce::jmin(W, H);
    const int s = (int)(0.9 * (double)H);
    playButton.setBounds(0, 0, m, H);
    const int syncW = juce::jmin(W - m, s);
    syncButton.setBounds(W - syncW, 0, syncW, H);
    // Without a plugin host the sync button's place stays empty: at 300 by 40 the slider is 224
    // wide either way.
    tempoSlider.setBounds(m, 0, plugin ? W - m - syncW : juce::jmax(W - m - s, 0), H);
}

void KXTransportComponent::paint(juce::Graphics& g)
{
    const auto b = playButton.getBounds().toFloat();
    const float H = (float)getHeight();
    // The bar starts at the middle of the play button, so the ellipse forms its rounded left end.
    const float x = b.getX() + b.getWidth() / 2.0f;
    juce::Path shape;
    shape.addEllipse(b);
    shape.addRoundedRectangle(x, b.getY(), (float)getWidth() - x, H, H * 0.15f, H * 0.15f, false, true, false, true);
    g.setColour(juce::Colour(0xff3b3c53));
    g.fillPath(shape);
}

void KXTransportComponent::syncToHostChanged(bool sync)
{
    followHost(plugin && sync);
    syncButton.setToggleState(sync, juce::dontSendNotification);
}

void KXTransportComponent::playingChanged(bool playing)
{
    playButton.setToggleState(playing, juce::dontSendNotification);
}

void KXTransportComponent::tempoChanged(double bpm)
{
    tempoSlider.setValue(bpm, juce::dontSendNotification);
}

void KXTransportComponent::sliderValueChanged(juce::Slider* s)
{
    if (s == &tempoSlider)
        manager.getTransport().setTempo(tempoSlider.getValue(), true);
}

void KXTransportComponent::sliderDragStarted(juce::Slider* s)
{
    // Opens an action that sliderDragEnded closes, so the tempo changes of one drag fall between
    // the two calls.
    if (s == &tempoSlider)
        manager.getActionManager().startAction();
}

void KXTransportComponent::sliderDragEnded(juce::Slider* s)
{
    if (s == &tempoSlider)
        manager.getActionManager().endAction();
}
