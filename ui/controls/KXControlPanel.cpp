/*
 * Builds the panel of generate, mode and option buttons and keeps it in step with the manager.
 * Clicks write to the manager, its transport or its tracks; changes made there return through
 * listener callbacks, which set the buttons without notification so that nothing is written back.
 * resized() divides the panel into three bands and stores their rectangles, which paintBands()
 * later reads to draw a cached background. Callbacks can arrive for as long as the panel is
 * registered, so the destructor undoes the registrations of the constructor.
 */
#include "ui/controls/KXControlPanel.h"

#include "engine/dice/KXPatternSource.h"
#include "support/tables/KXTextTables.h"
#include "ui/shell/KXPanelLook.h"

namespace
{
// A percentage of an integer size, truncated toward zero.
int share(int size, double percent)
{
    return (int)((double)size * percent / 100.0);
}

// Turns anything below one into zero: -5 gives 0, while 1 stays 1. Clipped widths that come out
// negative thus become empty rectangles.
int atLeastOne(int v)
{
    return v < 1 ? 0 : v;
}

// Buttons of one parent that share a radio group id switch each other off. The groups here all sit
// in this panel, so their ids must differ.
constexpr int diceModeGroup = 18, selectionGroup = 20, performanceGroup = 21;

const char* const emptyLibraryWarning =
    "There are no presets to generate from yet. Open the library (click the preset name in the header) and "
    "click \"Download Factory Soundset\" under Packs to install the factory sound set.";

// GENERATE in Random mode with no preset to draw from (the factory set was skipped) would change
// nothing without a word: the user learns where the sounds are, once while the warning is shown.
void reportIfLibraryEmpty(KXManager& manager)
{
    if (manager.diceMode.load() != KXDiceMode::Random)
        return;
    auto* library = manager.getControlsManager().getPatternPicker().getSource();
    // No source at all counts as an empty library and falls through to the message. The index lock
    // is held only for the check and is released before the popup is added.
    if (library != nullptr)
    {
        const std::lock_guard<vek::RecursiveMutex> lock(library->getIndexLock());
        if (!library->isIndexEmpty())
            return;
    }
    auto& popups = manager.getPopupController();
    // A message still waiting in the list is not added a second time, however often GENERATE is
    // clicked.
    for (const auto& popup : popups.getPendingPopups())
        if (popup->type == KXPopupType::emptyWarning && popup->message == emptyLibraryWarning)
            return;
    popups.addPopupMessage(KXPopupType::emptyWarning, emptyLibraryWarning);
}
} // namespace

