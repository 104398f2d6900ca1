#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/shell/KXButton.h"

class KXPresetManager;
class KXLibraryPanel;

// The first-run prompt over the editor's content: it offers to install the factory sound set (from
// the build's own copy, or downloaded from a content host when one is set), shows the progress, and
// can be skipped. The content library does the work;
// the panel starts, cancels and watches it. Only one download runs: the download button stays
// disabled while one is under way, also when the library brings the prompt back.
class KXFactoryPanel : public juce::Component, private juce::Timer
{
public:
    KXFactoryPanel(KXPresetManager& presetManager, KXLibraryPanel& libraryPanel, juce::ColourGradient& gradient);
    ~KXFactoryPanel() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    // The library's factory-download row: the prompt comes back, offering the download (or showing
    // the one that runs), with "Cancel" as the second button.
    void offerDownload();

    KXTextButton downloadButton{juce::Colours::transparentBlack};
    KXTextButton skipButton{juce::Colours::transparentBlack};
    juce::ProgressBar& getProgressBar() { return *progressBar; }
    // What the progress bar shows: the content library's value, read on the message thread.
    double getShownProgress() const { return shownProgress; }
    // The prompt's line that states how large the set to be installed is.
    const juce::String& getSizeLine() const { return sizeLine; }

    // The size in bytes of the set the download would install: the configured size, else the size of
    // the pack file it comes from when that is on this machine; 0 when it is not known.
    static juce::int64 getSetSize();
    static juce::String describeSetSize(juce::int64 bytes);
    // Whether the set comes from the copy the build ships rather than from a content host.
    static bool installsOwnCopy();
    // The prompt's text below its title: three lines on what happens, three on skipping.
    juce::StringArray getLines() const;

private:
    void download();
    void skip();
    void importFinished(bool success);
    void showDownloading(bool downloading);
    void timerCallback() override;

    KXPresetManager& presetManager;
    juce::Component::SafePointer<KXLibraryPanel> libraryPanel;
    double shownProgress = 0.0;
    const bool ownCopy;
    const juce::String sizeLine;
    std::unique_ptr<juce::ProgressBar> progressBar;
    juce::ColourGradient& gradient;
};
