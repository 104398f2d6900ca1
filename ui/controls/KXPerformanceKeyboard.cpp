/*
 * Paints a four-row key bed and turns mouse input on it into notes or snapshot edits. A paint
 * starts with readState, which copies the model into paintState; the base class then calls the
 * draw methods, which take each key's fill from keyColour, and the section strip goes on top.
 * Presses and drags reach mouseDownOnKey and mouseDraggedToKey through the base class, and their
 * result decides whether a note sounds. pressedSlot links press, drag and release. Listener
 * callbacks only request repaints or start a flash; they keep no copy of the model's state.
 */
#include "ui/controls/KXPerformanceKeyboard.h"

#include "state/KXProcessor.h"
#include "support/gui/Animator.h"
#include "support/tables/KXColourTables.h"
#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"

namespace
{
// The stored pair marks snapshots whose user flag is set, the generated pair those without it.
// Keys use the muted shades, the strips at their bottom the bright ones.
const juce::Colour keyBase(0xff4e506c), blackSnapshotKey(0xff3b3c53), backing(0xff252533), hover(0xff616482),
    labelText(0xffebebeb), storedKey(0xff898972), generatedKey(0xff8c5a73), storedStrip(0xffaec867),
    generatedStrip(0xffff6e81), flash(0xff858aab), accent(0xffff6e81);

// One key per track, so the note number is the track index; notes 8 to 11 do nothing.
bool isCueKey(int note)
{
    return note >= 0 && note <= 7;
}

bool isSoloKey(int note)
{
    return note >= 12 && note <= 20;
}

bool isSnapshotKey(int note)
{
    return note >= KXPerformanceKeyboard::firstSnapshotKey && note < KXPerformanceKeyboard::numKeys;
}

bool isBlack(int note)
{
    return juce::MidiMessage::isMidiNoteBlack(note);
}

// The track a cue or solo key belongs to, or -1 (the "ALL" key and keys without a function).
int trackOfKey(int note)
{
    // Both rows map to the same track range: note 2 and note 15 both give track 2.
    if (isCueKey(note))
        return note;
    if (note >= 13 && note <= 20)
        return note - 13;
    return -1;
}

// The square top edge lets a black key sit flush under the header, and the round bottom lets the
// strip follow the key's own corners.
juce::Path roundedBottom(juce::Rectangle<float> r, float corner)
{
    juce::Path p;
    p.addRoundedRectangle(r.getX(), r.getY(), r.getWidth(), r.getHeight(), corner, corner, false, false, true, true);
    return p;
}
} // namespace

