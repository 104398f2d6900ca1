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

#include "state/KXAppSettings.h"
#include "state/KXProcessor.h"
#include "ui/panels/KXFontSizeSelector.h"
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

// An audio device type that only lists names, for the standalone settings page.
class ListedDeviceType final : public juce::AudioIODeviceType
{
public:
    ListedDeviceType(const juce::String& name, juce::StringArray names)
        : juce::AudioIODeviceType(name), deviceNames(std::move(names))
    {
    }
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool) const override { return deviceNames; }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice*, bool) const override { return -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice(const juce::String&, const juce::String&) override { return nullptr; }

private:
    juce::StringArray deviceNames;
};

// A short decaying tone on every track, so that the sample editor has a waveform to show.
void loadTones(KXManager& model, const juce::File& folder)
{
    for (int t = 0; t < NumTracks; ++t)
    {
        const auto file = folder.getChildFile("tone" + juce::String(t + 1) + ".wav");
        juce::AudioBuffer<float> audio(1, 22050);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample(0, i, std::exp(-(float)i / 4000.0f) * std::sin((float)i * 0.02f * (float)(t + 1)));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), 44100.0, 1, 16, {}, 0));
        if (writer == nullptr)
            continue;
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
        writer.reset();
        model.getTrack(t)->loadSampleFile(vek::File(file));
    }
    for (int i = 0; i < 200; ++i)
    {
        bool all = true;
        for (int t = 0; t < NumTracks; ++t)
            all = all && model.getTrack(t)->getSample().isLoaded();
        if (all)
            break;
        pump(10);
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

        if (editor.factoryPanel != nullptr)
        {
            editor.factoryPanel->setVisible(true);
            shoot(size, "prompt-factory", editor.factoryPanel.get());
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

    // The settings page in its three builds, the sample editor and the MIDI-learn overlay, at each font
    // size, in <size>/font-<percent>/.
    void shootAtFontSizes()
    {
        editor.setSize(1024, 768);
        pump(50);
        auto& model = processor.getManager();
        auto& settings = KXAppSettings::instance();
        const int kept = settings.extraFontHeight;
        auto& header = *editor.headerPanel;

        // A few bindings, so that the overlay shows numbers and notes.
        auto& learn = model.getMidiLearnManager();
        auto bind = [&learn](int target, int number, bool controller)
        {
            auto m = learn.getMapping(target);
            m.isController = controller;
            if (controller)
                m.ccNumber = (uint16_t)number;
            else
                m.noteNumber = (uint8_t)number;
            learn.setMapping(target, m);
        };
        bind(0, 74, true);
        bind(1, 60, false);
        for (int t = 0; t < KXMidiLearnManager::numTargets; ++t)
            if (kx::MidiLearnTargets[(size_t)t].name == kx::ControlId::FilterFrequency)
                bind(t, 21, true);

        for (const int font : {0, 10, 20})
        {
            settings.extraFontHeight = font;
            KXFontSizeSelector::relayoutTree(editor);
            pump(50);
            const auto size = "1024x768/font-" + juce::String(font);

            click(header.settingsButton);
            shoot(size, "page-settings", editor.settingsPanel.get());
            click(header.settingsButton);

            for (const auto& [name, variant] :
                 {std::pair<const char*, KXSettingsPanel::Variant>{"page-settings-standalone",
                                                                    KXSettingsPanel::Variant::Standalone},
                  {"page-settings-hosted", KXSettingsPanel::Variant::HostedPlugin}})
            {
                KXSettingsPanel panel(model, editor.getBackgroundGradient(), variant);
                juce::AudioDeviceManager audio;
                audio.addAudioDeviceType(std::make_unique<ListedDeviceType>(
                    "ALSA", juce::StringArray("Built-in Audio Analog Stereo", "USB Audio Interface")));
                if (variant == KXSettingsPanel::Variant::Standalone)
                {
                    panel.setAudioDevices(nullptr, &audio, nullptr);
                    panel.updateAudioDeviceList();
                    // As it reads with the first device open.
                    panel.audioDeviceCombo->setSelectedId(1, juce::dontSendNotification);
                }
                panel.deviceTabs->setCurrentTabIndex(panel.fixedNotesOutputsTab());
                editor.addAndMakeVisible(panel);
                panel.setBounds(editor.getPageBounds(KXEditorPage::Settings));
                panel.refreshFromModel();
                pump(30);
                shoot(size, name, &panel);
                editor.removeChildComponent(&panel);
            }

            model.setSelectedTrack(1);
            model.setCurrentEditorPanel(KXEditorPanel::SampleEditor);
            pump(50);
            shoot(size, "panel-sample-editor", editor.sampleEditorPanel.get());

            click(header.midiLearnButton);
            shoot(size, "page-midi-learn-sample-editor", editor.midiMappingPanel.get());
            click(header.midiLearnButton);
            model.setCurrentEditorPanel(KXEditorPanel::None);
            pump(30);
            click(header.midiLearnButton);
            shoot(size, "page-midi-learn", editor.midiMappingPanel.get());
            click(header.midiLearnButton);
            model.setSelectedTrack(0);
        }
        settings.extraFontHeight = kept;
        KXFontSizeSelector::relayoutTree(editor);
        learn.removeAllMappings();
    }

private:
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
        if (shown == 0 && panel != editor.volumeMixerPanel.get())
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
        loadTones(processor->getManager(), home);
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
                gallery.shootAtFontSizes();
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
