// The sample list on a throw-away library: which files each view lists and in which order, the
// search, the folder read once per folder change, a folder that links back into itself, erasing
// (button and Delete key), favourites, the double-click and the row geometry.
#include "BrowserTestSupport.h"

#include <unistd.h>

#include "engine/SampleTestAudio.h"
#include "testing/MessageLoop.h"
#include "ui/browser/KXSampleList.h"
#include "ui/shell/KXButton.h"

using namespace browser_testing;

namespace
{
// Runs a sample list on its own library folder. A test puts files in place, opens a view with
// show() and compares rows() with the names it expects. Views of a folder are read by a scan off
// the message thread, so show() waits for it; a test that changes the folder itself has to call
// waitForScan() before it looks at the rows. Changes to the user samples and favourites appear
// without a scan.
class SampleListTest : public BrowserFixture
{
protected:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        sampleList = std::make_unique<KXSampleList>(*manager);
        sampleList->setSize(400, 715); // rows of int(7 % of 715) = 50 px
        sampleList->setVisible(true);
    }

    void TearDown() override
    {
        sampleList.reset();
        BrowserFixture::TearDown();
    }

    juce::File library() const { return KXLibraryLocations::get().getLibraryFolder(); }

    // Real audio, for tests that load the file into a track.
    static juce::File writeSample(const juce::File& f)
    {
        f.getParentDirectory().createDirectory();
        return sample_test::writeWav(f, sample_test::impulse(64));
    }

    // One letter of text is enough for a listing, which goes by the extension and doesn't open the
    // file.
    static juce::File touch(const juce::File& f)
    {
        f.getParentDirectory().createDirectory();
        f.replaceWithText("x");
        return f;
    }

    // Shows a folder and waits until its rows are in.
    void show(KXSampleManager::FolderId folder, const juce::File& location = {})
    {
        // Views without a folder of their own are opened with an empty location, which is passed
        // on as an empty vek::File.
        samples().setBrowserFolder(folder, location == juce::File() ? vek::File() : vek::File(location));
        sampleList->rebuild(false);
        waitForScan();
    }

    // The scan hands over its rows through the message loop, so waiting without a pump would never
    // end; after 500 turns it gives up. The ASSERT leaves this helper only and not the calling
    // test, which goes on with the rows as they are.
    void waitForScan()
    {
        for (int i = 0; i < 500 && sampleList->isScanning(); ++i)
            pump(10);
        ASSERT_FALSE(sampleList->isScanning()) << "the scan never ended";
    }

    // Names are taken without their extension, so two files that differ only in it would look the
    // same here.
    std::vector<juce::String> rows() const
    {
        std::vector<juce::String> names;
        for (int i = 0; i < sampleList->getNumRows(); ++i)
            names.push_back(sampleList->getRow(i)->file.getFileNameWithoutExtension());
        return names;
    }

    std::unique_ptr<KXSampleList> sampleList;
};

using Names = std::vector<juce::String>;
} // namespace

TEST_F(SampleListTest, ViewsListTheirFilesInGroupsEachInNaturalOrder)
{
    const auto factory = library().getChildFile("Factory Samples");
    // The mixed letter case checks the extension as well as the order, and notes.txt has to stay
    // out of the list.
    for (const auto* name : {"kick 10.wav", "kick 2.wav", "snare 2.WAV", "Snare 1.wav", "sub/hat.aiff", "notes.txt"})
        touch(factory.getChildFile(name));
    touch(library().getChildFile("Imported Samples/Pack/imp.wav"));
    touch(library().getChildFile("Exported Loops/loop.wav"));
    const auto outside = touch(home.getChildFile("Elsewhere/user.flac"));
    samples().addToUserSamples(vek::File(outside));
    // A user sample inside a scanned folder (kept from an older library) is listed in both places.
    samples().userSamples.insert(vek::File(factory.getChildFile("kick 2.wav")));

    show(KXSampleManager::All);
    // The user samples in the natural order of their full paths: the one outside the library first.
    EXPECT_EQ(rows(), (Names{"kick 2", "kick 10", "Snare 1", "snare 2", "hat", "user", "kick 2", "imp", "loop"}));

    show(KXSampleManager::FactorySamples, factory);
    // hat comes last because the files are ordered by their path, here sub/hat.aiff; by name alone
    // it would be first.
    EXPECT_EQ(rows(), (Names{"kick 2", "kick 10", "Snare 1", "snare 2", "hat"}));
    show(KXSampleManager::ImportedSamples, library().getChildFile("Imported Samples"));
    EXPECT_EQ(rows(), (Names{"imp"}));
    show(KXSampleManager::UserSamples);
    EXPECT_EQ(rows(), (Names{"user", "kick 2"}));

    // A user folder lists only the files directly in it.
    samples().addDirectory(vek::File(factory));
    waitForScan();
    EXPECT_EQ(samples().browserFolder, KXSampleManager::UserFolder);
    EXPECT_EQ(rows(), (Names{"kick 2", "kick 10", "Snare 1", "snare 2"}));
}

