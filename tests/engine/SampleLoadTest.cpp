// Loading sample files on the model's pool, installing them on the message thread, reporting what
// cannot be loaded, and the sound parameters of a live sample.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "engine/SampleTestAudio.h"
#include "engine/track/KXAudioSource.h"
#include "engine/track/KXPlayhead.h"
#include "engine/track/KXSample.h"
#include "state/KXManager.h"
#include "support/DecodedAudio.h"
#include "support/ThreadPool.h"
#include "testing/AllocationCounter.h"
#include "testing/HeldPool.h"

using namespace sample_test;

namespace
{
struct Recorder : KXSample::Listener
{
    void sampleFileChanged(KXSample& s) override
    {
        events.push_back("file");
        fileDuringCall = s.getFile();
        allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }
    void startPositionChanged(KXSample&) override { events.push_back("start"); }
    void endPositionChanged(KXSample&) override { events.push_back("end"); }
    void fadeInChanged(KXSample&) override { events.push_back("fadeIn"); }
    void fadeOutChanged(KXSample&) override { events.push_back("fadeOut"); }
    void lockParamsChanged(KXSample&) override { events.push_back("lock"); }
    void reverseChanged(KXSample&) override { events.push_back("reverse"); }

    int count(const std::string& e) const { return (int)std::count(events.begin(), events.end(), e); }

    std::vector<std::string> events;
    vek::File fileDuringCall;
    bool allOnMessageThread = true;
};

class SampleLoadTest : public ::testing::Test
{
protected:
    SampleLoadTest()
    {
        sample = std::make_unique<KXSample>(manager.getFormats(), 3, nullptr, manager);
        sample->listeners.add(&recorder);
        fileA = vek::File(writeWav(temp.file("kick.wav"), impulse(1000)));
        fileB = vek::File(writeWav(temp.file("snare.wav"), constant(3000, 0.5f, 2), 48000.0, 24));
    }
    ~SampleLoadTest() override
    {
        sample->listeners.remove(&recorder);
        sample.reset();
        // Let posted messages of the test run out while the model still exists.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }

    // Waits until the pool is idle and every posted message has been handled.
    void settle()
    {
        ASSERT_TRUE(waitUntil([this] { return manager.getPool().getNumJobs() == 0; }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    }

    bool loadAndWait(const vek::File& f)
    {
        const int before = recorder.count("file");
        sample->loadFile(f, false);
        return waitUntil([&] { return recorder.count("file") > before; });
    }

    // The missing-samples report once it lists what is expected (it is posted; under load one
    // short pass of the message loop may not reach it), or what it lists when the wait ends.
    juce::StringArray missingFilesOnceReported(const juce::String& expected)
    {
        waitUntil([&] { return missingFiles() == juce::StringArray(expected); });
        return missingFiles();
    }

    // The paths listed by the queued missing-samples report.
    juce::StringArray missingFiles()
    {
        for (auto& p : manager.getPopupController().getPendingPopups())
            if (p->type == KXPopupType::missingSamples)
                return juce::StringArray::fromLines(p->fileList);
        return {};
    }

    void dismissPopups()
    {
        auto& popups = manager.getPopupController();
        while (auto* p = popups.getNewestPopup())
            popups.answer(p->id, 0);
    }

    TempFolder temp;
    KXPlayhead transport;
    KXManager manager{transport};
    std::unique_ptr<KXSample> sample;
    Recorder recorder;
    vek::File fileA, fileB;
};
} // namespace

TEST_F(SampleLoadTest, LoadsOnThePoolAndInstallsOnTheMessageThread)
{
    sample->loadFile(fileB, false);
    EXPECT_EQ(recorder.count("file"), 0); // told only once the message loop runs
    ASSERT_TRUE(waitUntil([this] { return recorder.count("file") == 1; }));

    EXPECT_TRUE(recorder.allOnMessageThread);
    EXPECT_TRUE(sample->isLoaded());
    EXPECT_EQ(sample->getFile(), fileB);
    EXPECT_EQ(sample->getName(), "snare");
    EXPECT_EQ(sample->getLengthInSamples(), 3000);
    EXPECT_EQ(sample->getNumChannels(), 2);
    EXPECT_DOUBLE_EQ(sample->getFileSampleRate(), 48000.0);
    EXPECT_TRUE(missingFiles().isEmpty());

    // The installed file plays.
    KXAudioSource voice(*sample);
    voice.prepareToPlay(256, 48000.0);
    sample->restartHit();
    voice.startHit(1.0, 1.0f, 0.0f);
    juce::AudioBuffer<float> block(2, 256);
    block.clear();
    voice.getNextAudioBlock(juce::AudioSourceChannelInfo(&block, 0, 256));
    EXPECT_NEAR(block.getSample(1, 100), 0.5f, 1e-4f);
}

TEST_F(SampleLoadTest, UserFileIsHandedToTheLibraryOnceLoaded)
{
    std::vector<vek::File> handed;
    sample->onUserFileLoaded = [&](const vek::File& f) { handed.push_back(f); };
    sample->loadFile(fileA, true);
    ASSERT_TRUE(waitUntil([this] { return recorder.count("file") == 1; }));
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], fileA);
    EXPECT_TRUE(sample->getIsUserFile());