KXControlPanel::KXControlPanel(KXManager& m, vek::Animator& a, const juce::ColourGradient& g)
    : manager(m), animator(a), gradient(g)
{
    // Tells JUCE not to paint what lies behind the panel, which obliges paint() to cover every
    // pixel; the fillAll() in paintBands() does that.
    setOpaque(true);
    const auto diceMode = manager.diceMode.load();
    const auto selection = manager.generationSelection.load();
    auto& transport = manager.getTransport();

    addAndMakeVisible(generateShadow);

    generateButton.setTooltip(kx::RandomizeAllStepsTooltip);
    generateButton.setComponentID(kx::ControlId::GlobalDice);
    generateButton.setLookAndFeel(&diceButtonLAF);
    generateButton.addListener(this);
    addAndMakeVisible(generateButton);

    // One row of the setup tables below. It refers to the member buttons and lives only as long as
    // the constructor; onClick is copied into the button.
    struct Toggle
    {
        KXControlPanelButton& button;
        const char* caption;
        const char* off;
        const char* on;
        const juce::String& tooltip;
        juce::String id;
        float imageMargin;
        int group;
        bool initiallyOn;
        std::function<void()> onClick;
    };
    const Toggle toggles[] = {
        {remixButton, "REMIX", "remixinactive", "remixactive", kx::RemixModeTooltip, kx::ControlId::DiceRemixMode,
         27.0f, diceModeGroup, diceMode == KXDiceMode::Remix, [this] { manager.setDiceMode(KXDiceMode::Remix); }},
        {randomButton, "RANDOM", "dicebright", "dicered", kx::RandomModeTooltip, kx::ControlId::DiceRandomMode, 30.0f,
         diceModeGroup, diceMode == KXDiceMode::Random, [this] { manager.setDiceMode(KXDiceMode::Random); }},
        {smartButton, "SMART", "smartbuttoninactive", "smartbuttonactive", kx::SmartModeTooltip, {}, 24.0f,
         diceModeGroup, diceMode == KXDiceMode::Smart, [this] { manager.setDiceMode(KXDiceMode::Smart); }},
    };
    for (const auto& t : toggles)
    {
        t.button.text = t.caption;
        kxshell::setButtonImages(t.button, t.off, t.on);
        t.button.setTooltip(t.tooltip);
        t.button.setComponentID(t.id);
        t.button.imageMargin = t.imageMargin;
        t.button.setClickingTogglesState(true);
        t.button.setRadioGroupId(t.group);
        // The starting state comes from the manager, so it is set without notification: building
        // the panel must not count as choosing a mode.
        t.button.setToggleState(t.initiallyOn, juce::dontSendNotification);
        t.button.onClick = t.onClick;
        addAndMakeVisible(t.button);
    }

    instantButton.text = "INSTANT";
    kxshell::setButtonImages(instantButton, "momentary_off", nullptr, "momentary_on");
    instantButton.setTooltip(kx::TemporarilyRandomTooltip);
    instantButton.setComponentID(kx::ControlId::TemporarilyRandom);
    // The instant effect lasts as long as the button is held. A click callback reports only the
    // finished click, so the panel listens for the press and the release itself.
    instantButton.addMouseListener(this, false);
    instantButton.imageMargin = 25.0f;
    addAndMakeVisible(instantButton);

    kxshell::setButtonImages(performanceModeButton, "mode_performance_off", "mode_performance_on");
    performanceModeButton.setTooltip(juce::JUCEApplicationBase::isStandaloneApp() ? kx::TransportModeStandaloneTooltip
                                                                                   : kx::TransportModeTooltip);
    performanceModeButton.setComponentID(kx::ControlId::ChangePerformanceMode);
    kxshell::setButtonImages(playbackModeButton, "mode_playback_off", "mode_playback_on");
    playbackModeButton.setComponentID(playbackModeId);
    for (auto* b : {&performanceModeButton, &playbackModeButton})
    {
        b->setClickingTogglesState(true);
        b->setRadioGroupId(performanceGroup);
        addAndMakeVisible(*b);
    }
    // Both buttons show one flag, the second one inverted, so exactly one of them is on from the
    // start.
    performanceModeButton.setToggleState(transport.manualTrigger, juce::dontSendNotification);
    playbackModeButton.setToggleState(!transport.manualTrigger, juce::dontSendNotification);
    // Each handler reads its own button's state, the playback one inverted. Performance switched
    // on and playback switched off both give true, so the result is the same whichever handler
    // runs.
    performanceModeButton.onClick = [this] { setPerformanceMode(performanceModeButton.getToggleState()); };
    playbackModeButton.onClick = [this] { setPerformanceMode(!playbackModeButton.getToggleState()); };

    kxshell::setButtonImages(resetAllButton, "resetdice", nullptr, "resetdicedown");
    resetAllButton.setTooltip(kx::ResetAllTooltip);
    resetAllButton.setComponentID(kx::ControlId::ResetAll);
    resetAllButton.imageMargin = 33.0f;
    resetAllButton.addListener(this);
    addAndMakeVisible(resetAllButton);

    addAndMakeVisible(modeSwitch);
    modeSwitch.onMouseDown = [this](const juce::MouseEvent&)
    {
        // A lane change closes the overlays; the posted clicks arrive after the lane has changed.
        if (mixerButton.getToggleState())
            mixerButton.triggerClick();
        if (exportButton.getToggleState())
            exportButton.triggerClick();
    };
    // The destructor runs the same loop to remove the panel again; a track must not keep a pointer
    // to a deleted listener.
    for (int t = 0; t < NumTracks; ++t)
        manager.getTrack(t)->addListener(this);

    mixerButton.text = "MIXER";
    kxshell::setButtonImages(mixerButton, "mixInactive", "mixActive");
    mixerButton.setComponentID(kx::ControlId::Mixer);
    mixerButton.imageMargin = 30.0f;
    mixerButton.addListener(this);
    addAndMakeVisible(mixerButton);

    exportButton.text = "EXPORT";
    kxshell::setButtonImages(exportButton, "export_diag_inactive", "export_diag_active");
    addAndMakeVisible(exportButton);

    const Toggle selections[] = {
        {allButton, "ALL", "alloff", "allon", kx::GenerationSelectionTooltip, {}, 20.0f, selectionGroup,
         selection == KXGenerationSelection::All,
         [this] { manager.setGenerationSelection(KXGenerationSelection::All); }},
        {patternButton, "PATTERN", "patternoff", "patternon", kx::GenerationSelectionTooltip, {}, 20.0f,
         selectionGroup, selection == KXGenerationSelection::Pattern,
         [this] { manager.setGenerationSelection(KXGenerationSelection::Pattern); }},
        {soundsButton, "SOUNDS", "soundsoff", "soundson", kx::GenerationSelectionTooltip, {}, 20.0f, selectionGroup,
         selection == KXGenerationSelection::Sounds,
         [this] { manager.setGenerationSelection(KXGenerationSelection::Sounds); }},
    };
    for (const auto& t : selections)
    {
        t.button.text = t.caption;
        kxshell::setButtonImages(t.button, t.off, t.on);
        t.button.setTooltip(t.tooltip);
        t.button.setClickingTogglesState(true);
        t.button.setRadioGroupId(t.group);
        t.button.setToggleState(t.initiallyOn, juce::dontSendNotification);
        t.button.onClick = t.onClick;
        addAndMakeVisible(t.button);
    }

    // The slider writes the model; the model's value comes back through globalComplexityChanged.
    complexitySlider = std::make_unique<KXComplexitySlider>(manager);
    complexitySlider->getSlider().setValue(manager.globalComplexityPercentage.load(),
                                           juce::sendNotificationAsync);
    addAndMakeVisible(*complexitySlider);

    resetLockButton.setButtonText("RST.");
    resetLockButton.setComponentID(kx::ControlId::ResetLock);
    resetLockButton.textColour = juce::Colour(0xffc9ccdb);
    resetLockButton.textOnColour = juce::Colour(0xffff6e81);
    resetLockButton.textHeight = 35.0f;
    resetLockButton.onClick = [this]
    {
        // One startAction() and endAction() pair encloses the whole loop, so the resets of all
        // tracks form a single action instead of one per track.
        auto& actions = manager.getActionManager();
        actions.startAction();
        for (int t = 0; t < NumTracks; ++t)
            manager.getTrack(t)->resetLockSteps();
        actions.endAction();
    };
    addAndMakeVisible(resetLockButton);

    kxshell::setButtonImages(lockButton, "lockinactive", "lockactive");
    lockButton.setTooltip(kx::StepLocksTooltip);
    lockButton.setComponentID(kx::ControlId::Lock);
    lockButton.setClickingTogglesState(true);
    // A single button stands for the lock mode of all tracks. It starts from track 0 and
    // afterwards shows whatever lockStepsModeChanged() last reported, regardless of the track
    // number.
    lockButton.setToggleState(manager.getTrack(0)->isLockStepsMode(), juce::dontSendNotification);
    lockButton.onClick = [this] { manager.setLockStepsModeActive(lockButton.getToggleState()); };
    addAndMakeVisible(lockButton);

    addAndMakeVisible(infinityComponent);

    // Comes last because globalComplexityChanged() uses complexitySlider without a null check; the
    // slider has to exist before the manager can call back.
    manager.addListener(this);
    transport.listeners.add(this);
}

