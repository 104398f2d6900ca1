// A library in a throw-away home with the editor pieces of the library page around it.
#pragma once

#include "library/LibraryTestSupport.h"

#include <sys/resource.h>

#include <csignal>

#include "ui/browser/KXLibraryPanel.h"
#include "ui/browser/KXPresetList.h"
#include "ui/browser/KXPresetRow.h"
#include "ui/shell/KXTagSelectorPanel.h"

namespace browser_testing
{
using Keys = std::vector<juce::String>;

class BrowserFixture : public library_testing::LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        makeList();
    }

    void TearDown() override
    {
        dropList();
        LibraryFixture::TearDown();
    }

    void makeList()
    {
        list = std::make_unique<KXPresetList>(*manager, &tagSelector);
        list->rowReferenceHeight = 400;
        list->setSize(300, 400);
        list->setVisible(true);
    }

    void dropList()
    {
        list.reset();
        pump();
    }

    // The instrument and the list again, from what is on disk.
    void reload()
    {
        dropList();
        destroy();
        build();
        makeList();
    }

    void savePresets(std::initializer_list<const char*> keys)
    {
        for (const auto* key : keys)
            ASSERT_TRUE(presets().savePreset(key, {0, 0, 0}, false)) << key;
    }

    void addPack(const juce::String& name, std::initializer_list<const char*> keys)
    {
        auto pack = std::make_unique<KXPackRecord>();
        pack->name = name;
        for (const auto* key : keys)
            pack->presets.insert(key);
        ASSERT_TRUE(presets().addPack(std::move(pack)));
    }

    // The component the list shows for the row of key (made on demand by the tree).
    KXPresetList::PresetItem::PresetComponent* rowComponent(const juce::String& key)
    {
        return rowComponent(*list, key);
    }

    // The same in another list (the library page's own).
    static KXPresetList::PresetItem::PresetComponent* rowComponent(KXPresetList& in, const juce::String& key)
    {
        auto* row = in.findRow(key);
        if (row == nullptr)
            return nullptr;
        in.scrollToKeepItemVisible(row);
        pump();                                  // the tree makes its row components on its next update
        auto* holder = in.getItemComponent(row); // the tree's wrapper around the row's component
        if (holder == nullptr || holder->getNumChildComponents() == 0)
            return nullptr;
        return dynamic_cast<KXPresetList::PresetItem::PresetComponent*>(holder->getChildComponent(0));
    }

    // Answers the newest popup, which must be of the given type; false when there is none.
    bool answerPopup(KXPopupType type, int answer)
    {
        auto& popups = manager->getPopupController();
        auto* popup = popups.getNewestPopup();
        if (popup == nullptr || popup->type != type)
            return false;
        return popups.answer(popup->id, answer);
    }

    static void pump(int ms = 20) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

    KXTagSelectorPanel tagSelector;
    std::unique_ptr<KXPresetList> list;
};

// Files written while it lives may grow to a few bytes only: every write of a whole preset fails.
struct ScopedWriteFailure
{
    ScopedWriteFailure()
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~ScopedWriteFailure() { setrlimit(RLIMIT_FSIZE, &saved); }
    rlimit saved{};
};
// The whole library page, laid out and shown.
class LibraryPanelFixture : public BrowserFixture
{
protected:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        panel = std::make_unique<KXLibraryPanel>(*manager, gradient, &tagSelector);
        panel->setSize(1000, 700);
        panel->setVisible(showsPanel);
        pump();
    }

    void TearDown() override
    {
        panel.reset();
        BrowserFixture::TearDown();
    }

    bool showsPanel = true; // false: the page as the editor builds it, before it is shown
    juce::ColourGradient gradient{juce::Colour(0xff5a5c7c), 0, 0, juce::Colour(0xff4e506c), 0, 700, false};
    std::unique_ptr<KXLibraryPanel> panel;
};

} // namespace browser_testing
