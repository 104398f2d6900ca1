// Opens the real editor in a throw-away home with a generated groove and writes a PNG of every page
// and every popup at two window sizes. Each picture is checked as it is taken: the expected size,
// varied pixels, and a page whose panel shows its children inside the window. Exits non-zero when a
// check fails, so the test that runs it fails too.
//
//   brevonix_gallery <output folder> [small picture of the main page for the README]
#include <juce_audio_utils/juce_audio_utils.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <set>

#include "state/KXProcessor.h"
#include "support/tables/KXMusicalTables.h"
#include "ui/shell/KXComplexitySlider.h"
#include "ui/shell/KXEditor.h"

namespace
{
int failures = 0;

void fail(const juce::String& picture, const juce::String& why)
{
    std::cerr << "FAIL " << picture << ": " << why << std::endl;
    ++failures;
}

void pump(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

size_t countColours(const juce::Image& image, juce::Rectangle<int> area, size_t limit = 64)
{
    std::set<juce::uint32> colours;
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom() && colours.size() < limit; y += 2)
        for (int x = area.getX(); x < area.getRight() && colours.size() < limit; x += 2)
            colours.insert(image.getPixelAt(x, y).getARGB());
    return colours.size();
}

// A groove that reads as one: four on the floor, backbeat, offbeat hats, a few fills.
void writeGroove(KXManager& model)
{
    const std::vector<std::vector<int>> steps = {
        {0, 8, 16, 24, 27},                              // kick
        {4, 12, 20, 28, 31},                             // snare
        {2, 6, 10, 14, 18, 22, 26, 30},                  // closed hat
        {0, 3, 6, 9, 12, 15, 19, 22, 25, 28},            // shaker
        {14, 30},                                        // open hat
        {7, 11, 23},                                     // clap
        {1, 5, 13, 17, 21, 29},                          // conga
        {0, 10, 16, 26},                                 // bass tone
    };
    for (int t = 0; t < NumTracks; ++t)
    {
        auto& track = *model.getTrack(t);
        for (uint8_t s = 0; s < NumSteps; ++s)
            track.setStepActive(s, false);
        for (const int s : steps[(size_t)t])
        {
            track.setStepActive((uint8_t)s, true);
            track.setStepVolume((uint8_t)s, (uint8_t)(70 + (s * 7) % 57));
        }
    }
}

class Gallery
{
public:
    Gallery(KXProcessor& p, KXEditor& e, juce::File out) : processor(p), editor(e), folder(std::move(out)) {}

    juce::File readmePicture; // when set, a small picture of the main page goes there too

