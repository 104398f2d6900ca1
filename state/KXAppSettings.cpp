#include "state/KXAppSettings.h"

#include "support/ApplicationDataFolder.h"
#include "support/AtomicFileWriter.h"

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
    load();
}

void KXAppSettings::load()
{
    if (settingsFile == juce::File() || !settingsFile.existsAsFile())
        return;

    auto xml = juce::parseXML(settingsFile);
    if (xml == nullptr)
        return;
    for (size_t i = 0; i < infoLinks.size(); ++i)
        infoLinks[i] = xml->getStringAttribute(infoLinkAttributes[i]).trim();

    // Any root name is accepted.
    extraFontHeight = juce::jlimit(0, maxExtraFontHeight, xml->getIntAttribute("extraFontHeight", 0));
    autosaveRemix = xml->getBoolAttribute("autosaveRemix", false);
    factoryContentHost = xml->getStringAttribute("factoryContentHost").trim();
    packStoreAddress = xml->getStringAttribute("packStoreAddress").trim();
    factoryContentSize = juce::jmax<juce::int64>(0, xml->getStringAttribute("factoryContentSize").getLargeIntValue());
    factoryContentSha256 = xml->getStringAttribute("factoryContentSha256").trim().toLowerCase();
}

bool KXAppSettings::save()
{
    if (settingsFile == juce::File() || settingsFile.isDirectory())
        return false;

    juce::XmlElement root("BrevonixSettings");
    for (size_t i = 0; i < infoLinks.size(); ++i)
        if (infoLinks[i].isNotEmpty())
            root.setAttribute(infoLinkAttributes[i], infoLinks[i]);
    root.setAttribute("extraFontHeight", extraFontHeight);
    root.setAttribute("autosaveRemix", autosaveRemix ? 1 : 0);
    if (factoryContentHost.isNotEmpty())
        root.setAttribute("factoryContentHost", factoryContentHost);
    if (packStoreAddress.isNotEmpty())
        root.setAttribute("packStoreAddress", packStoreAddress);
    if (factoryContentSize > 0)
        root.setAttribute("factoryContentSize", juce::String(factoryContentSize));
    if (factoryContentSha256.isNotEmpty())
        root.setAttribute("factoryContentSha256", factoryContentSha256);

    // The application-data folder is not created up front; the first writer below it creates it.
    if (!settingsFile.getParentDirectory().createDirectory())
        return false;

    // Never delete the old file first: a failed write would lose the settings.
    return vek::AtomicFileWriter::write(settingsFile,
                                        [&root](juce::OutputStream& out)
                                        {
                                            // The writer checks the stream's status itself.
                                            root.writeTo(out, juce::XmlElement::TextFormat());
                                            return true;
                                        });
}
