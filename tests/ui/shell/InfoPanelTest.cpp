// The info page: the tile row's shares, the link addresses from the settings, and opening pages and
// folders with an argument list that no address or path can turn into a command.
#include "ui/shell/KXInfoPanel.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "state/KXAppSettings.h"
#include "state/standalone/KXStandaloneApp.h"
#include "testing/MessageLoop.h"
#include "testing/Pixels.h"
#include "testing/TempFolder.h"
#include "ui/shell/KXSystemOpener.h"

TEST(InfoPanel, TilesShareTheRowAndLeaveTheRemainderAtTheRight)
{
    juce::ColourGradient gradient(juce::Colour(0xff5a5c7c), 0.0f, 0.0f, juce::Colour(0xff4e506c), 0.0f, 200.0f,
                                  false);
    KXInfoPanel panel(gradient);
    struct Case
    {
        int W, H;
        int y, h, firstX, step, width;
    };
    // At 1200 wide the last tile ends at 62 + 5 * 180 + 176 = 1138, which leaves 62 on either
    // side. At 1205 the tiles do not move and the right side gets 67. At 1022 the last tile ends
    // at 967, leaving 53 at the left and 55 at the right. The gap between tiles is 4 in each case.
    const Case cases[] = {
        {1200, 1000, 410, 180, 62, 180, 176},
        {1205, 1000, 410, 180, 62, 180, 176}, // five pixels stay empty at the right
        {1022, 727, 298, 131, 53, 153, 149},
    };
    for (const auto& c : cases)
    {
        panel.setSize(c.W, c.H);
        for (int i = 0; i < KXInfoPanel::numLinks; ++i)
            EXPECT_EQ(panel.getLinkButton(i).getBounds(),
                      juce::Rectangle<int>(c.firstX + i * c.step, c.y, c.width, c.h))
                << c.W << " tile " << i;
    }
    // The order is the tile index, which also picks the tile's entry in the settings' infoLinks.
    const char* captions[] = {"Manual", "Videos", "Support", "Website", "Forum", "Join Us"};
    for (int i = 0; i < KXInfoPanel::numLinks; ++i)
        EXPECT_EQ(panel.getLinkButton(i).getCaption(), captions[i]);

    // The hover picture replaces the picture and its darker field.
    auto& tile = panel.getLinkButton(0);
    // The tile keeps its size from the last case above, so both pictures are 149 by 131.
    juce::Image normal(juce::Image::ARGB, tile.getWidth(), tile.getHeight(), true);
    juce::Image hover(juce::Image::ARGB, tile.getWidth(), tile.getHeight(), true);
    {
        juce::Graphics g(normal);
        tile.paintButton(g, false, false);
    }
    {
        juce::Graphics g(hover);
        tile.paintButton(g, true, false);
    }
    // A point near the corner shows the field around the picture, whose colour differs between the
    // two states.
    EXPECT_EQ(normal.getPixelAt(3, 3), juce::Colour(0xff343548));
    EXPECT_EQ(hover.getPixelAt(3, 3), juce::Colour(0xff3b3c53));
}

TEST(InfoPanel, LinkAddressesAreSettings)
{
    const auto folder = testing_support::makeUniqueTempFolder("InfoLinks");
    const auto file = folder.getChildFile("settings.kxb");
    {
        // The inner scope ends this object before the file is read again, so the values below can
        // only come from the disk.
        KXAppSettings settings(file);
        settings.infoLinks[1] = "https://videos.example.org/list";
        settings.infoLinks[4] = "https://forum.example.org";
        ASSERT_TRUE(settings.save());
    }
    KXAppSettings reread(file);
    EXPECT_EQ(reread.infoLinks[1], "https://videos.example.org/list");
    EXPECT_EQ(reread.infoLinks[4], "https://forum.example.org");
    EXPECT_TRUE(reread.infoLinks[0].isEmpty()) << "unset addresses stay empty: the tile opens nothing";
    folder.deleteRecursively();
}

// A tile without a page it may open is greyed out and its tooltip names why; the others open theirs.
TEST(InfoPanel, TilesWithoutAPageAreDisabledAndSayWhy)
{
    // The settings object is shared by the whole process, so its links are saved here and put back
    // below.
    auto& settings = KXAppSettings::instance();
    const auto saved = settings.infoLinks;
    settings.infoLinks = {
        "", "https://videos.example.org/list", "file:///etc/passwd", "", "", "javascript:x"};
    juce::ColourGradient gradient;
    KXInfoPanel panel(gradient);
    // Put back before the checks, so no failing check can leave the test links behind. The panel
    // has to take its links while it is being built; reading them later would find the old ones.
    settings.infoLinks = saved;

    struct Case
    {
        int tile;
        bool enabled;
        const char* says;
    };
    // Tile 2 has an address with the wrong scheme and tile 3 has none at all, and their tooltips
    // differ. Tile 5 is captioned "Join Us", but its tooltip names the setting linkNewsletter.
    const Case cases[] = {
        {0, false, "No page is set for \"Manual\""},
        {1, true, ""},
        {2, false, "is not an http or https address"},
        {3, false, "linkWebsite in settings.kxb"},
        {5, false, "linkNewsletter"},
    };
    for (const auto& c : cases)
    {
        auto& tile = panel.getLinkButton(c.tile);
        SCOPED_TRACE(tile.getCaption());
        EXPECT_EQ(tile.isEnabled(), c.enabled);
        EXPECT_EQ(tile.getAlpha() == 1.0f, c.enabled) << "a dead tile is drawn greyed out";
        if (c.enabled)
            EXPECT_TRUE(tile.getTooltip().isEmpty());
        else
            EXPECT_TRUE(tile.getTooltip().contains(c.says)) << tile.getTooltip();
    }
}

