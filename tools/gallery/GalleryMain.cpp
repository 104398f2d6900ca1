// Opens the real editor in a throw-away home with a generated groove and writes a PNG of every page
// and every popup at two window sizes, at each font size and at the smallest window. Each picture is
// checked as it is taken: the expected size, varied pixels, a page whose panel shows its children
// inside the window, no text cut short and no text that runs into an icon or another component.
// Exits non-zero when a check fails, so the test that runs it fails too.
//
//   brevonix_gallery <output folder> [small picture of the main page for the README]
#include <juce_audio_utils/juce_audio_utils.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <set>

#include "library/KXLibraryLocations.h"
#include "state/KXAppSettings.h"
#include "state/KXProcessor.h"
#include "support/gui/Animator.h"
#include "support/tables/KXMusicalTables.h"
#include "support/tables/KXTextTables.h"
#include "testing/ClippedText.h"
#include "testing/CrowdedText.h"
#include "testing/FakeAudioDevices.h"
#include "ui/browser/KXLibraryBrowserRows.h"
#include "ui/browser/KXLibrarySampleLane.h"
#include "ui/browser/KXPackHeader.h"
#include "ui/browser/KXPresetRow.h"
#include "ui/browser/KXSampleList.h"
#include "ui/controls/KXTransportComponent.h"
#include "ui/panels/KXFontSizeSelector.h"
#include "ui/sequencer/KXLaneHeader.h"
#include "ui/sequencer/KXRangeBar.h"
#include "ui/sequencer/KXSampleButton.h"
#include "ui/sequencer/KXThumbnailView.h"
#include "ui/sequencer/KXVolumeChannelView.h"
#include "ui/shell/KXComplexitySlider.h"
#include "ui/shell/KXEditor.h"
#include "ui/shell/KXKeyboardPanel.h"

namespace
{
// Raised only by fail() and read at the end of main, where any value but zero turns the exit code
// into 1.
int failures = 0;

// Records a failed check and returns, so one run reports every bad picture instead of stopping at
// the first. A caller that cannot go on after a failure has to return by itself, as check() does
// with "return fail(...)".
void fail(const juce::String& picture, const juce::String& why)
{
    std::cerr << "FAIL " << picture << ": " << why << std::endl;
    ++failures;
}

// Runs the message loop for the given time on the calling thread, which must be the message
// thread. Clicks, timers, slides and finished loads are delivered only while it runs, so a picture
// taken straight after a change, without a pump between, would still show the state before it.
void pump(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

// Counts the different colours in an area, looking at every step-th pixel both ways and stopping
// as soon as `limit` of them are found, so the result is at most `limit` and a varied picture is
// left early. With limit 2 and step 1 it answers whether an area holds more than one colour at
// all. An area outside the image, or an empty one, gives 0, which the callers' minimums turn into
// a failure.
size_t countColours(const juce::Image& image, juce::Rectangle<int> area, size_t limit = 64, int step = 2)
{
    std::set<juce::uint32> colours;
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom() && colours.size() < limit; y += step)
        for (int x = area.getX(); x < area.getRight() && colours.size() < limit; x += step)
            colours.insert(image.getPixelAt(x, y).getARGB());
    return colours.size();
}

// A drum loop of a second and a half for the first track: kicks, snares and hats, so that the waveform
// pictures have shape.
juce::File writeLoopSample(const juce::File& folder)
{
    constexpr double rate = 44100.0;
    juce::AudioBuffer<float> audio(2, (int)(1.5 * rate));
    audio.clear();
    // The fixed seed gives the same noise, and so the same waveform, on every run.
    juce::Random random(4);
    // Adds one drum hit to both channels. `noise` mixes from a pure tone (0) to pure noise (1);
    // with 0 hertz the tone is silent, which is how the hat is made. The envelope has fallen to
    // e^-6, about 0.0025, when the hit ends, so it stops without a click. The factor (1 - 0.4 t)
    // inside the sine lets the pitch sink: a 55 Hz kick is down to about 42 Hz after 0.3 s.
    const auto hit = [&](double at, double seconds, double hertz, float noise, float gain)
    {
        const int first = (int)(at * rate), n = (int)(seconds * rate);
        // The second condition keeps a hit that runs past the buffer from writing outside it. The
        // hits below all fit: the last kick ends at 1.425 s of 1.5 s.
        for (int i = 0; i < n && first + i < audio.getNumSamples(); ++i)
        {
            const double t = i / rate;
            const float env = (float)std::exp(-t * 6.0 / seconds);
            const float tone = (float)std::sin(2.0 * juce::MathConstants<double>::pi * hertz * t * (1.0 - 0.4 * t));
            const float v = gain * env * ((1.0f - noise) * tone + noise * (random.nextFloat() * 2.0f - 1.0f));
            // Added rather than set, because hits overlap: a snare falls on the same instant as a
            // kick, and each hat starts while the kick before it still rings.
            audio.addSample(0, first + i, v);
            audio.addSample(1, first + i, v * 0.9f);
        }
    };
    // Four beats 0.375 s apart fill the 1.5 s, which is 160 beats per minute. The hat comes half a
    // beat after each kick, and the snare joins the kick on the second and fourth beat.
    for (int beat = 0; beat < 4; ++beat)
    {
        hit(beat * 0.375, 0.3, 55.0, 0.05f, 0.9f);
        hit(beat * 0.375 + 0.1875, 0.05, 0.0, 1.0f, 0.25f);
        if (beat % 2 == 1)
            hit(beat * 0.375, 0.18, 190.0, 0.6f, 0.6f);
    }
    const auto file = folder.getChildFile("gallery-loop.wav");
    // A JUCE FileOutputStream opens an existing file at its end, so an old file has to go first or
    // the new data would be written behind it.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer owns the stream and completes the WAV header when it is destroyed. That happens
    // on leaving this function, so the caller gets a file that is ready to be read.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), rate, 2, 24, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    return file;
}

// A groove that reads as one: four on the floor, backbeat, offbeat hats, a few fills.
void writeGroove(KXManager& model)
{
    // Row t belongs to track t, so there must be at least NumTracks rows. The numbers are step
    // indexes counted from 0, with 16 to 31 in the second bar.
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
        // All steps are switched off first, so that nothing of the pattern the model held before
        // shows through. Only the on/off state is cleared: pitch, volume and the other values of
        // steps missing from the table stay as they were.
        auto& track = *model.getTrack(t);
        for (uint8_t s = 0; s < NumSteps; ++s)
            track.setStepActive(s, false);
        for (const int s : steps[(size_t)t])
        {
            track.setStepActive((uint8_t)s, true);
            // The formulas here and below spread the values over each lane without a random
            // source, so the pictures repeat from run to run. Volume runs from 70 to 126: step 0
            // gives 70, step 8 gives 70 + 56 = 126.
            track.setStepVolume((uint8_t)s, (uint8_t)(70 + (s * 7) % 57));
            // Every lane has something to show.
            track.setStepPitch((uint8_t)s, (uint8_t)(48 + (s * 5 + t * 3) % 25));
            // Pan runs from -30 to 30, hence the signed type: step 0 of the first track gives -30.
            // The pitch above stays between 48 and 72.
            track.setStepPan((uint8_t)s, (int8_t)(((s * 13 + t * 7) % 61) - 30));
            // Only steps where s + t divides by 5 get a density, so most hits stay plain: step 4
            // of track 1 gives 5, step 12 of track 3 gives 15 % 6 = 3, and every other step gets
            // 0.
            track.setStepDensity((uint8_t)s, (uint8_t)((s + t) % 5 == 0 ? (s + t) % 6 : 0));
            // Flam values stay between 0 and 89: step 8 of the first track gives 88, step 4 of the
            // second gives 49.
            track.setStepFlam((uint8_t)s, (uint8_t)((s * 11 + t * 5) % 90));
        }
    }
}