    ASSERT_TRUE(loadAndWait(fileB));
    EXPECT_EQ(handed.size(), 1u);
}

TEST_F(SampleLoadTest, MissingFileIsReportedAndThePreviousSoundStays)
{
    ASSERT_TRUE(loadAndWait(fileA));
    const auto missing = vek::File(temp.file("nowhere.wav"));
    for (const auto& f : {missing, vek::File()})
        sample->loadFile(f, false);
    settle();

    EXPECT_EQ(missingFilesOnceReported(missing.file.getFullPathName()),
              juce::StringArray(missing.file.getFullPathName()));
    EXPECT_EQ(recorder.count("file"), 1);
    EXPECT_TRUE(sample->isLoaded());
    EXPECT_EQ(sample->getFile(), fileA);
}

TEST_F(SampleLoadTest, UnreadableFileIsReportedAndTheSampleEndsEmpty)
{
    const auto corrupt = temp.file("broken.wav");
    corrupt.replaceWithText("RIFF\x10\x00\x00\x00WAVEjunk that is no audio");
    const auto foreign = temp.file("notes.xyz");
    foreign.replaceWithText("not a sound");

    for (const auto& bad : {corrupt, foreign})
    {
        ASSERT_TRUE(loadAndWait(fileA));
        ASSERT_TRUE(loadAndWait(vek::File(bad)));
        settle();

        EXPECT_EQ(recorder.fileDuringCall, vek::File(bad)); // still in place while listeners hear of it
        EXPECT_FALSE(sample->isLoaded());
        EXPECT_TRUE(sample->getFile().isEmpty());
        EXPECT_EQ(missingFilesOnceReported(bad.getFullPathName()), juce::StringArray(bad.getFullPathName()));
        dismissPopups();

        // A voice over the empty sample stays silent.
        KXAudioSource voice(*sample);
        voice.prepareToPlay(128, 44100.0);
        sample->restartHit();
        voice.startHit(1.0, 1.0f, 0.0f);
        juce::AudioBuffer<float> block(2, 128);
        block.clear();
        voice.getNextAudioBlock(juce::AudioSourceChannelInfo(&block, 0, 128));
        EXPECT_EQ(block.getMagnitude(0, 128), 0.0f);
    }
}

TEST_F(SampleLoadTest, LaterLoadWins)
{
    for (int round = 0; round < 8; ++round)
    {
        sample->loadFile(fileA, false);
        sample->loadFile(fileB, false);
        if (round % 2 == 1)
            sample->loadFile(fileA, false);
        settle();
        const auto& expected = round % 2 == 1 ? fileA : fileB;
        ASSERT_TRUE(sample->isLoaded()) << round;
        ASSERT_EQ(sample->getFile(), expected) << round;
        ASSERT_EQ(sample->getName(), expected.file.getFileNameWithoutExtension()) << round;
    }
}

TEST_F(SampleLoadTest, TheLoadedFileIsNotLoadedAgain)
{
    ASSERT_TRUE(loadAndWait(fileA));
    sample->loadFile(fileA, false);
    settle();
    EXPECT_EQ(recorder.count("file"), 1);
    EXPECT_TRUE(sample->isLoaded());
}

TEST_F(SampleLoadTest, ClearFileEmptiesALoadedSampleAndResetsItsSound)
{
    ASSERT_TRUE(loadAndWait(fileA));
    sample->setStartPosition(0.2, juce::sendNotificationAsync);
    sample->setFadeIn(0.3);
    recorder.events.clear();

    sample->clearFile();
    EXPECT_FALSE(sample->isLoaded());
    EXPECT_TRUE(sample->getFile().isEmpty());
    EXPECT_EQ(sample->getStartPosition(), 0.0);
    EXPECT_EQ(sample->getFadeIn(), 0.0);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start", "end", "fadeIn", "fadeOut", "file"}));

    recorder.events.clear();
    sample->clearFile(); // nothing loaded: nothing to tell
    settle();
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(SampleLoadTest, ClearDuringALoadEndsEmpty)
{
    sample->loadFile(fileB, false);
    sample->clearFile();
    settle();
    EXPECT_FALSE(sample->isLoaded());
    EXPECT_TRUE(sample->getFile().isEmpty());
}

// Generation and MIDI learn load files on the audio thread. There the call must neither wait nor
// allocate, and what the caller does next (here: set the region) must survive the load.
TEST_F(SampleLoadTest, LoadFromAnotherThreadKeepsLaterChangesAndDoesNotAllocate)
{
    ASSERT_TRUE(loadAndWait(fileA));
    size_t allocations = 1;
    std::thread audio(
        [&]
        {
            testing_support::ScopedAllocationCount count;
            sample->loadFile(fileB, false);
            allocations = count.count();
            sample->setStartPosition(0.3, juce::dontSendNotification);
            sample->setEndPosition(0.6, juce::dontSendNotification);
        });
    audio.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_TRUE(sample->isLoaded()); // plays on until the message thread has checked the new file

    ASSERT_TRUE(waitUntil([this] { return sample->isLoaded() && recorder.count("file") == 2; }));
    EXPECT_EQ(sample->getFile(), fileB);
    EXPECT_DOUBLE_EQ(sample->getStartPosition(), 0.3);
    EXPECT_DOUBLE_EQ(sample->getEndPosition(), 0.6);
}

TEST_F(SampleLoadTest, ClearFromAnotherThreadWinsOverAnEarlierLoad)
{
    std::thread audio(
        [&]
        {
            sample->loadFile(fileB, false);
            sample->clearFile();
        });
    audio.join();
    settle();
    EXPECT_FALSE(sample->isLoaded());
    EXPECT_TRUE(sample->getFile().isEmpty());
}

TEST_F(SampleLoadTest, MessagesForADestroyedSampleAreHarmless)
{
    for (int i = 0; i < 10; ++i)
    {
        auto doomed = std::make_unique<KXSample>(manager.getFormats(), 1, nullptr, manager);
        doomed->loadFile(i % 2 ? fileA : fileB, false);
        if (i > 4)
            juce::Thread::sleep(i);
        doomed.reset();
    }
    settle();
    EXPECT_TRUE(missingFiles().isEmpty());

    // The loads of unreadable files wait behind busy pool threads until their samples are gone: a
    // job that still reached its sample would report the file.
    auto& pool = manager.getPool();
    testing_support::HeldPool held(pool);
    ASSERT_TRUE(waitUntil([&] { return pool.getNumJobs() == pool.getNumThreads(); }));

    const auto broken = temp.file("broken.wav");
    ASSERT_TRUE(broken.replaceWithText("RIFF\x10\x00\x00\x00WAVEjunk that is no audio"));
    int queued = 0;
    for (int i = 0; i < 4; ++i)
    {
        auto doomed = std::make_unique<KXSample>(manager.getFormats(), 1, nullptr, manager);
        doomed->loadFile(vek::File(broken), false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        queued = pool.getNumJobs() - pool.getNumThreads();
        doomed.reset();
    }
    EXPECT_GT(queued, 0) << "the loads waited for the pool";
    held.letGo();
    settle();
    EXPECT_TRUE(missingFiles().isEmpty()) << "a load reported for a sample that was gone";
}

TEST_F(SampleLoadTest, LockedParametersSurviveANewFile)
{
    ASSERT_TRUE(loadAndWait(fileA));
    sample->setStartPosition(0.1, juce::dontSendNotification);
    sample->setEndPosition(0.9, juce::dontSendNotification);
    sample->setFadeIn(0.2);
    sample->setLockParams(true);
    ASSERT_TRUE(loadAndWait(fileB));
    EXPECT_DOUBLE_EQ(sample->getStartPosition(), 0.1);
    EXPECT_DOUBLE_EQ(sample->getEndPosition(), 0.9);
    EXPECT_DOUBLE_EQ(sample->getFadeIn(), 0.2);

    sample->setLockParams(false);
    ASSERT_TRUE(loadAndWait(fileA));
    EXPECT_DOUBLE_EQ(sample->getStartPosition(), 0.0);
    EXPECT_DOUBLE_EQ(sample->getEndPosition(), 1.0);
    EXPECT_DOUBLE_EQ(sample->getFadeIn(), 0.0);
}

TEST_F(SampleLoadTest, RegionSettersClampAndAlwaysNotify)
{
    struct Case
    {
        double startBefore, endBefore;
        bool setStart;
        double value, expected;
    };
    for (auto c : {Case{0.0, 1.0, true, -0.5, 0.0}, Case{0.0, 0.6, true, 0.8, 0.6},
                   Case{0.0, 1.0, false, 1.5, 1.0}, Case{0.3, 1.0, false, 0.1, 0.3}})
    {
        sample->setEndPosition(1.0, juce::dontSendNotification);
        sample->setStartPosition(c.startBefore, juce::dontSendNotification);
        sample->setEndPosition(c.endBefore, juce::dontSendNotification);
        if (c.setStart)
            sample->setStartPosition(c.value, juce::dontSendNotification);
        else
            sample->setEndPosition(c.value, juce::dontSendNotification);
        EXPECT_DOUBLE_EQ(c.setStart ? sample->getStartPosition() : sample->getEndPosition(), c.expected);
    }
    EXPECT_TRUE(recorder.events.empty());

    sample->setStartPosition(sample->getStartPosition(), juce::sendNotificationAsync);
    sample->setEndPosition(sample->getEndPosition(), juce::sendNotification);
    sample->setReverse(false);
    sample->setLockParams(false);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start", "end"}));
}

TEST_F(SampleLoadTest, FadesPushEachOtherAndRespectTheLock)
{
    sample->setFadeOut(0.5);
    recorder.events.clear();
    sample->setFadeIn(0.7);
    EXPECT_DOUBLE_EQ(sample->getFadeOut(), 0.3);
    EXPECT_DOUBLE_EQ(sample->getFadeIn(), 0.7);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"fadeOut", "fadeIn"}));

