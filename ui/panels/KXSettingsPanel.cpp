/*
 * Builds the settings page and ties its controls to the MIDI, mapping, sample and application
 * settings objects. The variant decides which controls exist, so the audio combo box, the track
 * combo box and the MIDI inputs list may be null. User changes travel through click handlers and
 * comboBoxChanged to the managers; changes made elsewhere come back through listener calls, which
 * update the controls without notification so that they do not echo. Lists read their values
 * through models that point back to this panel, so construction goes from models to lists to tabs
 * and the destructor undoes those links first.
 */
#include "ui/panels/KXSettingsPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "library/KXLibraryLocations.h"
#include "state/KXAppSettings.h"
#include "state/KXStandaloneHolder.h"
#include "ui/panels/KXSettingsLists.h"
#include "ui/resources/KXFonts.h"
#include "ui/shell/KXChooserFolder.h"
#include "ui/shell/KXPanelLook.h"

namespace
{
const juce::Colour bright{0xffebebeb};
const juce::Colour frameBody{0xff1c1c26};
// Combo box ids pack a device type and a device: 48 * type + 1 + device. Device 2 of type 1 has id
// 51, and 51 / 48 gives type 1 again. The 1 keeps clear of id 0, which JUCE uses for no selection.
constexpr int deviceIdBlock = 48;
const juce::String libraryFolderName{"Brevonix 4"};

// Rounds towards zero, so shares of a length can add up to less than the whole. The layout
// therefore gives the last part what is left over instead of a percentage of its own.
int pct(int length, double percent)
{
    return (int)((double)length * percent / 100.0);
}

// The number at the end of a component id ("OD3" -> 3).
int trailingNumber(const juce::String& id)
{
    // An id without digits at its end yields 0, which the range checks accept as row 0, so row ids
    // have to carry their number.
    return id.getTrailingIntValue();
}
} // namespace

KXSettingsPanel::Variant KXSettingsPanel::currentVariant()
{
    // The standalone application is ruled out first, so the wrapper type is consulted only inside
    // a plug-in. A format not listed below becomes OtherPlugin and gets no combo box for the track
    // sent to the host.
    if (juce::JUCEApplicationBase::isStandaloneApp())
        return Variant::Standalone;
    switch (juce::PluginHostType::jucePlugInClientCurrentWrapperType)
    {
    case juce::AudioProcessor::wrapperType_VST:
    case juce::AudioProcessor::wrapperType_VST3:
    case juce::AudioProcessor::wrapperType_AudioUnitv3:
    case juce::AudioProcessor::wrapperType_AAX:
        return Variant::HostedPlugin;
    default:
        return Variant::OtherPlugin;
    }
}

//==============================================================================
KXSettingsPanel::SectionFrame::SectionFrame(juce::String t, bool withReset)
    : title(std::move(t)), hasResetButton(withReset)
{
    // The frame is painted into an image and reused, so repainting a list or control on top of it
    // does not redraw the band and title.
    setBufferedToImage(true);
    resetButton.setLookAndFeel(&resetButtonLookAndFeel);
    if (hasResetButton)
        addAndMakeVisible(resetButton);
}

KXSettingsPanel::SectionFrame::~SectionFrame()
{
    // A component must let go of its look before that look is destroyed, and JUCE asserts on looks
    // still in use.
    resetButton.setLookAndFeel(nullptr);
}

float KXSettingsPanel::SectionFrame::pageHeight() const
{
    // Frames differ in height but share the same band, corner and title size because these follow
    // the page. On a page 1000 high the band is 42 pixels, the corner 10 and the title font 14,
    // whatever the frame's own height.
    auto* parent = getParentComponent();
    return (float)(parent != nullptr ? parent->getHeight() : getHeight());
}

void KXSettingsPanel::SectionFrame::paint(juce::Graphics& g)
{
    const float pH = pageHeight(), W = (float)getWidth();
    const float corner = pH * 0.01f;
    g.setColour(frameBody);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), corner);
    juce::Path band;
    band.addRoundedRectangle(0.0f, 0.0f, W, pH * 0.042f, corner, corner, true, true, false, false);
    g.setColour(juce::Colour(0xff343548));
    g.fillPath(band);
    g.setColour(juce::Colour(0xff858aab));
    g.setFont(getNexaBoldFont(pH * 0.014f, 0.1f));
    g.drawText(title, juce::Rectangle<float>(0.0f, pH * 0.0128f, W, juce::jmax(0.0f, pH * 0.023f)),
               juce::Justification::centredTop, true);
}

void KXSettingsPanel::SectionFrame::resized()
{
    if (!hasResetButton)
        return;
    // The button fills the right quarter of the title band: in a frame 400 wide it starts at 300.
    // Its height uses the same 0.042 as the band in paint, and the two must stay equal.
    const int x = pct(getWidth(), 75.0);
    resetButton.setBounds(x, 0, getWidth() - x, (int)(pageHeight() * 0.042f));
}

