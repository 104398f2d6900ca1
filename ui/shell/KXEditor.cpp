/*
 * Builds the panels, places them and moves between pages. Layout flows from resized(), which
 * derives the bounds from the window size and remembers where each sliding page sits when open.
 * Button clicks arrive in buttonClicked(), which closes the current page, records the new one in
 * currentPage and shows it; resized() reads currentPage again to keep closed pages parked outside
 * the window. Changes of the bottom panel come from the model through currentEditorPanelChanged(),
 * and the window size goes back to the model through the component listener.
 */
#include "ui/shell/KXEditor.h"

#include "state/KXProcessor.h"

namespace
{
// A share of a dimension: the integer converted to float, times the percentage, over 100, truncated.
int share(int dimension, float percent)
{
    // Truncation rounds down: share(768, 7.4f) is 56.83 and gives 56. A negative result becomes 0,
    // so it can serve as a width or height.
    return juce::jmax((int)((double)((float)dimension * percent) / 100.0), 0);
}

// A stored size no window can have (a damaged or foreign state) opens the window at the default.
int sizeOrDefault(int stored, int fallback)
{
    return stored >= 100 && stored <= 16384 ? stored : fallback;
}

juce::Rectangle<int> parkedAbove(juce::Rectangle<int> r)
{
    // The rectangle's own y is dropped. A page 700 high goes to y = -701, so its bottom edge ends
    // one pixel above the window.
    return r.withY(-r.getHeight() - 1);
}
} // namespace

