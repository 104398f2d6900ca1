/*
 * Checks the popup catalogue (titles, texts, buttons, shortcuts) and the queue of pending popups
 * that the controller keeps. Reports made on the message thread enter the queue before the call
 * returns, while those from other threads arrive once the message loop runs, so the threaded tests
 * join their thread first and then pump messages. A popup leaves the queue through answer() by id
 * or removePopupMessage() by type, and both hand their result to the popup's callback. The queue
 * tests compare popup types as numbers, oldest popup first.
 */
#include "state/KXPopupController.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace
{
using Role = KXPopupButton::Role;
using Key = KXPopupButton::Shortcut;

// Runs the message loop until pred holds (or a generous limit passes).
template <typename Pred>
bool pumpUntil(Pred pred, int limitMs = 5000)
{
    // The deadline bounds the wait, so a condition that never comes true fails the test instead of
    // hanging it.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)limitMs;
    // Runs the loop in 5 ms slices and tests pred between them, so the wait ends soon after the
    // condition holds.
    while (!pred() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    // Asks once more, because the last slice may have made pred true just as the time ran out.
    return pred();
}

// Posts a no-op and waits for it, so everything posted before has been delivered.
void drainPostedMessages()
{
    // Shared ownership keeps the flag alive for the posted lambda even if the wait below gives up
    // and this function returns first.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Joining ensures the no-op is already in the message queue before pumping starts. It stands
    // behind the earlier posts, so its arrival means they have been handled.
    std::thread([done] { juce::MessageManager::callAsync([done] { *done = true; }); }).join();
    ASSERT_TRUE(pumpUntil([&] { return done->load(); }));
}

// Writes each notification down as a short string, so that a test can compare kind, order and
// number of events in one expectation. Additions and list changes carry the popup's type number,
// removals carry its id.
struct RecordingListener : KXPopupController::Listener
{
    std::vector<juce::String> events;
    bool onMessageThread = true;

    void note(const juce::String& e)
    {
        // Once false it stays false, so a single notification on a wrong thread is still visible
        // at the end of the test.
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        events.push_back(e);
    }
    void popupAdded(const KXPopupController::Popup& p) override
    {
        note("added " + juce::String((int)p.type));
    }
    void popupListChanged(const KXPopupController::Popup& p) override
    {
        note("list " + juce::String((int)p.type));
    }
    // The listener gets just the id here, not the popup, so the number in "removed 1" is not a
    // type.
    void popupRemoved(uint32_t id) override { note("removed " + juce::String((int)id)); }
};

class PopupControllerTest : public ::testing::Test
{
protected:
    KXPopupController popups;
    // Type numbers of the queued popups in queue order, the oldest first and the newest last.
    std::vector<juce::String> types() const
    {
        std::vector<juce::String> t;
        for (auto& p : popups.getPendingPopups())
            t.push_back(juce::String((int)p->type));
        return t;
    }
};
} // namespace

// ---- Catalogue ---------------------------------------------------------------------------------

TEST(PopupCatalogue, TitlesFollowTheValueRange)
{
    // Walks through every enum value: 0 to 18 must be errors, 19 to 26 warnings and the rest
    // progress popups. For example 12 (missingSamples) gives "Error" and 20 (confirmDeletePreset)
    // gives "Warning". A type inserted in the middle would shift the later ones across these
    // limits.
    for (int v = 0; v < NumPopupTypes; ++v)
    {
        const juce::String expected = v <= 18 ? "Error" : v <= 26 ? "Warning" : "Processing";
        EXPECT_EQ(juce::String(KXPopupController::catalogue((KXPopupType)v).title), expected) << v;
    }
}

TEST_F(PopupControllerTest, MissingSamplesIsAnErrorWithTheListAndOneOkButton)
{
    // Pins the number itself, since the queue tests compare types as numbers.
    EXPECT_EQ((int)KXPopupType::missingSamples, 12);
    popups.addPopupMessage(KXPopupType::missingSamples, "/samples/kick.wav");
    // Stops the test here if nothing was queued, because the next line dereferences the newest
    // popup.
    ASSERT_EQ(popups.getPendingPopups().size(), 1u);
    const auto& p = *popups.getNewestPopup();
    EXPECT_EQ(p.getTitle(), "Error");
    EXPECT_EQ(p.message, "The following audio samples are missing or invalid:");
    EXPECT_EQ(p.fileList, "/samples/kick.wav");
    const auto& e = p.entry();
    ASSERT_EQ(e.numButtons, 1);
    EXPECT_EQ(juce::String(e.buttons[0].caption), "OK");
    EXPECT_EQ(e.buttons[0].role, Role::ok);
    EXPECT_EQ(e.buttons[0].result, KXPopupResult::ok);
    EXPECT_EQ(e.buttons[0].shortcut, Key::escape);
    EXPECT_FALSE(e.hasProgressBar);
}

// Covers where the argument goes: at the end of the message, in its middle, into the file list, or
// nowhere. confirmTransferLibrary is the case where the message stays fixed and the argument shows
// up as the file list.
TEST_F(PopupControllerTest, MessagesAreComposedAroundTheArgument)
{
    struct Case
    {
        KXPopupType type;
        const char* argument;
        const char* message;
        const char* fileList;
    };
    const Case cases[] = {
        {KXPopupType::presetLoadError, "Deep House 3", "Failed to load preset with name:\r\nDeep House 3",
         ""},
        {KXPopupType::packNameExists, "Tape", "Pack with the following name already exists:\r\nTape", ""},
        {KXPopupType::confirmOverwritePreset, "Mine",
         "Preset with the following name already exists:\r\nMine\r\nWould you like to overwrite it?", ""},
        {KXPopupType::confirmRemovePack, "Tape",
         "The following pack will be removed from the library:\r\nTape\r\nDelete imported samples and user "
         "presets added to this pack?",
         ""},
        {KXPopupType::confirmTransferLibrary, "/old -> /new",
         "Would you like to transfer content of the library folder to new location?\r\nThis action is "
         "recommended",
         "/old -> /new"},
        // Entries without an argument drop it.
        {KXPopupType::packExportError, "ignored", "Failed to export pack.", ""},
        {KXPopupType::newerVersionState, "",
         "Preset or plugin state was saved with the newer version of Brevonix 4", ""},
        {KXPopupType::libraryLocationError, "x",
         "Failed to set new sample library location.\r\n\r\nDirectory is either invalid or not accessible",
         ""},
        // The blank entries show the caller's text alone.
        {KXPopupType::emptyError, "Failed to import MIDI file a.mid:\r\nWhy", "Failed to import MIDI file a.mid:\r\nWhy",
         ""},
        {KXPopupType::emptyWarning, "Careful", "Careful", ""},
        {KXPopupType::transferringLibrary, "x", "Transfering library content to new location", ""},
    };
    for (const auto& c : cases)
    {
        // Popups pile up in the queue during this loop, so each case looks at the newest one,
        // which is the one it has just added.
        popups.addPopupMessage(c.type, c.argument);
        const auto& p = *popups.getNewestPopup();
        EXPECT_EQ(p.message, c.message) << (int)c.type;
        EXPECT_EQ(p.fileList, c.fileList) << (int)c.type;
    }
}

// The order matters as well as the content: confirmTransferLibrary has CANCEL before YES and NO,
// while confirmRemovePack has it last.
TEST(PopupCatalogue, ButtonsInCreationOrder)
{
    struct Expected
    {
        Role role;
        const char* caption;
        int result;
        Key shortcut;
    };
    // The table shows that a result belongs to its popup and not to a fixed role: 0 means OK in
    // one entry, NO in another and the first choice in confirmRemovePack.
    struct Case
    {
        KXPopupType type;
        std::vector<Expected> buttons;
        bool progress;
    };
    const Case cases[] = {
        {KXPopupType::presetSystemError, {{Role::ok, "OK", 0, Key::escape}}, false},
        {KXPopupType::emptyWarning, {{Role::ok, "OK", 0, Key::escape}}, false},
        {KXPopupType::confirmDeletePreset,
         {{Role::yes, "YES", 1, Key::returnKey}, {Role::no, "NO", 0, Key::escape}},
         false},
        {KXPopupType::confirmRemovePack,
         {{Role::choice, "DELETE IMPORTED SAMPLES + USER PRESETS", 0, Key::none},
          {Role::choice, "REMOVE ONLY PACK", 1, Key::none},
          {Role::cancel, "CANCEL", -1, Key::escape}},
         false},
        {KXPopupType::confirmTransferLibrary,
         {{Role::cancel, "CANCEL", -1, Key::escape},
          {Role::yes, "YES", 1, Key::returnKey},
          {Role::no, "NO", 0, Key::none}},
         false},
        {KXPopupType::exportingPack, {{Role::cancel, "CANCEL", -1, Key::escape}}, true},
    };
    for (const auto& c : cases)
    {
        const auto& e = KXPopupController::catalogue(c.type);
        // Must be an assertion that ends the test, because the loop below indexes the catalogue's
        // buttons by the expected count.
        ASSERT_EQ(e.numButtons, (int)c.buttons.size()) << (int)c.type;
        EXPECT_EQ(e.hasProgressBar, c.progress) << (int)c.type;
        for (size_t i = 0; i < c.buttons.size(); ++i)
        {
            EXPECT_EQ(e.buttons[i].role, c.buttons[i].role) << (int)c.type << " " << i;
            EXPECT_EQ(juce::String(e.buttons[i].caption), c.buttons[i].caption) << (int)c.type << " " << i;
            EXPECT_EQ(e.buttons[i].result, c.buttons[i].result) << (int)c.type << " " << i;
            EXPECT_EQ(e.buttons[i].shortcut, c.buttons[i].shortcut) << (int)c.type << " " << i;
        }
    }
}

TEST(PopupCatalogue, ClickBesideThePopupAnswersOkCancelOrNo)
{
    // An empty optional stands for "a click outside does nothing". A plain int could not express
    // that, since 0 is a real answer here.
    auto outside = [](KXPopupType t) -> std::optional<int>
    {
        if (auto* b = KXPopupController::catalogue(t).outsideClickButton())
            return b->result;
        return std::nullopt;
    };
    EXPECT_EQ(outside(KXPopupType::presetSaveError), 0);
    EXPECT_EQ(outside(KXPopupType::confirmDeletePreset), 0);
    EXPECT_EQ(outside(KXPopupType::confirmRemovePack), -1);
    // This popup has both CANCEL (-1) and NO (0), and CANCEL wins. confirmDeletePreset has no
    // CANCEL, so its NO answers with 0.
    EXPECT_EQ(outside(KXPopupType::confirmTransferLibrary), -1);
    EXPECT_EQ(outside(KXPopupType::transferringLibrary), std::nullopt);
    // exportingPack does have a CANCEL button, yet a stray click beside it must not abort the
    // running export.
    EXPECT_EQ(outside(KXPopupType::exportingPack), std::nullopt);
}

// ---- Queue ----------------------------------------------------------------------------------------

TEST_F(PopupControllerTest, ReportsFromAnotherThreadArriveThroughTheMessageLoop)
{
    RecordingListener listener;
    popups.addListener(&listener);
    // 99 is a value that no button returns, so it marks "not answered yet".
    std::atomic<int> answer{99};
    std::atomic<double> progress{0.25};

    std::thread worker(
        [&]
        {
            popups.addPopupMessage(KXPopupType::presetLoadError, "A");
            popups.addPopupMessage(
                KXPopupType::exportingPack, "", [&](int r) { answer = r; }, &progress);
            popups.removePopupMessage(KXPopupType::presetLoadError, 0);
        });
    worker.join();
    // Nothing is touched off the message thread.
    EXPECT_FALSE(popups.hasPendingPopups());
    // The join has finished all three calls, but no message has been dispatched since, so neither
    // the queue nor the listener may have changed.
    EXPECT_TRUE(listener.events.empty());

    drainPostedMessages();
    // Type 6 was added and removed again by the posted calls, which leaves just the export popup,
    // 28.
    ASSERT_EQ(types(), std::vector<juce::String>{"28"});
    ASSERT_NE(popups.getNewestPopup()->progress, nullptr);
    EXPECT_EQ(*popups.getNewestPopup()->progress, 0.25);
    // The events have the worker's call order, so the removal finds the popup that was added two
    // calls earlier. The first popup of a new controller has the id 1.
    EXPECT_EQ(listener.events, (std::vector<juce::String>{"added 6", "added 28", "removed 1"}));
    EXPECT_TRUE(listener.onMessageThread);

    // The worker goes on writing its value; the bar follows on the message thread.
    std::thread([&] { progress.store(0.75); }).join();
    // The popup's value is brought up to date while messages run, so the test has to pump until
    // 0.75 shows up.
    EXPECT_TRUE(pumpUntil([&] { return *popups.getNewestPopup()->progress == 0.75; }));

    // Removing by type from another thread is posted too. The callback therefore runs during the
    // pumping below, with the 0 passed here as its result.
    std::thread([&] { popups.removePopupMessage(KXPopupType::exportingPack, 0); }).join();
    ASSERT_TRUE(pumpUntil([&] { return answer.load() != 99; }));
    EXPECT_EQ(answer.load(), 0);
    EXPECT_FALSE(popups.hasPendingPopups());
    // The listener is a local while the controller belongs to the fixture and outlives it, so it
    // must be taken off before this function returns.
    popups.removeListener(&listener);
}

TEST(PopupControllerLifetime, PostedReportsForAGoneControllerAreDropped)
{
    // A new controller made where the gone one lived: a report that still went to that address
    // would land in it instead of touching freed memory unseen.
    std::optional<KXPopupController> controller;
    // std::optional keeps its object in its own storage, so a second emplace() builds the new
    // controller at the same address.
    controller.emplace();
    const auto* oldAddress = &*controller;
    // The join leaves the report posted but undelivered, and the controller is then destroyed
    // before any message runs.
    std::thread([&] { controller->addPopupMessage(KXPopupType::presetSaveError, "x"); }).join();
    controller.reset();
    controller.emplace();
    // Without the same address the final check would prove nothing, so the test stops here if it
    // differs.
    ASSERT_EQ(&*controller, oldAddress);

    drainPostedMessages();
    EXPECT_FALSE(controller->hasPendingPopups()) << "the report reached a controller it was not posted to";
}

TEST_F(PopupControllerTest, OnTheMessageThreadAddingHappensBeforeTheCallReturns)
{
    popups.addPopupMessage(KXPopupType::confirmConvertToFlac, "");
    // No message loop has run in between, so the popup (type 25) can only have been added by the
    // call itself.
    EXPECT_EQ(types(), std::vector<juce::String>{"25"});
}

TEST_F(PopupControllerTest, FurtherMissingFilesJoinTheQueuedList)
{
    RecordingListener listener;
    popups.addListener(&listener);
    int calls = 0;
    // The first callback adds 1 and the joined report's callback would add 100, so the total tells
    // which of them ran: 1 here, 101 if both did.
    popups.addPopupMessage(KXPopupType::missingSamples, "/s/kick.wav", [&](int) { ++calls; });
    popups.addPopupMessage(KXPopupType::confirmDeletePreset, "P");
    popups.addPopupMessage(KXPopupType::missingSamples, "/s/snare.wav", [&](int) { calls += 100; });
    // A path that is already listed, and the empty one after it, change nothing and send no list
    // event.
    popups.addPopupMessage(KXPopupType::missingSamples, "/s/kick.wav");
    popups.addPopupMessage(KXPopupType::missingSamples, "");
    // A pack export report lands in the same list, and vice versa.
    popups.addPopupMessage(KXPopupType::packExportedWithoutSamples, "/s/hat.wav");

    ASSERT_EQ(types(), (std::vector<juce::String>{"12", "20"}));
    EXPECT_EQ(popups.getPendingPopups()[0]->fileList, "/s/kick.wav\r\n/s/snare.wav\r\n/s/hat.wav");
    // Six reports give two added popups and two list changes, one for snare.wav and one for
    // hat.wav.
    EXPECT_EQ(listener.events, (std::vector<juce::String>{"added 12", "added 20", "list 12", "list 12"}));

    // The joined reports' callbacks are dropped; the first popup's own callback answers.
    popups.answer(popups.getPendingPopups()[0]->id, KXPopupResult::ok);
    EXPECT_EQ(calls, 1);

    // The first list popup has been answered, so there is none left to join. This report opens a
    // new one of type 13 behind the waiting 20, and the missing sample after it joins that.
    popups.addPopupMessage(KXPopupType::packExportedWithoutSamples, "/p/a.wav");
    popups.addPopupMessage(KXPopupType::missingSamples, "/p/b.wav");
    ASSERT_EQ(types(), (std::vector<juce::String>{"20", "13"}));
    EXPECT_EQ(popups.getNewestPopup()->fileList, "/p/a.wav\r\n/p/b.wav");
    popups.removeListener(&listener);
}

// Duplicates are found by comparing whole entries. A plain text search would find "/s/kick.wav"
// inside "/s/kick.wav.bak" and leave it out, and "kick" likewise.
TEST_F(PopupControllerTest, APathInsideALongerListedPathIsStillListed)
{
    popups.addPopupMessage(KXPopupType::missingSamples, "/s/kick.wav.bak");
    popups.addPopupMessage(KXPopupType::missingSamples, "/s/kick.wav");
    popups.addPopupMessage(KXPopupType::missingSamples, "kick");
    EXPECT_EQ(popups.getNewestPopup()->fileList, "/s/kick.wav.bak\r\n/s/kick.wav\r\nkick");
}

TEST_F(PopupControllerTest, AnswersReachOnResultAndCloseThatPopupOnly)
{
    std::vector<int> results;
    auto record = [&](int r) { results.push_back(r); };
    popups.addPopupMessage(KXPopupType::confirmRemovePack, "Tape", record);
    popups.addPopupMessage(KXPopupType::confirmDeletePreset, "P", record);
    popups.addPopupMessage(KXPopupType::presetSaveError, "Q"); // no callback: still closes

    // Ids stay valid whatever else is in the queue, so the oldest popup can be answered while two
    // newer ones wait.
    const auto first = popups.getPendingPopups()[0]->id;
    EXPECT_TRUE(popups.answer(first, 1));
    EXPECT_EQ(types(), (std::vector<juce::String>{"20", "7"}));
    EXPECT_FALSE(popups.answer(first, 1)); // already gone
    // The newest is now presetSaveError, which has no callback: it closes and adds nothing to
    // results. The next line then answers confirmDeletePreset with -1.
    EXPECT_TRUE(popups.answer(popups.getNewestPopup()->id, KXPopupResult::ok));
    EXPECT_TRUE(popups.answer(popups.getNewestPopup()->id, KXPopupResult::cancel));
    EXPECT_EQ(results, (std::vector<int>{1, -1}));
    EXPECT_FALSE(popups.hasPendingPopups());
}

TEST_F(PopupControllerTest, RemovingByTypeClosesTheNewestOfThatType)
{
    std::vector<juce::String> results;
    // Builds a callback that records its name with the result, such as "new1", so the test can see
    // which of two popups of the same type was closed.
    auto record = [&](const char* name)
    { return [&results, name](int r) { results.push_back(name + juce::String(r)); }; };
    std::atomic<double> progress{0.0};
    popups.addPopupMessage(KXPopupType::transferringLibrary, "", record("old"), &progress);
    popups.addPopupMessage(KXPopupType::presetSaveError, "x", record("err"));
    popups.addPopupMessage(KXPopupType::transferringLibrary, "", record("new"), &progress);

    // Two transfer popups are queued, with an error between them. The younger one closes with the
    // given result 1, and the older one (27) keeps its place before 7.
    popups.removePopupMessage(KXPopupType::transferringLibrary, 1);
    EXPECT_EQ(results, std::vector<juce::String>{"new1"});
    EXPECT_EQ(types(), (std::vector<juce::String>{"27", "7"}));

    popups.removePopupMessage(KXPopupType::exportingPack, 0); // not queued: nothing happens
    EXPECT_EQ(types(), (std::vector<juce::String>{"27", "7"}));
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(PopupControllerTest, ACallbackMayRaiseOrCloseOtherPopups)
{
    std::vector<int> results;
    // Answering one transfer popup raises a follow-up and tries to close "itself" again by type.
    popups.addPopupMessage(KXPopupType::transferringLibrary, "", [&](int r) { results.push_back(10 + r); });
    popups.addPopupMessage(KXPopupType::confirmTransferLibrary, "a -> b",
                           [&](int r)
                           {
                               results.push_back(r);
                               // The answered popup has to be out of the queue before its callback
                               // runs. Otherwise this call would find it again and run the
                               // callback a second time, with 5.
                               popups.removePopupMessage(KXPopupType::confirmTransferLibrary, 5);
                               popups.removePopupMessage(KXPopupType::transferringLibrary, 1);
                               popups.addPopupMessage(KXPopupType::libraryLocationError, "");
                           });
    popups.answer(popups.getNewestPopup()->id, KXPopupResult::yes);
    // The nested removal runs the transfer popup's callback at once, so 11 follows 1, and no 5
    // appears. What remains is the popup raised inside the callback, type 11.
    EXPECT_EQ(results, (std::vector<int>{1, 11}));
    EXPECT_EQ(types(), std::vector<juce::String>{"11"});
}
