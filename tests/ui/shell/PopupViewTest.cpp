// The popup view over the editor: every catalogue entry lays out with its buttons, clicks beside
// the popups and keyboard shortcuts answer as the catalogue says, popups from other threads appear.
#include "ui/shell/KXPopupView.h"

#include <gtest/gtest.h>

#include <atomic>

#include <thread>

#include "testing/MessageLoop.h"

using testing_support::runMessagesFor;
using testing_support::runMessagesUntil;
using Role = KXPopupButton::Role;

namespace
{
// Runs a real queue and view inside a plain window component. Answers are logged in results, so a
// test can check which answer came, how often, and that none came.
struct PopupViewFixture : ::testing::Test
{
    PopupViewFixture()
    {
        window.setSize(1024, 768);
        // addChildComponent() leaves the view hidden. When a test finds it visible, a popup has
        // made it so.
        window.addChildComponent(*view);
        view->setBounds(1, 1, 1022, 766);
    }

    // The callback appends instead of overwriting, so a second answer to one popup would show up
    // as an extra entry. The address of progress is passed for all types, whether or not they have
    // a bar.
    void add(KXPopupType type, const juce::String& text = "argument")
    {
        queue.addPopupMessage(type, text, [this](int r) { results.push_back(r); }, &progress);
    }

    // A single, unmoved press whose position is relative to c. It is handed straight to the
    // handler, so no hit testing decides which component receives it.
    juce::MouseEvent pressAt(juce::Component& c, juce::Point<float> p)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                0.0f, &c, &c, now, p, now, 1, false);
    }

    // The queue is declared before the view and so outlives it; the view refers to the queue until
    // it is destroyed. The view also goes before the window that is its parent.
    KXPopupController queue;
    juce::Component window;
    std::unique_ptr<KXPopupView> view = std::make_unique<KXPopupView>(queue);
    std::vector<int> results;
    std::atomic<double> progress{0.25};
};

// Bounds are relative to the parent, so this is only meaningful for two components with the same
// parent, such as the buttons of one popup.
bool overlaps(const juce::Component& a, const juce::Component& b)
{
    return a.getBounds().intersects(b.getBounds());
}
} // namespace

TEST_F(PopupViewFixture, EveryTypeLaysOutItsButtonsBelowItsMessage)
{
    const int H = view->getHeight();
    // Walks the enum by number, so a type added before NumPopupTypes is covered without a change
    // here.
    for (int t = 0; t < NumPopupTypes; ++t)
    {
        const auto type = (KXPopupType)t;
        const auto& entry = KXPopupController::catalogue(type);
        add(type);
        auto* popup = view->getNewestPopup();
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(view->isVisible());
        SCOPED_TRACE(t);

        // Pack removal has two stacked rows for its choices, each 4.44 % of the view's height.
        // With a height of 766 a normal popup is 212 pixels high (212.79 truncated) and this one
        // 280 (280.82 truncated). The cast comes after the sum, so the parts must not be rounded
        // separately.
        const int extraRows = type == KXPopupType::confirmRemovePack ? 2 : 0;
        EXPECT_EQ(popup->getWidth(), view->getWidth() / 2);
        EXPECT_EQ(popup->getHeight(), (int)((float)H * 27.78f / 100.0f + (float)extraRows * (float)H * 4.44f / 100.0f));

        std::vector<juce::Component*> buttons;
        for (int i = 0; i < entry.numButtons; ++i)
        {
            const auto& b = entry.buttons[(size_t)i];
            // Choice buttons are looked up by position and the others by role. The same index
            // serves the catalogue and the extra buttons, so this relies on choices standing first
            // in a type's list.
            juce::Component* c = b.role == Role::choice ? (juce::Component*)popup->getExtraButtons()[(size_t)(i)].get()
                                                         : (juce::Component*)popup->getButton(b.role);
            ASSERT_NE(c, nullptr) << b.caption;
            EXPECT_TRUE(c->isVisible());
            EXPECT_FALSE(c->getBounds().isEmpty()) << b.caption;
            EXPECT_TRUE(popup->getLocalBounds().contains(c->getBounds())) << b.caption;
            EXPECT_GE((float)c->getY(), popup->getTextArea().getBottom()) << b.caption;
            buttons.push_back(c);
        }
        for (size_t i = 0; i < buttons.size(); ++i)
            for (size_t j = i + 1; j < buttons.size(); ++j)
                EXPECT_FALSE(overlaps(*buttons[i], *buttons[j]));

        EXPECT_EQ(popup->getFileList() != nullptr, entry.hasFileList());
        EXPECT_EQ(popup->getProgressBar() != nullptr, entry.hasProgressBar);
        // A file list or bar may start anywhere from the top of the text area, since it can share
        // that space with the message, but it must end above the first button. A type that has one
        // therefore needs at least one button.
        for (juce::Component* extra : {(juce::Component*)popup->getFileList(), (juce::Component*)popup->getProgressBar()})
            if (extra != nullptr)
            {
                EXPECT_FALSE(extra->getBounds().isEmpty());
                EXPECT_GE((float)extra->getY(), popup->getTextArea().getY());
                EXPECT_LE(extra->getBottom(), buttons.front()->getY());
            }

        // Taking the popup away before the next type is added keeps each layout check to one popup
        // and shows that the view hides after every one of them.
        queue.removePopupMessage(type, 0);
        EXPECT_EQ(view->getNumPopups(), 0);
        EXPECT_FALSE(view->isVisible()) << "the last popup takes the dimming with it";
    }
}