using testing_support::ListedDeviceType;

// A short decaying tone on the tracks after the first, so that every lane has a sound.
void loadTones(KXManager& model, const juce::File& folder)
{
    // Starts at 1 because the first track already has the loop from writeLoopSample(). Each file
    // holds half a second at 44100 Hz, and the pitch rises with the track: about 281 Hz for track
    // 1, with about 140 Hz more for each track after it.
    for (int t = 1; t < NumTracks; ++t)
    {
        const auto file = folder.getChildFile("tone" + juce::String(t + 1) + ".wav");
        juce::AudioBuffer<float> audio(1, 22050);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample(0, i, std::exp(-(float)i / 4000.0f) * std::sin((float)i * 0.02f * (float)(t + 1)));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), 44100.0, 1, 16, {}, 0));
        // Without a writer the track is left without its tone and the others still get theirs.
        if (writer == nullptr)
            continue;
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
        // Closes the file and completes its header. Loading before this could meet a file that is
        // not fully written.
        writer.reset();
        model.getTrack(t)->loadSampleFile(vek::File(file));
    }
    // Loading may go on after loadSampleFile() returns, so this polls every track, the first
    // included, and pumps between the polls. It gives up after 200 rounds of 10 ms, about two
    // seconds, and then goes on without recording a failure.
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

// The factory sound set in place, as its install leaves it: presets and samples.
void installFactorySet(KXManager& model)
{
    // Installs the set through the same import the instrument uses and waits for its callback. The
    // pack is looked for in BREVONIX_FACTORY_DIR, which is fixed when this tool is compiled.
    const auto pack = juce::File(BREVONIX_FACTORY_DIR).getChildFile(kx::FactoryPackFileName);
    auto& presets = model.getPresetManager();
    // -1 while the import runs, then 1 for success or 0 for failure. It is atomic so that the
    // callback may come from another thread than the one waiting below.
    std::atomic<int> outcome{-1};
    presets.onFactoryImportFinished = [&outcome](bool ok) { outcome = ok ? 1 : 0; };
    KXPresetManager::FactorySource source;
    source.url = juce::URL(pack);
    // When the import does not start, the wait is skipped and `outcome` stays -1, which the test
    // for 1 below reports just like a failed or timed-out import. The wait ends after 120 seconds
    // at the latest.
    if (presets.importFactory(source, &presets.importProgress))
    {
        const auto until = juce::Time::getMillisecondCounter() + 120000;
        while (outcome < 0 && juce::Time::getMillisecondCounter() < until)
            pump(10);
    }
    // The callback refers to the local `outcome`, so it must not stay in the preset manager once
    // this function returns.
    presets.onFactoryImportFinished = nullptr;
    if (outcome != 1)
        fail("library", "could not install the factory sound set from " + pack.getFullPathName());
    presets.updateContent();
}

// A musician's own corner of the library: user presets, a pack, favourites and SMART marks.
void writeUserLibrary(KXManager& model)
{
    // The presets are known by "U" and their name, and the pack, the favourite, the SMART mark and
    // the final load below all use that prefixed form. A name changed in the list has to be
    // changed there too.
    auto& presets = model.getPresetManager();
    for (const auto* name : {"Late Night Shuffle", "Dusty Groove 7", "Broken Clock", "Warehouse 4am", "Tape Swing"})
        presets.savePreset("U" + juce::String(name), {5, 12, 0}, true);
    auto pack = std::make_unique<KXPackRecord>();
    pack->name = "Dusty Breaks Vol. 2";
    pack->author = "Mira Holt";
    pack->description = "Crunchy breakbeats sampled from worn records, for boom bap and lo-fi.";
    pack->presets.insert("UDusty Groove 7");
    pack->presets.insert("UTape Swing");
    // The manager takes over the pack. The library pictures later open it as the pack with index
    // 0, so another pack added before it would change what they show.
    presets.addPack(std::move(pack));
    presets.setFavorite("UDusty Groove 7", true);
    presets.setSmart("UBroken Clock", true);
    presets.setBrowserFolder(KXPresetManager::All, -1);
    // The preset is loaded before the groove is written, as loading everything would replace the
    // steps. The pictures thus show writeGroove()'s pattern under this preset's name.
    presets.loadPreset("ULate Night Shuffle", LoadingMode::Everything);
    writeGroove(model);
}

// Puts the editor into one state after another and hands each to shoot(), which paints the whole
// window, checks it and writes the PNG. Parts that the window does not show in that form are
// painted on sheets of their own, with their own check for a blank picture. All methods work on
// one editor and one model, so whatever a method sets for its pictures carries over into later
// ones unless it puts it back.
class Gallery
{
public:
    Gallery(KXProcessor& p, KXEditor& e, juce::File out) : processor(p), editor(e), folder(std::move(out)) {}

    // When set, small pictures of the main page (this file) and of each main page beside it, for the
    // README.
    juce::File readmePicture;