//==============================================================================
KXSettingsPanel::KXSettingsPanel(KXManager& m, const juce::ColourGradient& gradient, Variant v)
    : variant(v), manager(m), midiManager(&m.getMidiManager()), midiLearnManager(&m.getMidiLearnManager()),
      backgroundGradient(gradient)
{
    lockButtonLook.cornerPercent = 15.5f;
    lockButtonLook.backgroundColour = juce::Colour(0xff343548);
    lockButtonLook.backgroundOnColour = juce::Colour(0xff5d4053);
    lockButtonLook.textColour = juce::Colour(0xffebebeb);
    lockButtonLook.textOnColour = juce::Colour(0xffff6e81);
    lockButtonLook.fontHeightPercent = 36.0f;
    // A transparent box colour makes KXComboBoxLAF skip the box, so the section frame shows behind
    // the text.
    comboLook.boxColour = juce::Colours::transparentBlack;
    comboLook.popupColour = frameBody;
    comboLook.showArrow = false;
    mappingComboLook.fontHeightPercent = 45;
    mappingComboLook.menuWidthPercent = 100.0f;
    mappingComboLook.menuHeightPercent = 25.0f;
    tabsLook.standalone = variant == Variant::Standalone;

    // The models come before the lists because makeList hands each list a raw pointer to its
    // model.
    midiOutputsModel = std::make_unique<MidiOutputsListModel>(this);
    fixedNotesOutputModel = std::make_unique<KXFixedNotesOutputListModel>(this);
    if (variant == Variant::Standalone)
        midiInputsModel = std::make_unique<MidiInputsListModel>(this, midiManager);
    midiMappingsModel = std::make_unique<MidiMappingsListModel>(this);
    linearGroupModel = std::make_unique<KXLinearGroupListModel>(this);
    chokeGroupModel = std::make_unique<KXChokeGroupListModel>(this);
    performanceModel = std::make_unique<KXPerformanceListModel>(this);
    midiImportModel = std::make_unique<MidiImportListModel>(this);

    audioDeviceFrame = std::make_unique<SectionFrame>(
        variant == Variant::Standalone ? "Audio Device" : "Plugin MIDI Output", false);
    midiCCChannelFrame = std::make_unique<SectionFrame>("MIDI CC Channel", false);
    deviceTabsFrame = std::make_unique<SectionFrame>("", false);
    midiMappingsFrame = std::make_unique<SectionFrame>("MIDI CC Mappings", true);
    // The frames are added before the controls that lie on them, since JUCE puts later children in
    // front.
    for (auto* f :
         {audioDeviceFrame.get(), midiCCChannelFrame.get(), deviceTabsFrame.get(), midiMappingsFrame.get()})
        addAndMakeVisible(*f);

    midiCCChannelCombo = makeCombo();
    midiCCChannelCombo->addItem("OMNI", 1);
    for (int ch = 1; ch <= 16; ++ch)
        midiCCChannelCombo->addItem(juce::String(ch), ch + 1);
    // The stored channel doubles as the item index: 0 is OMNI and 10 is the item "10", whose id is
    // 11. Staying silent keeps comboBoxChanged from writing the value straight back.
    midiCCChannelCombo->setSelectedItemIndex(midiManager->midiCCChannel.load(), juce::dontSendNotification);

    midiOutputsList = makeList("midiOutputs", midiOutputsModel.get());

    autosaveButton = std::make_unique<KXDrawableButton>(juce::Colours::transparentBlack);
    kxshell::setButtonImages(*autosaveButton, "taboff", "tabon");
    autosaveButton->text = "Autosave remix edits";
    autosaveButton->textInset = 10.0f;
    autosaveButton->textJustification = juce::Justification::centredLeft;
    autosaveButton->textColour = bright;
    autosaveButton->textOnColour = bright;
    autosaveButton->imageJustification = juce::Justification::left;
    autosaveButton->setClickingTogglesState(true);
    autosaveButton->setToggleState(KXAppSettings::instance().autosaveRemix, juce::dontSendNotification);
    autosaveButton->onClick = [this]
    {
        // The setting is saved on every click, so it does not depend on the page being closed
        // properly.
        auto& settings = KXAppSettings::instance();
        settings.autosaveRemix = autosaveButton->getToggleState();
        settings.save();
    };
    addAndMakeVisible(*autosaveButton);

    fontSizeSelector = std::make_unique<KXFontSizeSelector>();
    addAndMakeVisible(*fontSizeSelector);

    if (variant == Variant::Standalone)
    {
        audioDeviceCombo = makeCombo();
        midiInputsList = makeList("midiInputs", midiInputsModel.get());
    }
    fixedNotesOutputList = makeList("fixedNotesOutput", fixedNotesOutputModel.get());
    performanceList = makeList("performance", performanceModel.get());
    midiImportList = makeList("midiImport", midiImportModel.get());

    auto styleTabs = [this](KXTabComponent& tabs)
    {
        tabs.setColour(juce::TabbedComponent::backgroundColourId, juce::Colours::transparentBlack);
        tabs.setColour(juce::TabbedComponent::outlineColourId, juce::Colours::transparentBlack);
        tabs.getTabbedButtonBar().setColour(juce::TabbedButtonBar::tabOutlineColourId,
                                            juce::Colours::transparentBlack);
        tabs.setLookAndFeel(&tabsLook);
        tabs.setOutline(0);
    };
    deviceTabs = std::make_unique<KXTabComponent>();
    const auto clear = juce::Colours::transparentBlack;
    // This tab exists in the standalone build alone and shifts the others by one: Fixed Notes
    // Outputs is tab 3 there and tab 2 elsewhere. The order here has to agree with
    // fixedNotesOutputsTab, which decides when the lock button shows. Passing false leaves the
    // list owned by this panel.
    if (midiInputsList != nullptr)
        deviceTabs->addTab("MIDI Inputs", clear, midiInputsList.get(), false);
    deviceTabs->addTab("Fixed Notes Inputs", clear, performanceList.get(), false);
    deviceTabs->addTab("MIDI Outputs", clear, midiOutputsList.get(), false);
    deviceTabs->addTab("Fixed Notes Outputs", clear, fixedNotesOutputList.get(), false);
    deviceTabs->addTab("MIDI Import", clear, midiImportList.get(), false);
    // The import tab is found as the last one, so a tab added after it would take over this
    // tooltip.
    if (auto* importTab = deviceTabs->getTabbedButtonBar().getTabButton(deviceTabs->getNumTabs() - 1))
        importTab->setTooltip("Here you can configure the MIDI mapping for importing MIDI files into the "
                              "Brevonix sequencer. Assign "
                              "each note from your MIDI file to its corresponding track in Brevonix. This "
                              "mapping will be applied to "
                              "all imported MIDI files until you modify this configuraiton.");
    styleTabs(*deviceTabs);
    addAndMakeVisible(*deviceTabs);

    lockMidiOutputsButton = std::make_unique<juce::TextButton>("Lock MIDI Outputs");
    lockMidiOutputsButton->setClickingTogglesState(true);
    lockMidiOutputsButton->setLookAndFeel(&lockButtonLook);
    lockMidiOutputsButton->setToggleState(manager.lockMidiOutputNotes.load(), juce::dontSendNotification);
    lockMidiOutputsButton->onClick = [this]
    { manager.setLockMidiOutputNotes(lockMidiOutputsButton->getToggleState()); };
    // Added hidden; showLockButtonFor shows it while the Fixed Notes Outputs tab is in front.
    addChildComponent(*lockMidiOutputsButton);

    // Showing or hiding the lock button changes the room left for the tabs, hence the new layout
    // after it. resized uses controls created further down, so no tab may be switched before the
    // constructor has built them.
    deviceTabs->onTabChanged = [this](int index)
    {
        showLockButtonFor(index);
        resized();
    };

    if (variant == Variant::HostedPlugin)
    {
        midiOutputTrackCombo = makeCombo();
        for (int t = 1; t <= NumTracks; ++t)
            midiOutputTrackCombo->addItem("Track " + juce::String(t), t);
        // "All" comes after the tracks, so its item index equals NumTracks while the indexes below
        // it are the tracks themselves.
        midiOutputTrackCombo->addItem("All", NumTracks + 1);
        midiOutputTrackCombo->setSelectedItemIndex(midiManager->pluginMidiOutputTrack.load(),
                                                   juce::dontSendNotification);
        // Chosen here: nothing else in the plug-in sets the track whose notes reach the host.
    }

    midiMappingsList = makeList("midiMappings", midiMappingsModel.get());
    addAndMakeVisible(*midiMappingsList);
    midiMappingsFrame->resetButton.onClick = [this] { resetMappings(); };

    groupsFrame = std::make_unique<SectionFrame>("", false);
    addAndMakeVisible(*groupsFrame);
    linearGroupList = makeList("linearGroup", linearGroupModel.get());
    libraryPathFrame = std::make_unique<SectionFrame>("Library Path", false);
    addAndMakeVisible(*libraryPathFrame);
    chokeGroupList = makeList("chokeGroup", chokeGroupModel.get());

    groupTabs = std::make_unique<KXTabComponent>();
    groupTabs->addTab("Linear Group", clear, linearGroupList.get(), false);
    groupTabs->addTab("Choke Groups", clear, chokeGroupList.get(), false);
    styleTabs(*groupTabs);
    addAndMakeVisible(*groupTabs);

    // This button and the panic button overlap the tab bars, so they are added after both tab
    // components to stay in front and receive the clicks.
    groupsResetButton = std::make_unique<juce::TextButton>("Reset");
    groupsResetButton->setLookAndFeel(&resetButtonLook);
    groupsResetButton->onClick = [this] { resetGroups(); };
    addAndMakeVisible(*groupsResetButton);
    panicButton = std::make_unique<juce::TextButton>("Panic");
    panicButton->setLookAndFeel(&resetButtonLook);
    // The click just raises a request flag and sends no MIDI itself.
    panicButton->onClick = [this] { midiManager->allNotesOffRequest = true; };
    addAndMakeVisible(*panicButton);

    libraryPathEditor = std::make_unique<juce::TextEditor>();
    libraryPathEditor->setReadOnly(true);
    libraryPathEditor->setMultiLine(true, true);
    libraryPathEditor->setJustification(juce::Justification::centredLeft);
    libraryPathEditor->setColour(juce::TextEditor::backgroundColourId, frameBody);
    libraryPathEditor->setColour(juce::TextEditor::textColourId, bright);
    libraryPathEditor->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    libraryPathEditor->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    libraryPathEditor->setText(KXLibraryLocations::get().getLibraryFolder().getFullPathName(), false);
    addAndMakeVisible(*libraryPathEditor);

    libraryLocationButton = std::make_unique<KXTextButton>(juce::Colours::transparentBlack);
    libraryLocationButton->shapeVisible = true;
    libraryLocationButton->paddingX = 15.0f;
    libraryLocationButton->paddingY = 15.0f;
    libraryLocationButton->cornerRadius = 50.0f;
    libraryLocationButton->shapeColour = juce::Colour(0xff343548);
    libraryLocationButton->setButtonText(juce::String::fromUTF8("\xc2\xb7\xc2\xb7\xc2\xb7"));
    libraryLocationButton->textColour = bright;
    libraryLocationButton->textOnColour = bright;
    libraryLocationButton->textHeight = 43.0f;
    libraryLocationButton->onClick = [this] { chooseLibraryLocation(); };
    addAndMakeVisible(*libraryLocationButton);

    // The path text follows this callback instead of the folder dialog, so the editor shows a new
    // folder once the sample manager reports it. The callback captures this panel, and the
    // destructor clears it.
    manager.getSampleManager().onLibraryPathChanged = [this]
    { libraryPathEditor->setText(KXLibraryLocations::get().getLibraryFolder().getFullPathName(), true); };

    // Listening starts once every control exists, because the callbacks use the lists and buttons
    // without checking most of them for null.
    manager.addListener(this);
    midiManager->addListener(this);
    for (auto& track : manager.getTracks())
        track->getDice().addListener(this);

    refreshFromModel();
}

