#pragma once

#include "state/KXPopupController.h"
#include "ui/shell/KXButton.h"

#include <functional>
#include <memory>
#include <vector>

// Wraps a popup answer so that it runs only while owner still exists. The popup queue outlives the
// editor, so a panel that asks a question must not be reached by the answer after it has gone.
std::function<void(int)> answerWhileAlive(juce::Component& owner, std::function<void(int)> onResult);

// Shows the popup queue over the editor: dims everything behind it and stacks the queued popups at
// one place, the newest in front. Buttons, their keyboard shortcuts and a click beside the popups
// answer the newest popup through the queue. Message thread only.
class KXPopupView : public juce::Component, private KXPopupController::Listener, private juce::AsyncUpdater
{
public:
    class Popup;

    // The look of the file lists inside popups.
    class FileListLAF : public juce::LookAndFeel_V4
    {
    public:
        void fillTextEditorBackground(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    };

    explicit KXPopupView(KXPopupController& controller);
    ~KXPopupView() override;

    // Lays the queued popups out and shows them; nothing while the view has no parent.
    void showPendingPopups();

    int getNumPopups() const { return (int)popups.size(); }
    Popup* getNewestPopup() const { return popups.empty() ? nullptr : popups.back().get(); }

    void paint(juce::Graphics&) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent&) override;
    bool keyPressed(const juce::KeyPress&) override;

private:
    void popupAdded(const KXPopupController::Popup&) override;
    void popupListChanged(const KXPopupController::Popup&) override;
    void popupRemoved(uint32_t id) override;
    void handleAsyncUpdate() override;

    void addPopupComponent(const KXPopupController::Popup&);

    KXPopupController& controller;
    FileListLAF fileListLAF;
    std::vector<std::unique_ptr<Popup>> popups; // oldest first
    // Answered popups wait here, out of sight, until the click that answered them has returned.
    std::vector<std::unique_ptr<Popup>> closed;

    JUCE_DECLARE_NON_COPYABLE(KXPopupView)
};

// One popup: title band, message, optional file list or progress bar, and its button rows.
class KXPopupView::Popup : public juce::Component
{
public:
    using Role = KXPopupButton::Role;

    Popup(KXPopupView& view, const KXPopupController::Popup& model);
    ~Popup() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress&) override;

    void setFileListText(const juce::String& text);
    // The button of a role; for choices, the first choice.
    KXTextButton* getButton(Role role) const;
    const std::vector<std::unique_ptr<KXTextButton>>& getExtraButtons() const { return extraButtons; }
    juce::TextEditor* getFileList() const { return fileList.get(); }
    juce::ProgressBar* getProgressBar() const { return progressBar.get(); }
    juce::Rectangle<float> getTextArea() const { return textArea; }
    // Where the message is set: the text area without its side margins.
    juce::Rectangle<float> getMessageArea() const;
    const juce::AttributedString& getText() const { return text; }

    const uint32_t id;
    const KXPopupType type;

private:
    void addButton(std::unique_ptr<KXTextButton>& slot, const KXPopupButton& button);
    // The controller's height, which all sizes follow.
    float referenceHeight() const;

    KXPopupView& view;
    juce::String title;
    juce::AttributedString text;
    juce::Rectangle<float> textArea;
    std::unique_ptr<KXTextButton> okButton, yesButton, noButton, cancelButton;
    std::vector<std::unique_ptr<KXTextButton>> extraButtons;
    std::unique_ptr<juce::TextEditor> fileList;
    double idleProgress = 0.0; // shown when a progress popup comes without a value
    std::unique_ptr<juce::ProgressBar> progressBar;
    int rowHeight = 0;
};