KXEditor::KXEditor(KXProcessor& p) : juce::AudioProcessorEditor(p), processor(p), manager(p.getManager())
{
    // drawTooltip() fills a rounded box and leaves the corners unpainted, which an opaque
    // component may not do.
    tooltipWindow.setOpaque(false);

    // A standalone application can set the default for the whole process, which also reaches its
    // other windows. In a plug-in the process is shared with the host, so the look stays on this
    // editor and its children.
    if (juce::JUCEApplicationBase::isStandaloneApp())
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    else
        setLookAndFeel(&lookAndFeel);

    controlPanel = std::make_unique<KXControlPanel>(manager, animator, backgroundGradient);
    controlPanel->setWantsKeyboardFocus(false);
    controlPanel->exportButton.addListener(this);
    addAndMakeVisible(*controlPanel);

    sampleEditorPanel = std::make_unique<KXSampleEditorPanel>(manager);
    addChildComponent(*sampleEditorPanel);

    sequencerPanel = std::make_unique<KXSequencerPanel>(manager);
    sequencerPanel->setWantsKeyboardFocus(false);
    sequencerPanel->pitchScaleComponent->scaleButton->addListener(this);
    sequencerPanel->allSampleButton->addListener(this);
    for (auto& b : sequencerPanel->sampleButtons)
        b->addListener(this);
    addAndMakeVisible(*sequencerPanel);

    volumeMixerPanel = std::make_unique<KXVolumeMixerPanel>(manager);
    addChildComponent(*volumeMixerPanel);

    keyboardPanel = std::make_unique<KXKeyboardPanel>(manager, animator);
    addAndMakeVisible(*keyboardPanel);

    // Info, Settings, Library and Genre are visible from the start, because they are closed by
    // being parked outside the window. The export, MIDI-learn, mixer and sample editor panels keep
    // their place and are switched by visibility.
    infoPanel = std::make_unique<KXInfoPanel>(backgroundGradient);
    infoPanel->addListener(this);
    infoPanel->setWantsKeyboardFocus(false);
    addAndMakeVisible(*infoPanel);

    settingsPanel = std::make_unique<KXSettingsPanel>(manager, backgroundGradient);
    addAndMakeVisible(*settingsPanel);

    exportPanel = std::make_unique<KXExportPanel>(manager);
    exportPanel->closeTrigger->addListener(this);
    addChildComponent(*exportPanel);

    // The library panel takes a pointer to the tag selector, and the header takes the library's
    // preset list, so these three must be built in this order.
    tagSelectorPanel = std::make_unique<KXTagSelectorPanel>();
    addChildComponent(*tagSelectorPanel);

    libraryPanel = std::make_unique<KXLibraryPanel>(manager, backgroundGradient, tagSelectorPanel.get());
    libraryPanel->closeButton->addListener(this);
    addAndMakeVisible(*libraryPanel);

    genrePanel = std::make_unique<KXGenrePanel>(manager, backgroundGradient);
    addAndMakeVisible(*genrePanel);

    midiMappingPanel = std::make_unique<KXMidiMappingPanel>(manager, *this);
    addChildComponent(*midiMappingPanel);

    headerPanel = std::make_unique<KXHeaderPanel>(manager, libraryPanel->getPresetList(), backgroundGradient);
    headerPanel->setWantsKeyboardFocus(false);
    for (juce::Button* b : {(juce::Button*)&headerPanel->infoButton, (juce::Button*)&headerPanel->presetController.presetButton,
                            (juce::Button*)&headerPanel->presetController.saveButton, (juce::Button*)&headerPanel->midiLearnButton,
                            (juce::Button*)&headerPanel->settingsButton, (juce::Button*)&headerPanel->genreComponent.menuButton})
        b->addListener(this);
    addAndMakeVisible(*headerPanel);

    // The popup closes itself by clicking the scale button, so its visibility and the button's
    // toggle state change together in buttonClicked().
    scalePopup = std::make_unique<KXScalePopup>(manager,
                                                [this] { sequencerPanel->pitchScaleComponent->scaleButton->triggerClick(); });
    addChildComponent(*scalePopup);

    // The popup queue belongs to the model; popups raised while no editor was open appear now.
    popupView = std::make_unique<KXPopupView>(manager.getPopupController());
    addChildComponent(*popupView);
    popupView->showPendingPopups();

    auto& presets = manager.getPresetManager();
    // The prompt comes unless the factory folder holds what the last factory install left there.
    if (!presets.isFactoryContentInstalled())
    {
        factoryPanel = std::make_unique<KXFactoryPanel>(presets, *libraryPanel, backgroundGradient);
        addChildComponent(*factoryPanel);
        factoryPanel->setAlwaysOnTop(true);
        factoryPanel->setVisible(presets.shouldDownloadFactory);
    }
    else
    {
        // The set went missing while this editor is open: the library's row builds the prompt then.
        libraryPanel->onFactoryDownload = [this]
        {
            factoryPanel = std::make_unique<KXFactoryPanel>(manager.getPresetManager(), *libraryPanel,
                                                            backgroundGradient);
            addChildComponent(*factoryPanel);
            factoryPanel->setAlwaysOnTop(true);
            // The new prompt is also on top and was added later, so the popups have to be raised
            // above it again. resized() then gives the prompt its bounds before it is offered.
            popupView->toFront(false);
            resized();
            factoryPanel->offerDownload();
        };
    }
    // Setting this flag brings a component to the front, so it comes after the factory prompt's
    // own flag and leaves popups above the prompt.
    popupView->setAlwaysOnTop(true);

    setResizable(true, true);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio(4.0 / 3.0);
    // Must run before setSize(), which uses maximumSize. Without a known display that stays 0 x 0,
    // and the checks below then skip the clamp. On a display with 1080 usable pixels, a stored
    // 1600 x 1200 opens at 1368 x 1026.
    updateSizeLimits();
    const int width = sizeOrDefault(manager.editorWidth.load(), defaultWidth);
    const int height = sizeOrDefault(manager.editorHeight.load(), defaultHeight);
    setSize(maximumSize.x > 0 ? juce::jmin(width, maximumSize.x) : width,
            maximumSize.y > 0 ? juce::jmin(height, maximumSize.y) : height);
    // Repeats the display check once a second, which catches a move to another display or a change
    // of its resolution.
    startTimer(1000);

    // Added after setSize(), so a clamped or default opening size does not overwrite the size
    // stored in the model.
    addComponentListener(this);
    manager.addListener(this);
    manager.getMidiLearnManager().addListener(this);
    // The listener hears later changes only, so the panel the model has selected now is applied by
    // hand.
    currentEditorPanelChanged(manager.currentEditorPanel.load());

    // resized() returns early while the gradient has no colours. Adding them marks the editor as
    // built, and the explicit call below does the layout that setSize() skipped.
    backgroundGradient.addColour(0.0, juce::Colour(0xff5a5c7c));
    backgroundGradient.addColour(1.0, juce::Colour(0xff4e506c));
    resized();
}

