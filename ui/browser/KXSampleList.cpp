#include "ui/browser/KXSampleList.h"

#include "library/KXLibraryLocations.h"
#include "library/KXSampleManager.h"
#include "state/KXManager.h"
#include "ui/resources/KXFonts.h"

class KXSampleList::Row : public juce::TreeViewItem
{
public:
    Row(KXSampleList& l, vek::File f) : list(l), file(std::move(f)) {}

    bool mightContainSubItems() override { return false; }
    juce::String getUniqueName() const override { return file.file.getFullPathName(); }
    int getItemHeight() const override { return juce::jmax(12, list.getHeight() / 16); }
    void paintItem(juce::Graphics& g, int width, int height) override
    {
        if (isSelected())
            g.fillAll(juce::Colour(0xff1c1c26));
        g.setColour(isSelected() ? juce::Colour(0xffebebeb) : juce::Colour(0xff9398b7));
        g.setFont(getWavehaus128BoldFont((float)height * 0.3f, 0.1f));
        const int x = height / 2;
        g.drawText(file.file.getFileNameWithoutExtension(), x, 0, juce::jmax(0, width - 2 * x), height,
                   juce::Justification::centredLeft, true);
    }
    void itemDoubleClicked(const juce::MouseEvent&) override
    {
        const auto track = list.manager.getSelectedTrack();
        list.samples.loadSampleIntoTrack(file, (uint8_t)(track == 0 ? 0 : track - 1), false, false, true);
        if (list.onSampleDoubleClicked)
            list.onSampleDoubleClicked();
    }
    juce::var getDragSourceDescription() override { return "sf" + file.file.getFullPathName(); }

    KXSampleList& list;
    const vek::File file;
};

KXSampleList::KXSampleList(KXManager& m) : manager(m), samples(m.getSampleManager())
{
    setOpaque(true);
    setRootItemVisible(false);
    setOpenCloseButtonsVisible(false);
    setColour(juce::TreeView::backgroundColourId, juce::Colour(0xff252533));
    if (auto* viewport = getViewport())
    {
        viewport->setScrollBarsShown(true, false, false, false);
        viewport->getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, juce::Colour(0xff9398b7));
    }
}

KXSampleList::~KXSampleList()
{
    setRootItem(nullptr);
}

int KXSampleList::getNumRows() const
{
    return root != nullptr ? root->getNumSubItems() : 0;
}

void KXSampleList::rebuild(bool keepSelection)
{
    juce::String selected;
    if (keepSelection)
        if (auto* item = getSelectedItem(0))
            selected = item->getUniqueName();

    std::vector<vek::File> files;
    const auto library = KXLibraryLocations::get().getLibraryFolder();
    const auto addFolder = [&](const juce::File& folder)
    {
        for (const auto& f : samples.listAudioFiles(folder))
            files.emplace_back(f);
    };
    switch (samples.browserFolder)
    {
    case KXSampleManager::UserSamples: files.assign(samples.userSamples.begin(), samples.userSamples.end()); break;
    case KXSampleManager::Favorite: files.assign(samples.favorites.begin(), samples.favorites.end()); break;
    case KXSampleManager::FactorySamples: addFolder(library.getChildFile("Factory Samples")); break;
    case KXSampleManager::ImportedSamples: addFolder(library.getChildFile("Imported Samples")); break;
    case KXSampleManager::ExportedLoops: addFolder(library.getChildFile("Exported Loops")); break;
    case KXSampleManager::UserFolder: addFolder(samples.browserFolderFile.file); break;
    case KXSampleManager::All:
    default:
        for (const auto* name : {"Factory Samples", "Imported Samples", "Exported Loops"})
            addFolder(library.getChildFile(name));
        files.insert(files.end(), samples.userSamples.begin(), samples.userSamples.end());
        break;
    }
    std::sort(files.begin(), files.end(), KXSampleManager::FileOrder{});

    struct Root : juce::TreeViewItem
    {
        bool mightContainSubItems() override { return true; }
    };
    std::unique_ptr<juce::TreeViewItem> newRoot = std::make_unique<Root>();
    for (const auto& f : files)
    {
        if (searchText.isNotEmpty() && !f.file.getFileNameWithoutExtension().containsIgnoreCase(searchText))
            continue;
        auto* row = new Row(*this, f);
        newRoot->addSubItem(row);
        if (selected.isNotEmpty() && row->getUniqueName() == selected)
            row->setSelected(true, false, juce::dontSendNotification);
    }
    setRootItem(newRoot.get());
    root = std::move(newRoot);
}
