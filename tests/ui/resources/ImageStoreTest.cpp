/*
 * Checks the embedded resources from the bottom up: first the generated tables that map resource
 * names to bytes and file names, then the store that turns them into drawables, and last the
 * tinted drawing. The store hands out plain pointers to shared drawables, so many checks compare
 * addresses. Its lookups treat unknown names differently: image and genre names throw, track icons
 * give a fallback and genre ids give null.
 */
#include "ui/resources/KXImageStore.h"

#include "KXBinaryDataFonts.h"
#include "KXBinaryDataImages.h"
#include "KXBinaryDataThumbnails.h"
#include "KXBinaryDataTrackIcons.h"
#include "KXBinaryDataWordList.h"
#include "support/tables/KXMusicalTables.h"
#include "ui/resources/ResourceKeys.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// The generator's rule: spaces and dots become "_", other characters than ASCII letters, digits and
// "_" are dropped, and a leading digit gets "_" in front.
juce::String resourceNameOf(const juce::String& fileName)
{
    // "DRAG-MIDI_default.svg" becomes "DRAGMIDI_default_svg": the hyphen is dropped, the
    // underscore stays and the dot turns into one.
    juce::String name;
    for (auto c : fileName)
    {
        if (c == ' ' || c == '.')
            name << '_';
        else if (juce::CharacterFunctions::isLetterOrDigit(c) && c < 128)
            name << juce::String::charToString(c);
        else if (c == '_')
            name << '_';
    }
    // The digit test looks at the finished name, not the file name, so "-5.svg" also gets the
    // underscore once its hyphen is gone. The empty check comes first because a name made only of
    // dropped characters has no first character.
    if (name.isNotEmpty() && juce::CharacterFunctions::isDigit(name[0]))
        name = "_" + name;
    return name;
}

// names and fileNames run in parallel: entry i of both describes the same resource. expectedCount
// is fixed by hand and has to change whenever a resource is added or removed.
struct GroupUnderTest
{
    const char* label;
    const char* const* names;
    const char* const* fileNames;
    int count;
    int expectedCount;
    const char* (*lookup)(const char*, int&);
    const char* (*originalName)(const char*);
};

const GroupUnderTest groups[] = {
    {"images", KXBinaryDataImages::namedResourceList, KXBinaryDataImages::originalFilenames,
     KXBinaryDataImages::namedResourceListSize, 218, &KXBinaryDataImages::getNamedResource,
     &KXBinaryDataImages::getNamedResourceOriginalFilename},
    {"track icons", KXBinaryDataTrackIcons::namedResourceList, KXBinaryDataTrackIcons::originalFilenames,
     KXBinaryDataTrackIcons::namedResourceListSize, 132, &KXBinaryDataTrackIcons::getNamedResource,
     &KXBinaryDataTrackIcons::getNamedResourceOriginalFilename},
    {"thumbnails", KXBinaryDataThumbnails::namedResourceList, KXBinaryDataThumbnails::originalFilenames,
     KXBinaryDataThumbnails::namedResourceListSize, 67, &KXBinaryDataThumbnails::getNamedResource,
     &KXBinaryDataThumbnails::getNamedResourceOriginalFilename},
    {"fonts", KXBinaryDataFonts::namedResourceList, KXBinaryDataFonts::originalFilenames,
     KXBinaryDataFonts::namedResourceListSize, 4, &KXBinaryDataFonts::getNamedResource,
     &KXBinaryDataFonts::getNamedResourceOriginalFilename},
    {"word list", KXBinaryDataWordList::namedResourceList, KXBinaryDataWordList::originalFilenames,
     KXBinaryDataWordList::namedResourceListSize, 1, &KXBinaryDataWordList::getNamedResource,
     &KXBinaryDataWordList::getNamedResourceOriginalFilename},
};

TEST(ResourceGroups, EveryResourceIsNamedAfterItsFileAndFoundByItsName)
{
    for (auto& group : groups)
    {
        SCOPED_TRACE(group.label);
        // The loop runs over the table's own count, so a lost resource would only make it shorter.
        // The fixed number catches that.
        ASSERT_EQ(group.count, group.expectedCount);
        for (int i = 0; i < group.count; ++i)
        {
            EXPECT_EQ(juce::String(group.names[i]), resourceNameOf(group.fileNames[i]));
            EXPECT_STREQ(group.originalName(group.names[i]), group.fileNames[i]);
            // Starting at -1 shows that the lookup really writes the size: an untouched value
            // would fail the check for more than 0.
            int size = -1;
            EXPECT_NE(group.lookup(group.names[i], size), nullptr) << group.names[i];
            EXPECT_GT(size, 0);
        }

        // Names that no resource has: nothing, with a size of 0.
        for (const char* absent : {static_cast<const char*>(nullptr), "", "manual", "no_such_resource_svg"})
        {
            // Again -1, so a failed lookup has to set the size to 0 itself. "manual" is a store
            // key; the resource is called "manual_svg", so the short form must not be found here.
            int size = -1;
            EXPECT_EQ(group.lookup(absent, size), nullptr);
            EXPECT_EQ(size, 0);
        }
        EXPECT_EQ(group.originalName("no_such_resource_svg"), nullptr);
    }
}