TEST_F(SampleListTest, SearchMatchesTheFileNameOnlyAndFiltersWhatWasRead)
{
    const auto folder = library().getChildFile("Factory Samples");
    touch(folder.getChildFile("Kicks/snare.wav"));
    touch(folder.getChildFile("my Kick 01.wav"));
    show(KXSampleManager::FactorySamples, folder);

    // "kick" finds my Kick 01 but not the snare in the Kicks folder, and "wav" finds nothing, as
    // neither folder nor extension is searched. An empty text brings both files back.
    struct Case
    {
        const char* text;
        Names expected;
    };
    const Case cases[] = {{"kick", {"my Kick 01"}}, {"KICK 0", {"my Kick 01"}}, {"wav", {}}, {"Kicks", {}},
                          {"", {"snare", "my Kick 01"}}};
    // A file that appears now is not seen by a search: the search does not read the folder again.
    touch(folder.getChildFile("kick late.wav"));
    for (const auto& c : cases)
    {
        sampleList->searchText = c.text;
        // The rebuild filters what the last scan read and starts no new one, which the next line
        // checks before the rows are compared.
        sampleList->rebuild(true);
        EXPECT_FALSE(sampleList->isScanning()) << c.text;
        EXPECT_EQ(rows(), c.expected) << c.text;
    }

    // Neither does a favourite change; a new visit of the page does.
    samples().setFavorite(vek::File(folder.getChildFile("my Kick 01.wav")), true);
    // Still the two files of the first scan: "kick late.wav" is on disk by now but is not listed
    // until the rescan.
    EXPECT_EQ(sampleList->getNumRows(), 2);
    sampleList->rescan();
    waitForScan();
    EXPECT_EQ(rows(), (Names{"kick late", "snare", "my Kick 01"})); // "kick late" before "Kicks/snare"
}

TEST_F(SampleListTest, FoldersAreReadOffTheMessageThread)
{
    const auto folder = library().getChildFile("Factory Samples");
    touch(folder.getChildFile("a.wav"));
    // The folder change starts the scan by itself, without a call to rebuild().
    samples().setBrowserFolder(KXSampleManager::FactorySamples, vek::File(folder));
    // The folder change returned before the folder was read.
    EXPECT_TRUE(sampleList->isScanning());
    // The rows of the former view are gone already, so the list stays empty until the new ones
    // arrive.
    EXPECT_EQ(sampleList->getNumRows(), 0);
    waitForScan();
    EXPECT_EQ(rows(), (Names{"a"}));
}

TEST_F(SampleListTest, AFolderLinkingBackIntoItselfIsReadOnce)
{
    const auto folder = library().getChildFile("Factory Samples");
    touch(folder.getChildFile("Kit/deep/hit.wav"));
    // The link "up" leads from Kit/deep to the top folder and "again" to Kit, so following them
    // would find hit.wav again and again under ever longer paths. The results are asserted,
    // because without the links the single row would prove nothing.
    ASSERT_EQ(symlink(folder.getFullPathName().toRawUTF8(),
                      folder.getChildFile("Kit/deep/up").getFullPathName().toRawUTF8()),
              0);
    ASSERT_EQ(symlink(folder.getChildFile("Kit").getFullPathName().toRawUTF8(),
                      folder.getChildFile("Kit/deep/again").getFullPathName().toRawUTF8()),
              0);
    show(KXSampleManager::FactorySamples, folder);
    EXPECT_EQ(rows(), (Names{"hit"}));
}

