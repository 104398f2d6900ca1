// The 84 host parameters: what a host reads of each, the conversions both ways, automation that
// reaches the model without coming back, model changes that reach the host once, and the
// generation triggers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <thread>

#include "state/HostTestSupport.h"
#include "state/KXExposedParameter.h"
#include "state/KXProcessor.h"

namespace
{
using Parameter = KXControlsManager::ExposedParameter;

// What the host hears of one parameter.
struct HostLog : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int index, float value) override
    {
        calls.push_back("value " + std::to_string(index) + " " + juce::String(value, 4).toStdString());
    }
    void parameterGestureChanged(int index, bool starting) override
    {
        calls.push_back((starting ? "begin " : "end ") + std::to_string(index));
    }
    std::vector<std::string> calls;
};

class HostParameters : public ::testing::Test
{
protected:
    Parameter& parameter(int id)
    {
        auto* p = dynamic_cast<Parameter*>(processor.getParameters()[id]);
        EXPECT_NE(p, nullptr) << id;
        return *p;
    }

    // Listens to every parameter, as a host's wrapper does.
    void listen()
    {
        for (auto* p : processor.getParameters())
            p->addListener(&host);
    }
    void stopListening()
    {
        for (auto* p : processor.getParameters())
            p->removeListener(&host);
    }
    static void deliverQueued() { juce::MessageManager::getInstance()->runDispatchLoopUntil(50); }
    std::vector<std::string> takeHostCalls() { return std::exchange(host.calls, {}); }

    // This instrument's state with one of the two mixer settings of host_test::setMixer.
    juce::MemoryBlock mixerState(int set)
    {
        host_test::setMixer(model, set);
        deliverQueued();
        return stateOf();
    }
    juce::MemoryBlock stateOf()
    {
        juce::MemoryBlock chunk;
        processor.getStateInformation(chunk);
        return chunk;
    }
    void restoreHere(const juce::MemoryBlock& chunk)
    {
        processor.setStateInformation(chunk.getData(), (int)chunk.getSize());
    }
    // As a host does that restores from a thread of its own (JUCE's VST3 wrapper on Linux, while
    // the editor is closed: the instrument's message thread is not the host's).
    void restoreOnHostThread(const juce::MemoryBlock& chunk)
    {
        std::thread([&] { restoreHere(chunk); }).join();
    }

    // One block of 256 samples at 48 kHz, as a host plays it; the first prepares the processor.
    void block()
    {
        if (blockBuffer.getNumSamples() == 0)
        {
            processor.prepareToPlay(48000.0, 256);
            blockBuffer.setSize(processor.getTotalNumOutputChannels(), 256);
        }
        blockMidi.clear();
        processor.processBlock(blockBuffer, blockMidi);
    }

    KXProcessor processor;
    KXManager& model = processor.getManager();
    HostLog host;
    juce::AudioBuffer<float> blockBuffer;
    juce::MidiBuffer blockMidi;
};
} // namespace

TEST_F(HostParameters, EveryKindShowsItselfAsTheTableSays)
{
    constexpr int continuous = 2147483647;
    struct Case
    {
        int id;
        const char* name;
        float defaultValue;
        int steps;
        bool discrete, boolean, meta;
    };
    const Case cases[] = {
        {0, "Master Volume", 0.9f, continuous, false, false, false},
        {3, "T3 Volume", 0.9f, continuous, false, false, false},
        {9, "T1 Pan", 0.5f, 101, true, false, false},
        {24, "T8 Quantization", 7.0f / 11.0f, 12, true, false, false},
        {25, "T1 Filter freq", 130.0f / 19980.0f, continuous, false, false, false},
        {40, "T8 Filter Res", 0.0f, continuous, false, false, false},
        {41, "T1 Mute", 0.0f, 2, true, true, true},
        {56, "T8 Solo", 0.0f, 2, true, true, true},
        {57, "Randomize All", 0.0f, 2, true, true, true},
        {59, "Randomize T2", 0.0f, 2, true, true, true},
        {66, "Temporarily Randomize All", 0.0f, 2, true, true, true},
        {74, "Temporarily Randomize T8", 0.0f, 2, true, true, true},
        {75, "T1 Filter Active", 0.0f, 2, true, true, false},
        {83, "Complexity", 0.4f, continuous, false, false, false},
    };

    ASSERT_EQ(processor.getParameters().size(), NumExposedParameters);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto& p = parameter(c.id);
        EXPECT_EQ(p.getParameterIndex(), c.id);
        EXPECT_EQ(p.getName(4), c.name) << "the whole name whatever the length asked for";
        EXPECT_FLOAT_EQ(p.getDefaultValue(), c.defaultValue);
        EXPECT_EQ(p.getNumSteps(), c.steps);
        EXPECT_EQ(p.isDiscrete(), c.discrete);
        EXPECT_EQ(p.isBoolean(), c.boolean);
        EXPECT_EQ(p.isMetaParameter(), c.meta);
        EXPECT_TRUE(p.getLabel().isEmpty());
        EXPECT_TRUE(p.isAutomatable());
        EXPECT_EQ(p.getVersionHint(), c.id == 83 ? 2 : 1);
    }

    std::set<juce::String> names;
    for (auto* p : processor.getParameters())
        names.insert(p->getName(100));
    EXPECT_EQ(names.size(), (size_t)NumExposedParameters);
}