    sample->setLockParams(true);
    recorder.events.clear();
    sample->setFadeIn(0.1);
    sample->setFadeOut(0.1);
    sample->resetParams();
    EXPECT_DOUBLE_EQ(sample->getFadeIn(), 0.7);
    EXPECT_DOUBLE_EQ(sample->getFadeOut(), 0.3);
    EXPECT_TRUE(recorder.events.empty());

    sample->setLockParams(false);
    sample->setReverse(true);
    recorder.events.clear();
    sample->resetParams();
    EXPECT_DOUBLE_EQ(sample->getFadeIn(), 0.0);
    EXPECT_TRUE(sample->isReversed()); // reverse is not a reset parameter
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start", "end", "fadeIn", "fadeOut"}));
}

TEST_F(SampleLoadTest, WaveformFollowsTheLoadedFile)
{
    auto& waveform = sample->getWaveform();
    ASSERT_TRUE(loadAndWait(fileA));
    waveform.setZoomLeft(20, false);
    ASSERT_TRUE(loadAndWait(fileB));
    EXPECT_TRUE(waitUntil([&] { return waveform.isFullyLoaded() && waveform.getTotalLength() > 0.0; }));
    EXPECT_EQ(waveform.getNumChannels(), 2);
    EXPECT_EQ(waveform.getZoomLeft(), 0); // the release before the load resets the zoom
}

