// JUCE's own file chooser dialog, which the instrument's choosers open where no system dialog
// (zenity, kdialog) is installed: found on screen and used with key presses and button clicks.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

#include "testing/MessageLoop.h"

namespace testing_support
{
template <typename T>
T* findChild(juce::Component& parent)
{
    for (auto* c : parent.getChildren())
    {
        if (auto* found = dynamic_cast<T*>(c))
            return found;
        if (auto* found = findChild<T>(*c))
            return found;
    }
    return nullptr;
}

inline juce::TextButton* findButton(juce::Component& parent, const juce::String& text)
{
    for (auto* c : parent.getChildren())
    {
        if (auto* b = dynamic_cast<juce::TextButton*>(c); b != nullptr && b->getButtonText() == text)
            return b;
        if (auto* b = findButton(*c, text))
            return b;
    }
    return nullptr;
}

// The newest modal component of type T, after what is queued has run.
template <typename T>
T* findModal()
{
    runMessagesFor(20);
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* c = dynamic_cast<T*>(modal.getModalComponent(i)))
            return c;
    return nullptr;
}

struct ChooserDialog
{
    juce::FileChooserDialogBox* box = nullptr;
    juce::FileBrowserComponent* browser = nullptr;
    juce::TextEditor* fileField = nullptr; // the "file:" box under the list

    static ChooserDialog find()
    {
        ChooserDialog d;
        d.box = findModal<juce::FileChooserDialogBox>();
        if (d.box != nullptr)
            d.browser = findChild<juce::FileBrowserComponent>(*d.box);
        if (d.browser != nullptr)
            for (auto* c : d.browser->getChildren())
                if (auto* t = dynamic_cast<juce::TextEditor*>(c))
                    d.fileField = t;
        return d;
    }

    explicit operator bool() const { return fileField != nullptr; }

    // Replaces the file field's text key by key, as typing does (a read-only field takes nothing).
    void type(const juce::String& text)
    {
        fileField->setHighlightedRegion({0, fileField->getTotalNumChars()});
        for (auto p = text.getCharPointer(); !p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            fileField->keyPressed(juce::KeyPress((int)c, juce::ModifierKeys(), c));
        }
        runMessagesFor(20);
    }

    // Closes the dialog as its Cancel button does on screen (a page that is not on screen does not see
    // the dialog hide).
    void cancel()
    {
        box->exitModalState(0);
        runMessagesFor(30);
    }

    // Clicks a button of the dialog ("Open", "Save"); false when it is missing or disabled.
    bool press(const juce::String& text)
    {
        auto* b = findButton(*box, text);
        if (b == nullptr || !b->isEnabled())
            return false;
        b->triggerClick();
        runMessagesFor(30);
        return true;
    }
};

// HOME pointed at another folder while it lives: the folders the system names (documents, music,
// pictures) follow it.
struct ScopedHome
{
    explicit ScopedHome(const juce::File& folder) : saved(juce::String::fromUTF8(std::getenv("HOME")))
    {
        folder.createDirectory();
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedHome() { setenv("HOME", saved.toRawUTF8(), 1); }
    const juce::String saved;
};
} // namespace testing_support