    // Every page at one window size, into a folder named after the size (and `suffix`, when given).
    void shootAt(int width, int height, const juce::String& suffix = {})
    {
        editor.setSize(width, height);
        pump(50);
        // The folder name is also a key: writeReadmePicture() acts only on exactly "1024x768", so
        // a run with a suffix leaves the README pictures alone.
        const auto size = juce::String(width) + "x" + juce::String(height) + suffix;
        auto& header = *editor.headerPanel;

        shoot(size, "main", editor.sequencerPanel.get());
        shootControlStrip(size);

        // One page and the way in and out of it. Most pages close with the button that opened
        // them; the library and the scale chooser have a close button of their own. `panel` is
        // what check() measures, so it must be the component that `button` brings up.
        struct Page
        {
            const char* name;
            juce::Button* button;
            juce::Component* panel;
            juce::Button* closer;
        };
        const Page pages[] = {
            {"page-info", &header.infoButton, editor.infoPanel.get(), &header.infoButton},
            {"page-library", &header.presetController.presetButton, editor.libraryPanel.get(),
             editor.libraryPanel->closeButton.get()},
            {"page-save-preset", &header.presetController.saveButton, editor.libraryPanel.get(),
             editor.libraryPanel->closeButton.get()},
            {"page-settings", &header.settingsButton, editor.settingsPanel.get(), &header.settingsButton},
            {"page-midi-learn", &header.midiLearnButton, editor.midiMappingPanel.get(), &header.midiLearnButton},
            {"page-export", &editor.controlPanel->exportButton, editor.exportPanel.get(),
             &editor.controlPanel->exportButton},
            {"page-genre", &header.genreComponent.menuButton, editor.genrePanel.get(),
             &header.genreComponent.menuButton},
            {"popup-scale", editor.sequencerPanel->pitchScaleComponent->scaleButton.get(), editor.scalePopup.get(),
             &editor.scalePopup->closeButton},
            {"panel-mixer", &editor.controlPanel->mixerButton, editor.volumeMixerPanel.get(),
             &editor.controlPanel->mixerButton},
            {"panel-sample-editor", editor.sequencerPanel->sampleEditButton.get(), editor.sampleEditorPanel.get(),
             editor.sequencerPanel->sampleEditButton.get()},
        };
        for (const auto& page : pages)
        {
            // The sample editor edits one track's sample; on the ALL tab it has nothing to show.
            const bool oneTrack = page.panel == editor.sampleEditorPanel.get();
            // Tab 0 is ALL, and tab n stands for getTrack(n - 1), so 1 selects the first track,
            // the one with the loop.
            if (oneTrack)
                processor.getManager().setSelectedTrack(1);
            // click() already waits 260 ms. The loop after it adds up to 40 pauses of 50 ms, two
            // seconds, for as long as the panel is still moving.
            click(*page.button);
            // A large page's slide can outlast the click's pause: its proxy is drawn each frame.
            for (int i = 0; i < 40 && juce::Desktop::getInstance().getAnimator().isAnimating(page.panel); ++i)
                pump(50);
            shoot(size, page.name, page.panel);
            // The page is closed before the next one opens, so that each picture shows one page
            // over the plain sequencer, and before the ALL tab returns, which the sample editor
            // has nothing to show for.
            click(*page.closer);
            if (oneTrack)
                processor.getManager().setSelectedTrack(0);
        }

        shootLibraryViews(size);
        shootSampleBrowserAndPackHeader(size);
        // The lanes are taken before the playing sequencer, which gives every track the loop and
        // does not bring the tones back. From then on, in this size and the following ones, all
        // tracks carry the loop.
        shootLanes(size);
        shootPlayingSequencer(size);
        shootTrackIconPicker(size);
        shootControlSheet(size, width, height);
        shootThumbnails(size, width, height);
        shootShellStates(size);

        if (editor.factoryPanel != nullptr)
        {
            // Shown by hand: main turns the factory download off before the editor is built. The
            // second picture is the same panel after it has switched to its download offer.
            editor.factoryPanel->setVisible(true);
            shoot(size, "prompt-factory", editor.factoryPanel.get());
            editor.factoryPanel->offerDownload();
            pump(20);
            shoot(size, "prompt-factory-offer", editor.factoryPanel.get());
            editor.factoryPanel->setVisible(false);
        }

        auto& popups = processor.getManager().getPopupController();
        // The popups get a pointer to this value, so it has to outlive every message added in the
        // loop. It stays at 0.42, which leaves a progress display partly filled.
        std::atomic<double> progress{0.42};
        // Walks the popup types by number, so a type added to the enum gets its picture without a
        // change here. The file carries the number with two digits, "popup-07" for type 7, and
        // moves to another name when the enum is reordered.
        for (int t = 0; t < NumPopupTypes; ++t)
        {
            const auto type = (KXPopupType)t;
            popups.addPopupMessage(type, argumentFor(type), {}, &progress);
            pump(30);
            shoot(size, "popup-" + juce::String(t).paddedLeft('0', 2), editor.getPopupView().getNewestPopup());
            // Taken away before the next one is added, or the messages would pile up and later
            // pictures would show several.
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
        // The settings object is shared by the whole program, so the font size found here is put
        // back at the end; otherwise every later picture would be laid out with the last size of
        // the loop.
        const int kept = settings.extraFontHeight;
        auto& header = *editor.headerPanel;

        // A few bindings, so that the overlay shows numbers and notes.
        auto& learn = model.getMidiLearnManager();
        // Changes a copy of the target's mapping and stores it again, so the fields not touched
        // here keep their values. Depending on `controller`, either the controller number or the
        // note number is filled in.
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
        // These two targets are found by name, so they stay right when the table is reordered. The
        // two bindings above go by position and land on whichever targets come first.
        for (int t = 0; t < KXMidiLearnManager::numTargets; ++t)
        {
            const auto& name = kx::MidiLearnTargets[(size_t)t].name;
            if (name == kx::ControlId::FilterFrequency)
                bind(t, 21, true);
            else if (name == kx::ControlId::VolumeMaster)
                bind(t, 7, true);
        }

        for (const int font : {0, 10, 20})
        {
            settings.extraFontHeight = font;
            // Writing the setting alone changes nothing on screen: the components have to be laid
            // out again, here and after the old value is restored.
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
                // The editor has only one settings panel of its own, so the other two builds are
                // made here for the length of one picture each.
                KXSettingsPanel panel(model, editor.getBackgroundGradient(), variant);
                juce::AudioDeviceManager audio;
                // Made-up devices, so that the list reads the same on every machine, with or
                // without sound hardware.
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
                // The panel becomes a child of the editor because shoot() paints the editor and
                // check() measures in its coordinates. It is added last and so lies in front of
                // the rest. Its bounds are set before refreshFromModel() fills it, and it is
                // removed again before it goes out of scope.
                editor.addAndMakeVisible(panel);
                panel.setBounds(editor.getPageBounds(KXEditorPage::Settings));
                panel.refreshFromModel();
                pump(30);
                shoot(size, name, &panel);
                editor.removeChildComponent(&panel);
            }

            // The overlay is taken three times: over the sample editor, over the plain sequencer
            // and over the mixer. Each time it is closed before the editor panel changes
            // underneath, and the button is clicked in pairs, as a second click closes what the
            // first one opened.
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
            model.setCurrentEditorPanel(KXEditorPanel::VolumeMixer);
            pump(30);
            click(header.midiLearnButton);
            shoot(size, "page-midi-learn-mixer", editor.midiMappingPanel.get());
            click(header.midiLearnButton);
            model.setCurrentEditorPanel(KXEditorPanel::None);
            pump(30);
            model.setSelectedTrack(0);
        }
        settings.extraFontHeight = kept;
        KXFontSizeSelector::relayoutTree(editor);
        // Drops the bindings made above, so the MIDI-learn pages taken after this method are free
        // of them.
        learn.removeAllMappings();
    }

    // Every page again at each larger font size the settings offer, and at the smallest window the
    // editor allows at each font size, in <size>-font-<percent>/: a label that does not fit fails.
    void shootEveryFontSizeAndSmallest()
    {
        auto& settings = KXAppSettings::instance();
        const int kept = settings.extraFontHeight;
        // The smallest size comes from the editor's own constrainer, so the pictures follow when
        // that limit changes. Without a constrainer both numbers are 0: that is recorded as one
        // failure, the smallest-window pictures are left out and the larger fonts at 1024x768 are
        // still taken.
        const auto* constrainer = editor.getConstrainer();
        const int smallestWidth = constrainer != nullptr ? constrainer->getMinimumWidth() : 0;
        const int smallestHeight = constrainer != nullptr ? constrainer->getMinimumHeight() : 0;
        if (smallestWidth <= 0 || smallestHeight <= 0)
            fail("smallest", "the editor sets no smallest size");
        for (const int font : {0, 10, 20})
        {
            settings.extraFontHeight = font;
            KXFontSizeSelector::relayoutTree(editor);
            pump(50);
            const auto suffix = "-font-" + juce::String(font);
            // Font size 0 at 1024x768 is left out because main has taken it already, in the folder
            // without a suffix. The smallest window is taken at all three sizes.
            if (font != 0)
                shootAt(1024, 768, suffix);
            if (smallestWidth > 0 && smallestHeight > 0)
                shootAt(smallestWidth, smallestHeight, suffix);
        }
        settings.extraFontHeight = kept;
        KXFontSizeSelector::relayoutTree(editor);
        editor.setSize(1024, 768);
        pump(50);
    }

private:
    // The control strip in playback and in performance mode, and a close-up of each.
    void shootControlStrip(const juce::String& size)
    {
        auto& transport = processor.getManager().getTransport();
        for (const bool performance : {false, true})
        {
            transport.setManualTrigger(performance);
            pump(30);
            const auto name = juce::String(performance ? "strip-performance" : "strip-playback");
            // shoot() returns the picture of the whole window, so the close-up is cut from it
            // rather than painted again. That needs the strip's bounds in the editor's
            // coordinates, which getLocalArea() gives.
            const auto image = shoot(size, name, editor.controlPanel.get());
            const auto strip = editor.getLocalArea(editor.controlPanel.get(), editor.controlPanel->getLocalBounds());
            writePng(image.getClippedImage(strip), folder.getChildFile(size).getChildFile(name + "-closeup.png"),
                     size + "/" + name + "-closeup");
        }
        transport.setManualTrigger(false);
        pump(30);
        shootKeyboardAndTransport(size);
    }

