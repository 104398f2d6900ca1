// Keys typed into a text field of the editor stay in that field: none reaches the shortcuts (space for
// PLAY, command-Z for undo, a focused button's Return), and a click on a closed pack field opens it.
//
// The editor sits in a window of its own, as inside a host or the standalone window, and every key
// goes through that window's peer as the windowing system delivers it: the press, then the key-down
// and key-up state changes. Button shortcuts listen on the window (the top-level component); the
// test listens there too, so a key that would reach a shortcut is heard.
#include <gtest/gtest.h>

#include <functional>

#include "testing/EditorFixture.h"
#include "ui/browser/KXPackHeader.h"

using testing_support::runMessagesFor;
using testing_support::runMessagesUntil;

namespace
{
// What reaches the place where the button shortcuts listen.
struct ShortcutLayer : juce::KeyListener
{
    bool keyPressed(const juce::KeyPress& key, juce::Component*) override
    {
        heard.push_back("press " + key.getTextDescription());
        return false;
    }
    // Only a key-down makes a shortcut button count as pressed; its click follows on the release.
    bool keyStateChanged(bool isKeyDown, juce::Component*) override
    {
        if (isKeyDown)
            heard.push_back("key down");
        return false;
    }
    std::vector<juce::String> heard;
};

class EditorKeys : public testing_support::EditorFixture
{
protected:
    void SetUp() override
    {
        // As in the standalone application, where this was met: the windowing layer then also takes
        // the X errors a window without a window manager raises, rather than ending the process.
        createInstanceBefore = juce::JUCEApplicationBase::createInstance;
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
        EditorFixture::SetUp();
        // Made as the standalone application makes its window.
        windowHolder = std::make_unique<juce::DocumentWindow>(
            "Brevonix", juce::Colour(0xff252533),
            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true);
        auto& e = openEditor();
        // The first-run prompt of the factory set would cover the pages.
        if (e.factoryPanel != nullptr)
            e.factoryPanel->setVisible(false);
        window().setUsingNativeTitleBar(false);
        window().setContentNonOwned(&e, true);
        window().setVisible(true);
        window().addKeyListener(&shortcuts);
        // The instrument's own transport, so that space is PLAY's shortcut as in the standalone.
        model().getTransport().setSyncToHost(false, true);
        runMessagesFor(50);
        ASSERT_NE(window().getPeer(), nullptr);
        // The window takes the keyboard before the test begins, and the focus events it brings
        // are over (a late focus loss would close an open pack field).
        // Other tests' windows on the same display may take the keyboard meanwhile, so it is asked
        // for again now and then.
        auto askedAt = juce::Time::getMillisecondCounter() - 1000;
        ASSERT_TRUE(runMessagesUntil(
            [this, &askedAt]
            {
                if (window().getPeer()->isFocused())
                    return true;
                if (juce::Time::getMillisecondCounter() - askedAt >= 100)
                {
                    window().toFront(true);
                    askedAt = juce::Time::getMillisecondCounter();
                }
                return false;
            },
            15000));
        runMessagesFor(300);
    }

    void TearDown() override
    {
        window().removeKeyListener(&shortcuts);
        window().clearContentComponent();
        windowHolder.reset();
        EditorFixture::TearDown();
        juce::JUCEApplicationBase::createInstance = createInstanceBefore;
    }

    juce::DocumentWindow& window() { return *windowHolder; }
    KXEditor& ed() { return *dynamic_cast<KXEditor*>(editor.get()); }

    // One key as the windowing system delivers it.
    void type(const juce::KeyPress& key)
    {
        auto* peer = window().getPeer();
        juce::ModifierKeys::currentModifiers = key.getModifiers();
        peer->handleKeyUpOrDown(true);
        peer->handleKeyPress(key);
        juce::ModifierKeys::currentModifiers = {};
        peer->handleKeyUpOrDown(false);
    }

    // The same pointer press and release the windowing system delivers, at a point of target.
    void click(juce::Component& target, juce::Point<int> local)
    {
        auto* peer = window().getPeer();
        const auto at = window().getLocalPoint(&target, local.toFloat());
        time += 1000; // a click of its own, not the second of a double-click
        for (auto mods : {juce::ModifierKeys(), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                          juce::ModifierKeys()})
        {
            time += 50;
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                   juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation, time);
        }
    }

    // Pages slide through a stand-in image that takes the clicks and hides the page until it is done.
    static void settle()
    {
        ASSERT_TRUE(
            runMessagesUntil([] { return !juce::Desktop::getInstance().getAnimator().isAnimating(); }));
    }

    void openLibrary(bool savePanel)
    {
        auto& header = *ed().headerPanel;
        EditorFixture::click(savePanel ? (juce::Button&)header.presetController.saveButton
                                       : (juce::Button&)header.presetController.presetButton);
        ASSERT_EQ(ed().getCurrentPage(), KXEditorPage::Library);
        settle();
    }

    void openNewPackForm()
    {
        openLibrary(false);
        model().getPresetManager().setBrowserFolder(KXPresetManager::Pack, -1);
        runMessagesFor(20);
        ed().libraryPanel->packHeader->browserFolderChanged();
        // The page slides in through a stand-in image that takes the clicks until it is done.
        ASSERT_TRUE(
            runMessagesUntil([] { return !juce::Desktop::getInstance().getAnimator().isAnimating(); }));
        ASSERT_TRUE(ed().libraryPanel->packHeader->isShowing());
    }