// The tests run from strongest to weakest state and the first match wins, so their order is the
// display priority.
juce::Colour KXPerformanceKeyboard::keyColour(int note, const Snapshot& s)
{
    const bool hovered = s.hoveredNote == note;
    // Bit n stands for note n. The range check comes first because shifting a 64-bit value by a
    // negative amount or by 64 and more is undefined.
    const bool queued = note >= 0 && note < 64 && ((s.queuedPresses >> note) & 1u) != 0;
    if (isSnapshotKey(note))
    {
        const int slot = note - firstSnapshotKey;
        const auto lit = s.saved[(size_t)slot] ? storedKey : generatedKey;
        // A pending slot is tested before the current one, so a slot that is both shows
        // half-transparent.
        if (slot == s.pendingSnapshotSlot)
            return lit.withAlpha((juce::uint8)0x80);
        // A pressed key lights up fully only when the press recalls a snapshot. Under Move, Clear
        // or Lock it falls through to the weaker hover colour below.
        if ((s.action == KXSnapshotAction::None && slot == s.pressedSlot) || slot == s.currentSnapshotSlot ||
            (s.playing && slot == s.currentSnapshot))
            return lit;
        // While a slot is held, hover stays with that slot and other snapshot keys under the mouse
        // don't react.
        if ((s.pressedSlot == noSlot && hovered) || s.pressedSlot == slot)
            return hover;
        return isBlack(note) ? blackSnapshotKey : keyBase;
    }

    if (note == 12)
    {
        const bool anyFlag = std::any_of(s.cue.begin(), s.cue.end(), [](bool b) { return b; }) ||
                             std::any_of(s.solo.begin(), s.solo.end(), [](bool b) { return b; });
        // Besides its own flag at index 0, the "ALL" key lights when playback runs without manual
        // trigger and no cue or solo narrows it down. A single cue on track 3 is enough to turn
        // that second case off.
        if (s.solo[0] || (s.playing && !s.manualTrigger && !anyFlag))
            return accent;
        if (queued)
            return accent.withAlpha((juce::uint8)0x80);
        return hovered ? hover : keyBase;
    }

    const int track = trackOfKey(note);
    // Notes 8 to 11 and 21 to 23 end here and show neither hover nor queued presses.
    if (track < 0)
        return keyBase;
    // Solo flags are shifted by one because index 0 belongs to "ALL": note 13 is track 0 and reads
    // solo[1].
    const bool flag = isCueKey(note) ? s.cue[(size_t)track] : s.solo[(size_t)track + 1];
    // The index is limited to the last table entry, so a larger colour number can't read past the
    // table.
    const auto colour = kx::trackColoursMuted[(size_t)juce::jmin<int>(s.colourIndex[(size_t)track], kx::NumTrackColours - 1)];
    if (flag)
        return colour;
    if (queued)
        return colour.withAlpha((juce::uint8)0x80);
    return hovered ? hover : keyBase;
}

KXPerformanceKeyboard::KXPerformanceKeyboard(KXManager& m, vek::Animator& a)
    : juce::MidiKeyboardComponent(m.getPerformanceManager().getKeyboardState(), horizontalKeyboard), manager(m),
      playhead(m.getTransport()), processor(m.getProcessor()), actionManager(m.getActionManager()),
      performanceManager(m.getPerformanceManager()), midiManager(m.getMidiManager()), animator(a)
{
    setAvailableRange(0, numKeys - 1);
    setScrollButtonsVisible(false);
    // Velocity is full and doesn't depend on where on the key the mouse lands.
    setVelocity(1.0f, false);
    setMidiChannel(1);
    setWantsKeyboardFocus(false);
    setKeyPressBaseOctave(0);
    // Without key mappings the computer keyboard plays no notes here.
    clearKeyMappings();
    const juce::Colour clear(0x00000000);
    // The base class's own white fill, separators and shadow are made transparent, since drawKey
    // paints the whole key.
    setColour(whiteNoteColourId, clear);
    setColour(keySeparatorLineColourId, clear);
    setColour(shadowColourId, clear);
    setColour(mouseOverKeyOverlayColourId, hover);
    for (auto& c : blinkColours)
        c = clear;

    // The destructor must undo each registration made from here on, including the null check on
    // the processor.
    for (int t = 0; t < NumTracks; ++t)
        manager.getTrack(t)->addListener(this);
    playhead.listeners.add(this);
    if (processor != nullptr)
        processor->addListener(this);
    manager.addListener(this);
    actionManager.addListener(this);
    performanceManager.addListener(this);
}

KXPerformanceKeyboard::~KXPerformanceKeyboard()
{
    for (int t = 0; t < NumTracks; ++t)
        manager.getTrack(t)->removeListener(this);
    playhead.listeners.remove(this);
    if (processor != nullptr)
        processor->removeListener(this);
    manager.removeListener(this);
    actionManager.removeListener(this);
    performanceManager.removeListener(this);
}

