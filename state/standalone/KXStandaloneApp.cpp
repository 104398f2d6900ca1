// The standalone application: the application object and its main window. Built into the standalone
// program (and the end-to-end test) only; the holder it drives lives with the shared code.

#include "state/standalone/KXStandaloneApp.h"

#include <csignal>

#include "state/KXManager.h"
#include "support/ThreadPool.h"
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

// How long the program lingers at its end for work that teardown left running.
constexpr int leftBehindAtExitMs = 10000;
} // namespace

KXStandaloneWindow::KXStandaloneWindow(const juce::String& title)
    : juce::DocumentWindow(title, juce::Colour(0xFF252533),
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true)
{
}

KXStandaloneWindow::~KXStandaloneWindow()
{
    clearContentComponent();
    holder.reset();
}

void KXStandaloneWindow::setHolder(std::unique_ptr<KXStandaloneHolder> newHolder)
{
    holder = std::move(newHolder);
    setUsingNativeTitleBar(false);
    if (auto* editor = holder->getEditor())
        setContentNonOwned(editor, true);
    centreWithSize(getWidth(), getHeight());
}

void KXStandaloneWindow::closeButtonPressed()
{
    juce::JUCEApplicationBase::quit();
}

//==============================================================================
KXStandaloneApp::KXStandaloneApp()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    std::signal(SIGTERM, onTerminationSignal);
}

const juce::String KXStandaloneApp::getApplicationName()
{
    return kx::ProductName;
}

void KXStandaloneApp::initialise(const juce::String&)
{
    window = std::make_unique<KXStandaloneWindow>(getApplicationName());
    window->setHolder(std::make_unique<KXStandaloneHolder>());
    window->setVisible(true);
    startTimer(200);
}

void KXStandaloneApp::shutdown()
{
    stopTimer();
    if (window != nullptr)
        if (auto* holder = window->getHolder())
            holder->saveState();
    window.reset();
    // Teardown leaves a job behind only when it outlasts a short wait, e.g. the library index that
    // names a freshly imported pack, written once the pack has reached a slow disk. The window is
    // gone; the program lingers a little while such work finishes, rather than cutting it short.
    vek::ThreadPool::waitForLeftBehind(leftBehindAtExitMs);
}

void KXStandaloneApp::systemRequestedQuit()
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

void KXStandaloneApp::resumed()
{
    if (window == nullptr)
        return;
    if (auto* holder = window->getHolder())
    {
        holder->getManager().getPresetManager().updateContent();
        holder->getManager().getSampleManager().updateContent();
    }
}

void KXStandaloneApp::timerCallback()
{
    if (terminationRequested == 0)
        return;
    terminationRequested = 0;
    systemRequestedQuit();
}
