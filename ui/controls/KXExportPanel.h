#pragma once

#include <array>
#include <functional>
#include <memory>

#include "engine/track/KXTrack.h"
#include "ui/controls/KXExtraPanelButtonLAF.h"
#include "ui/shell/KXButton.h"

class KXManager;
class KXOfflineProcessor;
class KXPlayhead;

// Starts a drag of files out of the window; finished runs when the system drag ends. The export
// buttons use the framework's external drag unless a test puts its own starter here.
using KXFileDragStarter =
    std::function<void(const juce::StringArray& files, juce::Component* source, std::function<void()> finished)>;

// Pressing it renders the loop (index 0) or track 1..8 into a new WAV file in "Exported Loops"; when the
// render finishes while the button is still held, the file is dragged out of the window. Releasing it
// earlier cancels the render it started.
class KXAudioExportButton : public juce::Button, private juce::Timer
{
public:
    KXAudioExportButton(KXManager& manager, int index);

    void mouseDown(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

    bool isRenderAnimating() const { return renderAnimating; }
    bool isDragging() const { return dragging; }
    juce::File getLastFile() const { return lastFile; }

    KXFileDragStarter startDrag;

private:
    void timerCallback() override;
    void renderFinished();

    const uint8_t index;
    KXManager& manager;
    KXOfflineProcessor& offlineProcessor;
    KXPlayhead& playhead;
    juce::ColourGradient loopGradient;
    bool renderAnimating = false;
    bool dragging = false;
    juce::File lastFile;
};

// Dragging it out of its bounds writes the loop's (index 0) or track 1..8's notes as a standard MIDI
// file in the temporary folder, once per drag, and drags that file out of the window.
class KXMidiExportButton : public juce::Button
{
public:
    KXMidiExportButton(KXManager& manager, int index);

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

    juce::File getLastFile() const { return lastFile; }

    KXFileDragStarter startDrag;

private:
    KXManager& manager;
    const uint8_t index;
    bool fileWritten = false; // in this press
    juce::File lastFile;
};

// The export page: an audio and a MIDI drag-out button for each track and for the whole loop, the two
// save dialogs and the keep-tails toggle.
class KXExportPanel : public juce::Component, private KXTrack::Listener
{
public:
    explicit KXExportPanel(KXManager& manager);
    ~KXExportPanel() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    // Escape asks for the page to be closed; the page takes the keyboard focus when it is shown.
    bool keyPressed(const juce::KeyPress&) override;
    void visibilityChanged() override;

    // Clicks the close trigger: whoever shows the page listens to it and closes the page.
    void requestClose();

    // What a confirmed dialog does with the chosen file: the whole loop as audio or as MIDI. Every
    // failure is reported through the popup queue; an existing file is replaced only by a complete one.
    void exportToFile(bool audio, const juce::File& file);
    // The folder the next dialog proposes.
    juce::File getDialogFolder() const;

private:
    KXManager& manager;
    KXExtraPanelButtonLAF buttonLookAndFeel;

public:
    std::array<std::unique_ptr<KXAudioExportButton>, NumTracks> audioButtons;
    std::array<std::unique_ptr<KXMidiExportButton>, NumTracks> midiButtons;
    std::unique_ptr<KXAudioExportButton> loopAudioButton;
    std::unique_ptr<KXMidiExportButton> loopMidiButton;
    std::unique_ptr<KXDrawableButton> keepTailsToggle;
    std::unique_ptr<juce::TextButton> exportAudioFileButton;
    std::unique_ptr<juce::TextButton> exportMidiFileButton;
    // Never shown: the panel clicks it when it wants its page closed.
    std::unique_ptr<KXDrawableButton> closeTrigger;

private:
    void colourChanged(uint8_t track, uint8_t, uint8_t) override;
    void openDialog(bool audio);

    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::File lastExportFolder;
};
