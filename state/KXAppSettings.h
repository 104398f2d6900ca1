#pragma once

#include <juce_core/juce_core.h>

// The installation-wide preferences: the user interface's font-size increase, whether edits made
// while a snapshot is current are written back into it, and where the factory sound set comes from. Kept in "settings.kxb" (XML) in the
// application-data folder, shared by the standalone application and the plug-ins. Message thread only.
class KXAppSettings
{
public:
    // The one object of this process; the first call reads the file.
    static KXAppSettings& instance();

    // "settings.kxb" in the application-data folder; empty when the platform gave no such folder.
    static juce::File defaultSettingsFile();

    // Settings kept in file (the instance uses defaultSettingsFile()); reads it.
    explicit KXAppSettings(const juce::File& file);

    // Reads the file; a missing, unreadable or non-XML file leaves the values as they are.
    void load();
    // Writes the values beside the old file and renames over it, so a failed write keeps the old file.
    // Returns false when the file could not be written; the values stay in memory. The file is shared
    // with other instances of the program: a value another one wrote since this one read or wrote the
    // file is kept (and taken over), unless this one changed it too.
    bool save();

    const juce::File& getSettingsFile() const { return settingsFile; }

    static constexpr int maxExtraFontHeight = 20;

    // Addresses of the info page's link tiles, in tile order: manual, videos, support, website, forum,
    // newsletter. An empty address leaves its tile without a page; only set ones are written.
    static constexpr int numInfoLinks = 6;
    static const std::array<const char*, numInfoLinks> infoLinkAttributes;
    std::array<juce::String, numInfoLinks> infoLinks;
    // The online pack store's page ("Browse More Packs"); empty leaves the button without a page.
    juce::String packStoreAddress;

private:
    void apply(const juce::XmlElement& xml);
    std::unique_ptr<juce::XmlElement> toXml() const;
    // Takes over what the file holds now, except the values changed since stored.
    void mergeWithFile();

    juce::File settingsFile;
    // The values as last read from the file or written into it.
    std::unique_ptr<juce::XmlElement> stored;

public:
    int extraFontHeight = 0; // percent, 0..maxExtraFontHeight
    bool autosaveRemix = false;

    // Where the factory sound set comes from: the host serving it ("content.example.com", or with a
    // scheme: "https://...", "file:///..."); empty means the pack shipped with the program. What the
    // download must be, when known: its size in bytes (0: unchecked) and its SHA-256 in hex (empty:
    // unchecked). Stored only when set.
    juce::String factoryContentHost;
    juce::int64 factoryContentSize = 0;
    juce::String factoryContentSha256;

    JUCE_DECLARE_NON_COPYABLE(KXAppSettings)
};