// One version from the build: the info page shows what the application reports and the plug-in's
// state carries.
TEST(InfoPanel, ShowsTheVersionTheApplicationReports)
{
    // A static of the whole process. It is saved and put back so that building the application
    // here doesn't change what later tests see.
    const auto wrapperBefore = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    juce::String reported;
    {
        KXStandaloneApp app;
        reported = app.getApplicationVersion();
    }
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = wrapperBefore;
    std::signal(SIGTERM, SIG_DFL); // the application answers it with a quit; the test process does not
    EXPECT_EQ(KXInfoPanel::versionText(), "VERSION " + reported);
    // A fixed number, so it has to be changed together with the build's version.
    EXPECT_EQ(reported, "4.0.9");
}

TEST(SystemOpener, AddressesAndPathsAreOneArgumentOrRefused)
{
    struct Case
    {
        const char* address;
        bool opens;
    };
    const Case cases[] = {
        {"https://help.example.org/manual", true},
        {"http://example.org/a b'c\"d;$(touch x)`id`|&>", true},
        {"  https://example.org/padded  ", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"-d https://x", false},
        {"", false},
        {"https://", false},
        {"example.org", false},
    };
    for (const auto& c : cases)
    {
        const auto command = kxopen::commandForWebPage(c.address);
        if (!c.opens)
        {
            EXPECT_TRUE(command.isEmpty()) << c.address;
            // openWebPage is called for refused addresses only. For accepted ones just the command
            // is built, so this test opens no browser.
            EXPECT_FALSE(kxopen::openWebPage(c.address)) << c.address;
            continue;
        }
        // The program and one argument. It is an ASSERT because the next lines index into the
        // array.
        ASSERT_EQ(command.size(), 2) << c.address;
        EXPECT_EQ(command[0], "xdg-open");
        EXPECT_EQ(command[1], juce::String(c.address).trim()) << "passed on untouched, as one argument";
    }

    const juce::File hostile("/tmp/a folder; rm -rf ~ $(id)/file.wav");
    // Given a file, the command opens the folder that holds it: the name file.wav is dropped and
    // the rest stays one argument, spaces and all.
    const auto folderCommand = kxopen::commandForFolder(hostile);
    ASSERT_EQ(folderCommand.size(), 2);
    EXPECT_EQ(folderCommand[1], "/tmp/a folder; rm -rf ~ $(id)");
    EXPECT_TRUE(kxopen::commandForFolder(juce::File()).isEmpty());
}

TEST(SystemOpener, TheOpenerReceivesTheAddressVerbatim)
{
    // A stand-in opener first on the search path records the arguments it was started with.
    const auto folder = testing_support::makeUniqueTempFolder("Opener");
    const auto record = folder.getChildFile("args.txt");
    const auto opener = folder.getChildFile("xdg-open");
    // The script writes each argument on its own line, so an address split in two would show up as
    // two lines.
    opener.replaceWithText("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                           record.getFullPathName() + "'\n",
                           false, false, "\n");
    // Without this the search along PATH would pass the script over.
    opener.setExecutePermission(true);
    const juce::String oldPath(std::getenv("PATH"));
    // The folder goes in front so that the script is found before an installed opener. The old
    // path stays behind it.
    setenv("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    // If a shell ever read this address, the touch command would create the file pwned in the test
    // folder.
    const juce::String address("https://example.org/?q=$(touch " + folder.getFullPathName() + "/pwned)&x=`id`;y");
    const bool started = kxopen::openWebPage(address);
    // PATH belongs to the whole process. It is restored before the ASSERT, which would otherwise
    // leave the test with the changed value still set.
    setenv("PATH", oldPath.toRawUTF8(), 1);
    ASSERT_TRUE(started);
    // The opener runs as its own process. The shell creates the file before anything is written to
    // it, so the wait asks for content and not just for the file.
    EXPECT_TRUE(testing_support::runMessagesUntil([&] { return record.existsAsFile() && record.getSize() > 0; }));
    EXPECT_EQ(record.loadFileAsString(), address + "\n");
    EXPECT_FALSE(folder.getChildFile("pwned").exists()) << "nothing in the address ran";
    folder.deleteRecursively();
}