TEST_F(HostParameters, FreshInstrumentReadsItsDefaults)
{
    for (int id : {0, 1, 9, 17, 25, 33, 41, 49, 57, 66, 75, 83})
        EXPECT_FLOAT_EQ(parameter(id).getValue(), parameter(id).getDefaultValue()) << id;
}

// Each kind reads its own value of the model, whoever set it, and no other.
TEST_F(HostParameters, EveryKindReadsItsOwnValueOfTheModel)
{
    auto& track = *model.getTrack(6);
    track.setQuantization(NoteLength1_32, true, false);
    track.setMute(true, true, false, false);
    track.setFilterActive(true, true, false);
    track.setTemporarilyRandom(true, true);
    model.setGlobalComplexityPercentage(55, true, false);
    parameter(RandomizeTrackParameter + 6).setValue(1.0f);

    struct Case
    {
        int id;
        float reads;
    };
    const Case cases[] = {
        {TrackQuantizationParameter + 6, 9.0f / 11.0f},
        {TrackQuantizationParameter + 5, 7.0f / 11.0f},
        {TrackMuteParameter + 6, 1.0f},
        {TrackSoloParameter + 6, 0.0f},
        {TrackMuteParameter + 5, 0.0f},
        {TrackFilterActiveParameter + 6, 1.0f},
        {TemporarilyRandomizeTrackParameter + 6, 1.0f},
        {TemporarilyRandomizeTrackParameter + 5, 0.0f},
        {RandomizeTrackParameter + 6, 1.0f},
        {RandomizeTrackParameter + 5, 0.0f},
        {ComplexityParameter, 0.55f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parameter(c.id).getValue(), c.reads) << parameter(c.id).getName(100);

    track.setSolo(true, true, false, false);
    EXPECT_EQ(parameter(TrackSoloParameter + 6).getValue(), 1.0f);
    EXPECT_EQ(parameter(TrackMuteParameter + 6).getValue(), 0.0f) << "solo clears the mute";
    parameter(RandomizeTrackParameter + 6).setValue(0.0f);
    deliverQueued();
}

TEST_F(HostParameters, TextsAndParsingBothWays)
{
    struct Case
    {
        int id;
        float value;
        const char* text;
    };
    // Value to text.
    const Case shown[] = {
        {0, 0.9f, "0.90"},      {5, 0.123f, "0.12"},        {9, 0.5f, "0.00"},    {9, 0.0f, "-50.00"},
        {9, 1.0f, "50.00"},     {9, 0.375f, "-12.00"},      {9, 0.625f, "12.00"}, {17, 1.0f, "1/64"},
        {17, 0.0f, "1/1"},      {18, 7.0f / 11.0f, "1/16"}, {17, 2.0f, ""},       {25, 0.0f, "20.00"},
        {25, 1.0f, "20000.00"}, {33, 0.0f, "1.00"},         {33, 0.5f, "8.00"},   {41, 0.0f, "Off"},
        {41, 1.0f, "On"},       {57, 1.0f, "On"},           {70, 0.0f, "Off"},    {82, 0.3f, "On"},
        {83, 0.4f, "40"},       {83, 0.999f, "100"},
    };
    for (const auto& c : shown)
        EXPECT_EQ(parameter(c.id).getText(c.value, 2), c.text) << c.id << " " << c.value;

    // Text to value.
    const Case parsed[] = {
        {0, 0.25f, "0.25"}, {9, 0.5f, "0.00"}, {9, 0.0f, "-50"},           {17, 7.0f / 11.0f, "1/16"},
        {17, 1.0f, "1/64"}, {17, 0.0f, "1/3"}, {17, 2.0f / 11.0f, "1/2T"}, {25, 130.0f / 19980.0f, "150"},
        {33, 0.5f, "8"},    {41, 1.0f, "On"},  {41, 0.0f, "Off"},          {49, 1.0f, "on"},
        {75, 1.0f, "1"},    {75, 0.0f, "0"},   {66, 1.0f, "On"},           {83, 0.4f, "40"},
        {0, 1.0f, "7"},     {9, 0.0f, "-900"},
    };
    for (const auto& c : parsed)
        EXPECT_FLOAT_EQ(parameter(c.id).getValueForText(c.text), c.value) << c.id << " '" << c.text << "'";
}

TEST_F(HostParameters, RoundingTiesToEvenForStepsAndTruncatesComplexity)
{
    struct Tie
    {
        double x, rounded;
    };
    for (const auto& t : {Tie{0.5, 0.0}, Tie{1.5, 2.0}, Tie{2.5, 2.0}, Tie{-0.5, 0.0}, Tie{-1.5, -2.0},
                          Tie{-12.5, -12.0}, Tie{2.4, 2.0}, Tie{2.6, 3.0}, Tie{0x1p52 + 1.0, 0x1p52 + 1.0},
                          Tie{-0x1p60, -0x1p60}})
        EXPECT_EQ(kx::host::roundHalfToEven(t.x), t.rounded) << t.x;

    auto& track = *model.getTrack(2);
    struct Case
    {
        float value;
        int pan;
    };
    for (const auto& c :
         {Case{0.375f, -12}, Case{0.625f, 12}, Case{0.125f, -38}, Case{0.0f, -50}, Case{1.0f, 50}})
    {
        parameter(TrackPanParameter + 2).setValue(c.value);
        EXPECT_EQ(track.getPan(), c.pan) << c.value;
    }

    parameter(TrackQuantizationParameter + 2).setValue(1.0f);
    EXPECT_EQ(track.getQuantization(), NoteLength1_64);
    parameter(TrackQuantizationParameter + 2).setValue(3.0f / 11.0f);
    EXPECT_EQ(track.getQuantization(), NoteLength1_4);

    for (auto [value, percent] :
         {std::pair{0.999f, 99}, std::pair{0.29f, 29}, std::pair{0.0f, 0}, std::pair{1.0f, 100}})
    {
        parameter(ComplexityParameter).setValue(value);
        EXPECT_EQ(model.globalComplexityPercentage.load(), percent) << value;
    }
}

TEST_F(HostParameters, AutomationReachesTheModelAndIsNotSentBack)
{
    auto& track = *model.getTrack(4);
    struct Case
    {
        int id;
        float value;
        std::function<bool()> applied;
    };
    const Case cases[] = {
        {MasterVolumeParameter, 0.5f, [&] { return model.masterVolume.load() == 0.5f; }},
        {TrackVolumeParameter + 4, 0.25f, [&] { return track.getVolume() == 0.25f; }},
        {TrackPanParameter + 4, 0.8f, [&] { return track.getPan() == 30; }},
        {TrackQuantizationParameter + 4, 9.0f / 11.0f,
         [&] { return track.getQuantization() == NoteLength1_32; }},
        {TrackFilterFrequencyParameter + 4, 0.5f, [&] { return track.getFilterFrequency() == 10010.0f; }},
        {TrackFilterResonanceParameter + 4, 0.5f, [&] { return track.getFilterResonance() == 8.0f; }},
        {TrackMuteParameter + 4, 1.0f, [&] { return track.isMute(); }},
        {TrackMuteParameter + 4, 0.0f, [&] { return !track.isMute(); }},
        {TrackSoloParameter + 4, 1.0f, [&] { return track.isSolo(); }},
        {TrackFilterActiveParameter + 4, 1.0f, [&] { return track.isFilterActive(); }},
        {ComplexityParameter, 0.7f, [&] { return model.globalComplexityPercentage.load() == 70; }},
    };

    listen();
    for (const auto& c : cases)
    {
        // On the message thread and on the host's own thread alike.
        for (bool otherThread : {false, true})
        {
            SCOPED_TRACE(parameter(c.id).getName(100).toStdString() + (otherThread ? " (host thread)" : ""));
            if (otherThread)
            {
                parameter(c.id).setValue(parameter(c.id).getDefaultValue());
                deliverQueued();
                takeHostCalls();
                std::thread([&] { parameter(c.id).setValue(c.value); }).join();
            }
            else
                parameter(c.id).setValue(c.value);
            deliverQueued();
            EXPECT_TRUE(c.applied());
            EXPECT_EQ(takeHostCalls(), std::vector<std::string>{});
        }
    }
    stopListening();
}

// Hosts repeat every value with every block. A repeat costs nothing, yet whatever changed the model
// in between (the editor, a state load, a track swap) is still overridden by the host's next repeat.
TEST_F(HostParameters, RepeatedValuesStillOverrideChangesMadeMeanwhile)
{
    auto& volume = parameter(TrackVolumeParameter + 2);
    auto& pan = parameter(TrackPanParameter + 2);
    auto& mute = parameter(TrackMuteParameter + 2);

    for (int repeat = 0; repeat < 3; ++repeat)
    {
        volume.setValue(0.3f);
        pan.setValue(0.503f); // between two steps: the model holds the nearest one
        mute.setValue(1.0f);
    }
    auto* track = model.getTrack(2);
    EXPECT_EQ(track->getVolume(), 0.3f);
    EXPECT_EQ(track->getPan(), 0);
    EXPECT_TRUE(track->isMute());

    // The editor moves them; the host's repeat puts them back.
    track->setVolume(0.6f, true, false);
    track->setPan(-20, true, false);
    track->setMute(false, true, false, false);
    volume.setValue(0.3f);
    pan.setValue(0.503f);
    mute.setValue(1.0f);
    EXPECT_EQ(track->getVolume(), 0.3f);
    EXPECT_EQ(track->getPan(), 0);
    EXPECT_TRUE(track->isMute());

    // Another track moved into the slot is set as well.
    model.swapTracks(2, 5);
    track = model.getTrack(2);
    ASSERT_NE(track->getVolume(), 0.3f);
    volume.setValue(0.3f);
    mute.setValue(1.0f);
    EXPECT_EQ(track->getVolume(), 0.3f);
    EXPECT_TRUE(track->isMute());
    deliverQueued();
}

// Automation moving values with every block: the model holds each value at once, and its listeners
// hear of it once per turn of the message loop, with the value held then.
TEST_F(HostParameters, MovingValuesReachTheListenersOncePerTurnOfTheMessageLoop)
{
    struct Heard : KXTrack::Listener, KXManager::Listener
    {
        void volumeChanged(uint8_t, double v) override { calls.push_back("volume " + juce::String(v, 3)); }
        void panChanged(uint8_t, double v) override { calls.push_back("pan " + juce::String(v, 0)); }
        void filterFrequencyChanged(uint8_t, float v) override
        {
            calls.push_back("frequency " + juce::String(v, 0));
        }
        void filterResonanceChanged(uint8_t, float v) override
        {
            calls.push_back("resonance " + juce::String(v, 2));
        }
        void masterVolumeChanged(float v) override { calls.push_back("master " + juce::String(v, 3)); }
        std::vector<juce::String> calls;
    } heard;
    deliverQueued();
    auto& track = *model.getTrack(1);
    track.addListener(&heard);
    model.addListener(&heard);
    listen();

    const auto automate = [&](float from)
    {
        for (int block = 0; block <= 20; ++block)
        {
            const float v = from + 0.01f * (float)block;
            for (int id : {(int)MasterVolumeParameter, TrackVolumeParameter + 1, TrackPanParameter + 1,
                           TrackFilterFrequencyParameter + 1, TrackFilterResonanceParameter + 1})
                parameter(id).setValue(v);
        }
    };
    for (const bool otherThread : {false, true})
    {
        SCOPED_TRACE(otherThread ? "host thread" : "message thread");
        const float from = otherThread ? 0.3f : 0.5f;
        if (otherThread)
            std::thread([&] { automate(from); }).join();
        else
            automate(from);
        const float last = from + 0.2f;
        EXPECT_EQ(model.masterVolume.load(), last);
        EXPECT_EQ(track.getVolume(), last);
        EXPECT_EQ(track.getPan(), kx::host::panFromValue(last));
        EXPECT_EQ(track.getFilterFrequency(), kx::host::hertzFromValue(last));
        EXPECT_EQ(track.getFilterResonance(), kx::host::resonanceFromValue(last));
        EXPECT_TRUE(heard.calls.empty()) << "told before the message loop turned";

        deliverQueued();
        std::sort(heard.calls.begin(), heard.calls.end());
        const std::vector<juce::String> once = {
            "frequency " + juce::String(kx::host::hertzFromValue(last), 0),
            "master " + juce::String(last, 3),
            "pan " + juce::String(kx::host::panFromValue(last)),
            "resonance " + juce::String(kx::host::resonanceFromValue(last), 2),
            "volume " + juce::String(last, 3),
        };
        EXPECT_EQ(std::exchange(heard.calls, {}), once);
        EXPECT_EQ(takeHostCalls(), std::vector<std::string>{}) << "nothing goes back to the host";
    }
    stopListening();
    model.removeListener(&heard);
    track.removeListener(&heard);
}

// Hosts that ask for a value before they send it (JUCE's VST3 wrapper does) ask for every continuous
// value with every block: they get what the model holds, however it changed since they last asked,
// and their own value as they sent it while the model holds what it means.
TEST_F(HostParameters, ContinuousValuesReadWhatTheModelHoldsAfterEveryChange)
{
    auto& track = *model.getTrack(2);
    model.getTrack(5)->setFilterFrequency(8000.0f, true, false);
    struct Case
    {
        const char* change;
        int id;
        std::function<void()> apply;
        float reads;
    };
    const Case cases[] = {
        {"host write", TrackVolumeParameter + 2, [&] { parameter(TrackVolumeParameter + 2).setValue(0.25f); },
         0.25f},
        {"host write between two steps, on the host's thread", TrackPanParameter + 2,
         [&] { std::thread([&] { parameter(TrackPanParameter + 2).setValue(0.813f); }).join(); }, 0.813f},
        {"editor", TrackVolumeParameter + 2, [&] { track.setVolume(0.6f, true, false); }, 0.6f},
        {"editor", TrackPanParameter + 2, [&] { track.setPan(-20, true, false); }, 0.3f},
        {"editor", TrackFilterFrequencyParameter + 2, [&] { track.setFilterFrequency(5000.0f, true, false); },
         kx::host::valueFromHertz(5000.0f)},
        {"editor", TrackFilterResonanceParameter + 2, [&] { track.setFilterResonance(3.0f, true, false); },
         kx::host::valueFromResonance(3.0f)},
        {"editor", MasterVolumeParameter, [&] { model.setMasterVolume(0.4f, false); }, 0.4f},
        {"host write", MasterVolumeParameter, [&] { parameter(MasterVolumeParameter).setValue(0.7f); }, 0.7f},
        {"host write of what the editor moved away from", TrackVolumeParameter + 2,
         [&]
         {
             parameter(TrackVolumeParameter + 2).setValue(0.3f);
             parameter(TrackVolumeParameter + 2).getValue();
             track.setVolume(0.6f, true, false);
             parameter(TrackVolumeParameter + 2).getValue();
             parameter(TrackVolumeParameter + 2).setValue(0.3f);
         },
         0.3f},
        {"mixer reset", TrackVolumeParameter + 2, [&] { model.getControlsManager().resetMixer(); }, 0.9f},
        {"track swap", TrackFilterFrequencyParameter + 2, [&] { model.swapTracks(2, 5); },
         kx::host::valueFromHertz(8000.0f)},
    };
    for (const auto& c : cases)
    {
        auto& p = parameter(c.id);
        SCOPED_TRACE(p.getName(100).toStdString() + ", " + c.change);
        p.getValue();
        const float before = p.getValue();
        c.apply();
        EXPECT_EQ(p.getValue(), c.reads);
        EXPECT_EQ(p.getValue(), c.reads) << "asked again";
        EXPECT_NE(before, c.reads) << "the case changes nothing";
    }
    deliverQueued();
}

// JUCE's VST3 wrapper asks each parameter for its value and sets only those that differ, telling
// the listeners under their locks. A host re-sending its lanes unchanged sets nothing from the second
// block on, whether or not its values survive the conversion to the model and back; a value the
// editor moves is set again once, and so is a value of another parameter only when it changed.
TEST_F(HostParameters, LanesReSentAsJuceVst3WrapperDoesAreSetOnce)
{
    std::vector<std::pair<int, float>> lanes;
    for (int t = 0; t < 8; ++t)
    {
        const float x = (float)t / 7.0f;
        lanes.push_back({TrackVolumeParameter + t, 0.1f + 0.77f * x});
        lanes.push_back({TrackPanParameter + t, 0.3017f + 0.31f * x}); // between two pan steps
        lanes.push_back({TrackFilterFrequencyParameter + t, 0.0123f + 0.3f * x});
        lanes.push_back({TrackFilterResonanceParameter + t, 0.1f + 0.13f * x});
    }
    lanes.push_back({MasterVolumeParameter, 0.777f});
    const auto block = [&]
    {
        int set = 0;
        for (const auto& [id, value] : lanes)
            if (parameter(id).getValue() != value)
            {
                parameter(id).setValueNotifyingHost(value);
                ++set;
            }
        return set;
    };
    EXPECT_EQ(block(), (int)lanes.size());
    EXPECT_EQ(block(), 0) << "the second block";
    model.getTrack(4)->setFilterResonance(6.0f, true, false);
    EXPECT_EQ(block(), 1) << "the value the editor moved, and none of the others";
    EXPECT_EQ(model.getTrack(4)->getFilterResonance(), kx::host::resonanceFromValue(lanes[19].second));
    model.getTrack(6)->setMute(true, true, false, false);
    EXPECT_EQ(block(), 0) << "after the editor changed a value no lane holds";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(block(), 0) << "later blocks";
    deliverQueued();
    EXPECT_EQ(block(), 0) << "once the listeners heard of the changes";
}

// A host writing on its audio thread while other threads ask for the value (the host's display, the
// editor): once the writes stop, every thread reads the last value stored.
TEST_F(HostParameters, ValuesReadBesideHostWritesEndOnTheLastOneStored)
{
    auto& pan = parameter(TrackPanParameter + 3);
    auto& frequency = parameter(TrackFilterFrequencyParameter + 3);
    const auto* track = model.getTrack(3);
    for (int round = 0; round < 200; ++round)
    {
        std::atomic<bool> writing{true};
        const auto ask = [&]
        {
            while (writing.load())
            {
                pan.getValue();
                frequency.getValue();
            }
        };
        std::thread first(ask), second(ask);
        std::thread host(
            [&]
            {
                for (int block = 0; block < 50; ++block)
                {
                    const float v = (float)((round * 7 + block) % 101) / 100.0f;
                    pan.setValue(v);
                    frequency.setValue(v);
                }
                writing = false;
            });
        host.join();
        first.join();
        second.join();
        const float last = (float)((round * 7 + 49) % 101) / 100.0f;
        ASSERT_EQ(pan.getValue(), last) << round;
        ASSERT_EQ(track->getPan(), kx::host::panFromValue(last)) << round;
        ASSERT_EQ(frequency.getValue(), last) << round;
        ASSERT_EQ(track->getFilterFrequency(), kx::host::hertzFromValue(last)) << round;
    }
    deliverQueued();
}

// Mute and solo exclude each other. A host that holds both on for a track settles on its last write
// (solo) and hears once that the mute gave way, rather than both flipping with every block.
TEST_F(HostParameters, MuteAndSoloHeldOnTogetherSettle)
{
    auto& track = *model.getTrack(1);
    listen();
    for (int block = 0; block < 5; ++block)
    {
        parameter(TrackMuteParameter + 1).setValue(1.0f);
        parameter(TrackSoloParameter + 1).setValue(1.0f);
    }
    deliverQueued();
    EXPECT_TRUE(track.isSolo());
    EXPECT_FALSE(track.isMute());
    EXPECT_EQ(takeHostCalls(), (std::vector<std::string>{"value 42 0.0000"}));

    // Switched off beside the host, the solo comes back with the host's next repeat.
    track.setSolo(false, true, false, false);
    EXPECT_EQ(takeHostCalls(), (std::vector<std::string>{"value 50 0.0000"}));
    parameter(TrackMuteParameter + 1).setValue(1.0f);
    parameter(TrackSoloParameter + 1).setValue(1.0f);
    EXPECT_TRUE(track.isSolo());
    stopListening();
}

TEST_F(HostParameters, ModelChangesReachTheHostOnce)
{
    listen();
    using Calls = std::vector<std::string>;

    model.getTrack(3)->setMute(true, true, false, false);
    EXPECT_EQ(takeHostCalls(), (Calls{"value 44 1.0000"})) << "a switch is sent without a gesture";

    model.setMasterVolume(0.5f, false);
    EXPECT_EQ(takeHostCalls(), (Calls{"begin 0", "value 0 0.5000", "end 0"}));

    model.setGlobalComplexityPercentage(29, true, false);
    EXPECT_EQ(takeHostCalls(), (Calls{"begin 83", "value 83 0.2900", "end 83"}));
    EXPECT_EQ(model.globalComplexityPercentage.load(), 29) << "the push must not move the model";

    // From another thread the push waits for the message thread and carries the value the model
    // holds then.
    std::thread(
        [&]
        {
            model.getTrack(1)->setPan(-20, true, false);
            model.getTrack(1)->setPan(10, true, false);
        })
        .join();
    EXPECT_EQ(takeHostCalls(), Calls{});
    deliverQueued();
    EXPECT_EQ(takeHostCalls(), (Calls{"begin 10", "value 10 0.6000", "end 10"}));
    EXPECT_EQ(model.getTrack(1)->getPan(), 10);

    stopListening();
}

TEST_F(HostParameters, RandomizeTriggersActOnTheRisingEdge)
{
    deliverQueued();
    auto& controls = model.getControlsManager();
    const auto generations = [&]
    {
        deliverQueued();
        return controls.getGenerationCount();
    };

    for (int id : {(int)RandomizeAllParameter, RandomizeTrackParameter + 2})
    {
        SCOPED_TRACE(id);
        const auto before = generations();
        parameter(id).setValue(1.0f);
        parameter(id).setValue(1.0f);
        std::thread([&] { parameter(id).setValue(1.0f); }).join();
        EXPECT_EQ(generations(), before + 1) << "a held trigger generates once";
        EXPECT_FLOAT_EQ(parameter(id).getValue(), 1.0f);

        parameter(id).setValue(0.0f);
        parameter(id).setValue(0.0f);
        EXPECT_EQ(generations(), before + 1) << "a replayed 0 generates nothing";

        std::thread([&] { parameter(id).setValue(0.7f); }).join();
        EXPECT_EQ(generations(), before + 2) << "the next press generates again";
        parameter(id).setValue(0.0f);
    }
}

TEST_F(HostParameters, TemporarilyRandomizeAllSwitchesEveryTrackAndReadsTheSelectedOne)
{
    model.setSelectedTrack(5);
    parameter(TemporarilyRandomizeAllParameter).setValue(1.0f);
    deliverQueued();
    for (int t = 0; t < NumTracks; ++t)
        EXPECT_TRUE(model.getTrack(t)->isTemporarilyRandom()) << t;
    EXPECT_FLOAT_EQ(parameter(TemporarilyRandomizeAllParameter).getValue(), 1.0f);

    parameter(TemporarilyRandomizeTrackParameter + 4).setValue(0.0f);
    EXPECT_FALSE(model.getTrack(4)->isTemporarilyRandom());
    EXPECT_FLOAT_EQ(parameter(TemporarilyRandomizeAllParameter).getValue(), 0.0f) << "track 5 is read";

    // Switched from the editor, the host hears of it; switched by the host, it does not.
    listen();
    model.getControlsManager().setTemporarilyRandomForTrack(false, 0, true, false);
    EXPECT_EQ(takeHostCalls(), (std::vector<std::string>{"value 66 0.0000"}));
    model.getControlsManager().setTemporarilyRandomForTrack(true, 3, true, true);
    EXPECT_EQ(takeHostCalls(), std::vector<std::string>{});
    EXPECT_TRUE(model.getTrack(2)->isTemporarilyRandom());
    stopListening();
}

// The host restores state B from its own thread at the very moment the message thread starts to
// tell it a value of state A (in the push's gesture): the push gives way, the instrument ends on B
// and the host hears nothing of A afterwards. A's values come from the host restoring A from its
// thread, or from changes made off the message thread (MIDI learn, a host thread).
TEST_F(HostParameters, ARestoreBeginningAsAPushStartsEndsOnTheRestoredState)
{
    const auto stateA = mixerState(0);
    const auto stateB = mixerState(1);

    // Restores B in the first gesture it hears of, then notes every value still sent.
    struct RestoringHost : juce::AudioProcessorParameter::Listener
    {
        explicit RestoringHost(std::function<void()> restoreB) : restore(std::move(restoreB)) {}
        void parameterGestureChanged(int, bool starting) override
        {
            if (starting && !restored)
            {
                restored = true;
                restore();
            }
        }
        void parameterValueChanged(int index, float value) override
        {
            if (restored)
                heardAfter.push_back(std::to_string(index) + " " + juce::String(value, 4).toStdString());
        }
        std::function<void()> restore;
        bool restored = false;
        std::vector<std::string> heardAfter;
    };

    struct Source
    {
        const char* name;
        std::function<void()> makeA;
    };
    const Source sources[] = {
        {"A restored by the host", [&] { restoreOnHostThread(stateA); }},
        {"A set off the message thread", [&] { std::thread([&] { host_test::setMixer(model, 0); }).join(); }},
    };
    for (const auto& source : sources)
    {
        SCOPED_TRACE(source.name);
        restoreOnHostThread(stateB);
        deliverQueued();
        ASSERT_TRUE(stateOf() == stateB);

        RestoringHost restoringHost([&] { restoreOnHostThread(stateB); });
        for (auto* p : processor.getParameters())
            p->addListener(&restoringHost);
        source.makeA();
        deliverQueued();
        if (!restoringHost.restored)
            restoreOnHostThread(stateB); // nothing was pushed: B comes after A all the same
        deliverQueued();
        for (auto* p : processor.getParameters())
            p->removeListener(&restoringHost);

        EXPECT_TRUE(stateOf() == stateB) << "a value of A came back";
        EXPECT_EQ(restoringHost.heardAfter, std::vector<std::string>{});
        EXPECT_FLOAT_EQ(model.getTrack(0)->getVolume(), 0.8f);
        EXPECT_EQ(model.getTrack(0)->getFilterFrequency(), 9000.0f);
    }
}

// A host holds what the instrument tells it and hands it back later (JUCE's host when it next
// saves or restores, a DAW with its next block). Restoring A and then B, from the message thread or
// the host's own, leaves it nothing of A to hand back: a restore tells the host nothing, the host
// learns the values from the state it hands over.
TEST_F(HostParameters, AHostHandingBackWhatItHeldAfterRestoringEndsOnTheRestoredState)
{
    const auto stateA = mixerState(0);
    const auto stateB = mixerState(1);

    // Holds what it hears until it begins to restore B; while it restores it listens to nothing, as
    // JUCE's VST3 wrapper does.
    struct HoldingHost : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int index, float value) override
        {
            if (holding)
                held.emplace_back(index, value);
        }
        void parameterGestureChanged(int, bool) override {}
        bool holding = true;
        std::vector<std::pair<int, float>> held;
    };

    for (bool hostThread : {false, true})
    {
        SCOPED_TRACE(hostThread ? "restored on the host's thread" : "restored on the message thread");
        const auto restoreState = [&](const juce::MemoryBlock& chunk)
        {
            if (hostThread)
                restoreOnHostThread(chunk);
            else
                restoreHere(chunk);
            deliverQueued();
        };
        restoreState(stateB);

        HoldingHost holdingHost;
        for (auto* p : processor.getParameters())
            p->addListener(&holdingHost);
        restoreState(stateA);
        holdingHost.holding = false;
        restoreState(stateB);
        for (auto* p : processor.getParameters())
            p->removeListener(&holdingHost);

        // Handed back as a host's block would: from the host's thread.
        std::thread(
            [&]
            {
                for (const auto& [index, value] : holdingHost.held)
                    processor.getParameters()[index]->setValue(value);
            })
            .join();
        deliverQueued();
        EXPECT_EQ(holdingHost.held.size(), 0u) << "the restores told the host values";
        EXPECT_TRUE(stateOf() == stateB) << "what the host held of A came back";
    }
}

