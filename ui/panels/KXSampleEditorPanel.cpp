/*
 * Connects the sound-editing controls with the model in both directions. A user's action runs from
 * a control through a handler to setters on the selected track, its sample or its waveform, or to
 * several tracks for the filter. The model's listener callbacks then put the new value back into
 * the controls silently, so a refresh never sets off another edit. Edits that form one undo step
 * are bracketed by paired startAction and endAction calls. The selection number counts from 1,
 * with 0 for no single track, while the callbacks carry a zero-based track index.
 */
#include "ui/panels/KXSampleEditorPanel.h"

#include "support/tables/KXTextTables.h"
#include "ui/resources/KXFonts.h"
#include "ui/shell/KXPanelLook.h"

namespace
{
const juce::Colour panelBackground{0xff252533};
const juce::Colour panelFace{0xff343548};
const juce::Colour buttonFill{0xff3b3c53};
const juce::Colour buttonFillOn{0xff523d50};
const juce::Colour buttonText{0xffb3b5c5};
const juce::Colour buttonTextOn{0xffff6e81};

// Takes the common button base, so the text buttons and the image-and-text PREVIEW button share
// one background. makeImageButton does not call it, which leaves the filter's image buttons
// without this shape.
void styleRowButton(KXButton& b)
{
    b.shapeVisible = true;
    b.cornerRadius = 15.0f;
    b.shapeColour = buttonFill;
    b.shapeOnColour = buttonFillOn;
}

std::unique_ptr<KXTextButton> makeTextButton(const juce::String& text, bool toggles)
{
    auto b = std::make_unique<KXTextButton>(juce::Colours::transparentBlack);
    b->setButtonText(text);
    b->setClickingTogglesState(toggles);
    styleRowButton(*b);
    b->textHeight = 39.0f;
    b->textColour = buttonText;
    b->textOnColour = buttonTextOn;
    return b;
}

std::unique_ptr<KXDrawableButton> makeImageButton(const char* off, const char* on, bool toggles, float inset)
{
    auto b = std::make_unique<KXDrawableButton>(juce::Colours::transparentBlack);
    kxshell::setButtonImages(*b, off, on);
    b->setClickingTogglesState(toggles);
    b->imageMargin = inset;
    return b;
}

// Integer share of a length, computed in floating point.
int pct(int length, double percent)
{
    // The cast drops the fraction, so parts rounded separately may add up to slightly less than
    // the whole: 63.695 percent of 1000 gives 636, not 637.
    return (int)((double)length * percent / 100.0);
}

// The zoom bar shows 0..99; the waveform's right bound 100 (everything) reads as 99 and a drag to 99
// means the whole right end again.
uint8_t zoomRightForBar(uint8_t barEnd)
{
    // A bar end of 98 stays 98, while 99 becomes 100. Without this step a full bar would leave the
    // last hundredth of the sound outside the zoom.
    return barEnd >= KXSampleZoomBar::lastPosition ? (uint8_t)100 : barEnd;
}
} // namespace

//==============================================================================
void KXFilterSliderLAF::drawLinearSlider(juce::Graphics& g, int, int, int, int, float sliderPos, float, float,
                                         juce::Slider::SliderStyle, juce::Slider& slider)
{
    const float w = (float)slider.getWidth(), h = (float)slider.getHeight();
    const float x = w * 0.005f, y = h * 0.335f;
    // The bar is inset by 0.5 percent of the width at each side and 33.5 percent of the height
    // above and below, so only the middle third or so of the slider is painted. The jmax calls
    // keep the size from going negative.
    const auto bar = juce::Rectangle<float>(x, y, juce::jmax(0.0f, w - 2.0f * x), juce::jmax(0.0f, h - 2.0f * y));
    const float radius = bar.getHeight() * 0.49f;
    // The clip holds the fill inside the bar's outline. A fill shorter than its own corner
    // diameter cannot take the bar's curve by itself, so near the minimum it would otherwise show
    // past the rounded end.
    juce::Path clip;
    clip.addRoundedRectangle(bar, radius);
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(clip);
    g.setColour(juce::Colour(0xff252533));
    g.fillRoundedRectangle(bar, radius);
    // At the minimum nothing is filled, so no sliver of the bright colour remains. Above it the
    // fill runs from the bar's left edge to sliderPos, which is a pixel position in the slider and
    // not a value, hence the subtraction of the bar's x.
    if (slider.getValue() > slider.getMinimum())
    {
        g.setColour(juce::Colour(0xffc9ccdb));
        g.fillRoundedRectangle(bar.withWidth(juce::jmin(bar.getWidth(), sliderPos - bar.getX())), radius);
    }
}