// Takes pressedSlot from this component and all the rest from the model. Without a processor the
// cue and solo flags stay false.
KXPerformanceKeyboard::Snapshot KXPerformanceKeyboard::readState(int hoveredNote) const
{
    Snapshot s;
    for (int t = 0; t < NumTracks; ++t)
    {
        s.colourIndex[(size_t)t] = manager.getTrack(t)->getColourIndex();
        if (processor != nullptr)
            s.cue[(size_t)t] = processor->getCueState(t);
    }
    // Runs to NumTracks inclusive: one flag for "ALL" and one for each track.
    if (processor != nullptr)
        for (int i = 0; i <= NumTracks; ++i)
            s.solo[(size_t)i] = processor->getSoloState(i);
    for (int slot = 0; slot < KXActionManager::numSnapshots; ++slot)
        s.saved[(size_t)slot] = actionManager.getSnapshot(slot).user;
    // A copy the audio thread publishes; painting never takes the performance manager's mutex.
    s.queuedPresses = performanceManager.getQueuedPresses();
    s.playing = playhead.playing;
    s.manualTrigger = playhead.manualTrigger;
    s.pendingSnapshotSlot = performanceManager.getPendingSnapshot();
    s.currentSnapshotSlot = performanceManager.getCurrentSnapshot();
    s.currentSnapshot = actionManager.getCurrentSnapshot();
    s.pressedSlot = pressedSlot;
    s.hoveredNote = hoveredNote;
    s.action = performanceManager.getSnapshotAction();
    return s;
}

// ---------------------------------------------------------------------------------------------
// Painting

void KXPerformanceKeyboard::paint(juce::Graphics& g)
{
    // Must come before the base class paints, because that call draws the keys and they read
    // paintState. One read per paint also keeps all keys of a frame consistent.
    paintState = readState();
    juce::MidiKeyboardComponent::paint(g);
    // Drawn last, since the backing of the black keys reaches up into the header and would
    // otherwise cover the strip.
    drawSectionStrip(g);
}

void KXPerformanceKeyboard::resized()
{
    juce::MidiKeyboardComponent::resized();
    // Truncated to whole pixels: a height of 200 gives 54.6, so 54.
    headerHeight = (int)((double)getHeight() * 27.3 / 100.0);
}

void KXPerformanceKeyboard::drawWhiteNote(int note, juce::Graphics& g, juce::Rectangle<float> area, bool, bool isOver,
                                          juce::Colour, juce::Colour)
{
    drawKey(note, g, area, isOver);
}

void KXPerformanceKeyboard::drawBlackNote(int note, juce::Graphics& g, juce::Rectangle<float> area, bool, bool isOver,
                                          juce::Colour)
{
    const float H = (float)getHeight();
    // The backing fills the full area and the key is drawn slightly smaller on top, which leaves a
    // dark rim between a black key and its white neighbours.
    g.setColour(backing);
    g.fillRoundedRectangle(area, H * 0.03f);
    drawKey(note, g, {area.getX() + 0.6f, area.getY(), area.getWidth() - 1.2f, area.getHeight() - 1.2f}, isOver);
}

juce::String KXPerformanceKeyboard::getWhiteNoteText(int note)
{
    // Negative multiples of 12 also leave no remainder, hence the separate lower bound.
    if (note % 12 != 0 || note < 0 || note >= numKeys)
        return {};
    return "C" + juce::String(rowOctave(note));
}

// Each row of twelve keys has its own octave, stored two higher than shown. Note 26 lies in row 2;
// if that row holds 5, the result is 3.
int KXPerformanceKeyboard::rowOctave(int note) const
{
    const auto row = (size_t)juce::jlimit(0, 3, note / 12);
    return (int)midiManager.performanceOctaves[row].load() - 2;
}

// The octave comes from the row's setting and not from the note number, so the name changes when
// the row is shifted.
juce::String KXPerformanceKeyboard::getKeyName(int note) const
{
    return juce::MidiMessage::getMidiNoteName(note, true, false, 3) + juce::String(rowOctave(note));
}

