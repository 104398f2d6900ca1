// Draws every embedded picture the way the editor does (own colours on the window background, and as a
// tinted silhouette), checks that each one leaves visible pixels, and, when BREVONIX_CONTACT_SHEET_DIR
// names a folder, writes the sheets there as PNG files for a person to look at.

#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"
#include "ui/resources/ResourceKeys.h"
#include "support/tables/KXColourTables.h"
#include "support/tables/KXMusicalTables.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// The two colours must stay different and opaque. drawSheet measures a picture in its own colours
// against the cell colour and a tinted one against the window background.
const juce::Colour windowBackground{0xFF252533};
const juce::Colour cellColour{0xFF2E2F40};

// Number of pixels in the area that differ from the background colour.
int changedPixels(const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    int changed = 0;
    // The comparison is exact, so even a faint anti-aliased edge counts. The area must lie inside
    // the image, because getPixelAt returns transparent black outside it and that would count as a
    // change.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            changed += image.getPixelAt(x, y) != background ? 1 : 0;
    return changed;
}

// The sheets are built with positional braces, so the order of these fields matters. cell and
// iconSize are in pixels, and tint receives the index of the key, not the key.
struct Sheet
{
    int columns, cell, iconSize;
    juce::StringArray keys;
    std::function<juce::Drawable*(const juce::String&)> lookup;
    std::function<juce::Colour(int)> tint; // transparent: own colours only
};

// Names of pictures that left no pixels are appended to blank instead of failing at once, so one
// run reports them all. The lookup must return a drawable for each key, as the result is used
// without a null check.
juce::Image drawSheet(const Sheet& sheet, juce::StringArray& blank)
{
    // Rounds up so that a partly filled last row gets its space: 25 keys in 12 columns give (25 +
    // 11) / 12 = 3 rows.
    const int rows = (sheet.keys.size() + sheet.columns - 1) / sheet.columns;
    const int labelHeight = 14;
    juce::Image image(juce::Image::RGB, sheet.columns * sheet.cell, rows * (sheet.cell + labelHeight), true);
    juce::Graphics g(image);
    g.fillAll(windowBackground);
    for (int i = 0; i < sheet.keys.size(); ++i)
    {
        const auto x = (i % sheet.columns) * sheet.cell;
        const auto y = (i / sheet.columns) * (sheet.cell + labelHeight);
        auto* drawable = sheet.lookup(sheet.keys[i]);
        const auto tint = sheet.tint(i);
        auto slot = juce::Rectangle<int>(x, y, sheet.cell, sheet.cell);
        // removeFromLeft also shrinks slot, which is then the right half used for the silhouette
        // below. With a cell of 96, own is the left 48 pixels reduced to 40 by 88, and slot keeps
        // the other 48. Without a tint, the picture gets the whole cell less 6 pixels a side.
        auto own = tint.isTransparent() ? slot.reduced(6) : slot.removeFromLeft(sheet.cell / 2).reduced(4);
        const auto iconArea = own.withSizeKeepingCentre(std::min(own.getWidth(), sheet.iconSize),
                                                       std::min(own.getHeight(), sheet.iconSize));
        g.setColour(cellColour);
        // The flat fill comes before the picture, so whatever differs from it afterwards was drawn
        // by the picture.
        g.fillRect(own);
        drawable->drawWithin(g, iconArea.toFloat(), juce::RectanglePlacement::centred, 1.0f);
        bool visible = changedPixels(image, own, cellColour) > 0;
        if (!tint.isTransparent())
        {
            // This half is not filled with the cell colour, so the check below compares with the
            // window background.
            const auto tinted = slot.reduced(4);
            drawImageTinted(g, drawable, tinted.withSizeKeepingCentre(std::min(tinted.getWidth(), sheet.iconSize),
                                                                       std::min(tinted.getHeight(), sheet.iconSize))
                                             .toFloat(),
                            tint, juce::RectanglePlacement::centred);
            // Both drawings must show: a picture that is visible in its own colours but empty as a
            // silhouette still counts as blank.
            visible = visible && changedPixels(image, tinted, windowBackground) > 0;
        }
        if (!visible)
            blank.add(sheet.keys[i]);
        // The label sits below the cell and is drawn after the checks, so its text can't pass for
        // picture pixels.
        g.setColour(juce::Colour(0xFF858AAB));
        g.setFont(getNexaBoldFont(9.0f, 0.0f));
        g.drawFittedText(sheet.keys[i], x + 2, y + sheet.cell, sheet.cell - 4, labelHeight, juce::Justification::centred, 1,
                         0.6f);
    }
    return image;
}

void writeSheet(const juce::Image& image, const juce::String& name)
{
    // Without the variable nothing is written, and an ordinary test run leaves no files behind.
    const auto folder = juce::SystemStats::getEnvironmentVariable("BREVONIX_CONTACT_SHEET_DIR", {});
    if (folder.isEmpty())
        return;
    juce::File target = juce::File(folder).getChildFile(name);
    // A JUCE file stream opens an existing file at its end, so an old sheet has to go first or the
    // new PNG would be appended to it.
    target.deleteFile();
    juce::FileOutputStream out(target);
    // A failed assertion here leaves only this helper; the calling test goes on and is still
    // marked as failed.
    ASSERT_TRUE(out.openedOk());
    juce::PNGImageFormat().writeImageToStream(image, out);
}