    // The performance keyboard with cued, soloed, stored, generated, locked and recalled keys, and the
    // transport in the standalone form and synced in a plug-in, painted on a sheet of their own.
    void shootKeyboardAndTransport(const juce::String& size)
    {
        auto& model = processor.getManager();
        auto& actions = model.getActionManager();
        // The window's own performance strip, buttons and all.
        auto& keyboard = *editor.keyboardPanel;
        const int W = keyboard.getWidth(), kh = keyboard.getHeight();
        // Slots 0, 1, 4 and 9 are stored and 6 is generated. The locks go on slot 1, which has
        // been stored, and on slot 12, which has not. Every slot used here must also be in the
        // reset list at the end of this method.
        for (const int slot : {0, 1, 4, 9})
            actions.saveSnapshot((uint8_t)slot);
        actions.generateSnapshot(6);
        pump(50);
        actions.getSnapshot(1).lock = true;
        actions.getSnapshot(12).lock = true;
        // The cue and the solo light keys on the keyboard. They are switched off again below, as a
        // solo left on would silence other tracks in the playing sequencer.
        if (auto* p = model.getProcessor())
        {
            p->setTrackCue(1, true);
            p->setTrackSolo(4, true);
        }
        // The header's transport as it sits in the window, beside the standalone form and a synced plug-in.
        auto& own = editor.headerPanel->transportComponent;
        const int th = own.getHeight();
        KXTransportComponent standalone(model, false), plugin(model, true);
        // Both get the size of the window's own transport, so the three can be compared side by
        // side.
        for (auto* t : {&standalone, &plugin})
            t->setBounds(own.getLocalBounds());
        // The keyboard fills the top, the transports stand 20 pixels below it, and 10 pixels stay
        // free under them: kh + 20 + th + 10.
        juce::Image sheet(juce::Image::ARGB, W, kh + th + 30, true);
        {
            juce::Graphics g(sheet);
            g.fillAll(juce::Colour(0xff252533));
            g.drawImageAt(keyboard.createComponentSnapshot(keyboard.getLocalBounds()), 0, 0);
            int x = 10;
            for (juce::Component* t :
                 {(juce::Component*)&own, (juce::Component*)&standalone, (juce::Component*)&plugin})
            {
                g.drawImageAt(t->createComponentSnapshot(t->getLocalBounds()), x, kh + 20);
                x += t->getWidth() + 20;
            }
        }
        // The sheet does not pass through shoot(), so it needs its own blank check. The same holds
        // for the other sheets and parts painted outside the window.
        if (countColours(sheet, sheet.getBounds()) < 12)
            fail(size + "/strip-keyboard-transport", "nearly blank");
        writePng(sheet, folder.getChildFile(size).getChildFile("strip-keyboard-transport.png"),
                 size + "/strip-keyboard-transport");
        if (auto* p = model.getProcessor())
        {
            p->setTrackCue(1, false);
            p->setTrackSolo(4, false);
        }
        for (const int slot : {0, 1, 4, 6, 9, 12})
            actions.resetSnapshot((uint8_t)slot);
        pump(30);
    }

    // The library page on a pack with an opened row, and on the samples browser.
    void shootLibraryViews(const juce::String& size)
    {
        auto& header = *editor.headerPanel;
        auto& library = *editor.libraryPanel;
        auto& presets = processor.getManager().getPresetManager();
        click(header.presetController.presetButton);
        // Index 0 is the pack made by writeUserLibrary(). The filter is set after the folder and
        // both are undone below, since the next pictures use the same browser.
        presets.setBrowserFolder(KXPresetManager::Pack, 0);
        presets.setPresetFilterTags({5, 12, 0}); // the pack's genres: chips, and every row stays
        pump(50);
        // There is no row when the list is empty; the picture is then taken without an opened one.
        if (auto* row = library.presetList->getRow(0))
            row->setOpen(true);
        pump(300); // the row grows
        shoot(size, "page-library-pack", &library);
        presets.setPresetFilterTags({0, 0, 0});
        presets.setBrowserFolder(KXPresetManager::All, -1);
        // true shows the samples, false the presets. It goes back to the presets before the page
        // closes, because the next page to open the library expects them.
        library.setBrowser(true);
        pump(50);
        shoot(size, "page-library-samples", &library);
        library.setBrowser(false);
        click(*library.closeButton);
    }

    // The samples browser on a user folder (opened, a favourite, a lane lit by a drag) and on the
    // factory samples; the pack header's new-pack form and an edit under way.
    void shootSampleBrowserAndPackHeader(const juce::String& size)
    {
        auto& model = processor.getManager();
        auto& library = *editor.libraryPanel;
        auto& samples = model.getSampleManager();
        auto& presets = model.getPresetManager();
        // Waits for the folder scan, at most 200 times 10 ms, then 30 ms more so that the rows it
        // found are laid out and painted.
        const auto waitForList = [&library]
        {
            for (int i = 0; i < 200 && library.sampleList->isScanning(); ++i)
                pump(10);
            pump(30);
        };

        // main has pointed HOME at the throw-away folder, so this lands there and goes away with
        // it.
        const auto kits = juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                              .getChildFile("Sample Packs/Basement Sessions - Drum Kits");
        const auto source = model.getTrack(0)->getSample().getFile().file;
        // Copies of one file under names that put the list to work: numbers that sort differently
        // as text and as numbers (10 and 2), folders inside the folder, and a name too long for
        // its row.
        for (const auto* name : {"Kick Deep 01", "Kick Deep 02", "Snare Rimshot Dry", "Hat Closed Tight",
                                 "Clap Stack Wide Room With Long Tail Reverb", "Perc Shaker 10", "Perc Shaker 2",
                                 "Kit 2/Tom Low", "Kit 10/Ride Bell"})
        {
            const auto target = kits.getChildFile(juce::String(name) + ".wav");
            // Names with a slash lie in a folder of their own, which has to exist before the copy.
            target.getParentDirectory().createDirectory();
            source.copyFileTo(target);
        }

        click(editor.headerPanel->presetController.presetButton);
        library.setBrowser(true);
        samples.addDirectory(vek::File(kits));
        waitForList();
        samples.setFavorite(vek::File(kits.getChildFile("Kick Deep 02.wav")), true);
        for (int i = 0; i < library.sampleRoot->getNumSubItems(); ++i)
            if (auto* row = dynamic_cast<KXLibraryPanel::BrowserSampleItem*>(library.sampleRoot->getSubItem(i));
                row != nullptr && row->kind == 6)
                row->setOpen(true);
        // Selected without a notification, so that only the look of the row changes and nothing
        // that listens to the selection acts on it.
        if (auto* row = library.sampleList->getRow(2))
            row->setSelected(true, true, juce::dontSendNotification);
        model.setSelectedTrack(3);
        library.lanes[5]->setHighlighted(true);
        pump(50);
        shoot(size, "page-library-samples-folder", &library);
        library.lanes[5]->setHighlighted(false);
        model.setSelectedTrack(0);

        const auto factory = KXLibraryLocations::get().getLibraryFolder().getChildFile("Factory Samples");
        samples.setBrowserFolder(KXSampleManager::FactorySamples, vek::File(factory));
        waitForList();
        shoot(size, "page-library-samples-factory", &library);
        // The folder is added anew at each window size, so it is taken out again here, and the
        // list is given time to rescan before the browser moves on.
        samples.removeDirectory(vek::File(kits));
        waitForList();

        library.setBrowser(false);
        // A pack index of -1 brings up the form for a new pack, 0 the pack that is there. The form
        // comes first, and its preset list is empty, which check() allows for.
        presets.setBrowserFolder(KXPresetManager::Pack, -1);
        pump(50);
        shoot(size, "page-library-new-pack", &library);
        presets.setBrowserFolder(KXPresetManager::Pack, 0);
        pump(50);
        auto& header = *library.packHeader;
        // Calls the handler directly, so the edit is open at once and click()'s wait is not
        // needed. Below, the escape handler ends the edit the same way before the folder changes.
        header.editDescriptionButton.onClick();
        pump(50);
        shoot(size, "page-library-pack-editing", &library);
        header.descriptionEditor.onEscapeKey();
        presets.setBrowserFolder(KXPresetManager::All, -1);
        pump(20);
        click(*library.closeButton);
    }

