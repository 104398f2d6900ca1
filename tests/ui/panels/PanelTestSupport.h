#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "testing/EditorFixture.h"

// What the tests of the settings and editing panels share: a model in a throw-away home with short
// samples on some tracks, mouse gestures delivered to a component, and undo steps counted.
namespace panel_test
{
inline juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> p, juce::Point<float> downAt, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {},
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt, now,
                            clicks, p != downAt);
}

// A press at from, a drag through each point and a release at the last one.
inline void drag(juce::Component& c, juce::Point<float> from, std::initializer_list<juce::Point<float>> through)
{
    c.mouseDown(mouseAt(c, from, from));
    auto last = from;
    for (auto p : through)
    {
        c.mouseDrag(mouseAt(c, p, from));
        last = p;
    }
    c.mouseUp(mouseAt(c, last, from));
}

class PanelFixture : public testing_support::EditorFixture
{
protected:
    // A short sine written into the home folder and loaded on the given tracks (0-based).
    void loadSamples(std::initializer_list<int> tracks)
    {
        const auto file = home.getChildFile("tone.wav");
        if (!file.existsAsFile())
        {
            juce::AudioBuffer<float> audio(1, 4410);
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample(0, i, 0.5f * std::sin((float)i * 0.05f));
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer(
                wav.createWriterFor(new juce::FileOutputStream(file), 44100.0, 1, 16, {}, 0));
            ASSERT_NE(writer, nullptr);
            writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
        }
        for (int t : tracks)
        {
            auto& track = *model().getTrack(t);
            track.loadSampleFile(vek::File(file));
            ASSERT_TRUE(testing_support::runMessagesUntil([&] { return track.getSample().isLoaded(); }))
                << "track " << t;
        }
        testing_support::runMessagesFor(20);
    }

    // Undo steps closed since the last call.
    int newUndoSteps()
    {
        auto& actions = model().getActionManager();
        const int head = actions.getHead();
        const int steps = (head - lastHead + KXActionManager::historySize) % KXActionManager::historySize;
        lastHead = head;
        return steps;
    }
    void startCountingUndoSteps() { lastHead = model().getActionManager().getHead(); }

    int lastHead = 0;
};
} // namespace panel_test