// Off the message thread the existence check waits for the message thread; until then, and for
// good when the file is missing, the loaded sound plays on with its parameters.
TEST_F(SampleLoadTest, MissingFileFromAnotherThreadKeepsTheLoadedSound)
{
    auto& track = *manager.getTrack(5);
    auto& trackSample = track.getSample();
    trackSample.loadFile(fileA, false);
    ASSERT_TRUE(waitUntil([&] { return trackSample.isLoaded(); }));
    trackSample.setStartPosition(0.25, juce::sendNotificationAsync);
    trackSample.setFadeOut(0.5);
    track.setTune(7);
    track.setFilterActive(true, false, true);

    const auto missing = vek::File(temp.file("gone.wav"));
    std::thread audio([&] { trackSample.loadFile(missing, false); });
    audio.join();
    EXPECT_TRUE(trackSample.isLoaded());
    settle();

    EXPECT_EQ(missingFilesOnceReported(missing.file.getFullPathName()),
              juce::StringArray(missing.file.getFullPathName()));
    EXPECT_TRUE(trackSample.isLoaded());
    EXPECT_EQ(trackSample.getFile(), fileA);
    EXPECT_DOUBLE_EQ(trackSample.getStartPosition(), 0.25);
    EXPECT_DOUBLE_EQ(trackSample.getFadeOut(), 0.5);
    EXPECT_EQ(track.getTune(), 7);
    EXPECT_TRUE(track.isFilterActive());

    // A usable file from another thread replaces it, and what was set after the call stays.
    std::thread other(
        [&]
        {
            trackSample.loadFile(fileB, false);
            track.setTune(3);
        });
    other.join();
    ASSERT_TRUE(waitUntil([&] { return trackSample.isLoaded() && trackSample.getFile() == fileB; }));
    settle();
    EXPECT_EQ(track.getTune(), 3);
    EXPECT_DOUBLE_EQ(trackSample.getStartPosition(), 0.0);
    EXPECT_FALSE(track.isFilterActive());
}