TEST(ResourceGroups, NamesFollowTheFileNameRule)
{
    // Dropped hyphens can't be recovered from a resource name, so the file name has to come from
    // the stored table.
    EXPECT_STREQ(KXBinaryDataImages::getNamedResourceOriginalFilename("arrowdarkdown_svg"), "arrow-dark-down.svg");
    EXPECT_STREQ(KXBinaryDataImages::getNamedResourceOriginalFilename("DRAGMIDI_default_svg"),
                 "DRAG-MIDI_default.svg");
    EXPECT_STREQ(KXBinaryDataWordList::getNamedResourceOriginalFilename("_5000_random_phrases_txt"),
                 "5000_random_phrases.txt");
    EXPECT_EQ(resourceNameOf("arrow-dark-down.svg"), "arrowdarkdown_svg");
    EXPECT_EQ(resourceNameOf("5000_random_phrases.txt"), "_5000_random_phrases_txt");

    int size = 0;
    const auto* manual = KXBinaryDataImages::getNamedResource("manual_svg", size);
    // Asserted before the bytes are turned into a string, which needs a valid pointer.
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(size, KXBinaryDataImages::manual_svgSize);
    EXPECT_TRUE(juce::String::fromUTF8(manual, size).startsWith("<svg"));
}

TEST(ImageStore, EveryKeyResolvesToADrawableWithContent)
{
    for (auto* key : resource_keys::images)
    {
        auto* image = KXImageStore::getImage(key);
        ASSERT_NE(image, nullptr) << key;
        // Empty bounds would mean that the picture was parsed but holds nothing to draw.
        EXPECT_FALSE(image->getDrawableBounds().isEmpty()) << key;
    }
    for (auto* key : resource_keys::trackIcons)
    {
        // Asked first because getTrackIcon gives the fallback for an unknown key, so a pointer
        // that isn't null would not prove that the icon exists.
        EXPECT_TRUE(KXImageStore::hasTrackIcon(key)) << key;
        auto* icon = KXImageStore::getTrackIcon(key);
        ASSERT_NE(icon, nullptr) << key;
        EXPECT_FALSE(icon->getOutlineAsPath().isEmpty()) << key;
    }
    for (int id = 1; id < kx::NumGenres; ++id)
    {
        // Thumbnails have to be bitmaps, and the checks below also require them to be square.
        auto* thumbnail = dynamic_cast<juce::DrawableImage*>(KXImageStore::getGenreThumbnail(kx::GenreNames[(size_t)id]));
        ASSERT_NE(thumbnail, nullptr) << kx::GenreNames[(size_t)id];
        EXPECT_GT(thumbnail->getImage().getWidth(), 0);
        EXPECT_EQ(thumbnail->getImage().getWidth(), thumbnail->getImage().getHeight());
    }
    // A default icon missing from the store would silently show as the fallback, so each one must
    // be a real key.
    for (auto& icon : kx::DefaultTrackIcons)
        EXPECT_TRUE(KXImageStore::hasTrackIcon(icon)) << icon;
}

TEST(ImageStore, LookupsHandOutOneDrawablePerKey)
{
    // The addresses are compared, not the contents: asking twice must give the same object, so a
    // change made to it by one caller would be seen by all.
    auto* manual = KXImageStore::getImage("manual");
    EXPECT_EQ(KXImageStore::getImage("manual"), manual);
    EXPECT_NE(KXImageStore::getImage("manualhover"), manual);

    // The three maps are separate, and image keys are constants of the program: an unknown one throws.
    EXPECT_THROW(KXImageStore::getImage("nounsnare1917617"), std::out_of_range);
    EXPECT_THROW(KXImageStore::getImage("no such image"), std::out_of_range);
    // An image key is unknown to the track icons, and asking about it answers false instead of
    // throwing.
    EXPECT_FALSE(KXImageStore::hasTrackIcon("manual"));
}

TEST(ImageStore, IsMadeAgainWhenAskedAfterTheFrameworkDeletedIt)
{
    ASSERT_NE(KXImageStore::getImage("manual"), nullptr);
    // The pointer from the first call is not kept, because drawables handed out before the
    // deletion must not be used after it. The next lookup has to build a new store.
    KXImageStore::deleteInstance(); // what the framework's shutdown does when a plug-in's last instance goes
    EXPECT_NE(KXImageStore::getImage("manual"), nullptr);
    EXPECT_NE(KXImageStore::getGenreThumbnail("Drum & Bass"), nullptr);
}

TEST(ImageStore, UnknownTrackIconNamesGetTheFallbackIcon)
{
    // Fetched through the normal lookup, so its address can be compared with what the unknown
    // names get.
    auto* fallback = KXImageStore::getTrackIcon(KXImageStore::fallbackTrackIcon);
    ASSERT_NE(fallback, nullptr);
    // Names from documents of another icon set, damaged names, image keys.
    for (auto* name : {"nounkazoo12345", "", "manual", "nounsnare1917617 ", "NOUNSNARE1917617"})
    {
        // Matching is exact: the trailing space and the upper case spelling of an existing key
        // both count as unknown, with no trimming or case folding.
        EXPECT_FALSE(KXImageStore::hasTrackIcon(name)) << name;
        EXPECT_EQ(KXImageStore::getTrackIcon(name), fallback) << name;
    }
    // Guards against a store that gives the fallback for everything, which would pass all the
    // checks above.
    EXPECT_NE(KXImageStore::getTrackIcon("nounsnare1917617"), fallback);
}

