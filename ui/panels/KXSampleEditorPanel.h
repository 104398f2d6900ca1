#pragma once

#include "state/KXManager.h"
#include "ui/panels/KXSampleEditorParts.h"
#include "ui/panels/KXTuneComponent.h"
#include "ui/shell/KXButton.h"

// The look of the filter's cutoff and resonance sliders: a rounded bar filled up to the value.
class KXFilterSliderLAF : public juce::LookAndFeel_V4
{
public:
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
};

// The per-track sound editor, laid over the eight lanes while the model's editor panel is the
// sample editor. It works on the selected track: the sample controls (PREVIEW, TUNE, REVERSE, FADE IN,
// FADE OUT, LOCK, RESET and the zoom) act on the selected track only and do nothing on the ALL tab;
// the filter controls act on all eight tracks on the ALL tab and then show track 1. It keeps no sound
// state: every control calls a setter and is refreshed from the model's notifications.
class KXSampleEditorPanel : public juce::Component,
                            private juce::Slider::Listener,
                            private KXManager::Listener,
                            private KXSample::Listener,
                            private KXTrack::Listener,
                            private KXMidiLearnManager::Listener,
                            private KXSampleZoomBar::Listener,
                            private KXWaveform::Listener
{
public:
    explicit KXSampleEditorPanel(KXManager& manager);
    ~KXSampleEditorPanel() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    static constexpr float defaultCutoff = 150.0f;
    static constexpr float defaultResonance = 1.0f;

private:
    KXManager& manager;
    KXFilterSliderLAF filterSliderLook;

public:
    // Children, reachable by the editor's tests and the MIDI-learn overlay.
    std::unique_ptr<KXSampleWaveformView> thumbnailView;
    std::unique_ptr<KXTextButton> lockButton;
    std::unique_ptr<KXTextButton> resetButton;
    std::unique_ptr<KXDrawableButton> previewButton;
    std::unique_ptr<KXTuneComponent> tuneComponent;
    std::unique_ptr<KXTextButton> reverseButton;
    std::unique_ptr<juce::Component> startAnchor;
    std::unique_ptr<juce::Component> endAnchor;
    std::unique_ptr<KXSampleFadeField> fadeInComponent;
    std::unique_ptr<KXSampleFadeField> fadeOutComponent;
    std::unique_ptr<KXSampleZoomBar> zoomBar;
    std::unique_ptr<juce::Slider> cutoffSlider;
    std::unique_ptr<juce::Slider> resonanceSlider;
    std::unique_ptr<juce::Label> filterLabel;
    std::unique_ptr<juce::Label> resLabel;
    std::unique_ptr<KXDrawableButton> filterSwitch;
    std::unique_ptr<KXDrawableButton> lpButton;
    std::unique_ptr<KXDrawableButton> bpButton;
    std::unique_ptr<KXDrawableButton> hpButton;

private:
    // The selected track, or nullptr on the ALL tab.
    KXTrack* selectedTrack() const;
    // The tracks a filter control changes: all eight on the ALL tab, else the selected one.
    std::vector<KXTrack*> affectedTracks() const;
    // The track whose filter the controls show: the selected one, or track 1 on the ALL tab.
    bool showsFilterOf(uint8_t track) const;
    bool isSelectedSample(const KXSample& sample) const;
    void enableSampleControls(bool lockParams);
    void refreshZoomBar();

    void onReverse();
    void onLock();
    void onFade(bool in, int value);
    void onPreviewState();
    void onReset();
    void onFilterSwitch();
    void onFilterType(KXFilterType type);

    // juce::Slider::Listener
    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override;
    void sliderDragEnded(juce::Slider*) override;
    // KXSample::Listener
    void fadeInChanged(KXSample&) override;
    void fadeOutChanged(KXSample&) override;
    void lockParamsChanged(KXSample&) override;
    void reverseChanged(KXSample&) override;
    void sampleFileChanged(KXSample&) override;
    // KXManager::Listener
    void selectedTrackChanged(uint8_t) override;
    // KXMidiLearnManager::Listener
    void activeChanged(bool) override;
    // KXTrack::Listener
    void tuneChanged(uint8_t track, int semitones) override;
    void filterFrequencyChanged(uint8_t track, float hertz) override;
    void filterResonanceChanged(uint8_t track, float resonance) override;
    void filterTypeChanged(uint8_t track, KXFilterType type) override;
    void filterActiveChanged(uint8_t track, bool on) override;
    // KXSampleZoomBar::Listener
    void rangeStartChanged(uint8_t start) override;
    void rangeEndChanged(uint8_t end) override;
    void rangeBoundsChanged(uint8_t start, uint8_t end) override;
    // KXWaveform::Listener
    void waveformChanged(uint8_t track) override;

    // A slider drag in progress: its changes belong to the one undo step the drag opened.
    juce::Slider* draggedSlider = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KXSampleEditorPanel)
};