// MIDI learn changes the sound and clears files from the audio thread.
TEST_F(SampleLoadTest, SettersAndClearFromAnotherThreadDoNotAllocate)
{
    ASSERT_TRUE(loadAndWait(fileA));
    recorder.events.clear();
    size_t allocations = 1;
    std::thread audio(
        [&]
        {
            testing_support::ScopedAllocationCount count;
            sample->setStartPosition(0.5, juce::sendNotificationAsync);
            sample->setFadeIn(0.1);
            sample->setReverse(true);
            sample->clearFile();
            allocations = count.count();
        });
    audio.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_FALSE(sample->isLoaded());
    settle();
    // The calls were queued on the other thread; a loaded machine delivers them late.
    waitUntil([&] { return recorder.events.size() >= 8; });
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start", "fadeIn", "reverse", "start", "end",
                                                         "fadeIn", "fadeOut", "file"}));
    EXPECT_TRUE(sample->getWaveform().getZoomRight() == 100);
}

// A new file brings the track's tune and filter back to their defaults unless the sound is locked.
TEST_F(SampleLoadTest, ReleasingResetsTheTracksSoundUnlessLocked)
{
    auto& track = *manager.getTrack(2);
    auto& trackSample = track.getSample();
    auto setSound = [&]
    {
        track.setTune(5);
        track.setFilterActive(true, false, true);
        track.setFilterFrequency(900.0f, false, true);
        track.setFilterType(FilterHighPass, false);
    };

    trackSample.loadFile(fileA, false);
    ASSERT_TRUE(waitUntil([&] { return trackSample.isLoaded(); }));
    setSound();
    trackSample.loadFile(fileB, false);
    EXPECT_EQ(track.getTune(), 0);
    EXPECT_FALSE(track.isFilterActive());
    EXPECT_FLOAT_EQ(track.getFilterFrequency(), 150.0f);
    EXPECT_EQ(track.getFilterType(), FilterLowPass);

    ASSERT_TRUE(waitUntil([&] { return trackSample.isLoaded(); }));
    setSound();
    trackSample.setLockParams(true);
    trackSample.clearFile();
    EXPECT_EQ(track.getTune(), 5);
    EXPECT_TRUE(track.isFilterActive());
    settle();
}

