/*
 * Looks pictures up by key in three groups and makes a drawable when its key is first asked for. A
 * Group's constructor records the resource names; get finds the entry, makeDrawable turns its
 * bytes into a drawable, and the entry keeps it, so later calls return the same pointer.
 * Thumbnails in PNG form are decoded in the background from the store's constructor on, and the
 * first request for one collects the results.
 */
#include "ui/resources/KXImageStore.h"

#include "KXBinaryDataImages.h"
#include "KXBinaryDataThumbnails.h"
#include "KXBinaryDataTrackIcons.h"
#include "KXBinaryDataWordList.h"
#include "support/tables/KXMusicalTables.h"

#include <stdexcept>

const char* const KXImageStore::fallbackTrackIcon = "nounmusicnote2859503";

KXImageStore::Group::Group(LookupFunction lookupFunction, const char* const* names, int count)
    : lookup(lookupFunction)
{
    entries.max_load_factor(1.0f);
    for (int i = 0; i < count; ++i)
    {
        const juce::String name(names[i]);
        // Both endings are four characters long, so "plus_svg" gets the key "plus"; other names
        // are skipped. The entry keeps the pointer to the name, not a copy, so the name table must
        // outlive the group.
        if (name.endsWith("_svg") || name.endsWith("_png"))
            entries[name.dropLastCharacters(4)].resourceName = names[i];
    }
}

void KXImageStore::Group::decodeBitmapsInBackground()
{
    // The worker gets its own list and never touches entries, which get may be changing on the
    // message thread meanwhile.
    std::vector<std::pair<juce::String, const char*>> bitmaps;
    for (auto& [key, entry] : entries)
        if (juce::String(entry.resourceName).endsWith("_png"))
            bitmaps.emplace_back(key, entry.resourceName);

    // Only the embedded bytes and plain images are touched there; the drawables (components) are made
    // on the message thread when asked for.
    decoding = std::async(std::launch::async, [bitmaps, lookupFunction = lookup] {
        DecodedImages images;
        for (auto& [key, resourceName] : bitmaps)
        {
            int size = 0;
            // A resource without bytes is left out of the result; one that cannot be decoded is
            // stored as a null image.
            if (const auto* data = lookupFunction(resourceName, size); data != nullptr && size > 0)
                images[key] = juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
        }
        return images;
    });
}

std::unique_ptr<juce::Drawable> KXImageStore::Group::makeDrawable(const Entry& entry)
{
    int size = 0;
    const auto* data = lookup(entry.resourceName, size);
    if (data == nullptr || size <= 0)
        return {};

    const juce::String name(entry.resourceName);
    if (!name.endsWith("_png"))
        return juce::Drawable::createFromImageData(data, static_cast<size_t>(size));

    // A future can be read only once. After get it is no longer valid, so later pictures go
    // straight to decoded.
    if (decoding.valid())
        decoded = decoding.get(); // ready long before the genre page opens; else waits for the rest
    auto image = std::make_unique<juce::DrawableImage>();
    const auto found = decoded.find(name.dropLastCharacters(4));
    // Decoded on the spot when the background result lacks the picture, as in a group whose
    // decoding was never started.
    image->setImage(found != decoded.end() ? found->second
                                           : juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size)));
    return image;
}

juce::Drawable* KXImageStore::Group::get(const juce::String& key)
{
    // at throws for an unknown key, where operator[] would add an empty entry.
    auto& entry = entries.at(key);
    if (!entry.parsed)
    {
        // Set before the attempt, so a picture that fails is not tried again and later calls
        // return the same null.
        entry.parsed = true;
        entry.drawable = makeDrawable(entry);
    }
    return entry.drawable.get();
}

juce::StringArray KXImageStore::Group::keys() const
{
    juce::StringArray result;
    for (auto& [key, entry] : entries)
        result.add(key);
    // The map has no useful order of its own, so the keys are sorted, with upper and lower case
    // kept apart.
    result.sort(false);
    return result;
}

