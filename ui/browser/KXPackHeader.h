#pragma once

#include "ui/browser/KXLibraryPanel.h"
#include "ui/browser/KXPresetRowLooks.h"

// Above the preset list in the pack view: the shown pack's picture, name, author and description,
// each edited in place (an edit button opens its editor; Return or leaving it commits, Escape puts
// the old text back). With no pack yet (the "Create New Pack +" row) it collects the same and a
// committed name creates the pack. The author is never filled in from the computer's account: a new
// pack asks for it.
class KXLibraryPanel::PackHeader : public juce::Component, private KXPresetManager::Listener
{
public:
    class BackgroundImage;

    explicit PackHeader(KXLibraryPanel& panel);
    ~PackHeader() override;

    // Follows the preset browser's pack (only in the pack view).
    void browserFolderChanged() override;
    void packImageChanged(int16_t packIndex) override;

    // A click on a closed field's text or placeholder opens its editor.
    void mouseDown(const juce::MouseEvent&) override;
    void mouseMove(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;
    void resized() override;

    // The picture chooser's answer.
    void chosenPicture(const juce::File& file);
    void updatePictureButtons();

    std::unique_ptr<BackgroundImage> background;
    juce::ImageComponent picture;
    KXDrawableButton addPictureButton{juce::Colours::transparentBlack};
    KXDrawableButton removePictureButton{juce::Colours::transparentBlack};
    KXDrawableButton editNameButton{juce::Colours::transparentBlack};
    KXDrawableButton editAuthorButton{juce::Colours::transparentBlack};
    KXDrawableButton editDescriptionButton{juce::Colours::transparentBlack};
    juce::TextEditor nameEditor, authorEditor, descriptionEditor;
    int labelHeight = 0;
    juce::String pendingPictureFile;
    juce::Image pendingPicture;

private:
    bool hasPack() const;
    KXPackRecord* currentPack() const; // under the content lock of the caller
    void openEditor(juce::TextEditor& editor);
    juce::TextEditor* closedFieldAt(juce::Point<int> position);
    void commitName();
    void commitAuthor();
    void commitDescription();
    void cancelEditor(juce::TextEditor& editor);
    void drawEditorText(juce::Graphics&, const juce::TextEditor&, const juce::String& placeholder, bool multiLine);

    KXLibraryPanel& panel;
    KXPresetManager& presets;
    KXFileNameFilter nameFilter;
    juce::String textBeforeEdit; // of the editor that is open
};

class KXLibraryPanel::PackHeader::BackgroundImage : public juce::ImageComponent
{
public:
    explicit BackgroundImage(PackHeader& h) : header(h)
    {
        setBufferedToImage(true);
        setInterceptsMouseClicks(false, false);
    }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff1c1c26)); }

    PackHeader& header;
};
