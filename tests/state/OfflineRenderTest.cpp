// Rendering the loop to a WAV file: the file's format and length, its audio against live playback,
// which tracks take part, and renders that are cancelled, refused or cannot write.
#include <gtest/gtest.h>

#include <unistd.h>

#include "engine/track/PlaybackTestSupport.h"
#include "library/KXLibraryLocations.h"
#include "state/KXOfflineProcessor.h"
#include "support/ThreadPool.h"

#include <atomic>
#include <thread>

using namespace playback_test;

namespace
{
// The rig, the sample files and the expected WAV file share this rate, so lengths in samples can
// be compared directly without any conversion.
constexpr double rate = 48000.0;
constexpr int stepSamples = 6000; // a sixteenth at 120 bpm and 48 kHz

// Stays at its zeros when the file cannot be opened, so a test fails on the channel count or the
// length and not on a null reader.
struct ReadBack
{
    juce::AudioBuffer<float> audio;
    int channels = 0;
    int bits = 0;
    double sampleRate = 0.0;
    juce::String description;
};

ReadBack readWav(const juce::File& file)
{
    ReadBack result;
    juce::WavAudioFormat wav;
    // With true a failed opening deletes the stream, and on success the reader owns it, so the
    // stream is freed either way.
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(new juce::FileInputStream(file), true));
    if (reader == nullptr)
        return result;
    result.channels = (int)reader->numChannels;
    result.bits = (int)reader->bitsPerSample;
    result.sampleRate = reader->sampleRate;
    result.description = reader->metadataValues.getValue(juce::WavAudioFormat::bwavDescription, {});
    result.audio.setSize((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read(&result.audio, 0, (int)reader->lengthInSamples, 0, true, true);
    return result;
}

// Renders through the manager and compares with the rig's live playback. burst() writes the sample
// files, exportAndWait() starts a render and runs messages until its completion comes, and
// readWav() reads back the result. The manager is a reference into the rig, so the rig has to be
// declared first.
class OfflineRender : public ::testing::Test
{
protected:
    OfflineRender() : rig(rate, 120.0, 128) {}

    // A noise burst of the given length, decaying to silence.
    juce::File burst(const juce::String& name, int length, int seed)
    {
        // A fixed seed gives the same noise on every run. The samples stay within 0.25 of zero and
        // fall off in a straight line, which leaves no click at the end of the sound.
        juce::Random random(seed);
        juce::AudioBuffer<float> audio(2, length);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                audio.setSample(ch, i,
                                (random.nextFloat() - 0.5f) * 0.5f * (1.0f - (float)i / (float)length));
        return sample_test::writeWav(rig.temp.file(name), audio, rate);
    }

    // Runs the message loop until the completion has come, or gives up after a while.
    bool exportAndWait(uint8_t track, const juce::File& file)
    {
        bool done = false;
        // A refused export calls no completion, so waiting for one would only run into the 20
        // seconds.
        if (!manager.exportAudio(track, file, [&done] { done = true; }))
            return false;
        return sample_test::waitUntil([&] { return done; }, 20000);
    }

    size_t popupCount()
    {
        rig.deliverQueued();
        return manager.getPopupController().getPendingPopups().size();
    }

    int filesIn(const juce::File& folder) { return folder.getNumberOfChildFiles(juce::File::findFiles); }

    void checkAgainstLivePlayback(bool keepTails, int64_t length);

    PlaybackRig rig;
    KXManager& manager = rig.manager;
};
} // namespace

// Two tracks, one filtered with sub-hits and a long sound, one panned and quieter, rendered to a file
// and played live from the start; the file must hold the live mix.
void OfflineRender::checkAgainstLivePlayback(bool keepTails, int64_t length)
{
    // The first sound is 20,000 samples long, more than three steps, so its hit on the last step
    // rings on past the end of the pass. The second, with 3,000 samples, ends within its step.
    auto& a = rig.load(0, burst("a.wav", 20000, 1));
    auto& b = rig.load(1, burst("b.wav", 3000, 2));
    for (uint8_t s : {0, 5, 12, 31})
        a.setStepActive(s, true);
    a.setStepDensity(5, 2);
    a.setFilterActive(true, true, false);
    a.setFilterFrequency(900.0f, true, false);
    // Steps 1, 4, 7 and so on up to 31, so both tracks play on the last step and on some steps
    // overlap the long sound of the other.
    for (uint8_t s = 1; s < NumSteps; s += 3)
        b.setStepActive(s, true);
    b.setPan(-20, true, false);
    b.setVolume(0.6f, true, false);

    manager.keepTails = keepTails;
    const auto file = rig.temp.file("loop.wav");
    ASSERT_TRUE(exportAndWait(0, file));
    EXPECT_FALSE(manager.getOfflineProcessor().isRendering());

    const auto wav = readWav(file);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.bits, 24);
    EXPECT_EQ(wav.sampleRate, rate);
    EXPECT_EQ(wav.description, "Sample created with Halvorsteen Brevonix 4");
    ASSERT_EQ(wav.audio.getNumSamples(), length);

