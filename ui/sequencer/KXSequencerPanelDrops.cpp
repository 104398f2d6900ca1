// Drops on the sequencer panel: a row's swap or copy handle onto another row, a MIDI file to import
// a pattern, audio files into consecutive tracks.
#include "ui/sequencer/KXSequencerPanel.h"

#include "ui/sequencer/KXFileDrop.h"

namespace
{
// The source row at the end of a drag description ("ts3" -> 3); negative after a '-'.
int trailingNumber(const juce::String& description)
{
    // Walks back over the trailing digits: "ts12" stops at index 2 and yields 12. A '-' before the
    // digits makes the result negative, which asRow turns into 255; a description without digits
    // yields 0.
    int i = description.length();
    while (i > 0 && juce::CharacterFunctions::isDigit(description[i - 1]))
        --i;
    const int value = description.substring(i).getIntValue();
    return i > 0 && description[i - 1] == '-' ? -value : value;
}

bool isTrackDrag(const juce::DragAndDropTarget::SourceDetails& details)
{
    const auto description = details.description.toString();
    return description.startsWith("td") || description.startsWith("ts");
}

uint8_t asRow(int value)
{
    // The range test comes before the narrowing cast, so -3 becomes 255, the no-row value, instead
    // of wrapping to 253.
    return value >= 0 && value < NumTracks ? (uint8_t)value : (uint8_t)255;
}
} // namespace

uint8_t KXSequencerPanel::laneAt(juce::Point<int> point) const
{
    // Tests the full rectangle, x as well as y, so a point over a row's buttons or between two
    // lanes gives 255. Row drags do not use this; itemDragMove goes by height alone.
    for (int k = 0; k < NumTracks; ++k)
        if (trackViews[(size_t)k]->getBounds().contains(point))
            return (uint8_t)k;
    return 255;
}

void KXSequencerPanel::setDropHighlight(uint8_t row, bool on)
{
    // 255 is accepted and ignored, so callers can pass hoverRow without checking whether a row is
    // under the pointer.
    if (row >= NumTracks)
        return;
    auto& lane = *trackViews[row];
    // Repaints only on a real change, which lets the drag callbacks set every lane on each mouse
    // move at little cost.
    if (std::exchange(lane.dropHighlight, on) != on)
        lane.repaint();
}

void KXSequencerPanel::clearDropHighlights()
{
    for (uint8_t k = 0; k < NumTracks; ++k)
        setDropHighlight(k, false);
}

// ---- Row handles

bool KXSequencerPanel::isInterestedInDragSource(const SourceDetails& details)
{
    return isTrackDrag(details);
}

void KXSequencerPanel::itemDragEnter(const SourceDetails& details)
{
    // The source row is read once and kept for the drop. Running the move handler straight away
    // lights the row under the pointer without waiting for the mouse to move again.
    dragSourceRow = asRow(trailingNumber(details.description.toString()));
    itemDragMove(details);
}

void KXSequencerPanel::itemDragMove(const SourceDetails& details)
{
    // Rows are told apart by height alone: the pointer may be over a row's buttons.
    uint8_t row = 255;
    const int y = details.localPosition.y;
    for (int k = 0; k < NumTracks && row == 255; ++k)
    {
        const auto& lane = *trackViews[(size_t)k];
        if (lane.getWidth() > 0 && lane.getY() <= y && y < lane.getBottom())
            row = (uint8_t)k;
    }
    if (row == hoverRow)
        return;
    // The old row goes dark before the new one lights up; either may be 255 when the pointer
    // enters or leaves the rows.
    setDropHighlight(hoverRow, false);
    hoverRow = row;
    setDropHighlight(hoverRow, true);
}

void KXSequencerPanel::itemDragExit(const SourceDetails&)
{
    dragSourceRow = 255;
    setDropHighlight(hoverRow, false);
    hoverRow = 255;
}

void KXSequencerPanel::itemDropped(const SourceDetails& details)
{
    // A row dropped on itself, or outside the rows, opens no action and changes nothing.
    const auto source = dragSourceRow, target = hoverRow;
    if (source < NumTracks && target < NumTracks && source != target)
    {
        auto& actions = manager.getActionManager();
        actions.startAction();
        // With "td" the hovered track takes over the dragged track's content, so the target is the
        // one overwritten. The only other prefix isTrackDrag accepts is "ts", which exchanges the
        // two.
        if (details.description.toString().startsWith("td"))
            manager.getTrack(target)->copyFromOther(manager.getTrack(source), 0, 0, 8, true);
        else
            manager.swapTracks(source, target);
        actions.endAction();
    }
    // JUCE sends no itemDragExit after a drop, so the drag state is reset here.
    itemDragExit(details);
}