    // The lanes in every mode, and the flam view.
    // The whole sequencer while the groove plays: every track with the loop as its sample, some solo,
    // mute and lock states, a triplet track, the step highlight and the level meters.
    void shootPlayingSequencer(const juce::String& size)
    {
        auto& model = processor.getManager();
        auto& panel = *editor.sequencerPanel;
        const auto loop = model.getTrack(0)->getSample().getFile();
        // Every track gets a file that sounds at once and loudly, so that the meters have
        // something to show. Loading may take a while, hence the wait below with a limit of ten
        // seconds.
        for (int t = 1; t < NumTracks; ++t)
            model.getTrack(t)->getSample().loadFile(loop, false);
        const auto until = juce::Time::getMillisecondCounter() + 10000;
        const auto allLoaded = [&]
        {
            for (int t = 0; t < NumTracks; ++t)
                if (!model.getTrack(t)->getSample().isLoaded())
                    return false;
            return true;
        };
        while (!allLoaded() && juce::Time::getMillisecondCounter() < until)
            pump(10);
        // One state on each of several tracks, so that a single picture shows them all. Each of
        // these calls has its counterpart after playback; a state added here must be undone there
        // as well.
        model.getTrack(2)->setMute(true, true, false, false);
        model.getTrack(6)->setLockTrack(true);
        model.getTrack(7)->setQuantization(NoteLength1_16T, true, false);
        model.getTrack(1)->setRange({2, 29}, false);
        model.setSelectedTrack(2);

        auto& transport = model.getTransport();
        // With host sync off the transport runs by itself, as there is no host here to supply a
        // position.
        transport.setSyncToHost(false, false);
        transport.setPlaying(true, false, true);
        // Channels and length match what the processor works with, because this code stands in for
        // the host and calls processBlock() itself.
        juce::AudioBuffer<float> buffer(processor.getTotalNumOutputChannels(), transport.blockSize);
        juce::MidiBuffer midi;
        // The meters show the peaks of the last block, so play on until that block sounds on several
        // tracks at once, rather than stopping between two hits. No track is soloed here, so that
        // every meter but the muted track's can show.
        const auto sounding = [&]
        {
            int tracks = 0;
            for (int t = 0; t < NumTracks; ++t)
                tracks += model.getTrack(t)->peakLeft.load() > 0.05f ? 1 : 0;
            return tracks >= 4;
        };
        // Plays at least 60 blocks, then stops after the first block that leaves four or more
        // tracks with a left peak above 0.05. If that does not happen, it ends after 2000 blocks
        // and the check below records the failure.
        for (int block = 0; block < 60 || (!sounding() && block < 2000); ++block)
        {
            {
                // Taken as a host wrapper would take it, so that no other holder of the callback
                // lock changes the processor during the block.
                const juce::ScopedLock sl(processor.getCallbackLock());
                buffer.clear();
                processor.processBlock(buffer, midi);
                midi.clear();
            }
            for (auto& meter : panel.levelMeters)
                meter->pollLevels();
        }
        if (!sounding())
            fail(size + "/sequencer-playing", "no block sounded for the meters");
        panel.updateStepHighlights();
        pump(50);
        // The window is off screen, where the meters' own timer keeps them at rest: poll them by
        // hand after the last message, so they settle on those peaks for the picture.
        for (int i = 0; i < 10; ++i)
            for (auto& meter : panel.levelMeters)
                meter->pollLevels();
        shoot(size, "sequencer-playing", &panel);

        transport.setPlaying(false, false, false);
        {
            // One block after the stop lets the tracks report that they stopped, so the lanes drop
            // the playing step before the next pictures.
            const juce::ScopedLock sl(processor.getCallbackLock());
            buffer.clear();
            processor.processBlock(buffer, midi);
            midi.clear();
        }
        panel.updateStepHighlights();
        model.getTrack(2)->setMute(false, true, false, false);
        model.getTrack(6)->setLockTrack(false);
        model.getTrack(7)->setQuantization(NoteLength1_16, true, false);
        model.getTrack(1)->setRange({0, 31}, false);
        model.setSelectedTrack(0);
        // The meters fall step by step with each poll, so they are polled 40 times to bring them
        // to rest before the next pictures.
        for (auto& meter : panel.levelMeters)
            for (int i = 0; i < 40; ++i)
                meter->pollLevels();
        pump(50);
    }

    void shootLanes(const juce::String& size)
    {
        auto& model = processor.getManager();
        const std::pair<KXSequencerMode, const char*> modes[] = {{KXSequencerMode::Steps, "steps"},
                                                                 {KXSequencerMode::Density, "density"},
                                                                 {KXSequencerMode::Pitch, "pitch"},
                                                                 {KXSequencerMode::Volume, "volume"},
                                                                 {KXSequencerMode::Pan, "pan"}};
        // One picture for each mode. Afterwards the mode goes back to Steps, so that the flam view
        // is shown over the step lanes and the later pictures start from the normal view.
        for (const auto& [mode, name] : modes)
        {
            model.setSequencerMode(mode);
            pump(300); // past the lanes' cross-fade
            shoot(size, juce::String("lanes-") + name, editor.sequencerPanel.get());
        }
        model.setSequencerMode(KXSequencerMode::Steps);
        model.setFlamViewActive(true);
        pump(300);
        shoot(size, "lanes-flam", editor.sequencerPanel.get());
        model.setFlamViewActive(false);
        pump(300);
    }