//==============================================================================
KXSampleEditorPanel::KXSampleEditorPanel(KXManager& m) : manager(m)
{
    // Opaque means that paint must cover the whole area, which its fillAll does.
    setOpaque(true);

    thumbnailView = std::make_unique<KXSampleWaveformView>(manager);
    addAndMakeVisible(*thumbnailView);

    // Built by hand because it carries both an image and a caption. It is momentary: clicking does
    // not toggle it, and its sound follows the pressed state through onStateChange.
    previewButton = std::make_unique<KXDrawableButton>(juce::Colours::transparentBlack);
    kxshell::setButtonImages(*previewButton, "preview_off", nullptr, "preview_on");
    previewButton->text = "PREVIEW";
    previewButton->textHeight = 39.0f;
    previewButton->textOnLeft = true;
    previewButton->textInset = 10.0f;
    previewButton->imageMargin = 36.5f;
    previewButton->imageOffsetX = 10.0f;
    previewButton->textColour = buttonText;
    previewButton->textOnColour = buttonTextOn;
    styleRowButton(*previewButton);
    addAndMakeVisible(*previewButton);

    reverseButton = makeTextButton("REVERSE", true);
    reverseButton->onClick = [this] { onReverse(); };
    addAndMakeVisible(*reverseButton);

    resetButton = makeTextButton("RESET", false);
    addAndMakeVisible(*resetButton);

    lockButton = makeTextButton("LOCK", true);
    lockButton->onClick = [this] { onLock(); };
    addAndMakeVisible(*lockButton);

    // The fields work in whole percent, 0 to 100, while the sample stores a fraction from 0 to 1.
    // onFade and the two fade callbacks convert between them.
    fadeInComponent = std::make_unique<KXSampleFadeField>(manager, "FADE IN", juce::Range<int>(0, 100));
    fadeInComponent->onValueChange = [this](int v) { onFade(true, v); };
    addAndMakeVisible(*fadeInComponent);
    fadeOutComponent = std::make_unique<KXSampleFadeField>(manager, "FADE OUT", juce::Range<int>(0, 100));
    fadeOutComponent->onValueChange = [this](int v) { onFade(false, v); };
    addAndMakeVisible(*fadeOutComponent);

    // The same sample objects are unregistered in the destructor, so the tracks and their samples
    // must stay in place for the panel's whole life.
    for (auto& track : manager.getTracks())
        track->getSample().listeners.add(this);

    // onClick would come only after the release. The state change reports the press as well as the
    // release, which is what a preview held by the mouse needs.
    previewButton->onStateChange = [this] { onPreviewState(); };
    resetButton->onClick = [this] { onReset(); };

    // The two anchors draw nothing and let the mouse through. They only give the start and end
    // positions of the sample a component ID and a place on screen, and stay hidden until
    // activeChanged shows them.
    startAnchor = std::make_unique<juce::Component>();
    startAnchor->setComponentID(kx::ControlId::StartSample);
    startAnchor->setInterceptsMouseClicks(false, false);
    addChildComponent(*startAnchor);
    endAnchor = std::make_unique<juce::Component>();
    endAnchor->setComponentID(kx::ControlId::EndSample);
    endAnchor->setInterceptsMouseClicks(false, false);
    addChildComponent(*endAnchor);

    tuneComponent = std::make_unique<KXTuneComponent>();
    // The panel listens to the inner slider, so a drag on it passes through sliderDragStarted and
    // sliderDragEnded like a filter drag and becomes one undo step.
    tuneComponent->slider->addListener(this);
    addAndMakeVisible(*tuneComponent);

    zoomBar = std::make_unique<KXSampleZoomBar>();
    zoomBar->setListener(this);
    addAndMakeVisible(*zoomBar);

    auto setUpFilterSlider = [this](juce::Slider& s, const juce::String& id)
    {
        s.setLookAndFeel(&filterSliderLook);
        s.setComponentID(id);
        s.setSliderStyle(juce::Slider::LinearBar);
        s.setMouseCursor(juce::MouseCursor::PointingHandCursor);
        s.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        // A bar slider without a text box is otherwise framed by the framework.
        s.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        s.addListener(this);
    };
    cutoffSlider = std::make_unique<juce::Slider>();
    cutoffSlider->setDoubleClickReturnValue(true, defaultCutoff);
    setUpFilterSlider(*cutoffSlider, kx::ControlId::FilterFrequency);
    cutoffSlider->setRange(20.0, 20000.0, 0.001);
    // The skew is worked out from the current range, so this has to follow setRange. It puts 3500
    // Hz at the middle of the slider: log(0.5) / log(3480 / 19980) is about 0.397, which gives the
    // low frequencies more travel.
    cutoffSlider->setSkewFactorFromMidPoint(3500.0);
    addAndMakeVisible(*cutoffSlider);

    auto makeLabel = [](const juce::String& text)
    {
        auto l = std::make_unique<juce::Label>();
        l->setText(text, juce::dontSendNotification);
        l->setJustificationType(juce::Justification::centred);
        l->setColour(juce::Label::textColourId, buttonText);
        l->setBorderSize({});
        return l;
    };
    filterLabel = makeLabel("FILTER");
    addAndMakeVisible(*filterLabel);

    resonanceSlider = std::make_unique<juce::Slider>();
    setUpFilterSlider(*resonanceSlider, kx::ControlId::FilterResonance);
    resonanceSlider->setRange(1.0, 15.0, 0.001);
    resonanceSlider->setDoubleClickReturnValue(true, defaultResonance);
    addAndMakeVisible(*resonanceSlider);

    resLabel = makeLabel("RES");
    addAndMakeVisible(*resLabel);

    filterSwitch = makeImageButton("ONOFF_off", "ONOFF_on", true, 10.0f);
    filterSwitch->setComponentID(kx::ControlId::FilterActive);
    filterSwitch->onClick = [this] { onFilterSwitch(); };
    addAndMakeVisible(*filterSwitch);

    lpButton = makeImageButton("LP_off", "LP_on", true, 26.0f);
    bpButton = makeImageButton("BP_off", "BP_on", true, 26.0f);
    hpButton = makeImageButton("HP_off", "HP_on", true, 26.0f);
    lpButton->setComponentID(kx::ControlId::FilterTypeLP);
    bpButton->setComponentID(kx::ControlId::FilterTypeBP);
    hpButton->setComponentID(kx::ControlId::FilterTypeHP);
    const std::pair<KXDrawableButton*, KXFilterType> types[] = {
        {lpButton.get(), FilterLowPass}, {bpButton.get(), FilterBandPass}, {hpButton.get(), FilterHighPass}};
    for (auto [button, type] : types)
    {
        // One shared group id makes the three types exclusive, and a click on the button that is
        // already on cannot leave the group with none selected.
        button->setRadioGroupId(18);
        // The radio group switches the others off with a click message of their own: only the button
        // that turns on acts.
        button->onClick = [this, button, t = type]
        {
            if (button->getToggleState())
                onFilterType(t);
        };
        addAndMakeVisible(*button);
    }

    // Before the first selection the filter shows track 1.
    const auto& first = *manager.getTrack(0);
    // Values are set without notification because this only displays the model. A notification
    // here would write the values straight back and open undo steps during construction.
    filterSwitch->setToggleState(first.isFilterActive(), juce::dontSendNotification);
    filterTypeChanged(0, first.getFilterType());
    cutoffSlider->setValue(first.getFilterFrequency(), juce::dontSendNotification);
    resonanceSlider->setValue(first.getFilterResonance(), juce::dontSendNotification);

    // Brings the controls in line with a selection made before the panel existed. It comes after
    // the last control is created because it reaches nearly all of them without null checks.
    selectedTrackChanged(manager.selectedTrack.load());

    // By now every control that these callbacks touch exists, so a notification may arrive as soon
    // as a listener is added.
    manager.getMidiLearnManager().addListener(this);
    for (auto& track : manager.getTracks())
    {
        track->addListener(this);
        track->getSample().getWaveform().listeners.add(this);
    }
    manager.addListener(this);
}

