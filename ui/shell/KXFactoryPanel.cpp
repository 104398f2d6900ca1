/*
 * Shows the prompt that starts, cancels and tracks an import which the preset manager carries out.
 * Clicks go to download() or skip(), and the manager's completion callback comes back through
 * importFinished(). While an import runs, a 30 Hz timer copies the manager's importProgress into
 * shownProgress, the value the progress bar reads. showDownloading() switches the button, the bar
 * and the timer together, so a change of run state should go through it.
 */
#include "ui/shell/KXFactoryPanel.h"

#include "library/KXPresetManager.h"
#include "state/KXAppSettings.h"
#include "ui/browser/KXLibraryPanel.h"
#include "ui/resources/KXFonts.h"
#include "ui/shell/KXPanelLook.h"

namespace
{
const juce::Colour accent(0xffff6e81);

// Truncates toward zero: share(1000, 42.78f) gives 427, not 428.
int share(int dimension, float percent)
{
    return (int)((float)dimension * percent / 100.0f);
}
} // namespace

KXFactoryPanel::KXFactoryPanel(KXPresetManager& p, KXLibraryPanel& library, juce::ColourGradient& g)
    : presetManager(p), libraryPanel(&library), ownCopy(installsOwnCopy()),
      sizeLine(describeSetSize(getSetSize())), gradient(g)
{
    // ownCopy and sizeLine are fixed at construction, so a content host configured later does not
    // change the wording of an open panel.
    downloadButton.setButtonText(ownCopy ? "INSTALL" : "DOWNLOAD");
    downloadButton.shapeVisible = true;
    downloadButton.ringVisible = true;
    downloadButton.shapeColour = juce::Colours::transparentBlack;
    downloadButton.shapeOnColour = juce::Colours::transparentBlack;
    downloadButton.ringColour = accent;
    downloadButton.cornerRadius = 50.0f;
    downloadButton.ringThickness = 4.0f;
    downloadButton.textHeight = 42.0f;
    downloadButton.textColour = accent;
    downloadButton.textOnColour = juce::Colours::white;
    downloadButton.textDisabledColour = accent;
    downloadButton.onClick = [this] { download(); };
    addAndMakeVisible(downloadButton);

    skipButton.setButtonText("SKIP");
    skipButton.textColour = juce::Colours::white;
    skipButton.textOnColour = accent;
    skipButton.textHeight = 40.0f;
    skipButton.onClick = [this] { skip(); };
    addAndMakeVisible(skipButton);

    // The bar keeps a reference to shownProgress, not a copy. The member is declared before
    // progressBar, so it is destroyed after it.
    progressBar = std::make_unique<juce::ProgressBar>(shownProgress);
    progressBar->setColour(juce::ProgressBar::backgroundColourId, juce::Colour(0xff343548));
    progressBar->setColour(juce::ProgressBar::foregroundColourId, accent);
    progressBar->setPercentageDisplay(false);
    addChildComponent(*progressBar);

    // The content library posts its completion to the message thread; it may arrive after the
    // editor (and this panel) closed, so it reaches the panel only while the panel exists.
    presetManager.onFactoryImportFinished = [safe = juce::Component::SafePointer<KXFactoryPanel>(this)](bool ok)
    {
        if (safe != nullptr)
            safe->importFinished(ok);
    };
    // The library's "Download Factory Soundset" row brings the prompt back.
    libraryPanel->onFactoryDownload = [this] { offerDownload(); };

    // An import may already be running when the panel is built, so the first state comes from the
    // manager.
    showDownloading(presetManager.isFactoryImportRunning());
}

KXFactoryPanel::~KXFactoryPanel()
{
    stopTimer();
    presetManager.onFactoryImportFinished = nullptr;
    // This callback captures a plain this pointer, so it must be cleared here. libraryPanel is a
    // SafePointer and is null if the library panel went first.
    if (libraryPanel != nullptr)
        libraryPanel->onFactoryDownload = nullptr;
}

void KXFactoryPanel::showDownloading(bool downloading)
{
    downloadButton.setVisible(true);
    downloadButton.setEnabled(!downloading);
    if (ownCopy)
        downloadButton.setButtonText(downloading ? "INSTALLING..." : "INSTALL");
    else
        downloadButton.setButtonText(downloading ? "DOWNLOADING..." : "DOWNLOAD");
    progressBar->setVisible(downloading);
    if (downloading)
    {
        // Copies the current progress at once, so the bar does not show an old value until the
        // first timer tick.
        timerCallback();
        startTimerHz(30);
    }
    else
    {
        stopTimer();
    }
}

void KXFactoryPanel::download()
{
    // If an import is already under way, the panel only shows it. Going on would reset the
    // progress of that run.
    if (presetManager.isFactoryImportRunning())
        return showDownloading(true);
    // Both values are zeroed before showDownloading(), which copies the manager's value; otherwise
    // the bar would start where the last run ended.
    presetManager.importProgress = 0.0;
    shownProgress = 0.0;
    showDownloading(true);
    // When the import does not start, the manager's run state decides the display: the button is
    // enabled again unless an import is running.
    if (!presetManager.importFactory(&presetManager.importProgress))
        showDownloading(presetManager.isFactoryImportRunning());
}

// Also serves the button when it reads "Cancel". It hides the panel without touching the button or
// the bar; offerDownload() reads the run state again before the panel reappears.
void KXFactoryPanel::skip()
{
    presetManager.cancelFactoryImport(true);
    setVisible(false);
}

// After a failure the prompt stays open with its button enabled, so the user can try again or
// skip.
void KXFactoryPanel::importFinished(bool success)
{
    if (success)
    {
        timerCallback(); // the bar ends full
        showDownloading(false);
        setVisible(false);
        if (libraryPanel != nullptr)
            libraryPanel->showBrowser(false);
        return;
    }
    showDownloading(false);
}