KXSettingsPanel::~KXSettingsPanel()
{
    // Listeners go first so that no notification reaches a panel that is being taken apart.
    setLookAndFeel(nullptr);
    midiManager->removeListener(this);
    manager.removeListener(this);
    for (auto& track : manager.getTracks())
        track->getDice().removeListener(this);
    // These are the combo boxes made by makeCombo, which uses a look owned by this panel. Another
    // one made there has to be added to this list; those that the variant left out are null.
    for (auto* c : {audioDeviceCombo.get(), midiOutputTrackCombo.get(), midiCCChannelCombo.get()})
        if (c != nullptr)
        {
            c->removeListener(this);
            c->setLookAndFeel(nullptr);
        }
    manager.getSampleManager().onLibraryPathChanged = nullptr;
    libraryChooser.reset();
    for (auto* b : {groupsResetButton.get(), panicButton.get(), lockMidiOutputsButton.get()})
        b->setLookAndFeel(nullptr);
    deviceTabs->setLookAndFeel(nullptr);
    groupTabs->setLookAndFeel(nullptr);
    // The tabs show the lists without owning them; the lists go before their models.
    deviceTabs->clearTabs();
    groupTabs->clearTabs();
    // Detaching the models makes the lists independent of the order in which the members are
    // destroyed afterwards.
    for (auto* l :
         {midiInputsList.get(), performanceList.get(), midiImportList.get(), midiOutputsList.get(),
          fixedNotesOutputList.get(), midiMappingsList.get(), linearGroupList.get(), chokeGroupList.get()})
        if (l != nullptr)
            l->setModel(nullptr);
}

