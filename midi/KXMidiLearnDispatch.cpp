// What each learnable control does with a value 0..127 (a controller value, or 127 for a key press
// and 0 for its release).
#include "midi/KXMidiLearnManager.h"

#include "engine/track/KXPlayhead.h"
#include "midi/KXPerformanceManager.h"
#include "state/KXManager.h"

namespace
{
// The switch threshold: 0 to 64 is off and 65 to 127 is on, so a controller at its middle value 64
// still counts as off. A key press arrives as 127 and a release as 0, which fall clearly on either
// side.
bool isOn(int v)
{
    return v >= 65;
}

// value × range / 127, computed in single precision and truncated toward zero.
int scaled(int v, int range)
{
    // Only v = 127 reaches the full range, because the fraction is cut off: scaled(64, 100) is
    // 50.39 and gives 50, and scaled(126, 11) is 10.91 and gives 10.
    return (int)((float)v * (float)range / 127.0f);
}

// The tracks a per-selection control acts on: the selected one, or all eight in order.
template <typename Fn>
void forSelectedTracks(KXManager& manager, Fn&& fn)
{
    // 0 stands for all tracks and 1 to 8 for a single one, while getTrack counts from 0. The
    // selection is loaded once, so a change from another thread during the loop cannot split one
    // action over two selections.
    const auto selected = manager.selectedTrack.load();
    for (int t = 0; t < NumTracks; ++t)
        if (selected == 0 || selected == t + 1)
            if (auto* track = manager.getTrack(t))
                fn(*track);
}

// Null means that all tracks are selected. Callers use that either to fall back to the first track
// or to do nothing, so the result must be checked before use.
KXTrack* singleSelectedTrack(KXManager& manager)
{
    const auto selected = manager.selectedTrack.load();
    return selected == 0 ? nullptr : manager.getTrack(selected - 1);
}

// A switch: a controller sets it to its value; a key press inverts it and a release does nothing.
// With keyAware, a key whose mapping is not a toggle follows the key like a controller.
template <typename Set>
void applySwitch(int v, bool isController, bool keyAware, bool isToggle, bool current, Set&& set)
{
    // Example for a key: with current true, the press (127) calls set(false) and the release (0)
    // calls nothing. With keyAware and a mapping that is not a toggle, the same press calls
    // set(true) and the release set(false), so the state lasts as long as the key is held.
    if (isController || (keyAware && !isToggle))
        set(isOn(v));
    else if (v != 0)
        set(!current);
}
} // namespace

// Consulted by dispatch: an id listed here is posted to the message thread when its message
// arrives elsewhere, and an id that is not listed runs at once on the calling thread, which can be
// the audio thread. A new control in perform that reads files, opens panels or allocates therefore
// has to be added here too.
bool KXMidiLearnManager::runsOnMessageThread(uint16_t id)
{
    switch (id)
    {
    case 0:   // generation: reads presets
    case 3:   // reset of generators and patterns
    case 6:   // mixer panel
    case 202: // sample editor panel
    // Of the five lanes only dice (30, 40 and so on) and reset (32, 42 and so on) are listed.
    // Their active switches (31, 41 and so on) run directly on the calling thread.
    case 10:
    case 30:
    case 32:
    case 40:
    case 42:
    case 50:
    case 52:
    case 60:
    case 62:
    case 70:
    case 72:
    case 201: // random sample: reads the sample library
    case 204:
    case 205:
    case 208:
    case 209:
    // Erasing a track, one id for each of the eight tracks.
    case 340:
    case 341:
    case 342:
    case 343:
    case 344:
    case 345:
    case 346:
    case 347:
    case 630:
    case 802:
    case 803: // snapshots
    case 900:
    case 901: // presets in the editor's list
        return true;
    default:
        return false;
    }
}