    // The sequencer's small controls side by side, as built, on the panel colour.
    struct ControlSheet : juce::Component
    {
        // Switches the first track's fixed pitch range and fixed steps on before it builds the
        // components, so that they come up in that state. These changes reach the model and
        // outlive the sheet; shootControlSheet() undoes them. Values set on the components
        // themselves are sent without notification where the call allows it.
        ControlSheet(KXManager& model) : order(false)
        {
            model.setSelectedTrack(1);
            model.getTrack(0)->getDice().setFixedPitchRangeActive(true);
            model.getTrack(0)->getDice().setFixedValueActive(KXSequencerMode::Steps, true, false, false, false);
            fixedSteps = std::make_unique<KXFixedStepsComponent>(model);
            pitchScale = std::make_unique<KXPitchScaleComponent>(model);
            pitchRange = std::make_unique<KXFixedPitchRangeComponent>(model);
            delay = std::make_unique<KXSequencerSlider>(model, "Delay", juce::Range<int>(0, 100), false, true);
            swing = std::make_unique<KXSequencerSlider>(model, "Swing", juce::Range<int>(0, 100), false, true);
            for (auto* slider : {delay.get(), swing.get()})
                slider->stepper->valueToText = [](int v) { return juce::String(v) + "%"; };
            swing->stepper->setValue(33);
            fadeIn = std::make_unique<KXFadeComponent>(model, "FADE IN", juce::Range<int>(0, 99));
            fadeOut = std::make_unique<KXFadeComponent>(model, "FADE OUT", juce::Range<int>(0, 99));
            fadeOut->stepper->setValue(35);
            rangeBar = std::make_unique<KXRangeBar>(model, false);
            rangeBar->setRange(4, 27, juce::dontSendNotification);
            zoomBar = std::make_unique<KXZoomRangeBar>(model);
            zoomBar->rangeBar->setRange(20, 80, juce::dontSendNotification);
            sampleButton = std::make_unique<KXSampleButtonMainPanel>(model, 0, order, false);
            emptyButton = std::make_unique<KXSampleButtonMainPanel>(model, 5, order, false);
            allButton = std::make_unique<KXSampleButtonMainPanel>(model, 0, order, true);
            rate.addItemList(kx::NoteLengthNames, 1);
            // Item ids start at 1 here, so id 8 is the eighth name of the list, index 7.
            rate.setSelectedId(8, juce::dontSendNotification);
            rate.setLookAndFeel(&rateLook);
            solo.setLookAndFeel(&soloLook);
            mute.setLookAndFeel(&muteLook);
            solo.setToggleState(true, juce::dontSendNotification);
            strip = std::make_unique<KXVolumeChannelView>(model, 2);
            master = std::make_unique<KXVolumeChannelView>(model, KXVolumeMeterView::masterChannel);
            // addAndMakeVisible() takes no ownership: the members keep the components, and the
            // sheet only shows them.
            for (juce::Component* c : std::initializer_list<juce::Component*>{
                     fixedSteps.get(), pitchScale.get(), pitchRange.get(), delay.get(), swing.get(), fadeIn.get(),
                     fadeOut.get(), rangeBar.get(), zoomBar.get(), sampleButton.get(), emptyButton.get(),
                     allButton.get(), &rate, &solo, &mute, strip.get(), master.get()})
                addAndMakeVisible(c);
        }

        // A component keeps only a pointer to its look-and-feel. Clearing it here means that the
        // order in which the members below are destroyed does not matter.
        ~ControlSheet() override
        {
            rate.setLookAndFeel(nullptr);
            solo.setLookAndFeel(nullptr);
            mute.setLookAndFeel(nullptr);
        }