std::unique_ptr<juce::ListBox> KXSettingsPanel::makeList(const juce::String& name, juce::ListBoxModel* model)
{
    // The list keeps a plain pointer to the model and is not yet a child of anything: the caller
    // puts it in a tab or adds it to the panel.
    auto list = std::make_unique<juce::ListBox>(name, model);
    list->setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list->setColour(juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    list->getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, juce::Colour(0xff9398b7));
    list->setMultipleSelectionEnabled(false);
    return list;
}

std::unique_ptr<juce::ComboBox> KXSettingsPanel::makeCombo()
{
    auto combo = std::make_unique<juce::ComboBox>();
    combo->setJustificationType(juce::Justification::centred);
    combo->setLookAndFeel(&comboLook);
    combo->setColour(juce::ComboBox::textColourId, bright);
    // Registering here sends every combo box made by this method through comboBoxChanged, which
    // tells them apart by pointer. Items are added by the caller.
    combo->addListener(this);
    addAndMakeVisible(*combo);
    return combo;
}

void KXSettingsPanel::setAudioDevices(KXStandaloneHolder* holder, juce::AudioDeviceManager* devices,
                                      juce::AudioProcessorPlayer* p)
{
    // The pointers are kept but not owned. Until they are set, updateAudioDeviceList and the audio
    // branch of comboBoxChanged return early. This call does not fill the audio combo box;
    // updateAudioDeviceList has to be called for that.
    standaloneHolder = holder;
    deviceManager = devices;
    player = p;
    if (midiInputsList != nullptr)
        midiInputsList->updateContent();
}