    // Live playback of the same tracks, summed as the render mixes them. Past one pass the render
    // only lets the sounds ring out: so does live playback once the steps are off.
    rig.prepare();
    rig.start();
    const int64_t pass = 32 * stepSamples;
    // Never more than one pass here. With tails, 206,000 samples are asked for: 192,000 come from
    // this call and 14,000 from the one below.
    auto live = rig.render({0, 1}, std::min(length, pass));
    if (length > pass)
    {
        // The steps go off between the two calls without a stop of the playhead. Otherwise the
        // second call would start the pattern again and add new hits to the tail.
        for (int t : {0, 1})
            for (uint8_t s = 0; s < NumSteps; ++s)
                rig.track(t).setStepActive(s, false);
        const auto tail = rig.render({0, 1}, length - pass);
        for (int t : {0, 1})
        {
            // Joins pass and tail into one buffer for each track, so that the comparison below can
            // use a single index for both lengths.
            juce::AudioBuffer<float> whole(2, (int)length);
            for (int ch = 0; ch < 2; ++ch)
            {
                whole.copyFrom(ch, 0, live.audio[(size_t)t], ch, 0, (int)pass);
                whole.copyFrom(ch, (int)pass, tail.audio[(size_t)t], ch, 0, (int)(length - pass));
            }
            live.audio[(size_t)t] = whole;
        }
    }
    // The rig plays blocks of 128 samples. A length of 192,000 is a whole number of blocks, so the
    // last one has 128 samples and the fade begins at 191,872; 206,000 would leave a last block of
    // 48.
    const int lastBlock = (int)(length % 128 == 0 ? 128 : length % 128);
    const int faded = (int)length - lastBlock;
    const float quantum = 1.0f / 8388608.0f; // one step of 24 bits
    float loudest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < (int)length; ++i)
        {
            float expected = live.audio[0].getSample(ch, i) + live.audio[1].getSample(ch, i);
            // Without tails the last block falls from full level at its first sample to 1/128 at
            // its last, so a sound cut off at the end of the pass does not click.
            if (!keepTails && i >= faded)
                expected *= 1.0f - (float)(i - faded) / (float)lastBlock;
            loudest = std::max(loudest, std::abs(expected));
            // The allowance is one step of the 24-bit file. Anything beyond the rounding of the
            // samples, such as a shift by one sample, would fail.
            ASSERT_NEAR(wav.audio.getSample(ch, i), expected, quantum) << "channel " << ch << " sample " << i;
        }
    // Two silent signals would agree as well; this makes sure that there was something to compare.
    EXPECT_GT(loudest, 0.05f);
}

