/*
 * Runs the preset strip: it steps through the preset list, shows the current preset's name and
 * edits that preset's favourite and SMART marks. Clicks go out to the preset manager or the list,
 * and the display comes back through listener callbacks, which read the manager again instead of
 * trusting a stored copy. The name button listens on its own, apart from the strip. Steps from the
 * arrows and from the controls manager end in the same method, so both get the same preview and
 * action handling.
 */
#include "ui/browser/KXPresetController.h"

#include "state/KXActionManager.h"
#include "ui/browser/KXPresetList.h"
#include "ui/resources/KXFonts.h"
#include "ui/shell/KXPanelLook.h"

KXPresetController::PresetButton::PresetButton(KXPresetManager& p) : presets(p)
{
    // A click flips the toggle state before any click handler runs.
    setClickingTogglesState(true);
    presets.addListener(this);
}

KXPresetController::PresetButton::~PresetButton()
{
    presets.removeListener(this);
}

// An empty key gives an empty name, and an imported key without a slash is shown whole, prefix
// included. A name of 21 characters stays as it is; one of 30 is cut to 20 plus the two dots.
juce::String KXPresetController::PresetButton::displayNameOf(const juce::String& key)
{
    juce::String name;
    if (KXPresetKeys::isImportedKey(key))
        name = key.containsChar('/') ? key.fromLastOccurrenceOf("/", false, false) : key;
    else if (key.isNotEmpty())
        name = key.substring(1);
    return name.length() > 21 ? name.substring(0, 20) + ".." : name;
}

void KXPresetController::PresetButton::setPresetKey(const juce::String& key)
{
    const auto name = displayNameOf(key);
    if (name != getButtonText())
        setButtonText(name); // repaints
}

void KXPresetController::PresetButton::paintButton(juce::Graphics& g, bool, bool down)
{
    g.setColour(down ? juce::Colour(0xff8381bd) : juce::Colour(0xffebebeb));
    g.setFont(getWavehaus128BoldFont((float)getHeight() * 0.36f, 0.1f));
    g.drawText(getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
KXPresetController::KXPresetController(KXManager& m, KXPresetList* list)
    : manager(&m), presets(&m.getPresetManager()), presetList(list), presetButton(m.getPresetManager())
{
    // The button's listener only hears of later changes, so the name at start-up is set here.
    presetButton.setPresetKey(presets->getCurrentPresetKey());

    kxshell::setButtonImages(previousButton, "arrowdullleft", nullptr, "arrowwhiteleft");
    previousButton.imageMargin = 36.0f;
    previousButton.setComponentID("Previous Preset");
    previousButton.onClick = [this] { step(-1); };

    kxshell::setButtonImages(nextButton, "arrowdullright", nullptr, "arrowwhiteright");
    nextButton.imageMargin = 36.0f;
    nextButton.setComponentID("Next Preset");
    nextButton.onClick = [this] { step(1); };

    kxshell::setButtonImages(favoriteButton, "loveinactive", "loveactive");
    favoriteButton.imageMargin = 33.0f;
    favoriteButton.setClickingTogglesState(true);
    // The toggle has already flipped when this runs, so its state is the wanted new value, not the
    // old one.
    favoriteButton.onClick = [this]
    { presets->setFavorite(presets->getCurrentPresetKey(), favoriteButton.getToggleState()); };

    kxshell::setButtonImages(smartButton, "smartpresetinactive", "smartpresetactive");
    smartButton.imageMargin = 33.0f;
    smartButton.setClickingTogglesState(true);
    smartButton.onClick = [this] { presets->setSmart(presets->getCurrentPresetKey(), smartButton.getToggleState()); };

    kxshell::setButtonImages(menuButton, "menu_inactive", nullptr, "menu_active");
    menuButton.imageMargin = 33.0f;
    // Goes through the name button's own click, so its toggle state flips just as if it had been
    // clicked directly.
    menuButton.onClick = [this] { presetButton.triggerClick(); };

    kxshell::setButtonImages(saveButton, "downloadinactive", nullptr, "downloadactive");
    saveButton.imageMargin = 33.0f;

    for (juce::Component* c : {(juce::Component*)&presetButton, (juce::Component*)&previousButton,
                               (juce::Component*)&nextButton, (juce::Component*)&favoriteButton,
                               (juce::Component*)&smartButton, (juce::Component*)&menuButton,
                               (juce::Component*)&saveButton})
        addAndMakeVisible(c);
    updateToggles();
    manager->addListener(this);
    presets->addListener(this);
    manager->getControlsManager().setPresetStepper(this);
}

KXPresetController::~KXPresetController()
{
    // Unregisters from all three sources while the buttons still exist, so no callback can reach a
    // half-destroyed strip.
    manager->getControlsManager().removePresetStepper(this);
    presets->removeListener(this);
    manager->removeListener(this);
}

void KXPresetController::step(int8_t delta)
{
    if (presetList == nullptr)
        return;
    // The step must hold the groove from before a running preview, not the previewed one.
    if (presetList->getNumRows() > 0)
        presets->endPreviewForLoad();
    // The preview is ended before the action starts, and the load happens between start and end.
    auto& actions = manager->getActionManager();
    actions.startAction();
    presetList->selectRelative(delta);
    actions.endAction();
}

void KXPresetController::updateToggles()
{
    // The sets are read under the content lock. Setting the toggles without a notification keeps
    // the click handlers from running, which would write the same state back to the manager.
    const auto key = presets->getCurrentPresetKey();
    const std::lock_guard<vek::RecursiveMutex> lock(presets->getContentLock());
    favoriteButton.setToggleState(presets->favoritePresets.count(key) != 0, juce::dontSendNotification);
    smartButton.setToggleState(presets->smartPresets.count(key) != 0, juce::dontSendNotification);
}

// The key passed in is ignored; the toggles are set from the manager's current key.
void KXPresetController::currentPresetChanged(juce::String)
{
    updateToggles();
    favoriteButton.repaint();
    smartButton.repaint();
}

void KXPresetController::favoritesChanged()
{
    const auto key = presets->getCurrentPresetKey();
    const std::lock_guard<vek::RecursiveMutex> lock(presets->getContentLock());
    favoriteButton.setToggleState(presets->favoritePresets.count(key) != 0, juce::dontSendNotification);
    favoriteButton.repaint();
}

void KXPresetController::smartChanged()
{
    const auto key = presets->getCurrentPresetKey();
    const std::lock_guard<vek::RecursiveMutex> lock(presets->getContentLock());
    smartButton.setToggleState(presets->smartPresets.count(key) != 0, juce::dontSendNotification);
    smartButton.repaint();
}

void KXPresetController::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xff3b3c53));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), (float)getHeight() * 0.16f);
}

void KXPresetController::resized()
{
    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    row.flexWrap = juce::FlexBox::Wrap::noWrap;
    row.alignItems = juce::FlexBox::AlignItems::stretch;
    row.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    const std::pair<juce::Component*, float> items[] = {{&previousButton, 12.0f}, {&presetButton, 50.0f},
                                                        {&nextButton, 12.0f},     {&favoriteButton, 10.0f},
                                                        {&smartButton, 10.0f},    {&menuButton, 10.0f},
                                                        {&saveButton, 10.0f}};
    // With a zero basis, widths follow the grow weights alone, which add up to 114: a strip 1140
    // pixels wide gives the name 500, each arrow 120 and each other button 100.
    for (const auto& [component, grow] : items)
        row.items.add(juce::FlexItem(*component).withFlex(grow, 1.0f, 0.0f));
    row.performLayout(getLocalBounds());
}