// Draws body, bottom strip and then either the lock picture or the label. Sizes are fractions of
// the component's height, and negative ones are cut to zero so a tiny keyboard still paints.
void KXPerformanceKeyboard::drawKey(int note, juce::Graphics& g, juce::Rectangle<float> area, bool isOver)
{
    const float W = (float)getWidth(), H = (float)getHeight();
    const float corner = H * 0.03f;
    const bool black = isBlack(note);
    const float top = area.getY() + (float)headerHeight + 1.2f;
    const juce::Rectangle<float> body(area.getX() + 0.6f, top, juce::jmax(area.getWidth() - 1.2f, 0.0f),
                                      juce::jmax(area.getBottom() - top, 0.0f));

    // Works on a copy because hover differs per key, while paintState is shared by the whole
    // paint.
    auto state = paintState;
    state.hoveredNote = isOver ? note : -1;
    auto colour = keyColour(note, state);
    // Negative for cue and solo keys, so it may be used as an index only behind isSnapshotKey.
    const int slot = note - firstSnapshotKey;
    // A fully transparent flash colour leaves the key's colour unchanged, so no test for a running
    // flash is needed.
    if (isSnapshotKey(note))
        colour = colour.overlaidWith(blinkColours[(size_t)slot]);
    g.setColour(colour);
    if (black)
        g.fillPath(roundedBottom(body, corner));
    else
        g.fillRoundedRectangle(body, corner);

    // The strip at the bottom of the key.
    const float s = juce::jmin(body.getHeight(), H * 0.036f);
    const auto strip = body.withTop(body.getBottom() - s);
    const int track = trackOfKey(note);
    bool filled = false, locked = false;
    if (isSnapshotKey(note))
    {
        const auto& record = actionManager.getSnapshot(slot);
        filled = record.initialized;
        locked = record.lock;
        if (filled)
            g.setColour(record.user ? storedStrip : generatedStrip);
    }
    else if (track >= 0)
    {
        g.setColour(kx::trackColours[(size_t)juce::jmin<int>(paintState.colourIndex[(size_t)track], kx::NumTrackColours - 1)]);
    }
    // Keys 8 to 11 and 21 to 23 have no track, so the body's colour is still set and their strip
    // blends in. An empty snapshot slot gets no strip.
    if ((note < firstSnapshotKey && note != 12) || filled)
        g.fillPath(roundedBottom(strip, corner));

    const float b = body.getBottom() - s;
    if (locked)
    {
        // At a height of 200, with a body tall enough, L is 50: the picture starts 36 above the
        // strip, is 22 high and ends 14 above it.
        const float L = juce::jmin(body.getHeight() - s, H * 0.25f);
        KXImageStore::getImage("lockinactive")
            ->drawWithin(g, {body.getX(), b - L + 0.07f * H, body.getWidth(), juce::jmax(L - 0.14f * H, 0.0f)},
                         juce::RectanglePlacement(juce::RectanglePlacement::xMid | juce::RectanglePlacement::yTop), 1.0f);
        // The lock takes the place of the label, so a locked C key shows no octave name.
        return;
    }

    g.setColour(labelText);
    const juce::String number = note == 12 ? juce::String("ALL") : track >= 0 ? juce::String(track + 1) : juce::String();
    if (black)
    {
        if (number.isNotEmpty())
        {
            g.setFont(getWavehaus128BoldFont(H * 0.09f, 0.1f));
            // Centre line of the number. With a height of 200 and a width of 1000 it lies at 122,
            // and the text box runs from 104 to 140.
            const float y = 0.71f * H - 0.02f * W;
            const float textH = H * 0.09f;
            g.drawText(number, juce::Rectangle<float>(area.getX() + 1.2f, y - textH, area.getWidth() - 2.4f, 2.0f * textH),
                       juce::Justification::centred, false);
        }
        return;
    }

    const float textTop = 0.7f * H + 0.01f * H;
    const juce::Rectangle<float> textArea(body.getX(), textTop, body.getWidth(), juce::jmax(b - 0.01f * H - textTop, 0.0f));
    // Only these two keys carry both an octave name and a number or "ALL", so they split the text
    // area in halves. The C keys of the snapshot rows have the name alone.
    const bool twoLines = note == 0 || note == 12;
    if (note % 12 == 0)
    {
        g.setFont(getNexaBoldFont(H * 0.08f, 0.0f));
        g.drawText(getWhiteNoteText(note), twoLines ? textArea.withHeight(textArea.getHeight() / 2.0f) : textArea,
                   juce::Justification::centred, false);
    }
    if (number.isNotEmpty())
    {
        g.setFont(getWavehaus128BoldFont(H * 0.09f, 0.1f));
        g.drawText(number, twoLines ? textArea.withTrimmedTop(textArea.getHeight() / 2.0f) : textArea,
                   juce::Justification::centred, false);
    }
}