// Undoes each registration made on objects that outlive the panel; one left behind would be called
// on a destroyed panel. The sliders and the zoom bar belong to the panel and go with it, so they
// need no removal.
KXSampleEditorPanel::~KXSampleEditorPanel()
{
    manager.getMidiLearnManager().removeListener(this);
    manager.removeListener(this);
    for (auto& track : manager.getTracks())
    {
        track->getSample().getWaveform().listeners.remove(this);
        track->getSample().listeners.remove(this);
        track->removeListener(this);
    }
    // The sliders refer to filterSliderLook without owning it, so the link is cut before either
    // side is destroyed.
    cutoffSlider->setLookAndFeel(nullptr);
    resonanceSlider->setLookAndFeel(nullptr);
}

//==============================================================================
KXTrack* KXSampleEditorPanel::selectedTrack() const
{
    // The number is read once into a local, so the test and the lookup use the same selection even
    // if it changes in between. Selection 3 gives the track at index 2.
    const int n = manager.selectedTrack.load();
    return n > 0 ? manager.getTrack(n - 1) : nullptr;
}

std::vector<KXTrack*> KXSampleEditorPanel::affectedTracks() const
{
    if (auto* t = selectedTrack())
        return {t};
    std::vector<KXTrack*> all;
    for (auto& track : manager.getTracks())
        all.push_back(track.get());
    return all;
}