juce::StringArray toArray(const char* const* keys, size_t count)
{
    juce::StringArray result;
    for (size_t i = 0; i < count; ++i)
        result.add(keys[i]);
    return result;
}

TEST(ContactSheet, EveryImageAndTrackIconDrawsVisiblyInItsOwnColoursAndTinted)
{
    // Both sheets add to the same list, which is checked once they are written, so the pictures
    // can be looked at even when the check fails.
    juce::StringArray blank;
    const auto images = toArray(resource_keys::images.data(), resource_keys::images.size());
    writeSheet(drawSheet({12, 96, 40, images, [](auto& k) { return KXImageStore::getImage(k); },
                          [](int) { return juce::Colour(0xFFEBEBEB); }},
                         blank),
               "images.png");

    const auto icons = toArray(resource_keys::trackIcons.data(), resource_keys::trackIcons.size());
    // The tint cycles through entries 2 to 9 of the track colours: icon 0 gets entry 2, icon 7
    // gets entry 9 and icon 8 starts again at 2.
    writeSheet(drawSheet({12, 96, 40, icons, [](auto& k) { return KXImageStore::getTrackIcon(k); },
                          [](int i) { return kx::trackColours[size_t(2 + i % 8)]; }},
                         blank),
               "track-icons.png");
    EXPECT_TRUE(blank.isEmpty()) << blank.joinIntoString(", ");

    // Close-ups for a person checking the drawings, 48 a page.
    if (juce::SystemStats::getEnvironmentVariable("BREVONIX_CONTACT_SHEET_DIR", {}).isNotEmpty())
    {
        auto all = images;
        all.addArray(icons);
        // The last page may be short: 100 keys make pages of 48, 48 and 4.
        for (int page = 0; page * 48 < all.size(); ++page)
        {
            juce::StringArray keys;
            for (int i = page * 48; i < std::min(all.size(), page * 48 + 48); ++i)
                keys.add(all[i]);
            writeSheet(drawSheet({8, 150, 96, keys,
                                  [](auto& k) {
                                      // The joined list no longer says which map a key came from,
                                      // so the prefix decides. An image key sent to the track
                                      // icons would show the fallback icon, and a track icon key
                                      // sent to getImage would throw.
                                      return k.startsWith("noun") ? KXImageStore::getTrackIcon(k)
                                                                  : KXImageStore::getImage(k);
                                  },
                                  [](int i) { return kx::trackColours[size_t(2 + i % 8)]; }},
                                 blank),
                       "close-up-" + juce::String(page + 1) + ".png");
        }

        // The wide pictures (logos, slider track, switches) at the size they are shown.
        juce::StringArray wide{"BrevonixLogo3Ok", "HalvorsteenLogoInfo", "complexity_slider_background_off",
                               "complexity_slider_background_on", "store_badge", "toggleON", "toggleOFF", "toggleOFFRed"};
        // Each picture has a 90 pixel row and appears twice: fitted with its proportions kept on
        // the left, and stretched to 200 by 30 on the right.
        juce::Image image(juce::Image::RGB, 900, wide.size() * 90, true);
        juce::Graphics g(image);
        g.fillAll(windowBackground);
        for (int i = 0; i < wide.size(); ++i)
            KXImageStore::getImage(wide[i])->drawWithin(g, juce::Rectangle<float>(20, i * 90 + 15, 420, 60),
                                                         juce::RectanglePlacement::centred, 1.0f);
        for (int i = 0; i < wide.size(); ++i)
            KXImageStore::getImage(wide[i])->drawWithin(g, juce::Rectangle<float>(480, i * 90 + 30, 200, 30),
                                                         juce::RectanglePlacement::stretchToFit, 1.0f);
        writeSheet(image, "wide.png");
    }
}

TEST(ContactSheet, EveryGenreThumbnailHasVariedPixels)
{
    juce::StringArray genres, blank;
    // Ids start at 1 because 0 stands for no genre and has no thumbnail.
    for (int id = 1; id < kx::NumGenres; ++id)
        genres.add(kx::GenreNames[size_t(id)]);
    // A transparent tint selects the path without a silhouette. The 128 pixel cell less 6 on each
    // side leaves 116, which limits the drawn size.
    const auto sheet = drawSheet({10, 128, 128, genres, [](auto& k) { return KXImageStore::getGenreThumbnail(k); },
                                  [](int) { return juce::Colours::transparentBlack; }},
                                 blank);
    writeSheet(sheet, "genre-thumbnails.png");
    EXPECT_TRUE(blank.isEmpty()) << blank.joinIntoString(", ");

    for (int id = 1; id < kx::NumGenres; ++id)
    {
        // The cast gives null for a vector drawable, and the assertion stops the test before the
        // pixels are used.
        auto* thumbnail = dynamic_cast<juce::DrawableImage*>(KXImageStore::getGenreThumbnailForId(id));
        ASSERT_NE(thumbnail, nullptr);
        const auto& image = thumbnail->getImage();
        std::set<juce::uint32> colours;
        // Sampling each seventh pixel both ways keeps the test quick. A 128 pixel square would
        // give 19 by 19 = 361 samples, of which more than 50 must differ in colour, so a flat
        // placeholder fails.
        for (int y = 0; y < image.getHeight(); y += 7)
            for (int x = 0; x < image.getWidth(); x += 7)
                colours.insert(image.getPixelAt(x, y).getARGB());
        EXPECT_GT(colours.size(), 50u) << kx::GenreNames[size_t(id)];
    }
}
} // namespace