TEST(ImageStore, TrackIconsAreEnumeratedOncePerKeyInKeyOrder)
{
    const auto icons = KXImageStore::getTrackIcons();
    // Together with the strict order below, which rules out duplicates, the equal size means that
    // no icon is listed twice or left over.
    ASSERT_EQ(icons.size(), resource_keys::trackIcons.size());
    for (size_t i = 0; i < icons.size(); ++i)
    {
        // The list must hold the same objects as the single lookups, not copies. For a key the
        // store didn't know, this would compare with the fallback.
        EXPECT_EQ(icons[i].second, KXImageStore::getTrackIcon(icons[i].first));
        if (i > 0)
            EXPECT_LT(icons[i - 1].first, icons[i].first);
    }
}

TEST(ImageStore, GenreThumbnailsAreFoundByDisplayNameAndId)
{
    // The key is the display name without spaces, hyphens and ampersands: "R&B" gives "RB". A name
    // with nothing to drop, such as "Afro", serves as both.
    const struct
    {
        const char* displayName;
        const char* key;
    } cases[] = {{"Drum & Bass", "DrumBass"}, {"Lo-Fi", "LoFi"}, {"R&B", "RB"}, {"Hip Hop", "HipHop"}, {"Afro", "Afro"}};
    for (auto& c : cases)
    {
        auto* thumbnail = KXImageStore::getGenreThumbnail(c.displayName);
        ASSERT_NE(thumbnail, nullptr) << c.displayName;
        // Both spellings must lead to one shared drawable, not to two equal ones.
        EXPECT_EQ(thumbnail, KXImageStore::getGenreThumbnail(c.key));
    }
    // An unknown name throws, whereas an unknown id gives null as checked below, so callers that
    // use ids have to handle null.
    EXPECT_THROW(KXImageStore::getGenreThumbnail("Polka"), std::out_of_range);

    for (int id = 1; id < kx::NumGenres; ++id)
        EXPECT_EQ(KXImageStore::getGenreThumbnailForId(id), KXImageStore::getGenreThumbnail(kx::GenreNames[(size_t)id]));

    // No genre, and ids past the table that a damaged or newer preset may carry: drawn as no genre.
    for (int id : {0, -1, kx::NumGenres, 100, 255, 256})
        EXPECT_EQ(KXImageStore::getGenreThumbnailForId(id), nullptr) << id;
}

TEST(ImageStore, TintedImageIsOneCentredSilhouetteInTheColour)
{
    // The canvas starts fully transparent, so any pixel with some alpha was painted by the calls
    // below.
    juce::Image canvas(juce::Image::ARGB, 60, 40, true);
    {
        // The inner scope ends the graphics context before the pixels are read, so all drawing has
        // reached the image.
        juce::Graphics g(canvas);
        drawImageTinted(g, KXImageStore::getImage("squircle"), {0, 0, 60, 40}, juce::Colours::red,
                        juce::RectanglePlacement::centred);
        // A null drawable must draw nothing. Blue is used so that any trace of it would break the
        // colour checks below.
        drawImageTinted(g, nullptr, {0, 0, 60, 40}, juce::Colours::blue, juce::RectanglePlacement::centred);
    }

    // The limits start outside the canvas on the opposite sides, so the first painted pixel sets
    // both. If nothing was painted, maxX stays at -1 and the checks fail.
    int painted = 0, minX = 60, maxX = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
        {
            const auto pixel = canvas.getPixelAt(x, y);
            if (pixel.getAlpha() == 0)
                continue;
            ++painted;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            // Anti-aliased edges may differ in alpha only. getPixelAt gives the colour without the
            // alpha multiplied in, so a half covered edge pixel still reads as 255, 0, 0.
            EXPECT_EQ(pixel.getRed(), 255);
            EXPECT_EQ(pixel.getGreen(), 0);
            EXPECT_EQ(pixel.getBlue(), 0);
        }
    // The square can be at most 40 by 40 = 1600 pixels, and more than 1200 must be painted. A thin
    // outline would stay far below that.
    EXPECT_GT(painted, 40 * 40 * 3 / 4); // the square shape filled, not just outlined
    // Square proportions kept and centred in the wide area.
    EXPECT_NEAR(minX, 10, 1);
    // A 40 pixel square in a 60 pixel wide area leaves (60 - 40) / 2 = 10 on each side, so it
    // spans columns 10 to 49. One pixel of tolerance allows for soft edges.
    EXPECT_NEAR(maxX, 49, 1);
    // The middle must be fully opaque red, as this comparison includes the alpha.
    EXPECT_EQ(canvas.getPixelAt(30, 20), juce::Colours::red);
}
} // namespace
