#pragma once

#include <array>
#include <functional>
#include <memory>

#include "library/KXPresetManager.h"
#include "library/KXSampleManager.h"
#include "state/KXManager.h"
#include "support/gui/DisplayTick.h"
#include "ui/browser/KXGenreFilter.h"
#include "ui/browser/KXPresetList.h"
#include "ui/browser/KXSampleList.h"
#include "ui/browser/KXSavePresetPanel.h"
#include "ui/browser/KXSearchBox.h"
#include "ui/browser/KXTrackButtonLAF.h"
#include "ui/controls/KXMultiCallAfterDelay.h"
#include "ui/shell/KXButton.h"

class KXTagSelectorPanel;

// The library page of the editor: the presets-and-packs tree or the samples tree at the left, the
// preset list or the sample list in the middle (with the pack header and the save-preset panel above
// it), the eight sample lanes at the right, the search box and genre filter at the top. It keeps no
// library state: folders, keys, packs and filters live in the preset and sample managers, whose
// notifications it turns into rows, selections and visibility. Message thread only.
class KXLibraryPanel : public juce::Component,
                       public juce::DragAndDropContainer,
                       private KXPresetManager::Listener,
                       private KXManager::Listener
{
public:
    class BrowserHeader;
    class BrowserPresetItem;
    class BrowserSampleItem;
    class BrowsePackButton;
    class PackHeader;
    class SampleLane;

    KXLibraryPanel(KXManager& manager, juce::ColourGradient& backgroundGradient, KXTagSelectorPanel* tagSelector);
    ~KXLibraryPanel() override;

    // Reads both libraries again and opens the presets (false) or samples (true) browser on the
    // current folders.
    void showBrowser(bool samples);
    // Switches between the two browsers; nothing for the one shown.
    void setBrowser(bool samples);
    bool isShowingSamples() const { return !presetList->isVisible(); }
    void showSavePresetPanel(bool show);
    bool isSavePresetPanelVisible() const { return savePresetPanel->isVisible(); }
    KXPresetList& getPresetList() { return *presetList; }

    // Rebuilds the rows under "Packs".
    void packsChanged() override;
    // Opens the pack chooser; every chosen pack file is imported.
    void importPack();
    // Opens the folder chooser; the chosen folder joins the sample library's user folders.
    void addDirectory();
    // What the pack and folder choosers do with their results (also reached by tests).
    void importChosenPacks(const juce::Array<juce::URL>& results);
    void addChosenDirectory(const juce::URL& result);
    // Lights the lanes' dice buttons one after another and puts them out again.
    void startDiceCascade();

    void paint(juce::Graphics&) override;
    void resized() override;

    std::function<void()> onFactoryDownload;
    KXManager& manager;
    KXPresetManager* presetManager;
    KXSampleManager* sampleManager;
    KXTagSelectorPanel* tagSelector;
    std::unique_ptr<BrowserHeader> presetsHeader, samplesHeader;
    std::unique_ptr<BrowserPresetItem> presetRoot;
    std::unique_ptr<BrowserSampleItem> sampleRoot;
    std::unique_ptr<BrowsePackButton> browsePackButton;
    KXTrackButtonLAF trackButtonLook;
    std::unique_ptr<KXDrawableButton> closeButton;
    std::unique_ptr<juce::TreeView> presetTree;
    std::unique_ptr<juce::TreeView> sampleTree;
    std::unique_ptr<KXPresetList> presetList;
    std::unique_ptr<PackHeader> packHeader;
    std::unique_ptr<KXSampleList> sampleList;
    std::unique_ptr<KXSavePresetPanel> savePresetPanel;
    std::unique_ptr<KXDrawableButton> randomizeAllButton;
    std::array<std::unique_ptr<SampleLane>, NumTracks> lanes;
    double importProgress = 0.0; // the progress bar's copy of the preset manager's
    std::unique_ptr<juce::ProgressBar> progressBar;
    std::unique_ptr<KXSearchBox> searchBox;
    std::unique_ptr<KXFilterBox> filterBox;
    std::unique_ptr<KXGenreFilterTags> genreFilterTags;
    juce::ColourGradient& backgroundGradient;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::File pictureFolder, packFolder, sampleFolder;
    juce::File::NaturalFileComparator fileComparator{false};
    BrowserPresetItem* packsItem = nullptr;
    KXMultiCallAfterDelay pressCascade, releaseCascade;
    float cornerPercent = 0.3f;
    juce::Rectangle<int> contentArea;

private:
    void wasRandomized() override;
    void browserFolderChanged() override;
    void directoriesChanged();
    void sampleBrowserFolderChanged();
    void selectSampleFolderRow(); // the row of the sample browser's folder, without notification
    // The row of a user folder or of a subfolder listed under an open row, by path.
    static BrowserSampleItem* findFolderRow(juce::TreeViewItem& parent, const juce::String& path);
    void smartChanged() override;
    void tickCallback();
    void tracksSwapped(uint8_t a, uint8_t b) override;
    void selectedTrackChanged(uint8_t) override;

    // The sample manager's listener: its callbacks share names with the preset manager's.
    struct SampleLibraryRelay : KXSampleManager::Listener
    {
        explicit SampleLibraryRelay(KXLibraryPanel& p) : panel(p) {}
        void browserFolderChanged() override { panel.sampleBrowserFolderChanged(); }
        void directoriesChanged() override { panel.directoriesChanged(); }
        KXLibraryPanel& panel;
    };
    SampleLibraryRelay sampleLibraryRelay{*this};

    BrowserPresetItem* getPresetFolderRow(int folder) const;
    void selectPresetFolderRow(bool notify);

    // Lights the track buttons and follows the import on the editor's shared 20 ms clock.
    vek::DisplayTick tick{[this] { tickCallback(); }};
};