// A host value the instrument uses snapped (a quantisation between two note lengths, a complexity
// between two percents, a switch between off and on) is told back as the value used, with the next
// block and without a gesture; a value used as sent is not. A snap the host wrote before it
// restored a state is not told after it: the state's value is what the host learns.
TEST_F(HostParameters, SnappedHostValuesAreToldBackWithTheNextBlock)
{
    using Calls = std::vector<std::string>;

    struct Case
    {
        int id;
        float sent;
        Calls told;
    };
    const Case cases[] = {
        {TrackQuantizationParameter + 2, 0.2f, {"value 19 0.1818"}},
        {TrackQuantizationParameter + 2, 9.0f / 11.0f, {}},
        {ComplexityParameter, 0.456f, {"value 83 0.4500"}},
        {ComplexityParameter, 0.7f, {}},
        {TrackMuteParameter + 1, 0.3f, {"value 42 1.0000"}},
        {TrackFilterActiveParameter + 5, 1.0f, {}},
    };
    listen();
    for (const auto& c : cases)
        for (bool hostThread : {false, true})
        {
            SCOPED_TRACE((parameter(c.id).getName(100) + " = " + juce::String(c.sent) +
                          (hostThread ? " (host thread)" : ""))
                             .toStdString());
            parameter(c.id).setValue(parameter(c.id).getDefaultValue());
            block();
            takeHostCalls();
            if (hostThread)
                std::thread([&] { parameter(c.id).setValue(c.sent); }).join();
            else
                parameter(c.id).setValue(c.sent);
            EXPECT_EQ(takeHostCalls(), Calls{}) << "told while the host writes";
            block();
            EXPECT_EQ(takeHostCalls(), c.told);
            block();
            EXPECT_EQ(takeHostCalls(), Calls{}) << "told twice";
        }

    const auto stateB = mixerState(1);
    takeHostCalls();
    parameter(TrackQuantizationParameter + 2).setValue(0.3f);
    restoreOnHostThread(stateB);
    block();
    deliverQueued();
    EXPECT_EQ(takeHostCalls(), Calls{});
    EXPECT_EQ(model.getTrack(2)->getQuantization(), NoteLength1_32);
    stopListening();
    processor.releaseResources();
}