// Takes a zero-based index. With selection 3 only index 2 passes; with selection 0 only index 0
// does, so changes to the other tracks do not move the controls.
bool KXSampleEditorPanel::showsFilterOf(uint8_t track) const
{
    const int n = manager.selectedTrack.load();
    return n == 0 ? track == 0 : track == n - 1;
}

// Compares addresses, not contents: two tracks holding the same sound remain distinct. With no
// selected track it is false for each sample.
bool KXSampleEditorPanel::isSelectedSample(const KXSample& sample) const
{
    auto* t = selectedTrack();
    return t != nullptr && &t->getSample() == &sample;
}

// The lock covers the fades and the tuning only. LOCK itself stays usable, as it is the way to
// unlock again.
void KXSampleEditorPanel::enableSampleControls(bool lockParams)
{
    fadeInComponent->setEnabled(!lockParams);
    fadeOutComponent->setEnabled(!lockParams);
    tuneComponent->setEnabled(!lockParams);
}

void KXSampleEditorPanel::refreshZoomBar()
{
    // Only shown: a refresh never writes back into the waveform nor opens an undo step.
    if (auto* t = selectedTrack())
    {
        // Capping the right bound at the bar's last position is the counterpart of
        // zoomRightForBar: 100 in the waveform is shown as 99. With no selected track the bar
        // keeps its last range.
        auto& w = t->getSample().getWaveform();
        zoomBar->setRange(w.getZoomLeft(), juce::jmin<int>(w.getZoomRight(), KXSampleZoomBar::lastPosition));
    }
}

//==============================================================================
// User actions

void KXSampleEditorPanel::onReverse()
{
    // The button has already flipped when onClick runs, so its toggle state is the wanted new
    // value. The same holds in onLock and onFilterSwitch.
    if (auto* t = selectedTrack())
        t->getSample().setReverse(reverseButton->getToggleState());
}

void KXSampleEditorPanel::onLock()
{
    if (auto* t = selectedTrack())
        t->getSample().setLockParams(lockButton->getToggleState());
}