TEST_F(SampleListTest, ErasingTakesOnlyTheSelectedSampleOutOfTheUserSamplesAndKeepsTheFile)
{
    const auto a = touch(home.getChildFile("Own/a.wav"));
    const auto b = touch(home.getChildFile("Own/b.wav"));
    const auto c = touch(home.getChildFile("Own/c.wav"));
    for (const auto& f : {a, b, c})
        samples().addToUserSamples(vek::File(f));
    samples().setFavorite(vek::File(c), true);
    show(KXSampleManager::UserSamples);
    ASSERT_EQ(rows(), (Names{"a", "b", "c"}));

    // Delete with nothing selected erases nothing.
    EXPECT_TRUE(sampleList->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
    EXPECT_EQ(sampleList->getNumRows(), 3);

    // Every row in view carries an erase button; the key follows the selection, not the buttons.
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(sampleList->getRowComponent(i), nullptr);
    // The second argument clears any other selection, so exactly row 1, b, is selected.
    sampleList->getRow(1)->setSelected(true, true);
    sampleList->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey));
    EXPECT_EQ(rows(), (Names{"a", "c"}));

    // The erase button of a row, and the favourite goes with it.
    auto* row = dynamic_cast<KXSampleList::SampleItem::SampleComponent*>(sampleList->getRowComponent(1));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->eraseButton, nullptr);
    row->eraseButton->onClick();
    EXPECT_EQ(rows(), (Names{"a"}));
    EXPECT_EQ(samples().favorites.count(vek::File(c)), 0u);
    // Erasing takes a file out of the user samples, never off the disk.
    for (const auto& f : {a, b, c})
        EXPECT_TRUE(f.existsAsFile()) << f.getFullPathName();

    // Other views have no erase button and the key erases nothing there.
    show(KXSampleManager::All);
    auto* other = dynamic_cast<KXSampleList::SampleItem::SampleComponent*>(sampleList->getRowComponent(0));
    ASSERT_NE(other, nullptr);
    // a is a user sample here too, yet it can be erased in the user samples view alone; the count
    // of 1 below shows that the key left it there.
    EXPECT_EQ(other->eraseButton, nullptr);
    sampleList->getRow(0)->setSelected(true, true);
    sampleList->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey));
    EXPECT_EQ(samples().userSamples.size(), 1u);
}

TEST_F(SampleListTest, FavouritesFollowTheirViewAndKeepTheSelection)
{
    const auto a = touch(home.getChildFile("Own/a.wav"));
    const auto b = touch(home.getChildFile("Own/b.wav"));
    for (const auto& f : {a, b})
    {
        samples().addToUserSamples(vek::File(f));
        samples().setFavorite(vek::File(f), true);
    }
    show(KXSampleManager::Favorite);
    ASSERT_EQ(rows(), (Names{"a", "b"}));
    // b is selected while the favourite of a is taken away, so the change concerns a row other
    // than the selected one.
    sampleList->getRow(1)->setSelected(true, true);
    auto* row = dynamic_cast<KXSampleList::SampleItem::SampleComponent*>(sampleList->getRowComponent(0));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->favoriteButton->getToggleState());
    row->favoriteButton->setToggleState(false, juce::dontSendNotification);
    // The callback reads the toggle set on the line before, as after a real click. In this view
    // the row goes with its favourite, so it must not be used any more.
    row->favoriteButton->onClick();
    EXPECT_EQ(rows(), (Names{"b"}));

    // In another view the favourite changes only its row.
    show(KXSampleManager::UserSamples);
    EXPECT_FALSE(sampleList->getRow(0)->isFavorite);
    EXPECT_TRUE(sampleList->getRow(1)->isFavorite);
    sampleList->getRow(1)->setSelected(true, true);
    // The new file sorts before the others and moves b from row 1 to row 2, so a selection kept by
    // row number would end up on a.
    samples().addToUserSamples(vek::File(touch(home.getChildFile("Own/0.wav"))));
    ASSERT_EQ(rows(), (Names{"0", "a", "b"}));
    EXPECT_TRUE(sampleList->getRow(2)->isSelected()) << "the selected file stays selected";
}

TEST_F(SampleListTest, ADoubleClickLoadsIntoTheSelectedTrackOnly)
{
    const auto a = writeSample(home.getChildFile("Own/a.wav"));
    samples().addToUserSamples(vek::File(a));
    show(KXSampleManager::UserSamples);
    int called = 0;
    sampleList->onSampleDoubleClicked = [&] { ++called; };

    // 0 stands for no selected track: nothing is loaded, and the callback stays silent too.
    manager->setSelectedTrack(0);
    sampleList->getRow(0)->loadIntoSelectedTrack();
    EXPECT_EQ(called, 0);

    manager->setSelectedTrack(3);
    sampleList->getRow(0)->loadIntoSelectedTrack();
    EXPECT_EQ(called, 1);
    // The selected track is counted from 1 and track() from 0, so 3 loads into track(2). The load
    // ends later, through messages.
    EXPECT_TRUE(testing_support::runMessagesUntil([&] { return track(2).getSample().getFile().file == a; }));
}