// A Linux plug-in whose host has lent it no thread (JUCE's VST3 wrapper with the editor closed) runs
// its messages on a thread of its own, while the host's thread writes the wrapper's edit controller.
// What the model changes there, at once or queued from elsewhere, is told with the next block, from
// the thread that plays it and without gestures; a restore drops what waits for it.
TEST_F(HostParameters, ChangesOnAMessageThreadOfItsOwnAreToldWithTheNextBlock)
{
    using Calls = std::vector<std::string>;

    // The library's own thread takes the messages over for a while, as the wrapper's does.
    struct OwnMessageThread : juce::Thread
    {
        explicit OwnMessageThread(std::function<void()> w) : juce::Thread("own messages"), work(std::move(w))
        {
        }
        void run() override
        {
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            work();
        }
        std::function<void()> work;
    };
    const auto onOwnMessageThread = [](std::function<void()> work)
    {
        OwnMessageThread thread(std::move(work));
        thread.startThread();
        EXPECT_TRUE(thread.waitForThreadToExit(10000));
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    };

    const auto stateB = mixerState(1);
    block();
    listen();
    Calls heardThere;
    onOwnMessageThread(
        [&]
        {
            model.setMasterVolume(0.5f, false);
            model.getTrack(3)->setMute(true, true, false, false);
            std::thread([&] { model.getTrack(1)->setPan(10, true, false); }).join();
            juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
            heardThere = takeHostCalls();
        });
    EXPECT_EQ(heardThere, Calls{}) << "told from the instrument's own message thread";
    block();
    EXPECT_EQ(takeHostCalls(), (Calls{"value 0 0.5000", "value 10 0.6000", "value 44 1.0000"}));
    block();
    EXPECT_EQ(takeHostCalls(), Calls{}) << "told twice";
    EXPECT_FLOAT_EQ(model.masterVolume.load(), 0.5f) << "the push must not move the model";

    onOwnMessageThread([&] { model.getTrack(1)->setPan(-30, true, false); });
    restoreOnHostThread(stateB);
    block();
    EXPECT_EQ(takeHostCalls(), Calls{}) << "a value from before the restore was told";
    EXPECT_TRUE(stateOf() == stateB);
    stopListening();
    processor.releaseResources();
}

TEST(HostParametersStandalone, ModelWithoutProcessorHasNone)
{
    KXPlayhead playhead;
    KXManager model(playhead);
    EXPECT_EQ(model.getControlsManager().getNumHostParameters(), 0);
    model.setMasterVolume(0.3f, false); // nothing to push to
}