void KXSampleEditorPanel::onFade(bool in, int value)
{
    auto* t = selectedTrack();
    if (t == nullptr)
        return;
    // A field value of 25 is stored as 0.25. No undo step is opened here, because
    // KXSampleFadeField opens one on mouse down and closes it on mouse up.
    if (in)
        t->getSample().setFadeIn(value * 0.01);
    else
        t->getSample().setFadeOut(value * 0.01);
}

void KXSampleEditorPanel::onPreviewState()
{
    auto* t = selectedTrack();
    if (t == nullptr || !t->getSample().isLoaded())
        return;
    // Called at each state change, so hovering also passes false, as does the release. Only the
    // pressed state passes true.
    t->setPreviewed(previewButton->getState() == juce::Button::buttonDown, 60, 1.0f);
}

void KXSampleEditorPanel::onReset()
{
    // Everything between startAction and endAction is undone as one step. endAction stands outside
    // the condition, so the pair stays balanced when there is no sound to reset.
    auto& actions = manager.getActionManager();
    actions.startAction();
    auto* t = selectedTrack();
    if (t != nullptr && t->getSample().isLoaded())
    {
        auto& s = t->getSample();
        // No control is touched here; the buttons, fields and sliders follow when the model
        // reports these changes.
        s.setLockParams(false);
        s.resetParams();
        t->setTune(0);
        // The host's parameters follow the reset filter.
        t->setFilterActive(false, true, false);
        t->setFilterFrequency(defaultCutoff, true, false);
        t->setFilterResonance(defaultResonance, true, false);
        t->setFilterType(FilterLowPass, true);
        s.getWaveform().resetZoom();
    }
    actions.endAction();
}

void KXSampleEditorPanel::onFilterSwitch()
{
    auto& actions = manager.getActionManager();
    actions.startAction();
    // All affected tracks take the button's new state instead of flipping their own, so tracks
    // that differed before agree afterwards, within one undo step.
    for (auto* t : affectedTracks())
        t->setFilterActive(filterSwitch->getToggleState(), false, false);
    actions.endAction();
}

void KXSampleEditorPanel::onFilterType(KXFilterType type)
{
    auto& actions = manager.getActionManager();
    actions.startAction();
    for (auto* t : affectedTracks())
        t->setFilterType(type, true);
    actions.endAction();
}

// Handles three sliders. Tuning belongs to the selected track and needs a loaded sound, whereas
// cutoff and resonance go to all affected tracks, loaded or not.
void KXSampleEditorPanel::sliderValueChanged(juce::Slider* slider)
{
    auto& actions = manager.getActionManager();
    if (slider == tuneComponent->slider.get())
    {
        auto* t = selectedTrack();
        if (t == nullptr || !t->getSample().isLoaded())
            return;
        const int tune = (int)slider->getValue();
        // An arrow step comes without a drag, so nothing has opened an undo step for it and it
        // needs its own. A change by dragging falls inside the step that sliderDragStarted opened.
        if (tuneComponent->arrowStep)
        {
            actions.startAction();
            t->setTune(tune);
            actions.endAction();
            // Cleared once used; a flag left set would make the next drag open an extra step for
            // each change.
            tuneComponent->arrowStep = false;
        }
        else
            t->setTune(tune);
        return;
    }
    if (slider != cutoffSlider.get() && slider != resonanceSlider.get())
        return;

    // Inside a drag the change belongs to the drag's undo step; a change without a drag (a typed or
    // programmatic one) is a step of its own.
    const bool ownStep = draggedSlider != slider;
    if (ownStep)
        actions.startAction();
    // The value is read once, so each affected track gets exactly the same number.
    const auto value = (float)slider->getValue();
    for (auto* t : affectedTracks())
    {
        if (slider == cutoffSlider.get())
            t->setFilterFrequency(value, false, false);
        else
            t->setFilterResonance(value, false, false);
    }
    if (ownStep)
        actions.endAction();
}

void KXSampleEditorPanel::sliderDragStarted(juce::Slider* slider)
{
    // Noted before the first change of the drag arrives, since sliderValueChanged compares against
    // it to decide whether to open a step of its own.
    draggedSlider = slider;
    manager.getActionManager().startAction();
}