//==============================================================================
void KXSettingsPanel::updateAudioDeviceList()
{
    if (variant != Variant::Standalone || deviceManager == nullptr || audioDeviceCombo == nullptr)
        return;
    audioDeviceCombo->clear(juce::dontSendNotification);
    // Rebuilt in the same order as the types below, because comboBoxChanged turns a selected id
    // back into a position in this array.
    deviceTypeNames.clear();

    auto* open = deviceManager->getCurrentAudioDevice();
    const auto& types = deviceManager->getAvailableDeviceTypes();
    // Without any output to list, headings alone would make an empty menu: it says so instead.
    bool anyOutput = false;
    for (auto* type : types)
        anyOutput = anyOutput || !type->getDeviceNames(false).isEmpty();
    audioDeviceCombo->setTextWhenNoChoicesAvailable(noAudioOutputFound);
    // This text shows when nothing gets selected below. With no open device it says whether
    // outputs exist but none is open, or none was found; with an open device that is not in the
    // list it stays empty.
    audioDeviceCombo->setTextWhenNothingSelected(
        open == nullptr ? (anyOutput ? noAudioOutputOpen : noAudioOutputFound) : juce::String());
    for (int k = 0; k < types.size(); ++k)
    {
        auto* type = types[k];
        deviceTypeNames.add(type->getTypeName());
        if (anyOutput)
            audioDeviceCombo->addSectionHeading(type->getTypeName());
        const auto names = type->getDeviceNames(false);
        // A type has a block of 48 ids, of which at most 47 are its devices.
        const int listed = juce::jmin(names.size(), deviceIdBlock - 1);
        // The last device listed has index 46 and id 48 * k + 47, which still divides back to k.
        // One more would get 48 * k + 48 and be read as the next type.
        for (int i = 0; i < listed; ++i)
            audioDeviceCombo->addItem(names[i], deviceIdBlock * k + 1 + i);
        // The type is compared as well as the name, since two driver types can list the same
        // device name. An open device beyond the listed ones is left unselected.
        if (open != nullptr && open->getTypeName() == type->getTypeName())
        {
            const int i = names.indexOf(open->getName());
            if (i >= 0 && i < listed)
                audioDeviceCombo->setSelectedId(deviceIdBlock * k + 1 + i, juce::dontSendNotification);
        }
    }
}

void KXSettingsPanel::refreshFromModel()
{
    // These five lists exist in every variant, so they need no null check. The performance, import
    // and MIDI input lists are not refreshed here.
    for (auto* l : {linearGroupList.get(), midiMappingsList.get(), chokeGroupList.get(),
                    midiOutputsList.get(), fixedNotesOutputList.get()})
        l->updateContent();
    midiCCChannelCombo->setSelectedItemIndex(midiManager->midiCCChannel.load(), juce::dontSendNotification);
    if (midiOutputTrackCombo != nullptr)
        midiOutputTrackCombo->setSelectedItemIndex(midiManager->pluginMidiOutputTrack.load(),
                                                   juce::dontSendNotification);
    autosaveButton->setToggleState(KXAppSettings::instance().autosaveRemix, juce::dontSendNotification);
    showLockButtonFor(deviceTabs->getCurrentTabIndex());
}

void KXSettingsPanel::showLockButtonFor(int tab)
{
    // resized reads this visibility to divide the space, so a tab change calls it afterwards.
    lockMidiOutputsButton->setVisible(tab == fixedNotesOutputsTab());
}

//==============================================================================
void KXSettingsPanel::comboBoxChanged(juce::ComboBox* combo)
{
    // The three single combo boxes are recognised by pointer and return early. What remains is
    // identified by component id: a prefix for the kind of setting and the row number at the end.
    if (variant == Variant::Standalone && combo == audioDeviceCombo.get())
    {
        if (deviceManager == nullptr)
            return;
        // A fresh setup carries only the output name. Sample rate and buffer size stay 0, which
        // leaves their choice to JUCE, and no input device is named.
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = audioDeviceCombo->getText();
        const int typeIndex = audioDeviceCombo->getSelectedId() / deviceIdBlock;
        const auto typeName = juce::isPositiveAndBelow(typeIndex, deviceTypeNames.size())
                                  ? deviceTypeNames[typeIndex]
                                  : juce::String();
        // The type has to be switched before the setup is applied, because the device name is
        // looked up among the devices of the current type.
        deviceManager->setCurrentAudioDeviceType(typeName, true);
        deviceManager->setAudioDeviceSetup(setup, true);
        return;
    }
    if (combo == midiOutputTrackCombo.get())
    {
        midiManager->setPluginMidiOutputTrack((uint8_t)midiOutputTrackCombo->getSelectedItemIndex());
        return;
    }
    if (combo == midiCCChannelCombo.get())
    {
        midiManager->setMidiCCChannel((uint8_t)midiCCChannelCombo->getSelectedItemIndex());
        return;
    }

    const auto id = combo->getComponentID();
    const int k = combo->getSelectedItemIndex();
    // Without a selected item there is no value to pass on, and casting -1 to an unsigned byte
    // would give 255.
    if (k < 0)
        return;
    if (id.startsWith("CC") || id.startsWith("KEY"))
    {
        const int target = trailingNumber(id);
        if (!juce::isPositiveAndBelow(target, KXMidiLearnManager::numTargets))
            return;
        // The target is selected first because setMappingComponent takes just the value and
        // applies it to the selected one.
        midiLearnManager->selectedTarget = (uint8_t)target;
        // The first item removes the mapping, so numbers are shifted by one: item 61 stands for
        // 60.
        midiLearnManager->setMappingComponent(k == 0 ? KXMidiLearnManager::unassigned : (uint8_t)(k - 1));
        midiMappingsList->updateContent();
    }
    else if (id.startsWith("OD") || id.startsWith("OC"))
    {
        // Device and channel rows share this path but count differently: a device is passed as its
        // item index, a channel as index plus one, so the first item is channel 1.
        const int track = trailingNumber(id);
        if (!juce::isPositiveAndBelow(track, NumTracks))
            return;
        // Opening a device can take a while: the MIDI manager opens and closes it outside any lock
        // the audio thread takes, so no lock is held here.
        if (id.startsWith("OD"))
            midiManager->setMidiOutputDevice((uint8_t)track, (uint8_t)k);
        else
            midiManager->setMidiOutputChannel((uint8_t)track, (uint8_t)(k + 1));
    }
}