TEST_F(PopupViewFixture, TheTwoChoicesOfPackRemovalStackAboveCancel)
{
    // The order is checked by y alone: first choice, second choice, then Cancel at the bottom.
    add(KXPopupType::confirmRemovePack);
    auto* popup = view->getNewestPopup();
    const auto& extras = popup->getExtraButtons();
    ASSERT_EQ(extras.size(), 2u);
    EXPECT_EQ(extras[0]->getButtonText(), "DELETE IMPORTED SAMPLES + USER PRESETS");
    EXPECT_LT(extras[0]->getY(), extras[1]->getY());
    EXPECT_LT(extras[1]->getY(), popup->getButton(Role::cancel)->getY());
}

TEST_F(PopupViewFixture, AClickBesideThePopupsAnswersAsTheCatalogueSays)
{
    struct Case
    {
        KXPopupType type;
        // An empty list means that the click is ignored and the popup stays. The value itself
        // varies: a pack removal reports -1 here, while deleting a preset reports 0.
        std::vector<int> expected;
    };
    const Case cases[] = {
        {KXPopupType::packImportError, {0}},       {KXPopupType::confirmDeletePreset, {0}},
        {KXPopupType::confirmRemovePack, {-1}},    {KXPopupType::confirmTransferLibrary, {-1}},
        {KXPopupType::emptyWarning, {0}},          {KXPopupType::transferringLibrary, {}},
        {KXPopupType::exportingPack, {}},
    };
    for (const auto& c : cases)
    {
        results.clear();
        add(c.type);
        // The point is close to the view's top left corner. The event goes to the view itself, as
        // a click that no popup has taken would.
        view->mouseDown(pressAt(*view, {2.0f, 2.0f}));
        runMessagesFor(30);
        EXPECT_EQ(results, c.expected) << (int)c.type;
        if (!c.expected.empty())
            EXPECT_EQ(view->getNumPopups(), 0);
        // Removes the popups that ignored the click, so that the next case starts with none. The 5
        // is an answer no case expects, and results is cleared before it could be compared.
        queue.removePopupMessage(c.type, 5);
    }
}

TEST_F(PopupViewFixture, ReturnAndEscapeAnswerTheNewestPopupOnly)
{
    struct Case
    {
        KXPopupType type;
        int key;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {KXPopupType::confirmOverwritePreset, juce::KeyPress::returnKey, {1}},
        {KXPopupType::confirmOverwritePreset, juce::KeyPress::escapeKey, {0}},
        {KXPopupType::confirmTransferLibrary, juce::KeyPress::escapeKey, {-1}},
        {KXPopupType::presetLoadError, juce::KeyPress::escapeKey, {0}},
        {KXPopupType::presetLoadError, juce::KeyPress::returnKey, {}},
        {KXPopupType::confirmRemovePack, juce::KeyPress::returnKey, {}},
    };
    // packExportError is also not among the cases, so removing a case's type below can't take this
    // one away.
    add(KXPopupType::packExportError); // an older popup stays untouched underneath
    const auto* older = view->getNewestPopup();
    for (const auto& c : cases)
    {
        results.clear();
        add(c.type);
        // The return value must say whether the key was used. Return on presetLoadError answers
        // nothing, so keyPressed() has to give false and leave the key to others.
        EXPECT_EQ(view->keyPressed(juce::KeyPress(c.key)), !c.expected.empty());
        runMessagesFor(30);
        EXPECT_EQ(results, c.expected) << (int)c.type;
        queue.removePopupMessage(c.type, 5);
        // Comparing pointers shows that the older popup is the same object as before, neither
        // answered nor rebuilt.
        EXPECT_EQ(view->getNewestPopup(), older);
    }
}

TEST_F(PopupViewFixture, StackedPopupsShareOnePlaceAndClosingTheNewestShowsTheOneBelow)
{
    add(KXPopupType::presetLoadError, "first");
    add(KXPopupType::presetSaveError, "second");
    ASSERT_EQ(view->getNumPopups(), 2);
    auto* newest = view->getNewestPopup();
    // The last child is drawn on top and is hit first, so the newest popup has to be the last
    // child.
    EXPECT_EQ(view->getChildComponent(view->getNumChildComponents() - 1), newest) << "the newest lies in front";

    // The click is delivered through the message loop. Its single 0 must come from the newer
    // popup, and the one below must remain unanswered.
    newest->getButton(Role::ok)->triggerClick();
    runMessagesFor(30);
    EXPECT_EQ(results, std::vector<int>{0});
    ASSERT_EQ(view->getNumPopups(), 1);
    EXPECT_EQ(view->getNewestPopup()->type, KXPopupType::presetLoadError);
    EXPECT_TRUE(view->isVisible());
}