KXEditor::~KXEditor()
{
    // The look-and-feel is a member and dies before the base class that refers to it, so both this
    // reference and the standalone default are cleared first.
    setLookAndFeel(nullptr);
    if (juce::JUCEApplicationBase::isStandaloneApp())
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    removeComponentListener(this);
    manager.getMidiLearnManager().removeListener(this);
    manager.removeListener(this);
    stopTimer();
    // The desktop animator may still hold proxies of the pages.
    auto& desktopAnimator = juce::Desktop::getInstance().getAnimator();
    for (juce::Component* c : {(juce::Component*)infoPanel.get(), (juce::Component*)libraryPanel.get(),
                               (juce::Component*)settingsPanel.get(), (juce::Component*)genrePanel.get()})
        desktopAnimator.cancelAnimation(c, false);
    removeChildComponent(popupView.get());
}

void KXEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff252533));
}

bool KXEditor::isTypingIntoTextField() const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // A null focus fails the cast, so isParentOf() gets a real component. A text field in another
    // window does not count.
    return dynamic_cast<juce::TextEditor*>(focused) != nullptr && isParentOf(focused);
}

bool KXEditor::keyPressed(const juce::KeyPress& key)
{
    // Tab still moves the focus on, which the window does only with a key nobody used.
    return isTypingIntoTextField() && !key.isKeyCode(juce::KeyPress::tabKey);
}

bool KXEditor::keyStateChanged(bool)
{
    // A text field lets a key's release (and any key with the command modifier) go on to its parents,
    // where a button shortcut would take it as a press of its own.
    return isTypingIntoTextField();
}

KXEditor::SizeLimits KXEditor::computeSizeLimits(int displayHeight)
{
    const float H = (float)displayHeight;
    // Width limits also come from the height, at 4:3, and the display's own width is not
    // considered. A height of 1080 counts as 1440 wide and gives a minimum of 432 x 324 and a
    // maximum of 1368 x 1026.
    const float Hw = (float)((double)displayHeight * 4.0 / 3.0);
    const auto part = [](float v, float percent) { return juce::jmax((int)((double)(v * percent) / 100.0), 0); };
    SizeLimits limits{part(Hw, 30.0f), part(H, 30.0f), part(Hw, 95.0f), part(H, 95.0f)};
    limits.maxWidth = juce::jmax(limits.maxWidth, limits.minWidth);
    limits.maxHeight = juce::jmax(limits.maxHeight, limits.minHeight);
    return limits;
}

void KXEditor::updateSizeLimits()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(getScreenBounds());
    if (display == nullptr)
        display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // With no display at all, the limits set earlier stay in force.
    if (display == nullptr)
        return;
    const auto limits = computeSizeLimits(display->userArea.getHeight());
    // Comparing the maximum is enough. Its width grows by about 1.27 pixels per pixel of display
    // height, so another height gives another maximum, and the minimum follows from the same
    // height.
    if (juce::Point<int>(limits.maxWidth, limits.maxHeight) == maximumSize)
        return;
    maximumSize = {limits.maxWidth, limits.maxHeight};
    // Straight on the constrainer: the limits apply to the next resize, the current size stays.
    if (auto* constrainer = getConstrainer())
        constrainer->setSizeLimits(limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);
}