KXControlPanel::~KXControlPanel()
{
    manager.removeListener(this);
    manager.getTransport().listeners.remove(this);
    for (int t = 0; t < NumTracks; ++t)
        manager.getTrack(t)->removeListener(this);
    instantButton.removeMouseListener(this);
    // Detached here so that the button holds no pointer to diceButtonLAF while the members are
    // being destroyed.
    generateButton.setLookAndFeel(nullptr);
}

// Keys are released first, while the mode they were pressed in still applies. The two mode buttons
// are brought up to date by manualTriggerChanged().
void KXControlPanel::setPerformanceMode(bool manualTrigger)
{
    manager.getPerformanceManager().releaseAllKeys();
    manager.getTransport().setManualTrigger(manualTrigger);
}

// Receives only the buttons that were given this panel as listener in the constructor; the others
// carry their own onClick.
void KXControlPanel::buttonClicked(juce::Button* b)
{
    if (b == &generateButton)
    {
        // The check only informs the user: randomize() runs whether or not a message was added.
        reportIfLibraryEmpty(manager);
        manager.getControlsManager().randomize(manager.selectedTrack.load(), manager.aiActive.load(), true);
    }
    else if (b == &resetAllButton)
    {
        auto& actions = manager.getActionManager();
        actions.startAction();
        manager.resetDiceAndTracks();
        actions.endAction();
    }
    else if (b == &mixerButton)
    {
        // The constructor does not make this button toggle on a click, so its state still tells
        // whether the mixer was open before the click: on closes it, off opens it.
        manager.setCurrentEditorPanel(mixerButton.getToggleState() ? KXEditorPanel::None : KXEditorPanel::VolumeMixer);
    }
}