    void shootAt(int width, int height)
    {
        editor.setSize(width, height);
        pump(50);
        const auto size = juce::String(width) + "x" + juce::String(height);
        auto& header = *editor.headerPanel;

        const auto main = shoot(size, "main", editor.sequencerPanel.get());
        if (width == 1024 && readmePicture != juce::File())
            writePng(main.rescaled(640, 480, juce::Graphics::highResamplingQuality), readmePicture, "readme");

        struct Page
        {
            const char* name;
            juce::Button* button;
            juce::Component* panel;
            juce::Button* closer;
        };
        const Page pages[] = {
            {"page-info", &header.infoButton, editor.infoPanel.get(), &header.infoButton},
            {"page-library", &header.presetController.libraryButton, editor.libraryPanel.get(),
             &editor.libraryPanel->closeTrigger},
            {"page-save-preset", &header.presetController.saveButton, editor.libraryPanel.get(),
             &editor.libraryPanel->closeTrigger},
            {"page-settings", &header.settingsButton, editor.settingsPanel.get(), &header.settingsButton},
            {"page-midi-learn", &header.midiLearnButton, editor.midiMappingPanel.get(), &header.midiLearnButton},
            {"page-export", &editor.controlPanel->exportButton, editor.exportPanel.get(),
             &editor.exportPanel->closeTrigger},
            {"page-genre", &header.genreComponent.menuButton, editor.genrePanel.get(),
             &header.genreComponent.menuButton},
            {"popup-scale", &editor.sequencerPanel->scaleButton, editor.scalePopup.get(),
             &editor.scalePopup->closeButton},
            {"panel-mixer", &editor.controlPanel->mixerButton, editor.volumeMixerPanel.get(),
             &editor.controlPanel->mixerButton},
            {"panel-sample-editor", &editor.sequencerPanel->sampleEditorButton, editor.sampleEditorPanel.get(),
             &editor.sequencerPanel->sampleEditorButton},
        };
        for (const auto& page : pages)
        {
            click(*page.button);
            shoot(size, page.name, page.panel);
            click(*page.closer);
        }

        shootShellStates(size);

        if (editor.factoryPanel != nullptr)
        {
            editor.factoryPanel->setVisible(true);
            shoot(size, "prompt-factory", editor.factoryPanel.get());
            editor.factoryPanel->offerDownload();
            pump(20);
            shoot(size, "prompt-factory-offer", editor.factoryPanel.get());
            editor.factoryPanel->setVisible(false);
        }

        auto& popups = processor.getManager().getPopupController();
        double progress = 0.42;
        for (int t = 0; t < NumPopupTypes; ++t)
        {
            const auto type = (KXPopupType)t;
            popups.addPopupMessage(type, argumentFor(type), {}, &progress);
            pump(30);
            shoot(size, "popup-" + juce::String(t).paddedLeft('0', 2), editor.getPopupView().getNewestPopup());
            popups.removePopupMessage(type, 0);
        }
    }

private:
    // The shell's panels in states the plain pages don't show: a filled genre page, the tag picker in
    // both modes, lit keyboard switches, and the complexity slider on its own.
    void shootShellStates(const juce::String& size)
    {
        auto& model = processor.getManager();
        auto& presets = model.getPresetManager();
        auto& header = *editor.headerPanel;
        const auto savedGenres = presets.genreRandomTags;
        for (int id = 1; id < kx::NumGenres; id += 3)
            presets.genreRandomTags[(uint8_t)id] = false;
        for (const uint8_t id : {4, 22, 37})
            presets.toggleGenreRandomTag(id, true);
        click(header.genreComponent.menuButton);
        for (int i = 0; i < 20 && !editor.genrePanel->isVisible(); ++i)
            pump(50);
        shoot(size, "page-genre-list", editor.genrePanel.get());
        editor.genrePanel->getSearchBox().setText("ro", true);
        pump(60);
        shoot(size, "page-genre-search", editor.genrePanel.get());
        click(header.genreComponent.menuButton);

        auto& tags = *editor.tagSelectorPanel;
        tags.singleSelect = false;
        tags.slotIndex = 0;
        tags.getTagButton(0).setVisible(false);
        tags.open({5, 37, 61});
        pump(30);
        shoot(size, "overlay-tags-multi", &tags);
        tags.setVisible(false);
        tags.singleSelect = true;
        tags.slotIndex = 1;
        tags.getTagButton(0).setVisible(true);
        tags.open({5, 37, 0});
        pump(30);
        shoot(size, "overlay-tags-single", &tags);
        tags.setVisible(false);

        auto& performance = model.getPerformanceManager();
        performance.setHoldCue(true);
        performance.setSnapshotAction(KXSnapshotAction::Lock);
        performance.setQuantMode(true);
        pump(30);
        shoot(size, "keyboard-switches", editor.keyboardPanel.get());
        performance.setHoldCue(false);
        performance.setSnapshotAction(KXSnapshotAction::None);
        performance.setQuantMode(false);

        presets.resetGenreRandomTags();
        presets.genreRandomTags = savedGenres;
        pump(30);

        // The slider at the size the control strip gives it.
        const auto complexity = model.getGlobalComplexityPercentage();
        juce::Component strip;
        KXComplexitySlider slider(model);
        strip.setSize(editor.getWidth() * 30 / 100, editor.getHeight() * 22 / 1000);
        strip.addAndMakeVisible(slider);
        slider.setBounds(strip.getLocalBounds());
        slider.getSlider().setValue(64.0, juce::sendNotificationSync);
        juce::Image part(juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true);
        {
            juce::Graphics g(part);
            g.fillAll(juce::Colour(0xff4e506c));
            strip.paintEntireComponent(g, true);
        }
        if (countColours(part, part.getBounds()) < 6)
            fail(size + "/part-complexity-slider", "nearly blank");
        writePng(part, folder.getChildFile(size).getChildFile("part-complexity-slider.png"),
                 size + "/part-complexity-slider");
        model.setGlobalComplexityPercentage(complexity, true, false);
    }