void KXPerformanceKeyboard::drawSectionStrip(juce::Graphics& g)
{
    const float W = (float)getWidth(), H = (float)getHeight();
    const float m = juce::jmin(H, (float)headerHeight);
    g.setColour(keyBase);
    g.fillRoundedRectangle(0.0f, 0.0f, W, m, H * 0.03f);

    g.setColour(backing);
    // The dividers fall on octave borders: the first octave fills a quarter of the width, the
    // second ends at half.
    g.drawLine(W / 4.0f, H * 0.05f, W / 4.0f, m - H * 0.05f, 0.5f);
    g.drawLine(W / 2.0f + 0.6f, H * 0.05f, W / 2.0f + 0.6f, m - H * 0.05f, 0.5f);

    const struct
    {
        const char* label;
        const char* image;
        float left, right;
    } sections[] = {{"SOUNDS", "soundwave_off", 0.0f, W / 4.0f},
                    {"SEQUENCERS", "sequencers_performance", W / 4.0f + 0.6f, W / 2.0f},
                    {"REMIXES", "performance_snapshot", W / 2.0f + 0.6f, W}};
    const auto font = getWavehaus128BoldFont(m * 0.35f, 0.1f);
    g.setFont(font);
    for (size_t i = 0; i < std::size(sections); ++i)
    {
        const auto& s = sections[i];
        float x = s.left + 0.2f * m;
        // The picture's box shrinks to what is left of the section, down to nothing on a very
        // narrow strip.
        const float box = juce::jmax(0.0f, juce::jmin(1.2f * m, s.right - x));
        KXImageStore::getImage(s.image)->drawWithin(g, {x, 0.3f * m, box, 0.4f * m}, juce::RectanglePlacement::centred,
                                                    1.0f);
        x += box;
        // A caption that would reach a button keeps half a letter's height from it, then is
        // narrowed a little, then shortened.
        const float end = juce::jmin(s.right, captionEnds[i] - juce::jmax(0.1f * m, 0.5f * font.getHeight()));
        g.setColour(labelText);
        g.drawFittedText(s.label,
                         juce::Rectangle<float>(x, 0.0f, juce::jmax(0.0f, end - x), m).toNearestInt(),
                         juce::Justification::centredLeft, 1, 0.7f);
    }
}

void KXPerformanceKeyboard::setCaptionEnds(const std::array<float, 3>& ends)
{
    // Passing the same ends again costs no repaint, so the owner can call this on every layout.
    if (ends == captionEnds)
        return;
    captionEnds = ends;
    repaint(0, 0, getWidth(), headerHeight);
}

// Notes outside the keyboard are ignored, so callers may pass a computed note unchecked. The
// rectangle is rounded outwards to cover keys with fractional edges.
void KXPerformanceKeyboard::repaintKey(int note)
{
    if (note >= 0 && note < numKeys)
        repaint(getRectangleForKey(note).getSmallestIntegerContainer());
}

// ---------------------------------------------------------------------------------------------
// Mouse

// The keyboard base takes a press or drag only where the keyboard is really under the mouse, not where
// the keyboard panel's buttons cover it.
void KXPerformanceKeyboard::mouseDown(const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseDown(e);
}

void KXPerformanceKeyboard::mouseDrag(const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseDrag(e);
}

void KXPerformanceKeyboard::mouseUp(const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseUp(e);
    // After a store pressedSlot is already cleared, and the release then repaints nothing.
    const auto released = pressedSlot;
    pressedSlot = noSlot;
    if (released != noSlot)
        repaintKey(released + firstSnapshotKey);
}