void KXSampleEditorPanel::sliderDragEnded(juce::Slider* slider)
{
    // Only the slider that owns the mark clears it, so the end of one drag cannot cancel another.
    // endAction runs regardless, to match the startAction of each drag.
    if (draggedSlider == slider)
        draggedSlider = nullptr;
    manager.getActionManager().endAction();
}

//==============================================================================
// Refresh

void KXSampleEditorPanel::selectedTrackChanged(uint8_t n)
{
    // n must equal manager.selectedTrack: the refresh calls below check against the manager's
    // value, not n, and would ignore this track if the two differed.
    auto* t = n > 0 ? manager.getTrack(n - 1) : nullptr;
    // With no single track, or one without a sound, the open editor is closed and the controls
    // keep their old contents.
    if (t == nullptr || !t->getSample().isLoaded())
    {
        if (manager.currentEditorPanel.load() == KXEditorPanel::SampleEditor)
            manager.setCurrentEditorPanel(KXEditorPanel::None);
        return;
    }
    auto& s = t->getSample();
    // Reuses the listener callbacks as plain refresh functions, so a new selection and a change in
    // the model fill the controls by the same path.
    fadeInChanged(s);
    fadeOutChanged(s);
    reverseChanged(s);
    tuneChanged(t->getIndex(), t->getTune());
    lockButton->setToggleState(s.isParamsLocked(), juce::dontSendNotification);
    if (isShowing())
        enableSampleControls(s.isParamsLocked());
    refreshZoomBar();
    filterFrequencyChanged(t->getIndex(), t->getFilterFrequency());
    filterResonanceChanged(t->getIndex(), t->getFilterResonance());
    filterTypeChanged(t->getIndex(), t->getFilterType());
    filterActiveChanged(t->getIndex(), t->isFilterActive());
    thumbnailView->repaint();
    repaint();
}

void KXSampleEditorPanel::fadeInChanged(KXSample& s)
{
    // The cast truncates, so the small addend guards against results just below a whole number:
    // 0.29 * 100.0 gives 28.999999999999996 in double, which would show as 28 instead of 29.
    // setValue on the field does not call onValueChange, so this does not reach onFade.
    if (isSelectedSample(s))
        fadeInComponent->setValue((int)(s.getFadeIn() * 100.0 + 1.0e-9));
    thumbnailView->repaint();
}

void KXSampleEditorPanel::fadeOutChanged(KXSample& s)
{
    if (isSelectedSample(s))
        fadeOutComponent->setValue((int)(s.getFadeOut() * 100.0 + 1.0e-9));
    thumbnailView->repaint();
}

void KXSampleEditorPanel::lockParamsChanged(KXSample& s)
{
    if (!isSelectedSample(s))
        return;
    lockButton->setToggleState(s.isParamsLocked(), juce::dontSendNotification);
    if (isShowing())
        enableSampleControls(s.isParamsLocked());
}

void KXSampleEditorPanel::reverseChanged(KXSample& s)
{
    if (!isSelectedSample(s))
        return;
    reverseButton->setToggleState(s.isReversed(), juce::dontSendNotification);
    thumbnailView->repaint();
}

void KXSampleEditorPanel::sampleFileChanged(KXSample& s)
{
    // s may belong to any track. The enabled states below are taken from the selected track, so a
    // change to another track's sample merely sets them again to the same rule.
    auto* t = selectedTrack();
    if (t == nullptr)
        return;
    // The shown track lost its sound: there is nothing left to edit.
    if (isSelectedSample(s) && !s.isLoaded() && s.getFile().isEmpty() &&
        manager.currentEditorPanel.load() == KXEditorPanel::SampleEditor)
    {
        manager.setCurrentEditorPanel(KXEditorPanel::None);
        return;
    }
    if (isShowing())
    {
        // Fades and tuning need a sound that is loaded and not locked; LOCK needs only the sound.
        // A sample that still names a file but is not loaded therefore keeps the panel open with
        // these controls disabled.
        const bool loaded = t->getSample().isLoaded();
        fadeInComponent->setEnabled(loaded && !t->getSample().isParamsLocked());
        fadeOutComponent->setEnabled(loaded && !t->getSample().isParamsLocked());
        tuneComponent->setEnabled(loaded && !t->getSample().isParamsLocked());
        lockButton->setEnabled(loaded);
    }
    if (isSelectedSample(s))
    {
        refreshZoomBar();
        thumbnailView->repaint();
        repaint();
    }
}

