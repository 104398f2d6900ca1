#include "ui/browser/KXPackHeader.h"

#include "ui/resources/KXFonts.h"

KXLibraryPanel::PackHeader::PackHeader(KXLibraryPanel& p) : panel(p) {}

void KXLibraryPanel::PackHeader::browserFolderChanged()
{
    auto& presets = *panel.presetManager;
    name = "New Pack";
    author = description = {};
    {
        const std::lock_guard<vek::RecursiveMutex> lock(presets.getContentLock());
        const int pack = presets.browserPackIndex;
        if (pack >= 0 && pack < (int)presets.packList.size())
        {
            const auto& record = *presets.packList[(size_t)pack];
            name = record.name;
            author = record.author;
            description = record.description;
        }
    }
    repaint();
}

void KXLibraryPanel::PackHeader::paint(juce::Graphics& g)
{
    const auto h = (float)getHeight();
    g.setColour(juce::Colour(0xff252533));
    g.fillRect(getLocalBounds());
    auto area = getLocalBounds().reduced((int)(h * 0.12f));
    g.setColour(juce::Colour(0xffebebeb));
    g.setFont(getWavehaus95SemiBoldFont(h * 0.16f, 0.1f));
    g.drawText(name, area.removeFromTop((int)(h * 0.26f)), juce::Justification::centredLeft, true);
    g.setColour(juce::Colour(0xff9398b7));
    g.setFont(getWavehaus95SemiBoldFont(h * 0.11f, 0.1f));
    if (author.isNotEmpty())
        g.drawText("by " + author, area.removeFromTop((int)(h * 0.18f)), juce::Justification::centredLeft, true);
    g.drawFittedText(description, area, juce::Justification::topLeft, 3);
}