TEST_F(SampleListTest, RowGeometry)
{
    samples().addToUserSamples(vek::File(touch(home.getChildFile("Own/a.wav"))));
    show(KXSampleManager::UserSamples);
    auto* item = sampleList->getRow(0);
    ASSERT_NE(item, nullptr);
    // A component made for this test alone, which can be given any size without the list laying it
    // out again.
    auto component = item->createItemComponent();
    auto* row = dynamic_cast<KXSampleList::SampleItem::SampleComponent*>(component.get());
    ASSERT_NE(row, nullptr);

    row->setSize(400, 50);
    EXPECT_EQ(sampleList->getViewport()->getScrollBarThickness(), 10);
    EXPECT_EQ(row->playButton->getBounds(), juce::Rectangle<int>(0, 0, 60, 50));
    // The buttons are set from the right, inside the 10 px scroll bar: 400 - 10 - 26 is 364, and
    // each further button lies 26 px to the left. In a row of 50 px they are centred at (50 - 26)
    // / 2 = 12.
    EXPECT_EQ(row->favoriteButton->getBounds(), juce::Rectangle<int>(364, 12, 26, 26));
    EXPECT_EQ(row->locateButton->getBounds(), juce::Rectangle<int>(338, 12, 26, 26));
    EXPECT_EQ(row->eraseButton->getBounds(), juce::Rectangle<int>(312, 12, 26, 26));
    // A narrow row also makes the list's scroll bar thinner.
    row->setSize(120, 50);
    EXPECT_EQ(sampleList->getViewport()->getScrollBarThickness(), 4);

    const juce::String name37 = juce::String::repeatedString("n", 37);
    // 37 characters are shown whole; 38 are cut to 36 and two dots.
    EXPECT_EQ(KXSampleList::SampleItem::SampleComponent::shownName(name37), name37);
    EXPECT_EQ(KXSampleList::SampleItem::SampleComponent::shownName(name37 + "x"),
              juce::String::repeatedString("n", 36) + "..");
}

TEST_F(SampleListTest, LocateStartsTheFileManagerWithThePathAsOneArgument)
{
    // A stand-in file manager first on the search path records what it was started with.
    const auto bin = home.getChildFile("bin");
    bin.createDirectory();
    const auto record = home.getChildFile("args.txt");
    const auto opener = bin.getChildFile("xdg-open");
    // The script writes each argument on a line of its own, so a path split at its blanks would
    // leave more than one line. The line ending is given because JUCE's default adds a carriage
    // return, which would spoil the interpreter's name in the first line.
    opener.replaceWithText("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.getFullPathName() +
                               "'\n",
                           false, false, "\n");
    opener.setExecutePermission(true);

    // Blanks, $( ), backquotes and a semicolon all mean something to a shell. Handed over as a
    // plain argument, the name arrives unchanged.
    const auto hostile = home.getChildFile("a $(touch pwned) `touch pwned2`; x");
    const auto file = touch(hostile.getChildFile("kick.wav"));
    samples().addToUserSamples(vek::File(file));
    show(KXSampleManager::UserSamples);
    auto* row = dynamic_cast<KXSampleList::SampleItem::SampleComponent*>(sampleList->getRowComponent(0));
    ASSERT_NE(row, nullptr);

    // Copied into a String, as the pointer from getenv may no longer hold after setenv.
    const juce::String oldPath(std::getenv("PATH"));
    // The changed search path is needed just while the click starts the file manager; it is put
    // back at once, so later tests find the usual programs.
    setenv("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    row->locateButton->onClick();
    setenv("PATH", oldPath.toRawUTF8(), 1);
    EXPECT_TRUE(sampleList->getRow(0)->isSelected());
    // The shell creates the file before the script writes to it, so the size is waited for as
    // well.
    ASSERT_TRUE(testing_support::runMessagesUntil([&] { return record.existsAsFile() && record.getSize() > 0; }));
    // The file manager is given the folder of the sample and not the sample itself.
    EXPECT_EQ(record.loadFileAsString(), hostile.getFullPathName() + "\n");
    // A touch with a bare name would have left its file in the working directory, so that is the
    // place to look.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    EXPECT_FALSE(cwd.getChildFile("pwned").exists()) << "nothing in the path ran";
    EXPECT_FALSE(cwd.getChildFile("pwned2").exists());
}