void KXControlPanel::mouseDown(const juce::MouseEvent& e)
{
    // The panel's own mouse events arrive here as well, so the source has to be checked. This call
    // and the one in mouseUp() form a pair that differs only in its first argument.
    if (e.eventComponent == &instantButton)
        manager.getControlsManager().setTemporarilyRandomForTrack(true, -1, false, false);
}

void KXControlPanel::mouseUp(const juce::MouseEvent& e)
{
    if (e.eventComponent == &instantButton)
        manager.getControlsManager().setTemporarilyRandomForTrack(false, -1, false, false);
}

void KXControlPanel::showInstantState(bool on)
{
    // The lit picture is the button's down image, so the effect is shown by setting the pressed
    // state. That sends no click, and the same display serves changes that did not come from the
    // mouse.
    instantButton.setState(on ? juce::Button::buttonDown : juce::Button::buttonNormal);
}

void KXControlPanel::generationSelectionChanged(KXGenerationSelection selection)
{
    allButton.setToggleState(selection == KXGenerationSelection::All, juce::dontSendNotification);
    patternButton.setToggleState(selection == KXGenerationSelection::Pattern, juce::dontSendNotification);
    soundsButton.setToggleState(selection == KXGenerationSelection::Sounds, juce::dontSendNotification);
}

void KXControlPanel::selectedTrackChanged(uint8_t selected)
{
    // Track numbers count from 1 here and getTrack() from 0, so 5 reads track index 4. A selection
    // of 0 names no single track and shows the first one.
    const int shown = selected == 0 ? 0 : selected - 1;
    showInstantState(manager.getTrack(shown)->isTemporarilyRandom());
}

void KXControlPanel::diceModeChanged(KXDiceMode mode)
{
    randomButton.setToggleState(mode == KXDiceMode::Random, juce::dontSendNotification);
    smartButton.setToggleState(mode == KXDiceMode::Smart, juce::dontSendNotification);
    remixButton.setToggleState(mode == KXDiceMode::Remix, juce::dontSendNotification);
}

void KXControlPanel::globalComplexityChanged(uint8_t percent)
{
    // A juce::Slider set to the value it already has sends no change, which ends the round trip
    // when the slider itself was the origin.
    complexitySlider->getSlider().setValue(percent, juce::sendNotificationAsync);
}

void KXControlPanel::lockStepsModeChanged(uint8_t, bool on)
{
    lockButton.setToggleState(on, juce::dontSendNotification);
}

void KXControlPanel::temporarilyRandomChanged(uint8_t trackNumber, bool on)
{
    const auto selected = manager.selectedTrack.load();
    // With track 3 selected, a change on track 5 is ignored. With selection 0 a change on any
    // track is shown.
    if (selected != 0 && trackNumber != selected)
        return;
    showInstantState(on);
}

void KXControlPanel::manualTriggerChanged(bool on)
{
    performanceModeButton.setToggleState(on, juce::dontSendNotification);
    playbackModeButton.setToggleState(!on, juce::dontSendNotification);
}

