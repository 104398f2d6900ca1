// The standalone application without an audio output: it says so once through the popup queue, and
// its settings page says it in words; a device that opens in time needs no word. The real application
// object is driven in-process, as the framework's run loop does.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "library/KXLibraryLocations.h"
#include "state/KXAppSettings.h"
#include "state/KXPopupController.h"
#include "state/KXProcessor.h"
#include "state/KXStandaloneHolder.h"
#include "state/standalone/KXStandaloneApp.h"
#include "support/ApplicationDataFolder.h"
#include "testing/FakeAudioDevices.h"
#include "testing/MessageLoop.h"
#include "testing/TempFolder.h"
#include "ui/shell/KXEditor.h"

using testing_support::runMessagesFor;
using testing_support::runMessagesUntil;

namespace
{
// Runs the application object inside the test process. SetUp() saves the process-wide state the
// application depends on, start() creates and initialises the application, and TearDown() shuts it
// down and puts the state back. The tests reach the holder, the editor and the devices through the
// application's window, so holder() and editor() may be used only after start().
class NoAudioOutput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The wrapper type and the creation function belong to the whole process. Both are saved
        // before anything is changed, or later tests would run as if they were in a standalone
        // application.
        wrapperBefore = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
        createInstanceBefore = juce::JUCEApplicationBase::createInstance;
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
        { return new KXStandaloneApp(); };
        // Autosave is switched off for the length of the test; the user's choice comes back in
        // TearDown().
        savedAutosave = KXAppSettings::instance().autosaveRemix;
        KXAppSettings::instance().autosaveRemix = false;
    }

    void TearDown() override
    {
        // The application is null when a test never got as far as creating it. Otherwise
        // shutdown() must come before the object is destroyed, the order the framework keeps too.
        if (app != nullptr)
        {
            app->shutdown();
            app.reset();
        }
        // Messages posted during the shutdown are handled here, while the settings and the wrapper
        // type are still those of the test.
        runMessagesFor(10);
        KXAppSettings::instance().autosaveRemix = savedAutosave;
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = wrapperBefore;
        juce::JUCEApplicationBase::createInstance = createInstanceBefore;
        // Signal handlers outlive the application object, so SIGTERM gets its default action back.
        std::signal(SIGTERM, SIG_DFL);
        home.deleteRecursively();
    }

    void start()
    {
        // Created through the registered function, as the framework does it. The window exists
        // only after initialise(), and the helpers below dereference it without a check.
        app.reset(dynamic_cast<KXStandaloneApp*>(juce::JUCEApplicationBase::createInstance()));
        app->initialise({});
        ASSERT_NE(app->getWindow(), nullptr);
    }

    KXStandaloneHolder& holder() { return *app->getWindow()->getHolder(); }
    KXEditor& editor() { return *dynamic_cast<KXEditor*>(holder().getEditor()); }

    int noOutputMessages()
    {
        // Counts the popups still pending that contain the message, so one that was answered no
        // longer counts.
        int n = 0;
        for (const auto& p : holder().getManager().getPopupController().getPendingPopups())
            n += p->message.contains(KXStandaloneHolder::noAudioOutputMessage) ? 1 : 0;
        return n;
    }

    juce::ComboBox& openSettingsDeviceBox()
    {
        // Goes the user's way, by a click on the button, and gives the page 20 ms to appear. The
        // page check is an EXPECT because an ASSERT cannot stand in a function that returns a
        // value.
        editor().headerPanel->settingsButton.triggerClick();
        runMessagesFor(20);
        EXPECT_EQ(editor().getCurrentPage(), KXEditorPage::Settings);
        return *editor().settingsPanel->audioDeviceCombo;
    }

    // The order matters: both overrides take their folders from home, and the application is
    // declared after them, so it is destroyed while they still keep it away from the user's own
    // data.
    juce::File home = testing_support::makeUniqueTempFolder("NoAudioOutput");
    vek::ScopedApplicationDataFolderOverride appDataOverride{home.getChildFile("AppData")};
    KXLibraryLocations::ScopedDefaultLibraryFolderOverride libraryOverride{home.getChildFile("Music")};
    std::unique_ptr<KXStandaloneApp> app;
    bool savedAutosave = false;
    juce::AudioProcessor::WrapperType wrapperBefore{};
    juce::JUCEApplicationBase::CreateInstanceFunction createInstanceBefore = nullptr;
};
} // namespace

