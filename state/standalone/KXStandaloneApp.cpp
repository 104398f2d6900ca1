// The standalone application: the application object, its main window and the program's entry.
// Built into the standalone program only; the holder it drives lives with the shared code.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>

#include "state/KXManager.h"
#include "state/KXStandaloneHolder.h"
#include "support/tables/KXTextTables.h"

namespace
{
// A termination request from the system (SIGTERM, e.g. a session logging out) is answered like a
// quit from the desktop: open dialogs are dismissed first and the settings are saved.
volatile std::sig_atomic_t terminationRequested = 0;

extern "C" void onTerminationSignal(int)
{
    terminationRequested = 1;
}
} // namespace

class KXStandaloneWindow : public juce::DocumentWindow
{
public:
    explicit KXStandaloneWindow(const juce::String& title)
        : juce::DocumentWindow(title, juce::Colour(0xFF252533),
                               juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true)
    {
    }

    void setHolder(std::unique_ptr<KXStandaloneHolder> newHolder)
    {
        holder = std::move(newHolder);
        setUsingNativeTitleBar(false);
        if (auto* editor = holder->getEditor())
            setContentNonOwned(editor, true);
        centreWithSize(getWidth(), getHeight());
    }

    KXStandaloneHolder* getHolder() { return holder.get(); }

    // The window's own close button quits at once.
    void closeButtonPressed() override { juce::JUCEApplicationBase::quit(); }

    ~KXStandaloneWindow() override
    {
        clearContentComponent();
        holder.reset();
    }

private:
    std::unique_ptr<KXStandaloneHolder> holder;
};

class KXStandaloneApp : public juce::JUCEApplication, private juce::Timer
{
public:
    KXStandaloneApp()
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
        std::signal(SIGTERM, onTerminationSignal);
    }

    const juce::String getApplicationName() override { return kx::ProductName; }
    const juce::String getApplicationVersion() override { return "4.0.9"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        window = std::make_unique<KXStandaloneWindow>(getApplicationName());
        window->setHolder(std::make_unique<KXStandaloneHolder>());
        window->setVisible(true);
        startTimer(200);
    }

    void shutdown() override
    {
        stopTimer();
        if (window != nullptr)
            if (auto* holder = window->getHolder())
                holder->saveState();
        window.reset();
    }

    void systemRequestedQuit() override
    {
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay(100,
                                        []
                                        {
                                            if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                app->systemRequestedQuit();
                                        });
            return;
        }
        quit();
    }

    void suspended() override {}

    void resumed() override
    {
        if (window == nullptr)
            return;
        if (auto* holder = window->getHolder())
        {
            holder->getManager().getPresetManager().updateContent();
            holder->getManager().getSampleManager().updateContent();
        }
    }

private:
    void timerCallback() override
    {
        if (terminationRequested == 0)
            return;
        terminationRequested = 0;
        systemRequestedQuit();
    }

    std::unique_ptr<KXStandaloneWindow> window;
};

JUCE_CREATE_APPLICATION_DEFINE(KXStandaloneApp)
