/*
 * Captures what a track model reports, as lines of text that a test can compare. TestModel owns
 * the playhead, the manager and one recording parameter per exposed id, and attaches a recording
 * listener to a single track. Track callbacks land in the listener's calls and host parameter
 * values in pushed; the two logs are separate, so the order between them is not kept. TrackFixture
 * wraps the model and empties a log when it is taken. For work on another thread, a test runs it
 * to its end, delivers the queued messages, then takes the log.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/track/KXPlayhead.h"
#include "engine/track/KXTrack.h"
#include "state/KXManager.h"

namespace track_testing
{
// Records every callback of a track as one line of text, in order.
struct RecordingListener : KXTrack::Listener
{
    // Not guarded by a lock. Reading it after onOtherThread is fine, since the join there orders
    // the other thread's writes before the read.
    std::vector<std::string> calls;

    void add(const juce::String& text) { calls.push_back(text.toStdString()); }
    static juce::String b(bool v) { return v ? "true" : "false"; }

    void stepChanged(uint8_t t, uint8_t s) override
    {
        // A uint8_t promotes to int when the String is built, so track 2 and step 5 read
        // "stepChanged 2 5" and not raw characters.
        add("stepChanged " + juce::String(t) + " " + juce::String(s));
    }
    // This callback carries no track index, so its line holds just the flag, for example
    // "patternChanged true".
    void patternChanged(bool layout) override { add("patternChanged " + b(layout)); }
    void rangeChanged(uint8_t t, const KXTrackRange& r) override
    {
        // A range from 0 to 16 on track 2 reads "rangeChanged 2 0..16".
        add("rangeChanged " + juce::String(t) + " " + juce::String(r.start) + ".." + juce::String(r.end));
    }
    void quantizationChanged(uint8_t t, KXNoteLength q) override
    {
        add("quantizationChanged " + juce::String(t) + " " + juce::String((int)q));
    }
    void shuffleChanged(uint8_t t, double v) override
    {
        add("shuffleChanged " + juce::String(t) + " " + juce::String(v));
    }
    void volumeChanged(uint8_t t, double v) override
    {
        add("volumeChanged " + juce::String(t) + " " + juce::String(v));
    }
    void panChanged(uint8_t t, double v) override
    {
        add("panChanged " + juce::String(t) + " " + juce::String(v));
    }
    void infinityChanged(uint8_t t, bool v) override
    {
        add("infinityChanged " + juce::String(t) + " " + b(v));
    }
    void infinityTimesChanged(uint8_t t, uint8_t v) override
    {
        add("infinityTimesChanged " + juce::String(t) + " " + juce::String(v));
    }
    void soloChanged(uint8_t t, bool v) override { add("soloChanged " + juce::String(t) + " " + b(v)); }
    void muteChanged(uint8_t t, bool v) override { add("muteChanged " + juce::String(t) + " " + b(v)); }
    void lockTrackChanged(uint8_t t, bool v) override
    {
        add("lockTrackChanged " + juce::String(t) + " " + b(v));
    }
    void lockStepsModeChanged(uint8_t t, bool v) override
    {
        add("lockStepsModeChanged " + juce::String(t) + " " + b(v));
    }
    void linearGroupChanged(uint8_t t, bool v) override
    {
        add("linearGroupChanged " + juce::String(t) + " " + b(v));
    }
    void chokeGroupChanged(uint8_t t, uint8_t g) override
    {
        add("chokeGroupChanged " + juce::String(t) + " " + juce::String(g));
    }
    void previewedChanged(uint8_t t, bool v) override
    {
        add("previewedChanged " + juce::String(t) + " " + b(v));
    }
    void delayChanged(uint8_t t, double v) override
    {
        add("delayChanged " + juce::String(t) + " " + juce::String(v));
    }
    void tuneChanged(uint8_t t, int v) override
    {
        add("tuneChanged " + juce::String(t) + " " + juce::String(v));
    }
    void bypassChanged(uint8_t t, KXSequencerMode lane, bool v) override
    {
        // The lane is written as its enum number, so expected lines change if the enumerators are
        // reordered.
        add("bypassChanged " + juce::String(t) + " " + juce::String((int)lane) + " " + b(v));
    }
    void colourChanged(uint8_t t, uint8_t c, uint8_t p) override
    {
        add("colourChanged " + juce::String(t) + " " + juce::String(c) + " " + juce::String(p));
    }
    void iconChanged(uint8_t t, const juce::String& name) override
    {
        add("iconChanged " + juce::String(t) + " " + name);
    }
    void tripletModeChanged(uint8_t t, bool v) override
    {
        add("tripletModeChanged " + juce::String(t) + " " + b(v));
    }
    void filterFrequencyChanged(uint8_t t, float v) override
    {
        add("filterFrequencyChanged " + juce::String(t) + " " + juce::String(v));
    }
    void filterResonanceChanged(uint8_t t, float v) override
    {
        add("filterResonanceChanged " + juce::String(t) + " " + juce::String(v));
    }
    void filterTypeChanged(uint8_t t, KXFilterType v) override
    {
        add("filterTypeChanged " + juce::String(t) + " " + juce::String((int)v));
    }
    void filterActiveChanged(uint8_t t, bool v) override
    {
        add("filterActiveChanged " + juce::String(t) + " " + b(v));
    }
};

// A host parameter that records what the model pushes to it.
struct RecordingParameter : juce::AudioProcessorParameter
{
    // Keeps a reference to the sink, which must outlive the parameter; all parameters of a model
    // share one sink, so their pushes stay in order.
    explicit RecordingParameter(int parameterId, std::vector<std::string>& sink) : id(parameterId), log(sink)
    {
    }

    float getValue() const override { return value; }
    void setValue(float v) override
    {
        value = v;
        // Six fixed decimals keep the text predictable: 0.5 pushed to id 7 reads "param 7
        // 0.500000". Setting an unchanged value still adds a line.
        log.push_back("param " + std::to_string(id) + " " + juce::String(v, 6).toStdString());
    }
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName(int) const override { return "p" + juce::String(id); }
    juce::String getLabel() const override { return {}; }
    float getValueForText(const juce::String&) const override { return 0.0f; }
    // Both ends of the first range count, so 41 and 56 are boolean while 40 and 57 are not; from
    // 75 upwards every id is. The bounds are plain numbers and do not follow a renumbering of the
    // parameters.
    bool isBoolean() const override { return (id >= 41 && id <= 56) || id >= 75; }

    int id;
    float value = 0.0f;
    std::vector<std::string>& log;
};

// A model with its eight tracks, a recording listener on one track and recording host parameters.
struct TestModel
{
    // The index is used without a null check, so it has to name an existing track.
    explicit TestModel(int listenedTrack = 2) : listened(listenedTrack)
    {
        for (int id = 0; id < NumExposedParameters; ++id)
        {
            // Each parameter lives on the heap, so the raw pointer handed to the controls manager
            // stays valid when the vector grows. Ids are registered in ascending order from 0.
            parameters.push_back(std::make_unique<RecordingParameter>(id, pushed));
            manager.getControlsManager().addHostParameter(parameters.back().get());
        }
        manager.getTrack(listened)->addListener(&listener);
    }

    // The listener is declared after the manager and so destroyed before it; detaching here keeps
    // the track from holding a pointer to a dead listener.
    ~TestModel() { manager.getTrack(listened)->removeListener(&listener); }

    // Must come before the manager, which is constructed from it.
    KXPlayhead playhead;
    KXManager manager{playhead};
    // Declared before the parameters, so it is still there while they are destroyed.
    std::vector<std::string> pushed;
    std::vector<std::unique_ptr<RecordingParameter>> parameters;
    RecordingListener listener;
    int listened;
};

class TrackFixture : public ::testing::Test
{
protected:
    // The default of 2 matches the track that TestModel listens to, so changes made through
    // track() show up in takeCalls. The listener is not attached to other tracks, such as
    // track(3).
    KXTrack& track(int n = 2) { return *manager.getTrack(n); }

    // Runs an operation on another thread and waits for it.
    template <typename Fn>
    static void onOtherThread(Fn&& fn)
    {
        // The join means the operation may capture the test's locals by reference. It must not
        // wait for the calling thread, which is blocked until it ends.
        std::thread t(std::forward<Fn>(fn));
        t.join();
    }

    // Delivers what other threads queued.
    static void deliverQueued() { juce::MessageManager::getInstance()->runDispatchLoopUntil(50); }

    // The exchange leaves an empty log behind, so each call returns just the lines added since the
    // previous one. Calling it once before the action under test drops the noise of the setup.
    std::vector<std::string> takeCalls() { return std::exchange(model.listener.calls, {}); }
    std::vector<std::string> takePushed() { return std::exchange(model.pushed, {}); }

    TestModel model;
    // These are references into model, so they must stay declared after it.
    KXPlayhead& playhead = model.playhead;
    KXManager& manager = model.manager;
};

using Calls = std::vector<std::string>;
} // namespace track_testing