// Decoded audio never reaches the mix as NaN, infinity or a blast far above full scale.
TEST_F(SampleLoadTest, NonFiniteAndHugeDecodedSamplesAreTamedAtLoad)
{
    juce::AudioBuffer<float> wild(2, 4096);
    const float values[] = {std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            3.0e38f,
                            -3.0e38f,
                            0.25f};
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            wild.setSample(ch, i, values[(i + ch) % 6]);
    ASSERT_TRUE(loadAndWait(vek::File(writeWav(temp.file("wild.wav"), wild, 44100.0, 32))));
    ASSERT_TRUE(sample->isLoaded());

    KXAudioSource voice(*sample);
    voice.prepareToPlay(512, 44100.0);
    sample->restartHit();
    voice.startHit(1.0, 1.0f, 0.0f);
    juce::AudioBuffer<float> block(2, 512);
    bool sawQuarter = false;
    for (int b = 0; b < 8; ++b)
    {
        block.clear();
        voice.getNextAudioBlock(juce::AudioSourceChannelInfo(&block, 0, 512));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const float x = block.getSample(ch, i);
                ASSERT_TRUE(std::isfinite(x)) << "block " << b << " sample " << i;
                ASSERT_LE(std::abs(x), vek::maxDecodedPeak);
                sawQuarter = sawQuarter || x == 0.25f;
            }
    }
    EXPECT_TRUE(sawQuarter) << "ordinary samples pass unchanged";
}

// A file longer than the decoding limit is refused before anything is allocated, and reported.
TEST_F(SampleLoadTest, AFileBeyondTheDecodingLimitIsRefusedAndReported)
{
    // A 16-bit mono WAV whose data claims one frame more than the limit; sparse, so it takes no disk.
    const auto huge = temp.file("huge.wav");
    {
        const auto frames = (uint32_t)(vek::maxDecodedFrames + 1);
        const uint32_t dataBytes = frames * 2;
        juce::MemoryOutputStream header;
        header.write("RIFF", 4);
        header.writeInt((int)(36 + dataBytes));
        header.write("WAVEfmt ", 8);
        header.writeInt(16);
        header.writeShort(1);   // PCM
        header.writeShort(1);   // mono
        header.writeInt(44100); // rate
        header.writeInt(88200); // bytes per second
        header.writeShort(2);   // block align
        header.writeShort(16);  // bits
        header.write("data", 4);
        header.writeInt((int)dataBytes);
        ASSERT_TRUE(huge.replaceWithData(header.getData(), header.getDataSize()));
        ASSERT_EQ(::truncate(huge.getFullPathName().toRawUTF8(), (off_t)(header.getDataSize() + dataBytes)),
                  0);
    }

    ASSERT_TRUE(loadAndWait(fileA));
    ASSERT_TRUE(loadAndWait(vek::File(huge)));
    settle();
    EXPECT_FALSE(sample->isLoaded());
    EXPECT_EQ(missingFilesOnceReported(huge.getFullPathName()), juce::StringArray(huge.getFullPathName()));
}