void KXSampleEditorPanel::tuneChanged(uint8_t track, int semitones)
{
    // Unlike the filter callbacks, this has no fallback to the first track: with no single track
    // selected the tuning stays as it was.
    auto* t = selectedTrack();
    if (t != nullptr && t->getIndex() == track)
        tuneComponent->slider->setValue(semitones, juce::dontSendNotification);
}

void KXSampleEditorPanel::filterFrequencyChanged(uint8_t track, float hertz)
{
    if (showsFilterOf(track))
        cutoffSlider->setValue(hertz, juce::dontSendNotification);
}

void KXSampleEditorPanel::filterResonanceChanged(uint8_t track, float resonance)
{
    if (showsFilterOf(track))
        resonanceSlider->setValue(resonance, juce::dontSendNotification);
}

void KXSampleEditorPanel::filterTypeChanged(uint8_t track, KXFilterType type)
{
    // A type beyond the high pass has no button here, so the three buttons keep their last state
    // rather than all going off.
    if (!showsFilterOf(track) || type > FilterHighPass)
        return;
    lpButton->setToggleState(type == FilterLowPass, juce::dontSendNotification);
    bpButton->setToggleState(type == FilterBandPass, juce::dontSendNotification);
    hpButton->setToggleState(type == FilterHighPass, juce::dontSendNotification);
}

void KXSampleEditorPanel::filterActiveChanged(uint8_t track, bool on)
{
    if (showsFilterOf(track))
        filterSwitch->setToggleState(on, juce::dontSendNotification);
}

// Follows the MIDI learn mode, so the anchors can be picked as targets only while it is on.
void KXSampleEditorPanel::activeChanged(bool active)
{
    startAnchor->setVisible(active);
    endAnchor->setVisible(active);
}

void KXSampleEditorPanel::rangeStartChanged(uint8_t start)
{
    if (auto* t = selectedTrack())
        t->getSample().getWaveform().setZoomLeft(start, true);
}

void KXSampleEditorPanel::rangeEndChanged(uint8_t end)
{
    // The bar's 99 turns into 100 here, and refreshZoomBar turns it back when the waveform reports
    // the change.
    if (auto* t = selectedTrack())
        t->getSample().getWaveform().setZoomRight(zoomRightForBar(end));
}

void KXSampleEditorPanel::rangeBoundsChanged(uint8_t start, uint8_t end)
{
    if (auto* t = selectedTrack())
    {
        // Used when both ends move together, by sliding the whole range or by a double click. A
        // double click sends 0 and 99, which becomes 0 to 100, the entire sound.
        auto& w = t->getSample().getWaveform();
        w.setZoomLeft(start, false);
        w.setZoomRight(zoomRightForBar(end));
    }
}

void KXSampleEditorPanel::waveformChanged(uint8_t track)
{
    auto* t = selectedTrack();
    if (t != nullptr && t->getIndex() == track)
    {
        refreshZoomBar();
        thumbnailView->repaint();
    }
}

//==============================================================================
void KXSampleEditorPanel::paint(juce::Graphics& g)
{
    // The background stays visible as a one-pixel line at the top and bottom, because the face
    // starts at y 1 and is two pixels shorter than the panel.
    g.fillAll(panelBackground);
    g.setColour(panelFace);
    g.fillRect(0, 1, getWidth(), juce::jmax(0, getHeight() - 2));
}