void KXEditor::timerCallback()
{
    updateSizeLimits();
}

void KXEditor::componentMovedOrResized(juce::Component& c, bool, bool wasResized)
{
    if (&c == this && wasResized)
    {
        // The constructor reads these two values when the editor is next opened. Moves alone are
        // not stored.
        manager.editorWidth = getWidth();
        manager.editorHeight = getHeight();
    }
}

void KXEditor::editorSizeToggled()
{
    // Just the exact default size counts as large. From 900 x 675 the first call goes to 1024 x
    // 768 and the next to 820 x 615.
    const bool large = getWidth() == defaultWidth && getHeight() == defaultHeight;
    // A running animation of the editor is finished first, so getX() and getY() below return its
    // final position.
    juce::Desktop::getInstance().getAnimator().cancelAnimation(this, true);
    setBounds(getX(), getY(), large ? smallWidth : defaultWidth, large ? smallHeight : defaultHeight);
}

juce::Rectangle<int> KXEditor::getPageBounds(KXEditorPage page) const
{
    // Gives the place of a page when open, even while it is closed. The MIDI-learn panel is not
    // moved on closing, so its current bounds serve; None gives an empty rectangle.
    switch (page)
    {
    case KXEditorPage::Info: return infoPageBounds;
    case KXEditorPage::Library: return libraryPageBounds;
    case KXEditorPage::Settings: return settingsPageBounds;
    case KXEditorPage::Export: return exportPageBounds;
    case KXEditorPage::Genre: return genrePageBounds;
    case KXEditorPage::MidiLearn: return midiMappingPanel->getBounds();
    case KXEditorPage::None: break;
    }
    return {};
}