        void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff252533)); }

        void resized() override
        {
            // All measures derive from the sheet's size, in whole numbers. At a window of 1024x768
            // the sheet is 1024x460: rows of 32 pixels, gaps of 12 and a left part 716 wide. What
            // remains on the right goes to the two mixer channels.
            const int W = getWidth(), H = getHeight(), rowH = H / 14, gap = W / 80;
            auto area = getLocalBounds().reduced(gap);
            auto left = area.removeFromLeft(W * 70 / 100);
            // Each call cuts the next row and the gap under it from the left part, so the order of
            // the calls is the order from top to bottom.
            const auto row = [&] { auto r = left.removeFromTop(rowH); left.removeFromTop(gap); return r; };
            auto r1 = row();
            fixedSteps->setBounds(r1.removeFromLeft(W * 18 / 100));
            r1.removeFromLeft(gap);
            pitchScale->setBounds(r1);
            auto r2 = row();
            pitchRange->setBounds(r2.removeFromLeft(W * 22 / 100));
            r2.removeFromLeft(gap);
            delay->setBounds(r2.removeFromLeft(W * 12 / 100));
            r2.removeFromLeft(gap);
            swing->setBounds(r2.removeFromLeft(W * 12 / 100));
            r2.removeFromLeft(gap);
            rate.setBounds(r2.removeFromLeft(W * 12 / 100));
            auto r3 = row();
            fadeIn->setBounds(r3.removeFromLeft(W * 20 / 100));
            r3.removeFromLeft(gap);
            fadeOut->setBounds(r3.removeFromLeft(W * 20 / 100));
            r3.removeFromLeft(gap);
            solo.setBounds(r3.removeFromLeft(rowH));
            r3.removeFromLeft(gap);
            mute.setBounds(r3.removeFromLeft(rowH));
            rangeBar->setBounds(row());
            zoomBar->setBounds(row().withHeight(rowH / 2));
            auto r6 = row();
            sampleButton->setBounds(r6.removeFromLeft(W * 20 / 100));
            r6.removeFromLeft(gap);
            emptyButton->setBounds(r6.removeFromLeft(W * 20 / 100));
            r6.removeFromLeft(gap);
            allButton->setBounds(r6.removeFromLeft(W * 20 / 100));
            area.removeFromLeft(gap);
            strip->setBounds(area.removeFromLeft(area.getWidth() / 2).withHeight(H * 80 / 100));
            master->setBounds(area.withHeight(H * 80 / 100));
        }

        // Declared before the sample buttons that are given it, so it is destroyed after them.
        juce::File::NaturalFileComparator order;
        std::unique_ptr<KXFixedStepsComponent> fixedSteps;
        std::unique_ptr<KXPitchScaleComponent> pitchScale;
        std::unique_ptr<KXFixedPitchRangeComponent> pitchRange;
        std::unique_ptr<KXSequencerSlider> delay, swing;
        std::unique_ptr<KXFadeComponent> fadeIn, fadeOut;
        std::unique_ptr<KXRangeBar> rangeBar;
        std::unique_ptr<KXZoomRangeBar> zoomBar;
        std::unique_ptr<KXSampleButtonMainPanel> sampleButton, emptyButton, allButton;
        KXRateComboLAF rateLook;
        KXSoloMuteButtonLAF soloLook{true}, muteLook{false};
        juce::ComboBox rate;
        juce::TextButton solo{"S"}, mute{"M"};
        std::unique_ptr<KXVolumeChannelView> strip, master;
    };

    void shootControlSheet(const juce::String& size, int width, int height)
    {
        auto& model = processor.getManager();
        {
            // The inner block ends the sheet's life before the states are switched back, so its
            // components are no longer there to follow the change.
            ControlSheet sheet(model);
            sheet.setBounds(0, 0, width, height * 60 / 100);
            pump(30);
            const auto picture = size + "/sheet-sequencer-controls";
            const auto image = sheet.createComponentSnapshot(sheet.getLocalBounds(), true, 1.0f);
            if (countColours(image, image.getBounds()) < 12)
                fail(picture, "nearly blank");
            writePng(image, folder.getChildFile(size).getChildFile("sheet-sequencer-controls.png"), picture);
        }
        model.getTrack(0)->getDice().setFixedPitchRangeActive(false);
        model.getTrack(0)->getDice().setFixedValueActive(KXSequencerMode::Steps, false, false, false, false);
        model.setSelectedTrack(0);
        pump(30);
    }

    // The icon picker opened for the third track, as a long press on its tab opens it.
    void shootTrackIconPicker(const juce::String& size)
    {
        auto& model = processor.getManager();
        auto& picker = *editor.sequencerPanel->trackIconPopup;
        model.setSelectedTrack(3);
        // The picker counts tracks from 0 while the tabs count from 1 after ALL, so tab 3 and
        // index 2 are the same track.
        picker.updateForTrack(2);
        picker.setVisible(true);
        pump(30);
        shoot(size, "popup-track-icons", &picker);
        picker.closeButton.triggerClick();
        pump(150); // past the button's flash
        model.setSelectedTrack(0);
        pump(30);
    }

    // The sample editor's waveform on its own, with the first track's sample: the whole file, a region
    // with fades, the same reversed, and a zoomed window with the play line.
    void shootThumbnails(const juce::String& size, int width, int height)
    {
        auto& model = processor.getManager();
        auto& track = *model.getTrack(0);
        auto& sample = track.getSample();
        auto& waveform = sample.getWaveform();
        model.setSelectedTrack(1);
        KXThumbnailView view(model);
        // 86 % of the width and 22 % of the height, which at 1024x768 makes 880 by 168 pixels.
        view.setBounds(0, 0, width * 86 / 100, height * 22 / 100);

        // One state of the waveform. Start and end are fractions of the file, 0 to 1, and the zoom
        // bounds run from 0 to 99, the two values that show the whole file.
        struct Variant
        {
            const char* name;
            double start, end, fadeIn, fadeOut;
            bool reverse;
            uint8_t zoomLeft, zoomRight;
            bool preview;
        };
        const Variant variants[] = {
            {"thumbnail-whole", 0.0, 1.0, 0.0, 0.0, false, 0, 99, false},
            {"thumbnail-region-fades", 0.12, 0.78, 0.25, 0.35, false, 0, 99, false},
            {"thumbnail-reversed", 0.12, 0.78, 0.25, 0.35, true, 0, 99, false},
            {"thumbnail-zoomed", 0.3, 0.7, 0.1, 0.1, false, 20, 80, false},
        };
        for (const auto& v : variants)
        {
            // The end first moves out of the way to 1.0, so that a new start cannot lie behind the
            // end left by the variant before. Only then is the real end set.
            sample.setEndPosition(1.0, juce::dontSendNotification);
            sample.setStartPosition(v.start, juce::dontSendNotification);
            sample.setEndPosition(v.end, juce::dontSendNotification);
            sample.setFadeIn(v.fadeIn);
            sample.setFadeOut(v.fadeOut);
            sample.setReverse(v.reverse);
            waveform.setZoomLeft(v.zoomLeft, false);
            waveform.setZoomRight(v.zoomRight);
            if (v.preview)
                track.setPreviewed(true, 60, 1.0f);
            pump(30);
            view.repaint();
            const auto picture = size + "/" + v.name;
            // Over the sample editor's own colour, as it shows there.
            juce::Image image(juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
            {
                juce::Graphics g(image);
                g.fillAll(juce::Colour(0xff252533));
                view.paintEntireComponent(g, true);
            }
            // Six colours are enough here, against twelve for a whole window: a waveform on a
            // plain ground uses few.
            if (countColours(image, image.getBounds()) < 6)
                fail(picture, "nearly blank");
            writePng(image, folder.getChildFile(size).getChildFile(juce::String(v.name) + ".png"), picture);
            if (v.preview)
                track.setPreviewed(false, 60, 1.0f);
        }
        // The first track's sample is the model's own and is used by later pictures, so its
        // region, fades, direction and zoom go back to their defaults.
        sample.resetParams();
        waveform.resetZoom();
        model.setSelectedTrack(0);
        pump(30);
    }

    // The shell's panels in states the plain pages don't show: a filled genre page, the tag picker in
    // both modes, lit keyboard switches, and the complexity slider on its own.
    void shootShellStates(const juce::String& size)
    {
        auto& model = processor.getManager();
        auto& presets = model.getPresetManager();
        auto& header = *editor.headerPanel;
        const auto savedGenres = presets.genreRandomTags;
        // Switches off every third genre, 1, 4, 7 and so on, so that the page shows a mixture. The
        // three toggled next, 4, 22 and 37, all belong to that series, so each toggle starts from
        // a known off state.
        for (int id = 1; id < kx::NumGenres; id += 3)
            presets.genreRandomTags[(uint8_t)id] = false;
        for (const uint8_t id : {4, 22, 37})
            presets.toggleGenreRandomTag(id, true);
        click(header.genreComponent.menuButton);
        // Waits up to another second for the page to appear. If it does not, shoot() reports the
        // hidden panel.
        for (int i = 0; i < 20 && !editor.genrePanel->isVisible(); ++i)
            pump(50);
        shoot(size, "page-genre-list", editor.genrePanel.get());
        // The second argument sends the text change, without which the list would not be filtered.
        editor.genrePanel->getSearchBox().setText("ro", true);
        pump(60);
        shoot(size, "page-genre-search", editor.genrePanel.get());
        click(header.genreComponent.menuButton);

        auto& tags = *editor.tagSelectorPanel;
        // The mode, the slot and the visibility of button 0 are set before open(), so that the
        // panel opens in the right form. Button 0 is hidden when several tags can be chosen and
        // shown when only one can.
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
        // Three switches that light at the same time, set through the model rather than by clicks.
        // All three are switched off again right after the picture.
        performance.setHoldCue(true);
        performance.setSnapshotAction(KXSnapshotAction::Lock);
        performance.setQuantMode(true);
        pump(30);
        shoot(size, "keyboard-switches", editor.keyboardPanel.get());
        performance.setHoldCue(false);
        performance.setSnapshotAction(KXSnapshotAction::None);
        performance.setQuantMode(false);

        // The saved tags go in after the reset, so that they win over whatever the reset leaves
        // behind.
        presets.resetGenreRandomTags();
        presets.genreRandomTags = savedGenres;
        pump(30);

        // The slider at the size the control strip gives it.
        const auto complexity = model.getGlobalComplexityPercentage();
        juce::Component strip;
        KXComplexitySlider slider(model);
        // 30 % of the width and 2.2 % of the height: 307 by 16 pixels at 1024x768.
        strip.setSize(editor.getWidth() * 30 / 100, editor.getHeight() * 22 / 1000);
        strip.addAndMakeVisible(slider);
        slider.setBounds(strip.getLocalBounds());
        // This notification is sent on purpose, so that the slider reacts as it would to a user.
        // It can change the model's complexity, which is why the old value was read above and is
        // put back at the end.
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

    // The text that a popup puts into its message. Types about files get paths, with a line for
    // each where there are several, and pack types a pack name. A type not listed gets a preset
    // name, so a new type that expects a path needs a case of its own.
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

    // triggerClick() only posts the click, so nothing has happened when it returns. The button
    // acts during the pump.
    void click(juce::Button& b)
    {
        b.triggerClick();
        pump(260); // past the page slides
    }

    // The README shows the main page and each page a user opens from it, small.
    void writeReadmePicture(const juce::String& size, const juce::String& name, const juce::Image& image)
    {
        // Picture name to file name. An empty value stands for the README picture itself; the
        // others lie beside it, so "page-genre" becomes "editor-genre.png". Names missing here are
        // not used for the README.
        static const std::map<juce::String, juce::String> shown{
            {"main", {}},
            {"page-genre", "genre"},
            {"page-library", "library"},
            {"page-library-samples", "samples"},
            {"page-save-preset", "save-preset"},
            {"page-export", "export"},
            {"page-settings", "settings"},
            {"page-midi-learn", "midi-learn"},
            {"panel-mixer", "mixer"},
            {"panel-sample-editor", "sample-editor"}};
        const auto found = shown.find(name);
        if (readmePicture == juce::File() || size != "1024x768" || found == shown.end())
            return;
        const auto file = found->second.isEmpty()
                               ? readmePicture
                               : readmePicture.getSiblingFile("editor-" + found->second + ".png");
        // Exactly half of 1024x768, the only size that gets this far, so the proportions stay the
        // same.
        writePng(image.rescaled(512, 384, juce::Graphics::highResamplingQuality), file, "readme " + name);
    }

    static void writePng(const juce::Image& image, const juce::File& file, const juce::String& picture)
    {
        // Creates the size folder on its first picture. An earlier PNG is deleted so that the
        // stream starts an empty file.
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream(file);
        juce::PNGImageFormat png;
        if (!stream.openedOk() || !png.writeImageToStream(image, stream))
            fail(picture, "could not write " + file.getFullPathName());
    }

    // The one way to a picture of the window. `panel` only tells check() where to look; the whole
    // editor is painted whatever it is. A failed check does not keep the PNG from being written,
    // so the picture that failed can be looked at. The image is returned for callers that cut a
    // part from it.
    juce::Image shoot(const juce::String& size, const juce::String& name, juce::Component* panel)
    {
        const auto picture = size + "/" + name;
        std::vector<juce::Point<int>> cuts;
        // Painting also collects in `cuts` the points where text had to be shortened, so this one
        // pass gives both the picture and the material for the check below.
        const auto image = testing_support::ClippedTextWatcher::paint(editor, cuts);
        if (image.getWidth() != editor.getWidth() || image.getHeight() != editor.getHeight())
            fail(picture, "wrong size");
        for (const auto at : cuts)
            if (!showsUserNames(editor.getComponentAt(at)))
                fail(picture, "text cut short: " + testing_support::ClippedTextWatcher::describe(editor, at));
        for (const auto& crowding : testing_support::CrowdedTextWatcher::find(editor))
            fail(picture, "text crowded: " + crowding.description);
        if (countColours(image, image.getBounds()) < 12)
            fail(picture, "nearly blank");
        check(picture, image, panel);

        writePng(image, folder.getChildFile(size).getChildFile(name + ".png"), picture);
        writeReadmePicture(size, name, image);
        return image;
    }

    // The panel is showing inside the window, and each of its visible children lies inside it and
    // has something drawn.
    void check(const juce::String& picture, const juce::Image& image, juce::Component* panel)
    {
        // The first tests return at once, because the later ones measure the panel's area and
        // would only add misleading failures for a panel that is missing, hidden or mostly
        // outside.
        if (panel == nullptr)
            return fail(picture, "no panel");
        if (!panel->isVisible())
            return fail(picture, "panel hidden");
        // A panel may overhang the window a little (the scale chooser is 2 % wider); what shows of
        // it must be nearly all of it.
        const auto whole = editor.getLocalArea(panel, panel->getLocalBounds());
        const auto area = whole.getIntersection(editor.getLocalBounds());
        // A chooser 2 % wider than the window shows about 98 % of itself and passes; below 95 %
        // fails. A panel without any size passes here, as 0 is not less than 0, but has no colours
        // and is caught as blank below.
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
            // A level meter shows nothing while its track is silent.
            const auto childArea = editor.getLocalArea(child, child->getLocalBounds());
            // Children are held to the visible part of the panel. One that lies inside it must
            // also show at least two colours, except for level meters, an empty preset list and
            // children no more than 3 pixels in their smaller dimension.
            if (childArea.isEmpty() || !area.contains(childArea))
                fail(picture, "child outside its panel: " + child->getName() + " " + childArea.toString());
            // Every pixel: at the smallest window a mark may be a pixel or two across.
            else if (countColours(image, childArea, 2, 1) < 2 && dynamic_cast<KXVolumeMeterView*>(child) == nullptr &&
                     !isEmptyPresetList(child) && juce::jmin(childArea.getWidth(), childArea.getHeight()) > 3)
                fail(picture, "child shows nothing: " + child->getComponentID() + " " + childArea.toString());
        }
        // The genre page without a list only paints a notice and may have no children. The mixer
        // panel is excused as well.
        const bool showsNotice = panel == editor.genrePanel.get() && !editor.genrePanel->isShowingList();
        if (shown == 0 && panel != editor.volumeMixerPanel.get() && !showsNotice)
            fail(picture, "panel has no children");
    }

    // The preset and sample lists show names a musician chose, of any length: there a long name ends
    // in dots by design.
    static bool showsUserNames(juce::Component* c)
    {
        // getComponentAt() returns the innermost component at a point, often a part of a row, so
        // the parents are searched too. A point over no component gives null and counts as an
        // ordinary text.
        return c != nullptr && (dynamic_cast<KXPresetList*>(c) != nullptr || dynamic_cast<KXSampleList*>(c) != nullptr ||
                                c->findParentComponentOfClass<KXPresetList>() != nullptr ||
                                c->findParentComponentOfClass<KXSampleList>() != nullptr);
    }

    // A pack being created holds no presets yet.
    static bool isEmptyPresetList(juce::Component* c)
    {
        auto* list = dynamic_cast<KXPresetList*>(c);
        return list != nullptr && list->getNumRows() == 0;
    }

    // Both belong to main, which destroys the gallery before the editor and the editor before the
    // processor.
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
    // Has to come before the processor is built, as the folders for settings and library are
    // derived from it. XDG_CONFIG_HOME goes too, because it would take precedence over the home
    // folder and could lead to the user's real settings.
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv("XDG_CONFIG_HOME");

    {
        // Sets up the message manager that pump() needs and must outlive the processor and the
        // editor. The block around it ends before the home folder is deleted.
        juce::ScopedJuceInitialiser_GUI juce;
        auto processor = std::make_unique<KXProcessor>();
        // The order counts: the factory set goes in first, then the user's presets, and the
        // samples last, since writeUserLibrary() loads a whole preset that would replace samples
        // loaded before it.
        installFactorySet(processor->getManager());
        writeUserLibrary(processor->getManager());
        {
            // The first track's sample, fully read, for the waveform pictures.
            auto& sample = processor->getManager().getTrack(0)->getSample();
            sample.loadFile(vek::File(writeLoopSample(home)), false);
            // Waits until the sound and its waveform are both read and the waveform has a length,
            // or until ten seconds are over. Without this the first pictures could show an empty
            // or half-drawn waveform.
            const auto until = juce::Time::getMillisecondCounter() + 10000;
            while ((!sample.isLoaded() || !sample.getWaveform().isFullyLoaded() ||
                    sample.getWaveform().getTotalLength() <= 0.0) &&
                   juce::Time::getMillisecondCounter() < until)
                pump(10);
            if (!sample.getWaveform().isFullyLoaded())
                fail("sample", "the loop did not load");
        }
        loadTones(processor->getManager(), home);
        // Set before the editor is created, so that it does not open with the factory prompt over
        // every picture.
        processor->getManager().getPresetManager().shouldDownloadFactory = false;
        {
            // The caller owns the editor, and JUCE requires it to be gone before its processor.
            // This inner block sees to that.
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
                // The plain 1024x768 run comes first: it makes the README pictures, and
                // shootEveryFontSizeAndSmallest() relies on it for the normal font size.
                gallery.shootAt(1024, 768);
                gallery.shootAt(1600, 1200);
                gallery.shootAtFontSizes();
                gallery.shootEveryFontSizeAndSmallest();
            }
        }
        processor.reset();
        // Lets messages posted during the teardown be delivered while the message manager still
        // exists.
        pump(20);
    }
    home.deleteRecursively();
    std::cout << (failures == 0 ? "gallery written to " : "gallery has failures, pictures in ")
              << out.getFullPathName() << std::endl;
    // 0 when every check passed, 1 when any failed; 2 above is kept for a wrong call.
    return failures == 0 ? 0 : 1;
}