void KXControlPanel::resized()
{
    // The cached picture was drawn from the old rectangles and has to be dropped whenever they are
    // computed anew.
    background.invalidate();
    const int W = getWidth(), H = getHeight();
    const int g = juce::jmax(0, W);

    // Bands.
    const int hA = juce::jmin(H, share(H, 58.6));
    mainArea = {0, 0, W, hA};
    const int yB = hA + 1;
    const int hB = atLeastOne(juce::jmin(juce::jmax(0, H - yB), share(H, 22.5)));
    optionsArea = {0, yB, W, hB};
    const int yC = yB + hB + 1;
    const int hC = juce::jmax(0, H - hA - 1 - hB - 2);

    // Top band: the generate group.
    const int l = share(hA, 15.16);
    const int s = juce::jmax(0, hA - 2 * l);
    generateButton.setBounds((int)((W - hA) / 2) + l, l, s, s);
    const double m = (double)W * 0.781 / 100.0, B = (double)W * 7.18 / 100.0;
    const int C = share(hA, 40.19), D = juce::jmax(0, hA - 2 * C);
    const int bM = share(hA, 18.3), yM = C + (D - bM) / 2;
    // The mode buttons are laid outward from the generate button on both sides: random, remix,
    // generate, smart, instant. Their left edges come out at 299, 378, 458, 548 and 626.
    remixButton.setBounds((int)((double)generateButton.getX() - m - B), yM, (int)B, bM);
    randomButton.setBounds(remixButton.getX() + (int)(-(B + m)), yM, (int)B, bM);
    smartButton.setBounds((int)((double)generateButton.getRight() + m), yM, (int)B, bM);
    instantButton.setBounds((int)((double)smartButton.getRight() + m), yM, (int)B, bM);

    // The shadow under the generate button.
    const auto gb = generateButton.getBounds();
    // The shadow component is larger than the button to leave room around its shape. The path uses
    // the component's own coordinates, so its origin is subtracted: the component starts at (452,
    // 7) and the shape inside it at (12, 14).
    generateShadow.setBounds(gb.expanded(share(W, 0.65), share(H, 5.0)));
    const int a = share(gb.getHeight(), 7.5), v = share(H, 2.0);
    const int t = juce::jmax(0, gb.getHeight() - 2 * v);
    generateShadow.path.clear();
    generateShadow.path.addRoundedRectangle((float)(gb.getX() - generateShadow.getX() + a),
                                            (float)(gb.getY() - generateShadow.getY() + v),
                                            (float)juce::jmax(0, gb.getWidth() - 2 * a), (float)t,
                                            (float)t * 0.5f);
    generateShadow.repaint();

    // Top band: the sides.
    const int A = share(W, 3.13), c = juce::jmax(0, W - 2 * A), F = share(H, 1.5);
    const int G = juce::jmin(c, share(W, 3.0));
    const int I = juce::jmin(c - G, share(W, 3.0));
    const int E = juce::jmin(c - G - I, share(W, 8.18));
    const int sideH = juce::jmax(0, D + 2 * F);
    playbackModeButton.setBounds(A, C - F, G, sideH);
    performanceModeButton.setBounds(A + G, C - F, I, sideH);
    exportButton.setBounds(c + A - E, C, E, D);

    // Middle band. Each width is clipped to what is left of its block.
    const int M = share(hB, 27.0), P = juce::jmax(0, hB - 2 * M), N = yB + M;
    const int L = share(W, 0.49), O = share(W, 8.2);
    const int J = juce::jmin(g, share(W, 26.56));
    const int V = juce::jmin(J, g - J);
    const int Y = share(W, 7.73), X = share(W, 0.2);
    // Cuts a width off at the right edge of the left block, which is 265 pixels wide here. The
    // three buttons start at 4, 90 and 176 with 82 pixels each and end at 258, so nothing is cut
    // at this size.
    const auto inLeft = [J](int x, int w) { return atLeastOne(juce::jmax(0, juce::jmin(w, J - x))); };
    patternButton.setBounds(L, N, inLeft(L, O), P);
    soundsButton.setBounds(2 * L + O, N, inLeft(2 * L + O, O), P);
    allButton.setBounds(3 * L + 2 * O, N, inLeft(3 * L + 2 * O, O), P);
    // The slider gets what the two outer blocks leave over, less its gaps: from 281 to 731, just
    // short of the right block at 735.
    complexitySlider->setBounds(J + 4 * L, N, juce::jmax(0, juce::jmax(0, g - J - V - 2 * L) - 3 * L), P);

    const int right = g - V; // left edge of the right block
    // The same clipping for the right block, with x counted from the panel's left edge. Mixer,
    // lock, reset and infinity start at 739, 818, 856 and 899.
    const auto inRight = [right, V](int x, int w) { return atLeastOne(juce::jmax(0, juce::jmin(w, right + V - x))); };
    const int u = juce::jmin(V, L / 2), Z = juce::jmin(V - u, Y);
    const int mixerX = right + u + X;
    mixerButton.setBounds(mixerX, N, inRight(mixerX, juce::jmax(0, Z - 2 * X)), P);
    const int lockX = right + u + Z + L;
    const int k = juce::jmin(Y, Y * 50 / 100);
    lockButton.setBounds(lockX, N, inRight(lockX, k), P);
    const int resetX = lockX + k;
    resetLockButton.setBounds(resetX, N, inRight(resetX, juce::jmin(Y - k, (int)((double)W * 7.73 / 100.0 * 0.25))), P);
    const int q = share(hB, 15.0);
    const int infinityX = lockX + Y + L;
    infinityComponent.setBounds(infinityX, N - q, atLeastOne(juce::jmax(0, right + V - 2 * L - infinityX)),
                                juce::jmax(0, P + 2 * q));

    // Bottom band: the lane tabs take the widest multiple of five that fits.
    const int wM = juce::jmin(g, 5 * ((g - share(W, 2.642)) / 5));
    modeSwitch.setBounds(0, yC, juce::jmax(0, wM), hC);
    resetAllButton.setBounds(juce::jmax(0, wM), yC, juce::jmax(0, g - wM), hC);
    modeArea = {0, yC, juce::jmax(0, wM), hC};
}