// Ids whose digits encode a lane or a track are handled first, each block ending in a return, and
// the switch below takes the single ids. The caller must already be on the right thread for the
// id, since nothing here checks it.
void KXMidiLearnManager::perform(uint16_t id, int v, bool isController, bool isToggle)
{
    auto& model = manager;
    auto& controls = model.getControlsManager();
    auto& performance = model.getPerformanceManager();
    // True for a key press and for any controller value except 0. One-shot actions test this and
    // not isOn, so a controller at 1 already triggers them.
    const bool press = v != 0;

    // The five lanes: (id - 30) / 10 is the lane, the last digit dice, active or reset.
    if (id >= 30 && id <= 72 && id % 10 <= 2)
    {
        // Example: id 51 gives (51 - 30) / 10 = lane 2 and last digit 1, the active switch of that
        // lane. The numbers rely on the order of the values in KXSequencerMode.
        const auto lane = (KXSequencerMode)((id - 30) / 10);
        switch (id % 10)
        {
        case 0:
        {
            // The reference track's generator may hold a fixed value: then there is nothing to roll.
            auto* reference = singleSelectedTrack(model);
            // With all tracks selected the first track serves as the reference, so its fixed value
            // alone decides whether the lane is rolled.
            if (reference == nullptr)
                reference = model.getTrack(0);
            if (press && reference != nullptr && !reference->getDice().isFixedValueActive(lane))
                controls.randomizeLane(lane, true);
            break;
        }
        case 1:
            // The lock is read and set per track, so a key press inverts each one on its own: if
            // some selected tracks are locked and others are not, they swap states and do not
            // become equal. A controller gives all of them the same state.
            forSelectedTracks(model,
                              [&](KXTrack& track)
                              {
                                  auto& dice = track.getDice();
                                  applySwitch(v, isController, false, isToggle, dice.isLaneLocked(lane),
                                              [&](bool on) { dice.setLockUnit(lane, on); });
                              });
            break;
        default:
            if (press)
            {
                // The reset call takes no lane, so the lane has to be made the current mode first.
                model.setSequencerMode(lane);
                controls.resetSequencerLane();
            }
            break;
        }
        return;
    }

    // The tens pick the action and the last digit the track: id 325 is action 32, mute, on track
    // index 5. Last digits 8 and 9 name no track and end here without effect.
    if (id >= 300 && id <= 347)
    {
        const int t = id % 10;
        auto* track = t < NumTracks ? model.getTrack(t) : nullptr;
        if (track == nullptr)
            return;
        switch (id / 10)
        {
        case 30:
            if (press)
                model.setSelectedTrack((uint8_t)(t + 1));
            break;
        case 31:
            // Solo, mute and lock are key-aware: a key mapped without toggle holds the state only
            // while it is down, and with toggle each press inverts it.
            applySwitch(v, isController, true, isToggle, track->isSolo(),
                        [&](bool on) { track->setSolo(on, true, true, false); });
            break;
        case 32:
            applySwitch(v, isController, true, isToggle, track->isMute(),
                        [&](bool on) { track->setMute(on, true, true, false); });
            break;
        case 33:
            applySwitch(v, isController, true, isToggle, track->isLockTrack(),
                        [&](bool on) { track->setLockTrack(on, true, true); });
            break;
        case 34:
            if (press)
                controls.eraseTrack((uint8_t)t);
            break;
        default:
            break;
        }
        return;
    }

    // 600 to 607 are the pans and 610 to 617 the volumes, with the track index in the last digit.
    if (id >= 600 && id <= 617)
    {
        auto* track = model.getTrack(id % 10);
        if (track == nullptr || id % 10 >= NumTracks)
            return;
        // Pan runs from -50 to 50: 0 gives -50, 64 gives 50 - 50 = 0 and 127 gives 50. Volume runs
        // from 0 to 1.
        if (id < 610)
            track->setPan((int8_t)(scaled(v, 100) - 50), true, false);
        else
            track->setVolume((float)v / 127.0f, true, false);
        return;
    }

    // Hold switches of the performance keys: a controller sets them, every key message inverts.
    auto performanceSwitch = [&](bool current, auto set)
    { (performance.*set)(isController ? isOn(v) : !current); };

    switch (id)
    {
    case 0:
        if (press)
            controls.randomize(model.selectedTrack.load(), model.getPresetManager().hasGenreRandomTags(),
                               true);
        break;
    case 1:
        // Only a controller changes this; key messages are ignored.
        if (isController)
            forSelectedTracks(model, [&](KXTrack& track) { track.setInfinity(isOn(v), true, false); });
        break;
    case 2:
        // The added 1 keeps the count from 1 to 32: v = 0 gives 1, and v = 64 gives 15 + 1 = 16.
        forSelectedTracks(model, [&](KXTrack& track)
                          { track.setInfinityTimes((uint8_t)(scaled(v, 31) + 1), true); });
        break;
    case 3:
        if (press)
            model.resetDiceAndTracks();
        break;
    case 4:
    case 5:
        if (press)
            model.setDiceMode(id == 4 ? KXDiceMode::Remix : KXDiceMode::Random);
        break;
    case 6:
    case 202:
    {
        const auto panel = id == 6 ? KXEditorPanel::VolumeMixer : KXEditorPanel::SampleEditor;
        // The sample editor needs one selected track; with all tracks selected the message is
        // dropped before the panel state is touched.
        if (id == 202 && singleSelectedTrack(model) == nullptr)
            break;
        applySwitch(v, isController, false, true, model.currentEditorPanel.load() == panel,
                    [&](bool on) { model.setCurrentEditorPanel(on ? panel : KXEditorPanel::None); });
        break;
    }
    case 7:
        // Every message: a key holds the temporary generation while it is down.
        forSelectedTracks(model, [&](KXTrack& track) { track.setTemporarilyRandom(isOn(v), false); });
        break;
    case 8:
    {
        auto& transport = model.getTransport();
        applySwitch(v, isController, false, true, transport.manualTrigger,
                    [&](bool on) { transport.setManualTrigger(on); });
        break;
    }
    case 9:
        applySwitch(v, isController, false, true, model.lockStepsModeActive.load(),
                    [&](bool on) { model.setLockStepsModeActive(on); });
        break;
    case 10:
        // Acts on all eight tracks, whatever the selection.
        if (press)
            for (int t = 0; t < NumTracks; ++t)
                if (auto* track = model.getTrack(t))
                    track->resetLockSteps();
        break;
    case 11:
        model.setGlobalComplexityPercentage((uint8_t)scaled(v, 100), true, false);
        break;
    case 20:
    case 21:
    case 22:
    case 24:
    case 25:
        // The flam view has id 23 in the middle of the modes, so the mapping skips it: 20, 21 and
        // 22 give modes 0, 1 and 2, while 24 and 25 give 24 - 21 = 3 and 25 - 21 = 4.
        if (press)
            model.setSequencerMode((KXSequencerMode)(id == 20 ? 0 : id == 21 ? 1 : id == 22 ? 2 : id - 21));
        break;
    case 23:
        if (press)
            model.setFlamViewActive(true);
        break;
    case 200:
        if (press)
            model.setSelectedTrack(0);
        break;
    case 201:
        if (press)
            forSelectedTracks(model, [&](KXTrack& track)
                              { model.getSampleManager().randomizeTrackSample(track.getIndex(), false); });
        break;
    case 203:
        // Twelve note lengths, 0 to 11; the last one is reached only at v = 127.
        forSelectedTracks(model, [&](KXTrack& track)
                          { track.setQuantization((KXNoteLength)scaled(v, 11), true, false); });
        break;
    case 204:
        if (press)
            controls.shiftForward();
        break;
    case 205:
        if (press)
            controls.shiftBackward();
        break;
    case 206:
        forSelectedTracks(model, [&](KXTrack& track) { track.setDelay((double)scaled(v, 250)); });
        break;
    case 207:
        forSelectedTracks(model, [&](KXTrack& track) { track.setShuffle((double)scaled(v, 100), true); });
        break;
    case 208:
    case 209:
        if (press)
            controls.transposePattern(id == 209);
        break;
    // Start and end take steps from 0 to 32: v = 3 still gives 0 and v = 4 gives 1.
    case 290:
        controls.setRangeStart((uint8_t)scaled(v, 32));
        break;
    case 291:
        controls.setRangeEnd((uint8_t)scaled(v, 32));
        break;
    case 620:
        model.setMasterVolume((float)v / 127.0f, false);
        break;
    case 630:
        if (press)
            controls.resetMixer();
        break;
    case 700:
    case 701:
        // Positions belong to one sample, so nothing happens while all tracks are selected. The
        // change is notified asynchronously because these ids are not moved to the message thread
        // and may be running on the audio thread.
        if (auto* track = singleSelectedTrack(model))
        {
            const double position = (double)((float)v / 127.0f);
            if (id == 700)
                track->getSample().setStartPosition(position, juce::sendNotificationAsync);
            else
                track->getSample().setEndPosition(position, juce::sendNotificationAsync);
        }
        break;
    case 702:
        forSelectedTracks(model,
                          [&](KXTrack& track)
                          {
                              applySwitch(v, isController, true, isToggle, track.isFilterActive(),
                                          [&](bool on) { track.setFilterActive(on, true, false); });
                          });
        break;
    case 703:
        // Linear from 20 to 20000, about 157 for each controller step; v = 64 gives roughly 10089.
        forSelectedTracks(model, [&](KXTrack& track)
                          { track.setFilterFrequency((float)(20.0 + v * 19980.0 / 127.0), true, false); });
        break;
    // Linear from 1 to 15; v = 64 gives about 8.06.
    case 704:
        forSelectedTracks(model, [&](KXTrack& track)
                          { track.setFilterResonance((float)(1.0 + v * 14.0 / 127.0), true, false); });
        break;
    case 705:
    case 706:
    case 707:
        // Uses the switch threshold and not press, so controller values 1 to 64 select no type.
        // Ids 705 to 707 become filter types 0 to 2.
        if (isOn(v))
            forSelectedTracks(model,
                              [&](KXTrack& track) { track.setFilterType((KXFilterType)(id - 705), true); });
        break;
    // For a key both press and release invert, so a hold that was off is on while the key is down,
    // and one that was on is off until the release.
    case 800:
        performanceSwitch(performance.isHoldCue(), &KXPerformanceManager::setHoldCue);
        break;
    case 801:
        performanceSwitch(performance.isHoldSolo(), &KXPerformanceManager::setHoldSolo);
        break;
    case 802:
        if (press)
            performance.generateSnapshots();
        break;
    case 803:
        if (press)
            performance.clearAllSnapshots();
        break;
    case 804:
        performanceSwitch(performance.isHoldSnapshot(), &KXPerformanceManager::setHoldSnapshot);
        break;
    case 805:
        performanceSwitch(performance.isQuantMode(), &KXPerformanceManager::setQuantMode);
        break;
    case 900:
        if (press)
            controls.nextPreset();
        break;
    case 901:
        if (press)
            controls.previousPreset();
        break;
    default:
        break; // ids outside the table do nothing
    }
}