void KXSettingsPanel::resetMappings()
{
    // The mappings are removed before the file is written, so the file holds the cleared state,
    // and the rows are refreshed last.
    midiLearnManager->removeAllMappings();
    midiLearnManager->writeStateToFile();
    midiMappingsList->updateContent();
}

void KXSettingsPanel::resetGroups()
{
    // The one reset button serves both tabs and clears the group kind whose tab is in front,
    // leaving the other kind untouched.
    if (groupTabs->getCurrentTabIndex() != 0)
    {
        for (auto& track : manager.getTracks())
            track->setChokeGroup(0, true);
        chokeGroupList->updateContent();
    }
    else
    {
        for (auto& track : manager.getTracks())
            track->setLinearGroupActive(false);
        linearGroupList->updateContent();
    }
}

//==============================================================================
// Library location

std::optional<juce::File> KXSettingsPanel::libraryFolderFor(const juce::URL& chosen,
                                                            const juce::File& current)
{
    if (!chosen.isLocalFile())
        return std::nullopt;
    const auto picked = chosen.getLocalFile();
    // Only an existing folder can hold the library.
    if (!picked.isDirectory())
        return std::nullopt;
    // Picking a folder that does not bear the library's name means the library goes into a
    // subfolder of it; picking one that does bear it uses that folder itself. The subfolder need
    // not exist yet.
    const auto folder =
        picked.getFileName() == libraryFolderName ? picked : picked.getChildFile(libraryFolderName);
    // A library cannot move into itself.
    if (current != juce::File() && folder.isAChildOf(current))
        return std::nullopt;
    // The current library folder is not its own child, so choosing it again, or its parent,
    // returns the same folder and is not refused.
    return folder;
}

void KXSettingsPanel::libraryLocationChosen(const juce::URL& result)
{
    // An empty result means the dialog was cancelled, so no error message is shown.
    if (result.isEmpty())
        return;
    if (const auto folder = libraryFolderFor(result, KXLibraryLocations::get().getLibraryFolder()))
        manager.getSampleManager().setLibraryPath(*folder);
    else
        manager.getPopupController().addPopupMessage(KXPopupType::libraryLocationError, {});
}

void KXSettingsPanel::chooseLibraryLocation()
{
    // The chooser is a member because launchAsync returns at once and the dialog needs the object
    // until the user has finished.
    libraryChooser = std::make_unique<juce::FileChooser>(
        "Set library location..", kxshell::chooserFolder({KXLibraryLocations::get().getLibraryFolder()}), "",
        true);
    // The answer arrives later, when the panel may be gone; the pointer then reads as null and the
    // result is dropped.
    juce::Component::SafePointer<KXSettingsPanel> self(this);
    libraryChooser->launchAsync(juce::FileBrowserComponent::openMode |
                                    juce::FileBrowserComponent::canSelectDirectories,
                                [self](const juce::FileChooser& chooser)
                                {
                                    if (self != nullptr)
                                        self->libraryLocationChosen(chooser.getURLResult());
                                });
}

//==============================================================================
// Notifications

void KXSettingsPanel::midiInputsChanged()
{
    // The list is missing in the plug-in variants, where this notification has nothing to update.
    if (midiInputsList != nullptr)
        midiInputsList->updateContent();
}

void KXSettingsPanel::midiOutputsChanged()
{
    midiOutputsList->updateContent();
}

void KXSettingsPanel::midiStateLoaded()
{
    midiInputsChanged();
    midiOutputsChanged();
}

void KXSettingsPanel::fixedValueActiveChanged(uint8_t, KXSequencerMode, bool, bool fromNoteList)
{
    // With fromNoteList set the rows are left alone; other changes refresh them.
    // fixedValueStepperChanged follows the same rule.
    if (!fromNoteList)
        fixedNotesOutputList->updateContent();
}

void KXSettingsPanel::fixedValueStepperChanged(uint8_t, KXSequencerMode, int32_t, bool fromNoteList)
{
    if (!fromNoteList)
        fixedNotesOutputList->updateContent();
}