TEST_F(PopupViewFixture, APopupFromAnotherThreadAppears)
{
    // join() blocks the message thread until the worker is done, so adding a popup must not wait
    // for that thread or the test would hang. The view can only catch up once the loop runs again.
    std::thread worker([this] { queue.addPopupMessage(KXPopupType::packImportError, {}); });
    worker.join();
    ASSERT_TRUE(runMessagesUntil([this] { return view->getNumPopups() == 1; }));
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->getNewestPopup()->isVisible());
    EXPECT_FALSE(view->getNewestPopup()->getBounds().isEmpty());
}

TEST_F(PopupViewFixture, PopupsQueuedWithoutAViewAppearWhenOneIsAdopted)
{
    // Without a view the queue has to keep both messages itself, callbacks included.
    view.reset();
    add(KXPopupType::presetLoadError, "a");
    add(KXPopupType::confirmDeletePreset, "b");

    view = std::make_unique<KXPopupView>(queue);
    EXPECT_FALSE(view->isVisible()) << "nothing shows without a parent";
    window.addChildComponent(*view);
    view->setBounds(1, 1, 1022, 766);
    // Called once the view has a parent and its size. The view had neither when it was built, so
    // the popups could not be shown then.
    view->showPendingPopups();
    EXPECT_TRUE(view->isVisible());
    ASSERT_EQ(view->getNumPopups(), 2);
    EXPECT_EQ(view->getNewestPopup()->type, KXPopupType::confirmDeletePreset);
    // Child 0 is the older popup, so equal bounds mean that the two lie exactly on each other.
    EXPECT_EQ(view->getNewestPopup()->getBounds(), view->getChildComponent(0)->getBounds());
}

TEST_F(PopupViewFixture, AnAnswerDoesNotReachAnAskerThatHasGone)
{
    // The asker is only a lifetime marker. The counter outlives it, so an answer that wrongly got
    // through would be counted here.
    auto asker = std::make_unique<juce::Component>();
    int answered = 0;
    queue.addPopupMessage(KXPopupType::confirmDeletePreset, "p", answerWhileAlive(*asker, [&](int) { ++answered; }));
    queue.addPopupMessage(KXPopupType::confirmDeletePreset, "q", answerWhileAlive(*asker, [&](int) { ++answered; }));
    // Two questions of one type are waiting, and a removal answers one of them: the count goes to
    // 1, not 2.
    queue.removePopupMessage(KXPopupType::confirmDeletePreset, 1);
    EXPECT_EQ(answered, 1);
    asker.reset();
    queue.removePopupMessage(KXPopupType::confirmDeletePreset, 1);
    EXPECT_EQ(answered, 1);
}

TEST_F(PopupViewFixture, FileReportsJoinTheOpenList)
{
    add(KXPopupType::missingSamples, "/a/kick.wav");
    add(KXPopupType::packExportedWithoutSamples, "/b/snare.wav");
    ASSERT_EQ(view->getNumPopups(), 1);
    // Both report types end up in one popup, the later path under the earlier. Line ends are
    // unified first, so the comparison doesn't depend on which kind the list uses.
    EXPECT_EQ(view->getNewestPopup()->getFileList()->getText().replace("\r\n", "\n"), "/a/kick.wav\n/b/snare.wav");
}

// The bar reads the controller's record of its popup on its own timer; when the job takes its
// progress popup away, the record goes at once, so the bar must stop reading before that.
TEST_F(PopupViewFixture, AProgressBarStopsWatchingWhenItsPopupIsTakenAway)
{
    add(KXPopupType::exportingPack);
    ASSERT_EQ(view->getNumPopups(), 1);
    auto* popup = view->getNewestPopup();
    // A SafePointer becomes null when its component is deleted. The check below therefore works
    // whether the popup is gone at once or still lingers.
    juce::Component::SafePointer<juce::ProgressBar> bar(popup->getProgressBar());
    ASSERT_NE(bar.getComponent(), nullptr);
    ASSERT_TRUE(bar->isVisible());

    queue.removePopupMessage(KXPopupType::exportingPack, 0);
    EXPECT_EQ(view->getNumPopups(), 0);
    // The answered popup itself may linger until its click has returned; its bar has stopped.
    if (bar != nullptr)
    {
        EXPECT_FALSE(bar->isVisible()) << "a hidden bar's timer no longer runs";
        EXPECT_EQ(bar->getParentComponent(), nullptr);
    }
    runMessagesFor(100); // the bar's timer would have read the freed record by now
    // One entry proves that the removal answered once, and that nothing more came while the loop
    // ran.
    EXPECT_EQ(results, std::vector<int>{0});
}
