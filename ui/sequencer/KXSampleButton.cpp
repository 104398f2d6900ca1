/*
 * Draws and operates the buttons that show a track's sample, and the handle that drags a whole
 * row. An arrow click goes through step() to the sample manager, while sampleFileChanged() keeps
 * the caption in line with the sample. The main-panel variant hands a dropped file to the same
 * manager, likewise inside one undo action. The all-tracks form builds no arrows and subscribes to
 * nothing, so the destructor and resized() test showsAll before touching either.
 */
#include "ui/sequencer/KXSampleButton.h"

#include "ui/sequencer/KXFileDrop.h"

#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"
#include "ui/shell/KXPanelLook.h"

namespace
{
// The audio-file test of drops: the first path's whole extension is one of the audio wildcard's.
bool looksLikeAudio(const KXSampleManager& samples, const juce::StringArray& files)
{
    return !files.isEmpty() && kxdrop::hasAudioExtension(files[0], samples.audioWildcard);
}
} // namespace

// References to the track and its sample are bound even in the all-tracks form, so trackIndex must
// name an existing track there too.
KXSampleButton::KXSampleButton(KXManager& m, uint8_t trackIndex, const juce::File::NaturalFileComparator&,
                               bool isMainPanel, bool isShowsAll)
    : manager(m), sampleManager(m.getSampleManager()), track(*m.getTrack(trackIndex)), sample(track.getSample()),
      mainPanel(isMainPanel), showsAll(isShowsAll)
{
    if (showsAll)
    {
        setButtonText("Selected: ALL");
        return;
    }
    previousButton = std::make_unique<KXDrawableButton>(juce::Colours::transparentBlack);
    nextButton = std::make_unique<KXDrawableButton>(juce::Colours::transparentBlack);
    kxshell::setButtonImages(*previousButton, "arrowdullleft", nullptr, "arrowwhiteleft");
    kxshell::setButtonImages(*nextButton, "arrowdullright", nullptr, "arrowwhiteright");
    previousButton->onClick = [this] { step(-1); };
    nextButton->onClick = [this] { step(1); };
    addAndMakeVisible(*previousButton);
    addAndMakeVisible(*nextButton);
    sample.listeners.add(this);
    // The listener hears only later changes, so the present name is set by hand.
    setButtonText(sample.getName());
}

KXSampleButton::~KXSampleButton()
{
    if (!showsAll)
        sample.listeners.remove(this);
}

void KXSampleButton::step(int direction)
{
    // Without a sample there is no folder to step through.
    if (!sample.isLoaded())
        return;
    auto& actions = manager.getActionManager();
    actions.startAction();
    sampleManager.stepTrackSample(track.getIndex(), (int16_t)direction);
    actions.endAction();
}

void KXSampleButton::sampleFileChanged(KXSample&)
{
    if (getButtonText() != sample.getName())
        setButtonText(sample.getName());
    repaint();
}

void KXSampleButton::paintButton(juce::Graphics& g, bool, bool down)
{
    const float w = (float)getWidth(), h = (float)getHeight();
    g.setColour(!mainPanel && down ? juce::Colour(0xff3b3c53) : juce::Colour(0xff343548));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), cornerPercent * h / 100.0f);

    auto colour = juce::Colour(0xffebebeb);
    // Pressing, hovering with a file and halfOpacity share one look, about half opacity.
    if (down || fileDragOver || halfOpacity)
        colour = colour.withAlpha((juce::uint8)0x80);
    g.setColour(colour);
    const auto text = getButtonText();
    if (showsAll || text.isNotEmpty())
    {
        g.setFont(getWavehaus128BoldFont(textHeightPercent * h / 100.0f, 0.1f));
        // The margin clears the arrows, which are normally as wide as the button is high: at 200
        // by 40 it is 6 + 40 = 46, leaving 108 for the text.
        const int x = (int)(0.03f * w + h);
        g.drawText(text, juce::Rectangle<int>(x, 0, juce::jmax(getWidth() - 2 * x, 0), getHeight()),
                   juce::Justification::centred, true);
        return;
    }
    g.setFont(getWavehaus128BoldFont(0.51f * h, 0.1f));
    g.drawText("+", getLocalBounds(), juce::Justification::centred, false);
}

void KXSampleButton::resized()
{
    if (showsAll)
        return;
    const int w = getWidth(), h = getHeight();
    // The arrows are square while there is room; at 60 by 40 the previous one takes 40 and the
    // next one the remaining 20, so they don't overlap.
    const int a = juce::jmin(w, h);
    previousButton->setBounds(0, 0, a, h);
    const int b = juce::jmin(w - a, h);
    nextButton->setBounds(w - b, 0, b, h);
}

// ---- KXSampleButtonMainPanel

KXSampleButtonMainPanel::KXSampleButtonMainPanel(KXManager& m, uint8_t trackIndex,
                                                 const juce::File::NaturalFileComparator& comparator, bool showsAll)
    : KXSampleButton(m, trackIndex, comparator, true, showsAll)
{
}

// The all-tracks form answers this test as well, but its enter, exit and drop handlers do nothing.
bool KXSampleButtonMainPanel::isInterestedInFileDrag(const juce::StringArray& files)
{
    return looksLikeAudio(sampleManager, files);
}

void KXSampleButtonMainPanel::fileDragEnter(const juce::StringArray&, int, int)
{
    if (isAllTracksForm())
        return;
    fileDragOver = true;
    repaint();
}

void KXSampleButtonMainPanel::fileDragExit(const juce::StringArray&)
{
    if (isAllTracksForm())
        return;
    fileDragOver = false;
    repaint();
}

void KXSampleButtonMainPanel::filesDropped(const juce::StringArray& files, int, int)
{
    if (isAllTracksForm() || files.isEmpty())
        return;
    auto& actions = manager.getActionManager();
    actions.startAction();
    sampleManager.loadSampleIntoTrack(vek::File(juce::File(files[0])), track.getIndex(), true, false, true);
    actions.endAction();
    // The drop ends the hover, so the flag is cleared as in fileDragExit(); repainting the parent
    // redraws this button with it.
    fileDragOver = false;
    if (auto* parent = getParentComponent())
        parent->repaint();
}

// ---- KXDragSwapButton

KXDragSwapButton::KXDragSwapButton(KXTrackView& l, uint8_t trackIndex, bool isSwap) : lane(l), swap(isSwap)
{
    // mouseDown passes this name as the drag's description, so a drop target can tell the action
    // and row from it: index 3 gives ts3 or td3.
    setName((swap ? "ts" : "td") + juce::String(trackIndex));
}

void KXDragSwapButton::mouseDown(const juce::MouseEvent& e)
{
    // The drag starts at once; its image first covers the row.
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    if (container == nullptr)
        return;
    // The image offset is relative to the pointer: a lane at (120, 280) with the pointer at (500,
    // 300) gives (-380, -20).
    const auto laneTopLeft = lane.localPointToGlobal(juce::Point<int>());
    const auto pointer = e.getScreenPosition();
    container->startDragging(getName(), this, juce::ScaledImage(lane.createDragImage(swap)), false,
                             new juce::Point<int>(laneTopLeft - pointer));
}

void KXDragSwapButton::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff343548));
    // If no image is found, the plain background remains; a larger image shrinks to fit, and a
    // smaller one is not enlarged.
    if (auto* image = KXImageStore::getImage(swap ? "swap_on" : "drag"))
        image->drawWithin(g, getLocalBounds().toFloat().reduced((float)getWidth() * 0.2f),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
}