void KXEditor::resized()
{
    if (headerPanel == nullptr || backgroundGradient.getNumColours() == 0)
        return; // still being built
    const int W = getWidth(), H = getHeight();
    // The margin is 0.1 % of the top-level window's width, truncated: 1 pixel at 1024 and 0 at
    // 820.
    const int m = (int)((double)((float)getTopLevelComponent()->getWidth() * 0.1f) / 100.0);
    const int iw = juce::jmax(W - 2 * m, 0), ih = juce::jmax(H - 2 * m, 0);

    popupView->setBounds(m, m, iw, ih);
    const int t = share(H, 7.4f);
    tagSelectorPanel->setBounds(0, t, W, juce::jmax(H - t, 0));
    // Each height is capped by what is left, so the remainder cannot go negative in a very small
    // window. At 1024 x 768 with a margin of 1, the header takes 39, the controls 210 and the
    // keyboard strip 103. The sequencer gets the remaining 414, which absorbs the rounding.
    const int hh = juce::jmin(share(H, 5.2f), ih);
    headerPanel->setBounds(m, m, iw, hh);
    if (factoryPanel != nullptr)
        factoryPanel->setBounds(m, m, iw, ih);
    const int ch = juce::jmin(share(H, 27.4f), ih - hh);
    controlPanel->setBounds(m, m + hh, iw, ch);
    const int rest = ih - hh - ch;
    const int kh = juce::jmin(share(H, 13.43f), rest);
    keyboardPanel->setBounds(m, m + hh + ch + rest - kh, iw, juce::jmax(kh - 1, 0));
    sequencerPanel->setBounds(m, m + hh + ch, iw, rest - kh);

    const int HH = headerPanel->getHeight();
    settingsPageBounds = {m, m + HH, iw, juce::jmax(ih - HH, 0)};
    // A page is put at its open or its parked place according to currentPage, so a resize neither
    // reveals a closed page nor hides an open one. Settings waits to the right of the window, the
    // other sliding pages above it.
    settingsPanel->setBounds(currentPage == KXEditorPage::Settings ? settingsPageBounds
                                                                   : settingsPageBounds.withX(W + 1));
    genrePageBounds = {m, HH, iw, juce::jmax(m + ih - HH, 0)};
    genrePanel->setBounds(currentPage == KXEditorPage::Genre ? genrePageBounds : parkedAbove(genrePageBounds));

    // From here on, positions of the control, keyboard and sequencer panels are read back, so
    // those must have been placed above.
    const int ey = controlPanel->getY() + controlPanel->optionsArea.getY();
    exportPageBounds = {m, ey, iw, juce::jmax(m + ih - ey, 0)};
    exportPanel->setBounds(exportPageBounds);

    infoPageBounds = {m, m + HH, iw, juce::jmax(ih - HH, 0)};
    infoPanel->setBounds(currentPage == KXEditorPage::Info ? infoPageBounds : parkedAbove(infoPageBounds));

    const auto keys = keyboardPanel->getBounds();
    const int vy = controlPanel->getY() + controlPanel->modeArea.getY();
    volumeMixerPanel->setBounds(keys.getX(), vy, keys.getWidth(), juce::jmax(keys.getBottom() - vy, 0));

    const auto first = sequencerPanel->getTrackView(0).getBounds();
    const auto last = sequencerPanel->getTrackView(NumTracks - 1).getBounds();
    // Track bounds are relative to the sequencer panel, so its position is added to get editor
    // coordinates. The sample editor then covers the tracks from the first to the last.
    sampleEditorPanel->setBounds(first.withBottom(last.getBottom()) + sequencerPanel->getPosition());

    midiMappingPanel->setBounds(m, m + HH, iw, juce::jmax(ih - HH, 0));

    const int lo = share(H, 4.5f);
    libraryPageBounds = {m, m + lo, iw, juce::jmax(ih - lo, 0)};
    libraryPanel->setBounds(currentPage == KXEditorPage::Library ? libraryPageBounds : parkedAbove(libraryPageBounds));

    // The popup is wider than the window: at 1024 x 768 with a margin of 1 it is 1044 wide and
    // starts at x = -10, so it sticks out on both sides.
    const int sw = share(W, 102.0f), st = share(H, 17.4f), sh = share(H, 61.0f);
    scalePopup->setBounds(m + (iw - sw) / 2, m + st + (ih - sh) / 2, sw, sh);

    // Both points share the same x, so the gradient runs straight down from the top of the header
    // to the bottom of the controls.
    backgroundGradient.point1 = headerPanel->getPosition().toFloat();
    backgroundGradient.point2 = {(float)controlPanel->getX(), (float)controlPanel->getBottom()};
}

bool KXEditor::isLibraryButton(juce::Button* b) const
{
    // Matches by the first letter of the component ID. buttonClicked() asks this before its
    // MIDI-learn, export, genre and scale branches, so a button meant for those must not have an
    // ID that starts with "s".
    return b == &headerPanel->presetController.presetButton || b == sequencerPanel->allSampleButton.get() ||
           b->getComponentID().startsWith("s");
}

void KXEditor::openLibrary(bool samples, bool savePanel)
{
    // Both callers have checked that the library is not open already. The panel appears at once
    // here, while closing slides it away.
    closeCurrentPage();
    currentPage = KXEditorPage::Library;
    libraryPanel->showBrowser(samples);
    headerPanel->presetController.presetButton.setToggleState(true, juce::dontSendNotification);
    libraryPanel->setBounds(libraryPageBounds);
    libraryPanel->setVisible(true);
    libraryPanel->showSavePresetPanel(savePanel);
}