void KXSettingsPanel::lockMidiOutputNotesChanged(bool on)
{
    // The button follows the manager silently, otherwise its click handler would send the same
    // state back.
    lockMidiOutputsButton->setToggleState(on, juce::dontSendNotification);
}

//==============================================================================
void KXSettingsPanel::paint(juce::Graphics& g)
{
    // The gradient's points are in the parent's coordinates, so a copy is shifted at each paint
    // and the original stays unchanged. With the panel 60 pixels down its parent, a point at 400
    // becomes 340.
    auto gradient = backgroundGradient;
    if (auto* parent = getParentComponent())
    {
        gradient.point1 = getLocalPoint(parent, gradient.point1);
        gradient.point2 = getLocalPoint(parent, gradient.point2);
    }
    const int W = getWidth(), H = getHeight();
    const auto second =
        gradient.getNumColours() >= 2 ? gradient.getColour(1) : juce::Colours::transparentBlack;
    // The gradient covers the rows above its end point and its second colour the rest. With y2 at
    // 340 and a height of 1000 the plain part starts at 339, overlapping by one row so that
    // rounding leaves no gap. If the end lies above the panel, the gradient part has no height.
    const int y2 = (int)gradient.point2.y;
    g.setColour(second);
    g.fillRect(0, y2 - 1, W, juce::jmax(0, H - (y2 - 1)));
    g.setGradientFill(gradient);
    g.fillRect(0, juce::jmin(y2, 0), W, juce::jmax(y2, 0));

    // The caption is painted by the panel itself and placed by the selector's bounds. For a width
    // of 1000 and a selector at 800 it occupies 625 to 780.
    const auto sel = fontSizeSelector->getBounds();
    const int cw = juce::jmax(0, pct(W, 15.5));
    g.setColour(bright);
    g.setFont(getNexaBoldFont(H * 0.012f, 0.1f));
    g.drawText("FONT SIZE",
               juce::Rectangle<int>(sel.getX() - pct(W, 2.0) - cw, sel.getY(), cw, sel.getHeight()),
               juce::Justification::centredRight, true);
}