void KXFactoryPanel::offerDownload()
{
    // The run state is applied before the panel becomes visible, so a running import appears with
    // its button disabled.
    showDownloading(presetManager.isFactoryImportRunning());
    skipButton.setButtonText("Cancel");
    setVisible(true);
}

juce::int64 KXFactoryPanel::getSetSize()
{
    const auto source = KXPresetManager::getFactorySource();
    // A configured size takes precedence over the size of a local file.
    if (source.size > 0)
        return source.size;
    // The shipped pack, or a content host on this machine: the file says how large the set is.
    if (source.url.isLocalFile())
        return std::max<juce::int64>(0, source.url.getLocalFile().getSize());
    // With 0, describeSetSize() leaves the size out of the sentence.
    return 0;
}

bool KXFactoryPanel::installsOwnCopy()
{
    // Without a content host the set comes from the pack the build ships with the program.
    return KXAppSettings::instance().factoryContentHost.isEmpty();
}

juce::StringArray KXFactoryPanel::getLines() const
{
    // paint() draws entries 0 to 2 above the button and 3 to 5 below it by index, so the count and
    // order must stay in step with it.
    return {
        ownCopy ? "The application will install the factory soundset from its own copy,"
                : "The application will download and install the factory soundset,",
        sizeLine,
        "After installation, you'll have the option to change or relocate the default library location.",
        juce::String(ownCopy ? "Installing" : "Downloading and installing") +
            " the factory library is essential for the app to function properly, ",
        "as it depends on the content provided to support its AI algorithms. Skipping this step will prevent",
        "the app from operating as intended, so only bypass it if you are certain of what you're doing"};
}

juce::String KXFactoryPanel::describeSetSize(juce::int64 bytes)
{
    if (bytes <= 0)
        return " which includes presets and audio samples. ";
    return " which includes presets and audio samples (approximately " +
           juce::File::descriptionOfSizeInBytes(bytes) + "). ";
}

void KXFactoryPanel::timerCallback()
{
    shownProgress = presetManager.importProgress.load();
}

void KXFactoryPanel::resized()
{
    // Places the controls from top to bottom, limiting each to the height still left so that a
    // short panel gives no negative sizes. At 1000 x 1000 the download button gets x 427, y 537,
    // width 146 and height 41.
    const int w = getWidth(), h = getHeight();
    const int bx = share(w, 42.78f);
    const int by = juce::jmin(h, share(h, 53.786f));
    const int bh = juce::jmax(juce::jmin(share(h, 4.112f), h - by), 0);
    downloadButton.setBounds(bx, by, juce::jmax(w - 2 * bx, 0), bh);

    // At 1000 x 1000, 422 pixels remain below the button. A gap of 71 puts the 4 pixel bar at y
    // 649.
    const int below = h - by - bh;
    const int gap = juce::jmin(below, share(h, 7.18f));
    const int barH = juce::jmin(below - gap, share(h, 0.4f));
    const int px = share(w, 17.905f);
    progressBar->setBounds(px, by + bh + gap, juce::jmax(w - 2 * px, 0), juce::jmax(barH, 0));

    // The skip button is measured from the bottom edge: at height 1000, a margin of 62 and a
    // height of 50 put it at y 888.
    const int rest = below - gap - barH;
    const int bottom = juce::jmin(rest, share(h, 6.22f));
    const int skipH = juce::jmin(rest - bottom, share(h, 5.0f));
    skipButton.setBounds(0, h - bottom - skipH, w, juce::jmax(skipH, 0));
}

void KXFactoryPanel::paint(juce::Graphics& g)
{
    const auto w = (float)getWidth(), h = (float)getHeight();
    kxshell::fillPageBackground(g, *this, gradient, h * 0.5f / 100.0f);

    const float x0 = w * 40.9f / 100.0f;
    const float y0 = juce::jmin(h, h * 35.704f / 100.0f);
    g.setColour(accent);
    g.setFont(getWavehaus128BoldFont(h * 2.3f / 100.0f, 0.1f));
    g.drawText("Welcome to Brevonix",
               juce::Rectangle<float>(x0, y0, juce::jmax(w - 2.0f * x0, 0.0f), juce::jmin(h - y0, h * 3.0f / 100.0f)),
               juce::Justification::centred, true);

    // A column of lines below the title, each taking what is left when the panel is short.
    float y = y0 + juce::jmin(h - y0, h * 3.0f / 100.0f);
    // Returns the next full-width band and moves y past it. Once the panel's height is used up,
    // the bands have zero height.
    const auto take = [&](float percent)
    {
        const float band = juce::jmin(juce::jmax(h - y, 0.0f), h * percent / 100.0f);
        const juce::Rectangle<float> r(0.0f, y, w, band);
        y += band;
        return r;
    };
    const auto texts = getLines();
    const auto lines = [&](int first)
    {
        for (int i = first; i < first + 3; ++i)
            g.drawText(texts[i], take(2.0f), juce::Justification::centred, true);
    };

    take(4.266f);
    g.setColour(juce::Colours::white);
    g.setFont(getWavehaus128BoldFont(h * 1.8f / 100.0f, 0.1f));
    lines(0);
    // The skipped band leaves room for the button and the bar that resized() places. At height
    // 1000 the text blocks cover about 430 to 490 and 830 to 890.
    take(34.0f);
    g.setColour(juce::Colour(0xff9398b7));
    g.setFont(getWavehaus95SemiBoldFont(h * 1.8f / 100.0f, 0.1f));
    lines(3);
}