// A named pipe is no sample: it is reported at once, the loaded sound stays, and nothing waits on it.
TEST_F(SampleLoadTest, ANamedPipeIsRefusedWithoutOpeningIt)
{
    const auto pipe = temp.file("pipe.wav");
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE(loadAndWait(fileA));

    sample->loadFile(vek::File(pipe), false);
    settle();
    EXPECT_EQ(missingFilesOnceReported(pipe.getFullPathName()), juce::StringArray(pipe.getFullPathName()));
    EXPECT_TRUE(sample->isLoaded());
    EXPECT_EQ(sample->getFile(), fileA);

    // Straight to a load job, as a load from another thread gets there: it refuses the pipe too.
    dismissPopups();
    auto& track = *manager.getTrack(1);
    std::thread other([&] { track.getSample().loadFile(vek::File(pipe), false); });
    other.join();
    settle();
    EXPECT_EQ(missingFilesOnceReported(pipe.getFullPathName()), juce::StringArray(pipe.getFullPathName()));
}

namespace
{
// A decoder whose opening never returns until released: a read on a hung network mount.
class HangingFormat : public juce::AudioFormat
{
public:
    struct Gate
    {
        juce::WaitableEvent entered{true}, released{true};
    };

    explicit HangingFormat(std::shared_ptr<Gate> g)
        : juce::AudioFormat("Hanging", ".hang"), gate(std::move(g))
    {
    }

    juce::Array<int> getPossibleSampleRates() override { return {44100}; }
    juce::Array<int> getPossibleBitDepths() override { return {16}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }

    juce::AudioFormatReader* createReaderFor(juce::InputStream* stream,
                                             bool deleteStreamIfOpeningFails) override
    {
        gate->entered.signal();
        gate->released.wait();
        if (deleteStreamIfOpeningFails)
            delete stream;
        return nullptr;
    }

    juce::AudioFormatWriter* createWriterFor(juce::OutputStream*, double, unsigned int, int,
                                             const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    std::shared_ptr<Gate> gate;
};
} // namespace

// Tearing the instrument down never waits for good on a load stuck in the kernel: the job is left
// behind, keeps the decoders it uses, and finds its sample gone once the call returns.
TEST(SampleTeardown, ALoadStuckInAReadNeverHoldsUpTheInstrumentsTeardown)
{
    TempFolder temp;
    KXPlayhead transport;
    auto gate = std::make_shared<HangingFormat::Gate>();
    auto manager = std::make_unique<KXManager>(transport);
    manager->getFormats().registerFormat(new HangingFormat(gate), false);

    const auto file = temp.file("stuck.hang");
    ASSERT_TRUE(file.replaceWithText("not audio"));
    manager->getTrack(0)->getSample().loadFile(vek::File(file), false);
    ASSERT_TRUE(gate->entered.wait(10000));
    const int before = vek::ThreadPool::getNumLeftBehind();

    // The model goes on the message thread; the watchdog releases the read if teardown hangs.
    std::atomic<bool> tornDown{false}, watchdogFired{false};
    std::thread watchdog(
        [&]
        {
            for (int i = 0; i < 3000 && !tornDown; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!tornDown)
            {
                watchdogFired = true;
                gate->released.signal();
            }
        });
    manager.reset();
    tornDown = true;
    watchdog.join();
    ASSERT_FALSE(watchdogFired) << "teardown waited for the stuck load";
    EXPECT_EQ(vek::ThreadPool::getNumLeftBehind(), before + 1);

    gate->released.signal();
    EXPECT_TRUE(waitUntil([&] { return vek::ThreadPool::getNumLeftBehind() == before; }, 20000));
}

namespace
{
// The WAV format, counting the readers it is asked for.
class CountingWav : public juce::WavAudioFormat
{
public:
    explicit CountingWav(std::shared_ptr<std::atomic<int>> count) : opened(std::move(count)) {}