bool KXPerformanceKeyboard::isFilled(int slot) const
{
    return actionManager.getSnapshot(slot).initialized;
}

// The command modifier is the Ctrl key on Windows and Linux.
bool KXPerformanceKeyboard::hasStoreModifier(const juce::MouseEvent& e) const
{
    return e.mods.isRightButtonDown() || e.mods.isShiftDown() || e.mods.isCommandDown();
}

// Clearing pressedSlot ends the gesture: dragging on from here no longer reaches other snapshot
// slots.
void KXPerformanceKeyboard::storeSnapshot(int slot)
{
    actionManager.saveSnapshot((uint8_t)slot);
    pressedSlot = noSlot;
}

// Cue and solo keys go straight to the base class. For snapshot keys only a plain press on a
// filled slot, with no action chosen, returns true and plays its note; the other cases are
// finished here.
bool KXPerformanceKeyboard::mouseDownOnKey(int note, const juce::MouseEvent& e)
{
    if (!isSnapshotKey(note))
        return true;

    const int slot = note - firstSnapshotKey;
    pressedSlot = (uint8_t)slot;
    const auto action = performanceManager.getSnapshotAction();
    // Handled before the test for an empty slot, so a plain press toggles the lock of an empty
    // slot too instead of storing into it.
    if (action == KXSnapshotAction::Lock)
    {
        if (hasStoreModifier(e))
            storeSnapshot(slot);
        else
            actionManager.getSnapshot(slot).lock = !actionManager.getSnapshot(slot).lock;
        // The flag is written straight into the record, so the key is repainted here.
        repaintKey(note);
        return false;
    }
    if (!isFilled(slot) || hasStoreModifier(e))
    {
        storeSnapshot(slot);
        return false;
    }
    switch (action)
    {
    case KXSnapshotAction::None: return true;
    case KXSnapshotAction::Move: startDrag(slot); return false;
    case KXSnapshotAction::Clear: performanceManager.clearSnapshot((uint8_t)slot); return false;
    // Already dealt with above; listed so that the switch names each action.
    case KXSnapshotAction::Lock: break;
    }
    return false;
}

// The base class asks this on every drag event, not just when the key changes. Slots the mouse
// passes take on the current action, and pressedSlot moves along with it.
bool KXPerformanceKeyboard::mouseDraggedToKey(int note, const juce::MouseEvent&)
{
    if (pressedSlot == noSlot)
        return !isSnapshotKey(note); // a cue or solo note moves within the first two rows only
    if (!isSnapshotKey(note))
        return false;

    const int from = pressedSlot, to = note - firstSnapshotKey;
    // Further movement within the same key must not repeat the action.
    if (to == from)
        return false;
    const auto action = performanceManager.getSnapshotAction();
    if (action == KXSnapshotAction::Clear)
        performanceManager.clearSnapshot((uint8_t)to);
    else if (action == KXSnapshotAction::Lock)
        actionManager.getSnapshot(to).lock = actionManager.getSnapshot(from).lock;
    else if (action == KXSnapshotAction::None && !isFilled(to))
        return false;

    pressedSlot = (uint8_t)to;
    repaintKey(from + firstSnapshotKey);
    repaintKey(note);
    return action == KXSnapshotAction::None;
}

void KXPerformanceKeyboard::startDrag(int slot)
{
    const int note = slot + firstSnapshotKey;
    const float H = (float)getHeight();
    // At least one pixel, because an image can't have a size of zero. A height of 200 gives a 60
    // pixel square.
    const int side = juce::jmax(1, (int)(H * 0.3f));
    juce::Image image(juce::Image::ARGB, side, side, true);
    {
        juce::Graphics g(image);
        g.setColour(juce::Colour(0xff000000));
        g.fillRoundedRectangle(0.0f, 0.0f, (float)side, (float)side, H * 0.07f);
        g.setColour(labelText);
        g.setFont(getWavehaus158ExtraBoldFont(H * 0.08f, 0.1f));
        g.drawText(getKeyName(note), image.getBounds(), juce::Justification::centred, false);
    }
    // The slot number travels in the text: "sk5" is recognised by its prefix and read back as 5 in
    // itemDropped.
    const auto description = "sk" + juce::String(slot);
    if (startSnapshotDrag)
    {
        startSnapshotDrag(description, image);
        return;
    }
    const juce::Point<int> offset((int)(H * 0.15f), (int)(H * 0.25f));
    startDragging(description, this, juce::ScaledImage(image), false, &offset);
}