void KXImageStore::Group::parseAll()
{
    for (auto& [key, entry] : entries)
        get(key);
}

KXImageStore::KXImageStore()
    : images(&KXBinaryDataImages::getNamedResource, KXBinaryDataImages::namedResourceList,
             KXBinaryDataImages::namedResourceListSize),
      trackIcons(&KXBinaryDataTrackIcons::getNamedResource, KXBinaryDataTrackIcons::namedResourceList,
                 KXBinaryDataTrackIcons::namedResourceListSize),
      genreThumbnails(&KXBinaryDataThumbnails::getNamedResource, KXBinaryDataThumbnails::namedResourceList,
                      KXBinaryDataThumbnails::namedResourceListSize)
{
    genreThumbnails.decodeBitmapsInBackground();
}

JUCE_IMPLEMENT_SINGLETON(KXImageStore)

KXImageStore::~KXImageStore()
{
    // Clears the singleton pointer, so the next getInstance makes a new store instead of returning
    // this one.
    clearSingletonInstance();
}

KXImageStore& KXImageStore::instance()
{
    return *getInstance();
}

juce::Drawable* KXImageStore::getImage(const juce::String& key)
{
    return instance().images.get(key);
}

juce::Drawable* KXImageStore::getTrackIcon(const juce::String& iconName)
{
    auto& icons = instance().trackIcons;
    return icons.get(icons.contains(iconName) ? iconName : juce::String(fallbackTrackIcon));
}

bool KXImageStore::hasTrackIcon(const juce::String& iconName)
{
    return instance().trackIcons.contains(iconName);
}

juce::Drawable* KXImageStore::getGenreThumbnail(const juce::String& genreName)
{
    return instance().genreThumbnails.get(genreName.removeCharacters(" -&"));
}

juce::Drawable* KXImageStore::getGenreThumbnailForId(int genreId)
{
    if (genreId <= 0 || genreId >= kx::NumGenres)
        return nullptr;
    return getGenreThumbnail(kx::GenreNames[static_cast<size_t>(genreId)]);
}

std::vector<std::pair<juce::String, juce::Drawable*>> KXImageStore::getTrackIcons()
{
    std::vector<std::pair<juce::String, juce::Drawable*>> result;
    auto& icons = instance().trackIcons;
    for (auto& key : icons.keys())
        result.emplace_back(key, icons.get(key));
    return result;
}

void KXImageStore::parseAll()
{
    auto& store = instance();
    store.images.parseAll();
    store.trackIcons.parseAll();
    store.genreThumbnails.parseAll();
}

void drawImageTinted(juce::Graphics& g, juce::Drawable* image, juce::Rectangle<float> area, const juce::Colour& colour,
                     juce::RectanglePlacement placement)
{
    if (image == nullptr)
        return;
    auto outline = image->getOutlineAsPath();
    // An empty outline or area gives no scale to fit by.
    if (outline.isEmpty() || area.isEmpty())
        return;
    g.setColour(colour);
    g.fillPath(outline, placement.getTransformToFit(outline.getBounds(), area));
}

juce::String getRandomPresetName()
{
    // Counted once: the lines up to the first empty one.
    static const juce::StringArray names = [] {
        juce::StringArray lines;
        lines.addLines(juce::String::fromUTF8(KXBinaryDataWordList::_5000_random_phrases_txt,
                                              KXBinaryDataWordList::_5000_random_phrases_txtSize));
        // Lines "a", "b", "", "c" leave "a" and "b".
        const auto firstEmpty = lines.indexOf({});
        if (firstEmpty >= 0)
            lines.removeRange(firstEmpty, lines.size() - firstEmpty);
        return lines;
    }();
    // nextInt needs a range above zero.
    if (names.isEmpty())
        return {};

    juce::Random random;
    random.setSeedRandomly();
    return names[random.nextInt(names.size())];
}