// ---- Files from the desktop

bool KXSequencerPanel::isInterestedInFileDrag(const juce::StringArray& files)
{
    // The verdict stays in these two flags, and the enter, move and drop callbacks act on them
    // instead of examining the files again.
    isAudio = isMidi = false;
    if (files.isEmpty())
        return false;
    // The first file alone decides whether the drag counts as audio. MIDI is considered only after
    // that, and only for a single file.
    isAudio = kxdrop::hasAudioExtension(files[0], manager.getSampleManager().audioWildcard);
    if (isAudio)
        return true;
    if (files.size() != 1)
        return false;
    isMidi = kxdrop::isImportableMidiFile(juce::File(files[0]), midiReadInPlaceLimit);
    return isMidi;
}

void KXSequencerPanel::fileDragEnter(const juce::StringArray& files, int, int)
{
    // A MIDI import is not aimed at one row, so all lanes light up here and fileDragMove leaves
    // them alone.
    if (isMidi)
        for (uint8_t k = 0; k < NumTracks; ++k)
            setDropHighlight(k, true);
    // Capped before the cast: 256 files would otherwise wrap to 0, which filesDropped takes as no
    // drag in progress.
    fileCount = (uint8_t)juce::jmin(files.size(), 255);
}

void KXSequencerPanel::fileDragMove(const juce::StringArray&, int x, int y)
{
    if (isMidi)
        return;
    // Outside every lane nothing is lit and nothing would be loaded.
    fileTargetRow = laneAt({x, y});
    // The full pattern is worked out first, then applied, so lanes that stay lit do not flicker.
    // Three files over row 6 of eight light rows 6, 7 and 0; with more than eight files each lane
    // is marked once.
    std::array<bool, NumTracks> lit{};
    if (fileTargetRow < NumTracks)
        for (int i = 0; i < juce::jmin((int)fileCount, NumTracks); ++i)
            lit[(size_t)((fileTargetRow + i) % NumTracks)] = true;
    for (uint8_t k = 0; k < NumTracks; ++k)
        setDropHighlight(k, lit[k]);
}

void KXSequencerPanel::fileDragExit(const juce::StringArray&)
{
    fileCount = 0;
    fileTargetRow = 255;
    clearDropHighlights();
}

void KXSequencerPanel::filesDropped(const juce::StringArray& files, int x, int y)
{
    if (fileCount != 0 && !files.isEmpty())
    {
        if (isMidi)
        {
            importMidiDrop(juce::File(files[0]));
        }
        else if (isAudio)
        {
            // The row is taken again from the drop position, so the result does not depend on the
            // last move event. Outside the lanes no action is opened.
            fileTargetRow = laneAt({x, y});
            if (fileTargetRow < NumTracks)
            {
                auto& actions = manager.getActionManager();
                actions.startAction();
                manager.getSampleManager().loadDroppedSamples(files, fileTargetRow, true);
                actions.endAction();
            }
        }
        clearDropHighlights();
    }
    fileCount = 0;
    fileTargetRow = 255;
    isAudio = isMidi = false;
}

void KXSequencerPanel::importMidiDrop(const juce::File& file)
{
    // The import replaces the patterns of every unlocked track: one undo step.
    const auto apply = [](KXManager& model, const juce::File& f, const juce::String& problem,
                          const KXMidiFileImport::Grid& grid)
    {
        auto& actions = model.getActionManager();
        actions.startAction();
        model.applyMidiImport(f, problem, grid);
        actions.endAction();
    };

    // Fetched before the branch, so the pool job works on its own copy and does not touch the
    // model.
    const auto notes = manager.getMidiImportNotes();
    if (file.getSize() <= midiReadInPlaceLimit)
    {
        KXMidiFileImport::Grid grid;
        const auto problem = KXMidiFileImport::readFile(file, notes, grid);
        apply(manager, file, problem, grid);
        return;
    }

    // A large file is read and parsed on the pool; the result comes back to the message thread and
    // is dropped when the panel (and so possibly the editor) is gone by then.
    juce::Component::SafePointer<KXSequencerPanel> panel(this);
    manager.getPool().addJob(
        [panel, file, notes, apply]
        {
            // Shared ownership lets the grid outlive the job and reach the message thread without
            // being copied.
            auto grid = std::make_shared<KXMidiFileImport::Grid>();
            const auto problem = KXMidiFileImport::readFile(file, notes, *grid);
            juce::MessageManager::callAsync(
                [panel, file, problem, grid, apply]
                {
                    if (panel != nullptr)
                        apply(panel->manager, file, problem, *grid);
                });
        });
}