    static juce::String argumentFor(KXPopupType type)
    {
        switch (type)
        {
        case KXPopupType::missingSamples:
        case KXPopupType::packExportedWithoutSamples:
            return "/home/musician/Music/Samples/Kicks/Deep Kick 04.wav\r\n"
                   "/home/musician/Music/Samples/Hats/Closed Hat Tight.wav";
        case KXPopupType::confirmTransferLibrary:
            return "From: /home/musician/Music/Brevonix 4\r\nTo: /media/studio/Libraries/Brevonix 4";
        case KXPopupType::packNameExists:
        case KXPopupType::confirmRemovePack: return "Dusty Breaks Vol. 2";
        case KXPopupType::confirmRemoveFolder: return "/home/musician/Music/Samples/Percussion";
        default: return "Late Night Shuffle";
        }
    }

    void click(juce::Button& b)
    {
        b.triggerClick();
        pump(260); // past the page slides
    }

    static void writePng(const juce::Image& image, const juce::File& file, const juce::String& picture)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream(file);
        juce::PNGImageFormat png;
        if (!stream.openedOk() || !png.writeImageToStream(image, stream))
            fail(picture, "could not write " + file.getFullPathName());
    }

    juce::Image shoot(const juce::String& size, const juce::String& name, juce::Component* panel)
    {
        const auto picture = size + "/" + name;
        const auto image = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
        if (image.getWidth() != editor.getWidth() || image.getHeight() != editor.getHeight())
            fail(picture, "wrong size");
        if (countColours(image, image.getBounds()) < 12)
            fail(picture, "nearly blank");
        check(picture, image, panel);

        writePng(image, folder.getChildFile(size).getChildFile(name + ".png"), picture);
        return image;
    }

    // The panel is showing inside the window, and each of its visible children lies inside it and
    // has something drawn.
    void check(const juce::String& picture, const juce::Image& image, juce::Component* panel)
    {
        if (panel == nullptr)
            return fail(picture, "no panel");
        if (!panel->isVisible())
            return fail(picture, "panel hidden");
        // A panel may overhang the window a little (the scale chooser is 2 % wider); what shows of
        // it must be nearly all of it.
        const auto whole = editor.getLocalArea(panel, panel->getLocalBounds());
        const auto area = whole.getIntersection(editor.getLocalBounds());
        if ((double)area.getWidth() * area.getHeight() < 0.95 * (double)whole.getWidth() * whole.getHeight())
            return fail(picture, "panel outside the window: " + whole.toString());
        if (countColours(image, area) < 3)
            fail(picture, "panel blank");
        int shown = 0;
        for (auto* child : panel->getChildren())
        {
            if (!child->isVisible())
                continue;
            ++shown;
            const auto childArea = editor.getLocalArea(child, child->getLocalBounds());
            if (childArea.isEmpty() || !area.contains(childArea))
                fail(picture, "child outside its panel: " + child->getName() + " " + childArea.toString());
            else if (countColours(image, childArea) < 2)
                fail(picture, "child shows nothing: " + child->getComponentID());
        }
        const bool showsNotice = panel == editor.genrePanel.get() && !editor.genrePanel->isShowingList();
        if (shown == 0 && panel != editor.volumeMixerPanel.get() && !showsNotice)
            fail(picture, "panel has no children");
    }

    KXProcessor& processor;
    KXEditor& editor;
    juce::File folder;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: brevonix_gallery <output folder>" << std::endl;
        return 2;
    }
    const juce::File out(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));

    // Everything the instrument derives from the home folder lands in a throw-away one.
    const auto home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getNonexistentChildFile("brevonix-gallery-home", {}, false);
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv("XDG_CONFIG_HOME");

    {
        juce::ScopedJuceInitialiser_GUI juce;
        auto processor = std::make_unique<KXProcessor>();
        writeGroove(processor->getManager());
        processor->getManager().getPresetManager().shouldDownloadFactory = false;
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditorIfNeeded());
            auto* ours = dynamic_cast<KXEditor*>(editor.get());
            if (ours == nullptr)
                fail("editor", "not a KXEditor");
            else
            {
                ours->setVisible(true);
                Gallery gallery(*processor, *ours, out);
                if (argc > 2)
                    gallery.readmePicture = juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]);
                gallery.shootAt(1024, 768);
                gallery.shootAt(1600, 1200);
            }
        }
        processor.reset();
        pump(20);
    }
    home.deleteRecursively();
    std::cout << (failures == 0 ? "gallery written to " : "gallery has failures, pictures in ")
              << out.getFullPathName() << std::endl;
    return failures == 0 ? 0 : 1;
}