    juce::AudioFormatReader* createReaderFor(juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        ++*opened;
        return juce::WavAudioFormat::createReaderFor(stream, deleteStreamIfOpeningFails);
    }

private:
    std::shared_ptr<std::atomic<int>> opened;
};
} // namespace

// The thumbnail is drawn from the decoded audio: once the load has read the file nothing opens it
// again, so a file that hangs later (a mount gone stale) holds up neither the message thread nor the
// thumbnail's thread, which teardown waits for.
TEST(SampleTeardown, TheThumbnailIsDrawnWithoutReadingTheFileAgain)
{
    TempFolder temp;
    KXPlayhead transport;
    auto opened = std::make_shared<std::atomic<int>>(0);
    auto manager = std::make_unique<KXManager>(transport);
    manager->getFormats().clearFormats();
    manager->getFormats().registerFormat(new CountingWav(opened), true);

    juce::AudioBuffer<float> audio(2, 48000);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        audio.setSample(0, i, 0.5f * std::sin(0.01f * (float)i));
        audio.setSample(1, i, -0.25f);
    }
    auto& sample = manager->getTrack(0)->getSample();
    sample.loadFile(vek::File(writeWav(temp.file("tone.wav"), audio, 48000.0)), false);
    auto& waveform = sample.getWaveform();
    ASSERT_TRUE(waitUntil([&] { return sample.isLoaded() && waveform.isFullyLoaded() && waveform.getTotalLength() > 0; }));

    EXPECT_EQ(opened->load(), 1) << "the load job's read only";
    EXPECT_EQ(waveform.getNumChannels(), 2);
    EXPECT_NEAR(waveform.getTotalLength(), 1.0, 1.0e-6);
    float low = 0.0f, high = 0.0f;
    waveform.getApproximateMinMax(0.0, 1.0, 0, low, high);
    EXPECT_NEAR(high, 0.5f, 0.01f);
    EXPECT_NEAR(low, -0.5f, 0.01f);
    waveform.getApproximateMinMax(0.0, 1.0, 1, low, high);
    EXPECT_NEAR(low, -0.25f, 0.01f);

    manager.reset();
}

// A header's sample rate is not trusted: far beyond what audio uses, it would make every voice read
// thousands of samples per output sample. Such a file is refused like an unreadable one, and the
// report names the rate; the highest rate in use still loads.
TEST_F(SampleLoadTest, ASampleRateOutsideTheUsableRangeIsRefusedAndNamed)
{
    for (juce::String rate : {"200000000", "400000", "500"})
    {
        dismissPopups();
        ASSERT_TRUE(loadAndWait(fileA));
        const auto liar = writeWav(temp.file("liar.wav"), constant(1000, 0.5f), rate.getDoubleValue(), 16);
        ASSERT_TRUE(loadAndWait(vek::File(liar)));
        settle();
        EXPECT_FALSE(sample->isLoaded()) << rate;
        const auto expected =
            liar.getFullPathName() + " (sample rate " + rate + " Hz is outside 1000 to 384000 Hz)";
        EXPECT_EQ(missingFilesOnceReported(expected), juce::StringArray(expected));
    }

    dismissPopups();
    const auto highest = writeWav(temp.file("highest.wav"), constant(1000, 0.5f), 384000.0, 16);
    ASSERT_TRUE(loadAndWait(vek::File(highest)));
    settle();
    EXPECT_TRUE(sample->isLoaded());
    EXPECT_EQ(sample->getFileSampleRate(), 384000.0);
    EXPECT_TRUE(missingFiles().isEmpty());
}