int KXPerformanceKeyboard::noteAt(juce::Point<float> p) const
{
    // Black keys lie over the white ones.
    for (const bool black : {true, false})
        for (int note = 0; note < numKeys; ++note)
            if (isBlack(note) == black && getRectangleForKey(note).contains(p))
                return note;
    return -1;
}

bool KXPerformanceKeyboard::isInterestedInDragSource(const SourceDetails& details)
{
    return details.description.toString().startsWith("sk");
}

void KXPerformanceKeyboard::itemDropped(const SourceDetails& details)
{
    const int from = details.description.toString().getTrailingIntValue();
    const auto p = details.localPosition.toFloat();
    if (!getLocalBounds().toFloat().contains(p))
        return;
    // Negative when the drop misses the keys (-1 becomes -25) or hits a cue or solo key; the check
    // below rejects both.
    const int to = noteAt(p) - firstSnapshotKey;
    // A description from elsewhere may name any number: only real slots move.
    if (from < 0 || from >= KXActionManager::numSnapshots || to < 0 || to >= KXActionManager::numSnapshots || to == from)
        return;
    actionManager.moveSnapshot((uint8_t)from, (uint8_t)to);
}

// ---------------------------------------------------------------------------------------------
// Flash and notifications

void KXPerformanceKeyboard::blink(uint8_t slot)
{
    // A keyboard that isn't on screen skips the flash altogether, so no old flash appears when it
    // is shown later.
    if (slot >= KXActionManager::numSnapshots || !isShowing())
        return;
    blinkColours[slot] = flash;
    repaintKey(slot + firstSnapshotKey);
    // One animation serves all slots. If it is already running, it picks up the new colour on its
    // next tick, so each slot fades from its own start.
    if (animator.isAnimating(this))
        return;
    animator.animate(this, [this]
    {
        bool visible = false;
        for (size_t s = 0; s < blinkColours.size(); ++s)
        {
            auto& c = blinkColours[s];
            if (c.getAlpha() == 0)
                continue;
            c = fadeFlash(c);
            repaintKey((int)s + firstSnapshotKey);
            visible = visible || c.getAlpha() != 0;
        }
        // Stays true as long as one slot still has some flash left.
        return visible;
    });
}

void KXPerformanceKeyboard::playingChanged(bool)
{
    // The "ALL" key and the current snapshot's key both depend on the playing state in keyColour.
    repaintKey(12);
    if (const auto current = actionManager.getCurrentSnapshot(); current != KXActionManager::noSnapshot)
        repaintKey(current + firstSnapshotKey);
}

void KXPerformanceKeyboard::cueChanged(uint8_t track, bool)
{
    repaintKey(track);
    // Under manual trigger the cue flags don't affect the colour of the "ALL" key, so it needs no
    // repaint.
    if (!playhead.manualTrigger)
        repaintKey(12);
}

void KXPerformanceKeyboard::soloChanged(uint8_t index, bool)
{
    // Index 0 is the "ALL" key on note 12, index 1 the first track on note 13.
    repaintKey(index + 12);
    if (!playhead.manualTrigger)
        repaintKey(12);
}

void KXPerformanceKeyboard::historyChanged()
{
    // Snapshot keys fill the right half. Subtracting keeps the last column at odd widths: 801
    // splits into 400 and 401.
    const int half = getWidth() / 2;
    repaint(half, 0, getWidth() - half, getHeight());
}