    static juce::TextEditor* focusedTextField()
    {
        return dynamic_cast<juce::TextEditor*>(juce::Component::getCurrentlyFocusedComponent());
    }

    juce::JUCEApplicationBase::CreateInstanceFunction createInstanceBefore = nullptr;
    std::unique_ptr<juce::DocumentWindow> windowHolder;
    ShortcutLayer shortcuts;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace

TEST_F(EditorKeys, NoKeyTypedIntoAFocusedTextFieldReachesAShortcut)
{
    auto& e = ed();
    // An undo step that command-Z would take back.
    model().getActionManager().startAction();
    model().getTrack(0)->setVolume(0.2f, true, false);
    model().getActionManager().endAction();

    struct Case
    {
        const char* name;
        std::function<void()> open; // the field's page, and the field itself
        std::function<juce::TextEditor*()> field;
    };
    auto& pack = *e.libraryPanel->packHeader;
    const Case cases[] = {
        {"tempo box", [&] { e.headerPanel->transportComponent.tempoSlider.showTextBox(); },
         [&]() -> juce::TextEditor*
         {
             for (auto* child : e.headerPanel->transportComponent.tempoSlider.getChildren())
                 if (auto* box = dynamic_cast<juce::Label*>(child))
                     return box->getCurrentTextEditor();
             return nullptr;
         }},
        {"library search", [&] { openLibrary(false); },
         [&] { return &e.libraryPanel->searchBox->textField; }},
        {"preset name to save", [&] { openLibrary(true); },
         [&] { return &e.libraryPanel->savePresetPanel->nameField; }},
        {"pack name",
         [&]
         {
             openNewPackForm();
             pack.editNameButton.onClick();
         },
         [&] { return &pack.nameEditor; }},
        {"pack description",
         [&]
         {
             openNewPackForm();
             pack.editDescriptionButton.onClick();
         },
         [&] { return &pack.descriptionEditor; }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.open();
        // The focus may move once more while a page settles: the field takes it back.
        ASSERT_TRUE(runMessagesUntil(
            [&]
            {
                if (auto* f = c.field(); f != nullptr && focusedTextField() != f)
                    f->grabKeyboardFocus();
                return c.field() != nullptr && focusedTextField() == c.field();
            }))
            << "the field did not take the focus";
        ASSERT_TRUE(e.isParentOf(c.field()));

        const auto undoHead = model().getActionManager().getHead();
        shortcuts.heard.clear();
        type(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 'z'));
        type(juce::KeyPress(juce::KeyPress::spaceKey, {}, ' '));
        type(juce::KeyPress(juce::KeyPress::returnKey));

        EXPECT_TRUE(shortcuts.heard.empty()) << "reached the shortcuts: " << shortcuts.heard.front();
        EXPECT_FALSE(model().getTransport().playing.load()) << "space started playback";
        EXPECT_EQ(model().getActionManager().getHead(), undoHead) << "command-Z undid the instrument";
        EXPECT_EQ(e.libraryPanel->fileChooser, nullptr) << "Return opened a chooser";

        // Back to the main view for the next field.
        if (auto* still = focusedTextField())
            still->giveAwayKeyboardFocus();
        if (e.getCurrentPage() == KXEditorPage::Library)
            EditorFixture::click(e.headerPanel->presetController.presetButton);
        settle();
    }
}

// Outside a text field the shortcuts still work: the layer the test listens on hears space.
TEST_F(EditorKeys, WithoutAFocusedTextFieldSpaceStillReachesTheShortcuts)
{
    juce::Component::unfocusAllComponents();
    type(juce::KeyPress(juce::KeyPress::spaceKey, {}, ' '));
    EXPECT_FALSE(shortcuts.heard.empty());
}

TEST_F(EditorKeys, AClickOnAnEmptyPackFieldEditsItAndSpaceGoesIntoIt)
{
    openNewPackForm();
    auto& h = *ed().libraryPanel->packHeader;
    ASSERT_TRUE(h.nameEditor.isEmpty());
    ASSERT_FALSE(h.nameEditor.isVisible());

    struct Case
    {
        const char* where;
        juce::TextEditor& field;
        juce::Point<int> at; // in the header, on the closed field's placeholder
    };
    const Case cases[] = {
        {"name placeholder", h.nameEditor, {h.nameEditor.getX() + 5, h.nameEditor.getBounds().getCentreY()}},
        {"description placeholder", h.descriptionEditor,
         h.descriptionEditor.getPosition() + juce::Point<int>(8, 8)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.where);
        click(h, c.at);
        // Looked at as the click left it, before the windowing system's own focus events come in.
        ASSERT_TRUE(c.field.isVisible()) << "the click did not open the field";
        ASSERT_EQ(focusedTextField(), &c.field);

        // Space is PLAY's shortcut: typed here it is text.
        shortcuts.heard.clear();
        type(juce::KeyPress(juce::KeyPress::spaceKey, {}, ' '));
        EXPECT_EQ(c.field.getText(), " ");
        EXPECT_TRUE(shortcuts.heard.empty());
        EXPECT_FALSE(model().getTransport().playing.load());
        c.field.onEscapeKey();
    }
}