void KXEditor::buttonClicked(juce::Button* b)
{
    // Whatever the click does, a sample preview does not play on under it.
    manager.getSamplePlayer().stop();

    auto& desktopAnimator = juce::Desktop::getInstance().getAnimator();
    desktopAnimator.cancelAnimation(this, true);
    // Comes before the branches so that it cannot cancel a slide they start. A slide moves a
    // snapshot while the real panel is hidden, so a page whose slide is dropped here stays hidden.
    // That is why Info, Settings and Library call setVisible(true) on opening.
    desktopAnimator.cancelAllAnimations(false);

    auto& header = *headerPanel;
    const auto toggle = [this](KXEditorPage page) { return currentPage == page; };

    if (b == &header.infoButton)
    {
        if (toggle(KXEditorPage::Info))
        {
            closeCurrentPage();
            currentPage = KXEditorPage::None;
        }
        else
        {
            closeCurrentPage();
            currentPage = KXEditorPage::Info;
            infoPanel->setBounds(infoPageBounds);
            infoPanel->setVisible(true);
            // Toggle states are set without notification, here and in the other branches, so that
            // they do not set off further listener calls.
            header.infoButton.setToggleState(true, juce::dontSendNotification);
        }
    }
    else if (b == &header.settingsButton)
    {
        if (toggle(KXEditorPage::Settings))
        {
            closeCurrentPage();
            currentPage = KXEditorPage::None;
        }
        else
        {
            closeCurrentPage();
            currentPage = KXEditorPage::Settings;
            // In a plug-in the host owns the audio devices, so there is no list to bring up to
            // date.
            if (juce::JUCEApplicationBase::isStandaloneApp())
                settingsPanel->updateAudioDeviceList();
            settingsPanel->refreshFromModel();
            header.settingsButton.setToggleState(true, juce::dontSendNotification);
            settingsPanel->setBounds(settingsPageBounds);
            settingsPanel->setVisible(true);
        }
    }
    else if (b == &header.presetController.saveButton)
    {
        // With the library open, this button shows or hides the save panel and the page stays.
        // Otherwise the library opens in the mode it last showed, presets or samples.
        if (toggle(KXEditorPage::Library))
            libraryPanel->showSavePresetPanel(!libraryPanel->isSavePresetPanelVisible());
        else
            openLibrary(libraryPanel->isShowingSamples(), true);
    }
    else if (isLibraryButton(b))
    {
        if (toggle(KXEditorPage::Library))
        {
            closeCurrentPage();
            currentPage = KXEditorPage::None;
        }
        else
        {
            // Buttons other than the preset button ask for samples.
            openLibrary(b != &header.presetController.presetButton, false);
        }
    }
    else if (b == &header.midiLearnButton)
    {
        if (toggle(KXEditorPage::MidiLearn))
        {
            closeCurrentPage();
            currentPage = KXEditorPage::None;
        }
        else
        {
            closeCurrentPage();
            currentPage = KXEditorPage::MidiLearn;
            // Learning is switched on with the page and off again in closeCurrentPage(), so
            // leaving by another page's button ends it too.
            manager.getMidiLearnManager().setActive(true);
            midiMappingPanel->setVisible(true);
            header.midiLearnButton.setToggleState(true, juce::dontSendNotification);
        }
    }
    else if (b == &controlPanel->exportButton)
    {
        if (toggle(KXEditorPage::Export))
        {
            closeCurrentPage();
            currentPage = KXEditorPage::None;
        }
        else
        {
            closeCurrentPage();
            currentPage = KXEditorPage::Export;
            controlPanel->exportButton.setToggleState(true, juce::dontSendNotification);
            exportPanel->setVisible(true);
        }
    }
    else if (b == &header.genreComponent.menuButton)
    {
        if (toggle(KXEditorPage::Genre))
        {
            closeCurrentPage();
            currentPage = KXEditorPage::None;
        }
        else
        {
            closeCurrentPage();
            genrePanel->refresh();
            // Genre slides in as well as out. It needs no setVisible() because the animator shows
            // the panel when the slide ends.
            slideTo(genrePanel.get(), genrePageBounds);
            header.genreComponent.menuButton.setToggleState(true, juce::dontSendNotification);
            currentPage = KXEditorPage::Genre;
        }
    }
    else if (b == sequencerPanel->pitchScaleComponent->scaleButton.get())
    {
        // The scale popup is not a page: it follows its button's toggle state and leaves
        // currentPage alone, so it can be open together with a page.
        scalePopup->showCurrentScale();
        scalePopup->setVisible(sequencerPanel->pitchScaleComponent->scaleButton->getToggleState());
    }

    // The info panel is itself a button, so a click on it closes the page. These three share one
    // exit, which also clears the step highlights of the tracks.
    if (b == infoPanel.get() || b == libraryPanel->closeButton.get() || b == exportPanel->closeTrigger.get())
    {
        for (int t = 0; t < NumTracks; ++t)
            sequencerPanel->getTrackView(t).clearStepHighlights();
        closeCurrentPage();
        currentPage = KXEditorPage::None;
    }
}

