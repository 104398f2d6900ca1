#include "state/KXAppSettings.h"

#include "support/ApplicationDataFolder.h"
#include "support/AtomicFileWriter.h"
#include "support/SharedFileLock.h"

const std::array<const char*, KXAppSettings::numInfoLinks> KXAppSettings::infoLinkAttributes{
    "linkManual", "linkVideos", "linkSupport", "linkWebsite", "linkForum", "linkNewsletter"};

KXAppSettings& KXAppSettings::instance()
{
    // Shared by every instance of the plug-in in this process; built thread-safely on first use.
    static KXAppSettings settings(defaultSettingsFile());
    return settings;
}

juce::File KXAppSettings::defaultSettingsFile()
{
    const auto folder = vek::applicationDataFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile(kx::SettingsFileName);
}

KXAppSettings::KXAppSettings(const juce::File& file) : settingsFile(file)
{
    // Until the file is read, the defaults are what this instance knows of it.
    stored = toXml();
    load();
}

void KXAppSettings::load()
{
    if (settingsFile == juce::File() || !settingsFile.existsAsFile())
        return;

    auto xml = juce::parseXML(settingsFile);
    if (xml == nullptr)
        return;
    apply(*xml);
    stored = toXml();
}

void KXAppSettings::apply(const juce::XmlElement& xml)
{
    for (size_t i = 0; i < infoLinks.size(); ++i)
        infoLinks[i] = xml.getStringAttribute(infoLinkAttributes[i]).trim();

    // Any root name is accepted.
    extraFontHeight = juce::jlimit(0, maxExtraFontHeight, xml.getIntAttribute("extraFontHeight", 0));
    autosaveRemix = xml.getBoolAttribute("autosaveRemix", false);
    factoryContentHost = xml.getStringAttribute("factoryContentHost").trim();
    packStoreAddress = xml.getStringAttribute("packStoreAddress").trim();
    factoryContentSize =
        juce::jmax<juce::int64>(0, xml.getStringAttribute("factoryContentSize").getLargeIntValue());
    factoryContentSha256 = xml.getStringAttribute("factoryContentSha256").trim().toLowerCase();
}

std::unique_ptr<juce::XmlElement> KXAppSettings::toXml() const
{
    auto root = std::make_unique<juce::XmlElement>("BrevonixSettings");
    for (size_t i = 0; i < infoLinks.size(); ++i)
        if (infoLinks[i].isNotEmpty())
            root->setAttribute(infoLinkAttributes[i], infoLinks[i]);
    root->setAttribute("extraFontHeight", extraFontHeight);
    root->setAttribute("autosaveRemix", autosaveRemix ? 1 : 0);
    if (factoryContentHost.isNotEmpty())
        root->setAttribute("factoryContentHost", factoryContentHost);
    if (packStoreAddress.isNotEmpty())
        root->setAttribute("packStoreAddress", packStoreAddress);
    if (factoryContentSize > 0)
        root->setAttribute("factoryContentSize", juce::String(factoryContentSize));
    if (factoryContentSha256.isNotEmpty())
        root->setAttribute("factoryContentSha256", factoryContentSha256);
    return root;
}

void KXAppSettings::mergeWithFile()
{
    auto theirs = juce::parseXML(settingsFile);
    if (theirs == nullptr)
        return;

    // A setting this instance changed since it last read or wrote the file keeps its value; every
    // other takes the file's, so what another instance wrote meanwhile stays (and is taken over).
    const auto mine = toXml();
    juce::StringArray names;
    for (const auto* xml : {mine.get(), stored.get(), theirs.get()})
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            names.addIfNotAlreadyThere(xml->getAttributeName(i));
    juce::XmlElement merged(*mine);
    for (const auto& name : names)
    {
        const auto* source = mine->getStringAttribute(name) != stored->getStringAttribute(name) ||
                                     mine->hasAttribute(name) != stored->hasAttribute(name)
                                 ? mine.get()
                                 : theirs.get();
        if (source->hasAttribute(name))
            merged.setAttribute(name, source->getStringAttribute(name));
        else
            merged.removeAttribute(name);
    }
    apply(merged);
}

bool KXAppSettings::save()
{
    if (settingsFile == juce::File() || settingsFile.isDirectory())
        return false;

    // The application-data folder is not created up front; the first writer below it creates it.
    if (!settingsFile.getParentDirectory().createDirectory())
        return false;

    // The standalone program and the plug-ins share the file: under its shared lock, what another
    // wrote since this one read or wrote it is merged in first.
    const vek::SharedFileLock shared(settingsFile);
    if (settingsFile.existsAsFile())
        mergeWithFile();
    const auto root = toXml();

    // Never delete the old file first: a failed write would lose the settings.
    const bool written = vek::AtomicFileWriter::write(settingsFile,
                                                      [&root](juce::OutputStream& out)
                                                      {
                                                          // The writer checks the stream's status itself.
                                                          root->writeTo(out, juce::XmlElement::TextFormat());
                                                          return true;
                                                      });
    if (written)
        stored = toXml();
    return written;
}
