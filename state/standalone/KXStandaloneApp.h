#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "state/KXStandaloneHolder.h"

// The standalone application's main window: shows the holder's editor and owns the holder.
class KXStandaloneWindow : public juce::DocumentWindow
{
public:
    explicit KXStandaloneWindow(const juce::String& title);
    ~KXStandaloneWindow() override;

    void setHolder(std::unique_ptr<KXStandaloneHolder> newHolder);
    KXStandaloneHolder* getHolder() { return holder.get(); }

    // The window's own close button quits at once.
    void closeButtonPressed() override;

private:
    std::unique_ptr<KXStandaloneHolder> holder;
};

// The standalone application object. The program's entry (KXStandaloneMain.cpp) hands it to the
// framework; the end-to-end test builds the same object in-process and calls initialise and shutdown
// as the framework does.
class KXStandaloneApp : public juce::JUCEApplication, private juce::Timer
{
public:
    KXStandaloneApp();

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void suspended() override {}
    void resumed() override;

    KXStandaloneWindow* getWindow() { return window.get(); }

private:
    void timerCallback() override;

    std::unique_ptr<KXStandaloneWindow> window;
};
