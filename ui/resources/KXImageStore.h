#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <future>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

// The registry of the editor's embedded pictures: the images of buttons and panels, the track icons
// and the genre thumbnails, each handed out by its key (the resource name without "_svg" or "_png").
// One registry per process, shared by every editor; the drawables it hands out belong to it and stay
// valid until the framework shuts down (when a plug-in's last instance goes; a later editor makes the
// registry again), so no picture outlives the framework that made it. Each SVG picture is parsed the first time its key is asked for (tens of
// microseconds), so no start-up pays for all of them at once; the genre thumbnails, whose PNG decoding
// costs milliseconds each, are decoded on a background thread as soon as the registry is made, so the
// genre page finds them ready. Message thread only.
class KXImageStore : private juce::DeletedAtShutdown
{
public:
    // The image with that key; std::out_of_range when no image has it (image keys are constants).
    static juce::Drawable* getImage(const juce::String& key);

    // The track icon with that name. Names come from documents and packs, so a name the registry does
    // not hold gets the fallback icon instead of an error; the caller keeps the name as it was stored.
    static juce::Drawable* getTrackIcon(const juce::String& iconName);
    static bool hasTrackIcon(const juce::String& iconName);

    // The thumbnail of a genre display name ("Drum & Bass" -> "DrumBass"); std::out_of_range when the
    // name is not one of the genre table's.
    static juce::Drawable* getGenreThumbnail(const juce::String& genreName);

    // The thumbnail of a genre id as stored in presets; nullptr ("no genre") for id 0 and for ids past
    // the genre table, which only a damaged or newer document brings.
    static juce::Drawable* getGenreThumbnailForId(int genreId);

    // Every track icon with its key, in key order: the icon picker shows one button per entry.
    static std::vector<std::pair<juce::String, juce::Drawable*>> getTrackIcons();

    // Parses every picture now (a warm-up off the first paint, and for measuring).
    static void parseAll();

    // The icon shown for a track whose stored icon name is unknown.
    static const char* const fallbackTrackIcon;

private:
    using LookupFunction = const char* (*)(const char*, int&);

    // One resource group: its keys known up front, its drawables made on first use.
    class Group
    {
    public:
        Group(LookupFunction lookup, const char* const* names, int count);

        // Starts decoding every PNG picture of the group on another thread.
        void decodeBitmapsInBackground();

        juce::Drawable* get(const juce::String& key); // throws std::out_of_range for an unknown key
        bool contains(const juce::String& key) const { return entries.count(key) != 0; }
        juce::StringArray keys() const;
        void parseAll();

    private:
        struct Entry
        {
            const char* resourceName = nullptr;
            std::unique_ptr<juce::Drawable> drawable;
            bool parsed = false;
        };

        std::unique_ptr<juce::Drawable> makeDrawable(const Entry& entry);

        LookupFunction lookup;
        std::unordered_map<juce::String, Entry> entries;
        using DecodedImages = std::unordered_map<juce::String, juce::Image>;
        std::future<DecodedImages> decoding;
        DecodedImages decoded;
    };

    KXImageStore();
    ~KXImageStore() override;
    static KXImageStore& instance();

    Group images, trackIcons, genreThumbnails;

public:
    JUCE_DECLARE_SINGLETON_SINGLETHREADED(KXImageStore, false)
};

// Paints the picture's outline as a silhouette of one colour, placed into the area (callers pass
// juce::RectanglePlacement::centred). The picture's own colours play no part. Nothing is drawn for a
// null picture.
void drawImageTinted(juce::Graphics& g, juce::Drawable* image, juce::Rectangle<float> area, const juce::Colour& colour,
                     juce::RectanglePlacement placement);

// A proposed preset name: one line of the embedded list of 5000 two-word names, chosen at random.
// Message thread only.
juce::String getRandomPresetName();