TEST_F(OfflineRender, WavHoldsOnePassOfLivePlaybackWithItsLastBlockFaded)
{
    // 32 steps of 6,000 samples are 192,000 samples, or 4 seconds.
    checkAgainstLivePlayback(false, 32 * stepSamples);
}

TEST_F(OfflineRender, WavWithTailsRunsToTheEndOfTheLastSound)
{
    // The last hit starts on step 31 at 186,000 and lasts 20,000 samples, so the file ends at
    // 206,000. The shorter sound on that step is over long before.
    checkAgainstLivePlayback(true, 31 * stepSamples + 20000);
}

TEST_F(OfflineRender, TakesTheTracksMuteAndSoloAllow)
{
    // The tracks hit on steps 0, 4 and 8 with sounds shorter than a step, so the place of a sound
    // in the mix tells which track it came from.
    for (int t = 0; t < 3; ++t)
    {
        auto& track = rig.load(t, burst("t" + juce::String(t) + ".wav", 2000, 10 + t));
        track.setStepActive((uint8_t)(4 * t), true);
    }
    const auto peakAround = [](const juce::AudioBuffer<float>& audio, int step)
    { return audio.getMagnitude(0, step * stepSamples, 2000); };

    struct Case
    {
        const char* name;
        std::function<void()> setUp;
        uint8_t track;
        std::array<bool, 3> heard;
    };
    // The track number is 0 for the whole loop, otherwise it counts from 1. The last two cases
    // have the same mute: the track is missing from the loop but is heard when it is exported
    // alone.
    const std::vector<Case> cases = {
        {"all", [] {}, 0, {true, true, true}},
        {"track 3 soloed",
         [&] { manager.getTrack(2)->setSolo(true, true, false, false); },
         0,
         {false, false, true}},
        {"track 2 muted",
         [&] { manager.getTrack(1)->setMute(true, true, false, false); },
         0,
         {true, false, true}},
        {"track 2 muted, alone",
         [&] { manager.getTrack(1)->setMute(true, true, false, false); },
         2,
         {false, true, false}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Solo and mute of the case before would otherwise carry over, since all cases share one
        // manager.
        for (int t = 0; t < 3; ++t)
        {
            manager.getTrack(t)->setSolo(false, true, false, false);
            manager.getTrack(t)->setMute(false, true, false, false);
        }
        c.setUp();
        const auto file = rig.temp.file(juce::String(c.name).replaceCharacter(' ', '_') + ".wav");
        ASSERT_TRUE(exportAndWait(c.track, file));
        const auto wav = readWav(file);
        for (int t = 0; t < 3; ++t)
            EXPECT_EQ(peakAround(wav.audio, 4 * t) > 0.01f, c.heard[(size_t)t]) << "track " << t + 1;
    }

    // Nothing to render: no file and no completion.
    for (int t = 0; t < NumTracks; ++t)
        manager.getTrack(t)->setMute(true, true, false, false);
    // A loop with every track muted is refused here, whereas the MIDI export writes an empty one.
    // The refusal is the return value, and a completion would fail the test.
    EXPECT_FALSE(manager.exportAudio(0, rig.temp.file("silence.wav"), [] { FAIL(); }));
    // Every track is still muted, but that does not hold back a track exported alone, so it is the
    // absent sample that causes this refusal.
    EXPECT_FALSE(manager.exportAudio(5, rig.temp.file("empty.wav"), [] { FAIL(); }))
        << "track 5 has no sample";
    rig.deliverQueued();
    EXPECT_FALSE(rig.temp.file("silence.wav").exists());
}

TEST_F(OfflineRender, CancelLeavesNoFileAndASecondRenderIsRefused)
{
    auto& track = rig.load(0, burst("long.wav", 48000, 3));
    // A step of a whole note lasts 2 seconds at 120 bpm, so 32 steps make 64 seconds. The render
    // is thereby still running when the second one is asked for and when it is cancelled.
    track.setQuantization(NoteLength1_1, true, false); // 32 bars: over a minute of audio
    for (uint8_t s = 0; s < NumSteps; ++s)
        track.setStepActive(s, true);

    // A folder of its own, so that the count of files is not mixed up with the samples the rig has
    // written.
    const auto folder = rig.temp.dir.getChildFile("out");
    folder.createDirectory();
    const auto file = folder.getChildFile("cancelled.wav");
    bool completed = false;
    ASSERT_TRUE(manager.exportAudio(0, file, [&] { completed = true; }));
    EXPECT_FALSE(manager.exportAudio(0, folder.getChildFile("second.wav"), [&] { completed = true; }))
        << "a render runs already";
    manager.getOfflineProcessor().cancelRender();
    // A completion posted before the cancel would arrive here and set the flag, so the queue has
    // to run before the flag is looked at.
    rig.deliverQueued();

    EXPECT_FALSE(completed);
    EXPECT_FALSE(manager.getOfflineProcessor().isRendering());
    EXPECT_EQ(filesIn(folder), 0) << "neither the file nor its temporary file";
    EXPECT_FALSE(rig.transport.rendering);

    // The renderer is ready for the next render; an older file of the name is replaced at the end.
    track.setQuantization(NoteLength1_16, true, false);
    file.replaceWithText("older");
    ASSERT_TRUE(exportAndWait(0, file));
    // Two channels can only come from a WAV file, so the older text has been replaced, and the
    // count below shows that this was done without leaving a temporary file.
    EXPECT_EQ(readWav(file).channels, 2);
    EXPECT_EQ(filesIn(folder), 1);
}

TEST_F(OfflineRender, TargetThatCannotBeWrittenReportsFailure)
{
    auto& track = rig.load(0, burst("a.wav", 2000, 4));
    track.setStepActive(0, true);

    std::vector<juce::File> targets;
    const auto blocker = rig.temp.file("plain.txt");
    blocker.replaceWithText("not a folder");
    targets.push_back(blocker.getChildFile("loop.wav"));
    const auto readOnly = rig.temp.dir.getChildFile("read-only");
    readOnly.createDirectory();
    readOnly.setReadOnly(true);
    if (geteuid() != 0) // the super-user writes into read-only folders all the same
        targets.push_back(readOnly.getChildFile("loop.wav"));

    for (const auto& target : targets)
    {
        SCOPED_TRACE(target.getFullPathName());
        const auto before = popupCount();
        bool completed = false;
        // The export is accepted although the target cannot be written: that shows only during the
        // render. The failure then comes as a popup and not through the completion, which is why
        // the test waits for the render to end.
        ASSERT_TRUE(manager.exportAudio(0, target, [&] { completed = true; }));
        ASSERT_TRUE(
            sample_test::waitUntil([&] { return !manager.getOfflineProcessor().isRendering(); }, 20000));
        EXPECT_EQ(popupCount(), before + 1);
        EXPECT_EQ(manager.getPopupController().getNewestPopup()->type, KXPopupType::audioMidiExportError);
        EXPECT_FALSE(completed);
        EXPECT_FALSE(target.exists());
    }
    readOnly.setReadOnly(false);
}

// The 24-bit file cannot hold a mix past full scale: such an export says so once, after the file is
// there, with the file and how far it went; a mix within full scale says nothing.
TEST_F(OfflineRender, MixPastFullScaleIsReportedOnceAfterTheFile)
{
    // A square wave at 0.8 in one file for both tracks. The two start on the same step with
    // opposite signs at no sample, so their peaks add up.
    juce::AudioBuffer<float> audio(1, 2000);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample(0, i, i % 2 == 0 ? 0.8f : -0.8f);
    const auto file = sample_test::writeWav(rig.temp.file("square.wav"), audio, rate);
    for (int t = 0; t < 2; ++t)
    {
        auto& track = rig.load(t, file);
        track.setStepActive(0, true);
        track.setStepVolume(0, 127);
    }

    struct Case
    {
        float volume;
        const char* says; // nothing when the mix stays within full scale
    };
    // At volume 1.0 the mix reaches 2 * 0.8 = 1.6, and 20 * log10(1.6) is 4.08, shown as +4.1
    // dBFS. At 0.6 it reaches 0.96 and stays below full scale.
    for (const auto& c : {Case{1.0f, "peaks at +4.1 dBFS"}, Case{0.6f, nullptr}})
    {
        SCOPED_TRACE(c.volume);
        for (int t = 0; t < 2; ++t)
            manager.getTrack(t)->setVolume(c.volume, true, false);
        const auto before = popupCount();
        const auto target = rig.temp.file("loud " + juce::String(c.volume) + ".wav");
        ASSERT_TRUE(exportAndWait(0, target));
        // The peak is that of the mix before it is limited to the range of the file: 1.6 in the
        // first case, while the file itself holds 1.0.
        EXPECT_NEAR(manager.getOfflineProcessor().getLastRenderPeak(), 2 * 0.8f * c.volume, 1e-5f);
        const auto written = readWav(target).audio.getMagnitude(0, 0, 3 * stepSamples);
        if (c.says == nullptr)
        {
            EXPECT_EQ(popupCount(), before);
            EXPECT_NEAR(written, 2 * 0.8f * c.volume, 1e-5f);
            continue;
        }
        EXPECT_NEAR(written, 1.0f, 1e-5f) << "the file holds the clipped mix";
        ASSERT_EQ(popupCount(), before + 1);
        const auto* popup = manager.getPopupController().getNewestPopup();
        EXPECT_EQ(popup->type, KXPopupType::emptyWarning);
        EXPECT_TRUE(popup->message.contains(c.says)) << popup->message;
        EXPECT_TRUE(popup->message.contains(target.getFileName())) << popup->message;
        EXPECT_EQ(popupCount(), before + 1) << "said once";
    }
}

TEST_F(OfflineRender, UnnamedExportGoesToTheExportedLoopsFolder)
{
    const juce::File library = rig.temp.dir.getChildFile("library");
    // Has to stay in scope for both exports, or they would go to the user's own library folder.
    const KXLibraryLocations::ScopedDefaultLibraryFolderOverride redirect(library);
    auto& track = rig.load(0, burst("a.wav", 2000, 5));
    track.setStepActive(0, true);

    // An empty file leaves the name to the manager. The second export follows at once and probably
    // falls into the same second, where only a counter keeps it from the name of the first.
    ASSERT_TRUE(exportAndWait(0, {}));
    ASSERT_TRUE(exportAndWait(0, {}));
    const auto exported =
        library.getChildFile("Exported Loops").findChildFiles(juce::File::findFiles, false, "loop_*.wav");
    EXPECT_EQ(exported.size(), 2) << "two exports within a second keep both files";
}

namespace
{
// The WAV format, whose reader opening hangs once armed until released: a file on a hung network
// mount. Before that it reads as usual, so a track loads its sample first.
class HangingWav : public juce::WavAudioFormat
{
public:
    // Shared by the test and the format through a shared_ptr, because a thread left behind may
    // still be waiting on it when the manager that owned the format has gone.
    struct Gate
    {
        std::atomic<bool> armed{false};
        // Both events are of the kind that stays set once signalled, so a wait that begins after
        // the signal passes at once, and so does every further one.
        juce::WaitableEvent entered{true}, released{true};
    };

    explicit HangingWav(std::shared_ptr<Gate> g) : gate(std::move(g)) {}

    juce::AudioFormatReader* createReaderFor(juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        if (!gate->armed)
            return juce::WavAudioFormat::createReaderFor(stream, deleteStreamIfOpeningFails);
        // Signalled before the wait, so the test knows that the thread is inside the read before
        // it cancels.
        gate->entered.signal();
        gate->released.wait();
        // Ends like an opening that failed: the stream is deleted if the caller asked for that,
        // and null tells it that there is no reader.
        if (deleteStreamIfOpeningFails)
            delete stream;
        return nullptr;
    }

private:
    std::shared_ptr<Gate> gate;
};
} // namespace

// A render stuck opening its sample holds up neither a cancel nor the instrument's teardown: its
// thread is left behind, ends by itself once the read returns, and leaves no file.
TEST(OfflineRenderTeardown, ARenderStuckInAReadIsLeftBehind)
{
    for (const bool tearDown : {false, true})
    {
        SCOPED_TRACE(tearDown ? "teardown" : "cancel");
        sample_test::TempFolder temp;
        KXPlayhead transport;
        transport.sampleRate = rate;
        transport.updateStepLengths();
        auto gate = std::make_shared<HangingWav::Gate>();
        auto manager = std::make_unique<KXManager>(transport);
        // With the other formats gone, every file goes through the hanging one. This has to happen
        // before the sample is loaded.
        manager->getFormats().clearFormats();
        manager->getFormats().registerFormat(new HangingWav(gate), true);

        juce::AudioBuffer<float> audio(1, 2000);
        audio.clear();
        audio.setSample(0, 0, 0.5f);
        auto& track = *manager->getTrack(0);
        track.getSample().loadFile(vek::File(sample_test::writeWav(temp.file("a.wav"), audio, rate)), false);
        // The load uses the same format, so the gate may be armed only after it has finished;
        // armed earlier, it would hold up the load instead of the render.
        ASSERT_TRUE(sample_test::waitUntil([&] { return track.getSample().isLoaded(); }));
        track.setStepActive(0, true);

        gate->armed = true;
        const auto folder = temp.dir.getChildFile("out");
        ASSERT_TRUE(folder.createDirectory());
        ASSERT_TRUE(manager->exportAudio(1, folder.getChildFile("stuck.wav"), [] { FAIL(); }));
        // Without this the cancel could come before the render opens its sample, and no thread
        // would be stuck.
        ASSERT_TRUE(gate->entered.wait(10000));
        // The count is for the whole process, so the checks below compare with this value and not
        // with zero.
        const int before = vek::ThreadPool::getNumLeftBehind();

        // The watchdog releases the read if the cancel or the teardown hangs.
        std::atomic<bool> returned{false}, watchdogFired{false};
        // Gives the cancel or the teardown 3,000 * 10 ms = 30 seconds. It then opens the gate, so
        // a hang becomes a failed test and not one that never ends.
        std::thread watchdog(
            [&]
            {
                for (int i = 0; i < 3000 && !returned; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (!returned)
                {
                    watchdogFired = true;
                    gate->released.signal();
                }
            });
        if (tearDown)
            manager.reset();
        else
            manager->getOfflineProcessor().cancelRender();
        returned = true;
        // Joined before the first ASSERT that follows, since leaving the scope with a thread that
        // can still be joined would end the whole process.
        watchdog.join();
        ASSERT_FALSE(watchdogFired) << "waited for the stuck render";
        // The one more is the render's thread, given up while it still waits at the gate.
        EXPECT_EQ(vek::ThreadPool::getNumLeftBehind(), before + 1);
        if (!tearDown)
        {
            EXPECT_FALSE(manager->getOfflineProcessor().isRendering());
            EXPECT_FALSE(transport.rendering);
        }

        // Only now does the read return. The thread has to finish without its manager in the
        // teardown case, and the count falls back once it has.
        gate->released.signal();
        EXPECT_TRUE(sample_test::waitUntil([&] { return vek::ThreadPool::getNumLeftBehind() == before; }, 20000));
        // The condition is never true, so this is a plain wait of 50 ms in which a late file or a
        // late completion would still show up.
        sample_test::waitUntil([] { return false; }, 50);
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 0) << "neither the file nor its temporary";
    }
}