void KXControlPanel::paint(juce::Graphics& g)
{
    // The bands change only with the layout, the display's scale and the shared gradient.
    background.draw(g, getLocalBounds(), bandGradient(),
                    [this](juce::Graphics& layer, const juce::ColourGradient& fill) { paintBands(layer, fill); });
}

// The stored gradient points are in the parent's coordinates. Converting a copy lets the bands
// continue the parent's gradient wherever the panel lies: a point at the panel's top edge becomes
// y 0. Without a parent the points are used as they are.
juce::ColourGradient KXControlPanel::bandGradient() const
{
    auto local = gradient;
    if (auto* parent = getParentComponent())
    {
        local.point1 = getLocalPoint(parent, gradient.point1);
        local.point2 = getLocalPoint(parent, gradient.point2);
    }
    return local;
}

void KXControlPanel::paintBands(juce::Graphics& g, const juce::ColourGradient& fill) const
{
    const float W = (float)getWidth();
    g.fillAll(juce::Colour(0xff252533));
    g.setColour(juce::Colour(0xff5a5c7c));
    g.fillEllipse(generateButton.getBounds().toFloat());

    // A gradient with fewer than two colours has nothing to blend, so a flat colour replaces it.
    if (fill.getNumColours() >= 2)
        g.setGradientFill(fill);
    else
        g.setColour(juce::Colour(0xff4e506c));
    const float corner = W * 0.4f / 100.0f;
    // The bands go into one path and are filled together, so a single gradient runs across them
    // all.
    juce::Path bands;
    const auto main = mainArea.toFloat();
    // The four flags round only the two bottom corners; the top ones stay square against the
    // panel's upper edge.
    bands.addRoundedRectangle(main.getX(), main.getY(), main.getWidth(), main.getHeight(), corner, corner, false,
                              false, true, true);
    bands.addRoundedRectangle(optionsArea.toFloat(), corner);
    bands.addRoundedRectangle(resetAllButton.getBounds().toFloat(), corner);
    g.fillPath(bands);

    // The dividers use the background colour and so look like cuts in the options band. They span
    // its middle half, from y 129 to 152 in the example.
    g.setColour(juce::Colour(0xff252533));
    const int W_ = getWidth();
    const float T = (float)share(optionsArea.getHeight(), 25.0);
    const float top = (float)optionsArea.getY() + T, bottom = (float)optionsArea.getBottom() - T;
    // These percentages repeat the block widths of resized() and have to change together with
    // them. At a width of 1000 the lines stand at 265.6, 735, 819 and 889.
    const int x2 = W_ - share(W_, 26.56);
    const int Y = share(W_, 7.73);
    for (const float x : {(float)((double)W_ * 26.56 / 100.0), (float)x2, (float)(x2 + Y + share(W_, 0.75)),
                          (float)(x2 + 2 * Y)})
        g.drawLine(x, bottom, x, top, 0.3f);
}