void KXSampleEditorPanel::resized()
{
    const int W = getWidth(), H = getHeight();

    // The other rows take their left edge and width from this rectangle. At 1000 by 1000 it is 660
    // wide from x 170, and runs from y 262 to 898, just above the zoom bar at 899.
    const int tw = pct(W, 66.0), th = pct(H, 63.695);
    const int tx = (W - tw) / 2, ty = (H - th) / 2 + pct(H, 8.0);
    thumbnailView->setBounds(tx, ty, tw, th);

    // Filter row.
    {
        const int top = pct(H, 7.0), height = juce::jmax(0, pct(H, 4.0));
        juce::Rectangle<int> row(tx, top, tw, height);
        // Cuts the next piece off the left of the row, so the order of calls is the order on
        // screen. A width is limited to what remains, so a tiny panel yields empty bounds and not
        // negative ones. The pieces add up to 65.71 percent of W, which fits the row's 66.
        auto take = [&row](int w) { return row.removeFromLeft(juce::jmax(0, juce::jmin(w, row.getWidth()))); };
        // The type buttons reach above and below the row. At a height of 1000 the row spans y 70
        // to 110 and a button spans 43 to 137.
        const int over = pct(H, 2.7);
        auto tall = [&](juce::Rectangle<int> r)
        { return juce::Rectangle<int>(r.getX(), r.getY() - over, r.getWidth(), juce::jmax(0, r.getHeight() + 2 * over)); };
        filterSwitch->setBounds(take(pct(W, 3.6)));
        take(pct(W, 1.3));
        filterLabel->setBounds(take(pct(W, 4.05)));
        cutoffSlider->setBounds(take(pct(W, 15.73)));
        take(pct(W, 3.1));
        resLabel->setBounds(take(pct(W, 2.79)));
        resonanceSlider->setBounds(take(pct(W, 15.73)));
        take(pct(W, 4.05));
        hpButton->setBounds(tall(take(pct(W, 2.12))));
        take(pct(W, 4.5));
        bpButton->setBounds(tall(take(pct(W, 2.12))));
        take(pct(W, 4.5));
        lpButton->setBounds(tall(take(pct(W, 2.12))));
    }
    const auto labelFont = getNexaBoldFont((float)H * 0.022f, 0.1f);
    filterLabel->setFont(labelFont);
    resLabel->setFont(labelFont);

    // Button row: PREVIEW, TUNE, REVERSE, FADE IN, FADE OUT, LOCK, RESET.
    {
        // The height is the difference of two rounded edges, so the bottom lands exactly on the
        // 21.81 percent line: at 1000 this is 218 - 161 = 57.
        const int top = pct(H, 16.14);
        juce::Rectangle<int> row(tx, top, tw, juce::jmax(0, pct(H, 21.81) - pct(H, 16.14)));
        const int gap = pct(tw, 0.9);
        auto left = [&row](int w) { return row.removeFromLeft(juce::jmax(0, juce::jmin(w, row.getWidth()))); };
        // Pieces taken from the right appear in reverse order of the calls, so RESET, cut first,
        // ends up outermost.
        auto right = [&row](int w) { return row.removeFromRight(juce::jmax(0, juce::jmin(w, row.getWidth()))); };
        previewButton->setBounds(left(pct(tw, 12.42)));
        left(gap);
        resetButton->setBounds(right(pct(tw, 12.42)));
        right(gap);
        lockButton->setBounds(right(pct(tw, 12.42)));
        right(gap);
        fadeOutComponent->setBounds(right(pct(tw, 14.11)));
        right(gap);
        fadeInComponent->setBounds(right(pct(tw, 14.11)));
        right(gap);
        reverseButton->setBounds(right(pct(tw, 11.6)));
        right(gap);
        // Must come last: TUNE takes whatever the others leave, about 17.5 percent of the row, and
        // absorbs their rounding losses.
        tuneComponent->setBounds(row);
    }

    // The bar reaches 2.5 percent of the panel's width past the waveform on both sides.
    const int zx = tx - pct(W, 2.5);
    zoomBar->setBounds(zx, pct(H, 89.96), juce::jmax(0, tw + 2 * pct(W, 2.5)), juce::jmax(0, pct(H, 2.8)));

    // The anchors lie over the lower left and lower right corners of the waveform.
    const int aw = juce::jmax(0, pct(W, 13.0)), ah = juce::jmax(0, pct(H, 8.9)), ay = pct(H, 77.0);
    startAnchor->setBounds(tx, ay, aw, ah);
    endAnchor->setBounds(tx + tw - aw, ay, aw, ah);
}