void KXEditor::closeCurrentPage()
{
    auto& header = *headerPanel;
    // Undoes what opening the page did but leaves currentPage as it was. The caller must set it
    // afterwards, or the next resized() would put the closed page back in view.
    switch (currentPage)
    {
    case KXEditorPage::None: break;
    case KXEditorPage::Info:
        header.infoButton.setToggleState(false, juce::dontSendNotification);
        slideTo(infoPanel.get(), parkedAbove(infoPageBounds));
        break;
    case KXEditorPage::Library:
        manager.getPresetManager().previewPreset({});
        header.presetController.presetButton.setToggleState(false, juce::dontSendNotification);
        slideTo(libraryPanel.get(), parkedAbove(libraryPageBounds));
        break;
    case KXEditorPage::Settings:
        header.settingsButton.setToggleState(false, juce::dontSendNotification);
        slideTo(settingsPanel.get(), settingsPageBounds.withX(getWidth() + 1));
        break;
    case KXEditorPage::MidiLearn:
        manager.getMidiLearnManager().setActive(false);
        header.midiLearnButton.setToggleState(false, juce::dontSendNotification);
        midiMappingPanel->setVisible(false);
        break;
    case KXEditorPage::Export:
        controlPanel->exportButton.setToggleState(false, juce::dontSendNotification);
        exportPanel->setVisible(false);
        break;
    case KXEditorPage::Genre:
        header.genreComponent.menuButton.setToggleState(false, juce::dontSendNotification);
        header.fadeHeaderButtons(true);
        slideTo(genrePanel.get(), parkedAbove(genrePageBounds));
        break;
    }
}

void KXEditor::slideTo(juce::Component* component, juce::Rectangle<int> bounds)
{
    if (component == nullptr)
        return;
    // Takes 150 ms, starting and ending at rest. The fifth argument makes the animator move a
    // snapshot, so the panel does not repaint on the way; the final opacity of 1 makes the real
    // panel visible again at the end.
    juce::Desktop::getInstance().getAnimator().animateComponent(component, bounds, 1.0f, 150, true, 0.0, 0.0);
}

void KXEditor::currentEditorPanelChanged(KXEditorPanel panel)
{
    // Each call puts its panel behind everything else, so the last one ends up lowest. From the
    // back the order is keyboard, sequencer, sample editor, mixer, which lets the mixer cover the
    // keyboard and the sample editor cover the tracks, with the pages in front of them.
    volumeMixerPanel->toBack();
    sampleEditorPanel->toBack();
    sequencerPanel->toBack();
    keyboardPanel->toBack();

    volumeMixerPanel->setVisible(panel == KXEditorPanel::VolumeMixer);
    controlPanel->mixerButton.setToggleState(panel == KXEditorPanel::VolumeMixer, juce::dontSendNotification);
    sampleEditorPanel->setVisible(panel == KXEditorPanel::SampleEditor);
    sequencerPanel->sampleEditButton->setToggleState(panel == KXEditorPanel::SampleEditor,
                                                      juce::dontSendNotification);
}