TEST_F(NoAudioOutput, TheApplicationSaysOnceThatNothingCanBeHeardAndTheSettingsPageSaysWhy)
{
    start();
    // Whatever this machine offers, the test has no output open.
    holder().getDeviceManager().closeAudioDevice();
    ASSERT_EQ(holder().getDeviceManager().getCurrentAudioDevice(), nullptr);

    // The check runs after a fixed delay; the further 5 seconds only allow for a slow machine, as
    // the wait ends with the first message.
    ASSERT_TRUE(runMessagesUntil([this] { return noOutputMessages() > 0; },
                                 KXStandaloneHolder::audioOutputCheckDelayMs + 5000));
    // Waits for longer than another whole delay, so that a check that repeated itself would show
    // up as a second message.
    runMessagesFor(KXStandaloneHolder::audioOutputCheckDelayMs + 200);
    EXPECT_EQ(noOutputMessages(), 1) << "said once";
    EXPECT_EQ(holder().getManager().getPopupController().getNewestPopup()->type, KXPopupType::emptyError);

    auto& box = openSettingsDeviceBox();
    // Id 0 means that nothing is selected, and then the box shows its replacement text.
    EXPECT_EQ(box.getSelectedId(), 0);
    const auto words = box.getTextWhenNothingSelected();
    // Which of the two texts appears depends on the machine: it may have devices of which none is
    // open, or no device at all.
    EXPECT_TRUE(words == KXSettingsPanel::noAudioOutputOpen || words == KXSettingsPanel::noAudioOutputFound)
        << "the box shows \"" << words << "\"";
}

TEST_F(NoAudioOutput, AnOutputThatOpensInTimeNeedsNoWord)
{
    start();
    auto& devices = holder().getDeviceManager();
    // The fake device type makes the result independent of the machine's hardware. It is added and
    // chosen right after the start, before the delayed check runs.
    devices.addAudioDeviceType(std::make_unique<testing_support::TestOutputDeviceType>());
    devices.setCurrentAudioDeviceType(testing_support::TestOutputDevice::typeName, true);
    ASSERT_NE(devices.getCurrentAudioDevice(), nullptr);

    runMessagesFor(KXStandaloneHolder::audioOutputCheckDelayMs + 500);
    EXPECT_EQ(noOutputMessages(), 0);

    auto& box = openSettingsDeviceBox();
    EXPECT_EQ(box.getText(), testing_support::TestOutputDeviceType::deviceName);
    EXPECT_TRUE(box.getTextWhenNothingSelected().isEmpty());
}

// PLAY without an output: nothing would run, so the button stays PLAY and the word comes again (once
// while it shows). An output that closes while playing stops the transport it ran.
TEST_F(NoAudioOutput, PlayWithoutAnOutputStaysPlayAndSaysSoAgain)
{
    start();
    auto& devices = holder().getDeviceManager();
    devices.closeAudioDevice();
    ASSERT_EQ(devices.getCurrentAudioDevice(), nullptr);
    auto& popups = holder().getManager().getPopupController();
    ASSERT_TRUE(runMessagesUntil([this] { return noOutputMessages() > 0; },
                                 KXStandaloneHolder::audioOutputCheckDelayMs + 5000));
    // Answers every pending popup, so that the count starts from none. The loop ends because an
    // answered popup is no longer returned as the newest.
    while (auto* newest = popups.getNewestPopup())
        popups.answer(newest->id, KXPopupResult::ok);

    auto& transport = editor().headerPanel->transportComponent;
    auto& playhead = holder().getManager().getTransport();
    // The first press brings the message back, and the second finds it still showing and must not
    // add another, so the count is 1 both times.
    for (int press = 0; press < 2; ++press)
    {
        transport.playButton.triggerClick();
        runMessagesFor(20);
        EXPECT_FALSE(playhead.playing.load()) << "press " << press;
        EXPECT_FALSE(transport.playButton.getToggleState()) << "STOP shown with nothing running";
        EXPECT_EQ(noOutputMessages(), 1) << "press " << press;
    }

    devices.addAudioDeviceType(std::make_unique<testing_support::TestOutputDeviceType>());
    devices.setCurrentAudioDeviceType(testing_support::TestOutputDevice::typeName, true);
    ASSERT_NE(devices.getCurrentAudioDevice(), nullptr);
    transport.playButton.triggerClick();
    // The button follows the transport a little later, hence the wait. The transport itself is
    // looked at once the button shows STOP.
    ASSERT_TRUE(runMessagesUntil([&] { return transport.playButton.getToggleState(); }));
    EXPECT_TRUE(playhead.playing.load());

    devices.closeAudioDevice();
    EXPECT_TRUE(runMessagesUntil([&] { return !transport.playButton.getToggleState(); }))
        << "STOP stays shown after the output closed";
    EXPECT_FALSE(playhead.playing.load());
}

// In the standalone application there is no DAW: no tooltip speaks of one, and the transport mode
// speaks of the application's own PLAY.
TEST_F(NoAudioOutput, TheStandalonesTooltipsSpeakOfTheApplication)
{
    start();
    juce::StringArray tips;
    // A std::function, because the lambda calls itself for the children and could not name itself
    // if it were declared with auto.
    std::function<void(juce::Component&)> collect = [&](juce::Component& c)
    {
        if (auto* client = dynamic_cast<juce::TooltipClient*>(&c))
            if (client->getTooltip().isNotEmpty())
                tips.add(client->getTooltip());
        for (auto* child : c.getChildren())
            collect(*child);
    };
    collect(editor());
    // Without this the loop below would pass just as well if no tooltips had been found.
    ASSERT_GT(tips.size(), 10);
    for (const auto& tip : tips)
        EXPECT_FALSE(tip.containsIgnoreCase("DAW")) << tip;
    EXPECT_TRUE(editor().controlPanel->performanceModeButton.getTooltip().contains("application"));
}