void KXSettingsPanel::resized()
{
    // Splits the width into two columns. For 1000 pixels the margin is 31 and both columns are 462
    // wide: the left one runs from 31 to 493, the right one from 507 to 969, with the gap of twice
    // g between them.
    const int W = getWidth(), H = getHeight();
    const int mx = pct(W, 3.1), c = W - 2 * mx;
    const int rc = pct(c, 50.0), g = pct(W, 0.71);
    const int lc = juce::jmax(0, c - rc - g), ri = juce::jmax(0, rc - g);
    const int rx = mx + c - rc + g;

    // The content is placed from the bottom up. A page 1000 high has 904 for the content and 43
    // below it, which puts the top at 53.
    const int ch = juce::jmin(H, pct(H, 90.49));
    const int y0 = H - pct(H, 4.3) - ch;
    const int r = pct(H, 0.55);
    const int p = pct(H, 0.6);

    // Right column: the mappings, then autosave and the font size.
    {
        const int mh = pct(ch, 94.0);
        const auto frame = juce::Rectangle<int>(rx, y0, ri, mh).reduced(p);
        midiMappingsFrame->setBounds(frame);
        const int lx = pct(W, 0.6);
        // The list starts 4.9% of the page below the frame's top, which clears the title band of
        // 4.2%.
        midiMappingsList->setBounds(frame.getX() + lx, frame.getY() + pct(H, 4.9),
                                    juce::jmax(0, frame.getWidth() - 2 * lx),
                                    juce::jmax(0, frame.getHeight() - pct(H, 4.9) - pct(H, 1.0)));
        midiMappingsList->setRowHeight(juce::jmax(1, pct(H, 5.0)));

        // The strip takes what the mappings leave, and the order of the cuts matters. From a strip
        // 462 wide the font size selector takes 161 on the right, 4 are skipped on the left, and
        // autosave gets 70% of the remaining 297, which is 207.
        const int sy = y0 + mh + (int)(H * 1.5 * 0.0055);
        juce::Rectangle<int> strip(rx, sy, ri, juce::jmax(0, y0 + ch - sy));
        const int sw = pct(ri, 35.0);
        fontSizeSelector->setBounds(strip.removeFromRight(sw).reduced(p));
        strip.removeFromLeft(pct(W, 0.4));
        autosaveButton->setBounds(strip.removeFromLeft(pct(strip.getWidth(), 70.0)).reduced(p));
    }

    // Left column, rows 1 to 4.
    const int h1 = pct(H, 10.0), h2 = pct(H, 38.98), h3 = pct(H, 30.5);
    // Each row starts below the one before it plus a gap. On a page 1000 high they start at 53,
    // 158, 552 and 862, and the last one gets the remaining 95 pixels.
    const int row1 = y0, row2 = row1 + h1 + r, row3 = row2 + h2 + r, row4 = row3 + h3 + r;
    const int h4 = juce::jmax(0, y0 + ch - row4);
    {
        const int half = pct(lc, 50.0);
        audioDeviceFrame->setBounds(juce::Rectangle<int>(mx, row1, half, h1).reduced(p));
        midiCCChannelFrame->setBounds(juce::Rectangle<int>(mx + half, row1, lc - half, h1).reduced(p));
        const int q = pct(H, 2.3);
        // Pushes the combo box down by a quarter of the frame to clear the title. In a frame 88
        // high it starts at 45 and is 42 high, ending a pixel above the frame's bottom.
        auto place = [q](juce::Component* combo, juce::Rectangle<int> f)
        {
            if (combo != nullptr)
                combo->setBounds(f.getX() + q, f.getY() + q + pct(f.getHeight(), 25.9),
                                 juce::jmax(0, f.getWidth() - 2 * q), juce::jmax(0, f.getHeight() - 2 * q));
        };
        // The first frame holds the audio combo box or the track combo box, never both; when
        // neither exists, the null pointer is skipped.
        place(audioDeviceCombo != nullptr ? audioDeviceCombo.get() : midiOutputTrackCombo.get(),
              audioDeviceFrame->getBounds());
        place(midiCCChannelCombo.get(), midiCCChannelFrame->getBounds());
    }
    {
        const auto frame = juce::Rectangle<int>(mx, row2, lc, h2).reduced(p);
        deviceTabsFrame->setBounds(frame);
        auto tabs = frame;
        // The button takes its place from the tabs: on a page 1000 high a frame of 377 leaves them
        // 317, and the button begins exactly where they end.
        if (lockMidiOutputsButton->isVisible())
        {
            const int b = juce::jmin(frame.getHeight(), pct(H, 4.0));
            const int inset = pct(W, 6.0);
            lockMidiOutputsButton->setBounds(frame.getX() + inset, frame.getBottom() - pct(H, 2.0) - b,
                                             juce::jmax(0, frame.getWidth() - 2 * inset), b);
            tabs.setHeight(juce::jmax(0, tabs.getHeight() - b - pct(H, 2.0)));
        }
        deviceTabs->tabBarWidthReduction = 16.5f;
        deviceTabs->setTabBarDepth(pct(H, 4.29));
        deviceTabs->setIndent(pct(H, 2.0));
        deviceTabs->setBounds(tabs);
        const int parentH = getParentComponent() != nullptr ? getParentComponent()->getHeight() : H;
        // The same 16.5% as the tab bar's width reduction above, so the panic button matches the
        // space taken from the bar. Change both together.
        const int pw = juce::jmin(frame.getWidth(), pct(frame.getWidth(), 16.5));
        panicButton->setBounds(frame.getRight() - pw, frame.getY(), pw, pct(parentH, 4.2));

        // Row heights are held to at least 1 pixel, which matters while the panel is still very
        // small or has no size.
        performanceList->setRowHeight(juce::jmax(1, pct(H, 7.24)));
        if (midiInputsList != nullptr)
            midiInputsList->setRowHeight(juce::jmax(1, pct(H, 4.62)));
        midiOutputsList->setRowHeight(juce::jmax(1, pct(H, 5.5)));
        for (auto* l :
             {fixedNotesOutputList.get(), midiImportList.get(), linearGroupList.get(), chokeGroupList.get()})
            l->setRowHeight(juce::jmax(1, pct(H, 4.2)));
    }
    {
        const auto frame = juce::Rectangle<int>(mx, row3, lc, h3).reduced(p);
        groupsFrame->setBounds(frame);
        groupTabs->setTabBarDepth(pct(H, 4.29));
        groupTabs->setIndent(pct(H, 2.0));
        groupTabs->setBounds(frame);
        // Copies the panic button's column and size so that both line up, which requires the panic
        // button to be placed first.
        groupsResetButton->setBounds(panicButton->getX(), frame.getY(), panicButton->getWidth(),
                                     panicButton->getHeight());
    }
    {
        const auto frame = juce::Rectangle<int>(mx, row4, lc, h4).reduced(p);
        libraryPathFrame->setBounds(frame);
        const int t = pct(H, 4.2);
        // The path gets 90% of the width and the button the rest. In a frame 450 wide that is 405
        // and 45, and the margins of 4 and 5 leave the button 36.
        const int main = juce::jmin(frame.getWidth(), pct(frame.getWidth(), 90.0));
        const int ex = pct(W, 1.5);
        libraryPathEditor->setBounds(frame.getX() + ex, frame.getY() + t + pct(H, 0.5) - pct(H, 0.45),
                                     juce::jmax(0, main - ex),
                                     juce::jmax(0, frame.getHeight() - t - 2 * pct(H, 0.5)));
        // The font follows the editor's new height, so it is applied after setBounds.
        libraryPathEditor->applyFontToAllText(getNexaBoldFont(libraryPathEditor->getHeight() * 0.35f, 0.1f));
        const int e = frame.getWidth() - main;
        libraryLocationButton->setBounds(frame.getX() + main + pct(e, 9.0), frame.getY() + t + pct(H, 0.8),
                                         juce::jmax(0, e - pct(e, 9.0) - pct(e, 13.0)),
                                         juce::jmax(0, frame.getHeight() - t - 2 * pct(H, 0.8)));
    }
}
