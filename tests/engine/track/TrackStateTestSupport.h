/*
 * Turns a track's state into documents and back, and into text that tests can compare.
 * trackDocument writes one object under the key of a track index, savedTrack fills that object
 * from a live track, and loadTrack reads it back under the index of the receiving track. The
 * describe functions flatten records and dice into strings. The fixture puts a temporary sample
 * library under the model of its base class; a test starts a load, lets it settle, then inspects
 * the track or the queued popups.
 */
#pragma once

#include <functional>
#include <sstream>
#include <string>

#include "TrackTestSupport.h"
#include "engine/SampleTestAudio.h"
#include "engine/track/KXTrackStateRecord.h"
#include "library/KXLibraryLocations.h"
#include "support/documents/Documents.h"

namespace trackstate_testing
{
using vek::key;

inline uint32_t trackKey(int n)
{
    return vek::indexedKey("track", (unsigned)n);
}

// A document whose root holds the object "track-n", written by fill.
inline juce::MemoryBlock trackDocument(int n, const std::function<void(vek::Writer&)>& fill)
{
    juce::MemoryBlock block;
    // EXPECT_TRUE records a failed write without stopping, so the block is returned either way and
    // the test goes on.
    EXPECT_TRUE(vek::writeDocument(block,
                                   [&](vek::Writer& root)
                                   {
                                       auto object = root.object(trackKey(n));
                                       fill(object);
                                   }));
    return block;
}

// The key comes from the track's own index, so loadTrack finds the object only through a track
// with the same index, for example track 2 of a second model.
inline juce::MemoryBlock savedTrack(KXTrack& track)
{
    return trackDocument(track.getIndex(), [&](vek::Writer& w) { track.saveState(w); });
}

// Opens the document and loads the track's object into the track, as the instrument model does.
inline void loadTrack(KXTrack& track, const juce::MemoryBlock& document, LoadingMode mode)
{
    // With false the stream reads the caller's bytes in place. The block has to stay unchanged
    // until loadState returns.
    juce::MemoryInputStream in(document, false);
    vek::Reader root(in);
    track.loadState(root.object(trackKey(track.getIndex())), mode);
}

// The two halves of a record as text, so that a mismatch shows which value differs.
inline std::string describeSound(const KXTrackStateRecord& r)
{
    std::ostringstream s;
    // Floating-point values print with the stream's default six significant digits, so 0.1234567
    // and 0.1234568 both read 0.123457 and compare equal here.
    s << "sample=" << r.sample << " region=" << r.startPosition << ".." << r.endPosition
      << " fades=" << r.fadeIn << "/" << r.fadeOut << " reverse=" << r.reverse
      << " sampleLock=" << r.lockSampleParams << " filter=" << r.filterActive << "/" << r.filterFrequency
      << "/" << r.filterResonance << "/" << (int)r.filterType << " tune=" << r.tune;
    return s.str();
}

inline std::string describePattern(const KXTrackStateRecord& r)
{
    std::ostringstream s;
    // Byte-sized integers stream as characters, so the casts to int are what makes them readable
    // numbers.
    s << "mute=" << r.mute << " solo=" << r.solo << " lock=" << r.lockTrack << " q=" << (int)r.quantization
      << " shuffle=" << r.shuffle << " volume=" << r.volume << " pan=" << (int)r.pan
      << " linear=" << r.linearGroup << " delay=" << r.delay << " choke=" << (int)r.chokeGroup
      << " infinity=" << r.infinity << "/" << r.infinityTimes << " bypass=" << r.bypassDensity << "/"
      << r.bypassPan << " icon=" << r.iconName << " colour=" << (int)r.colour
      << " range=" << (int)r.range.start << ".." << (int)r.range.end << " groups=";
    // Group values follow each other without a separator: 4, 4, 4, 4 reads groups=4444.
    for (auto g : r.beatGroups)
        s << (int)g;
    for (size_t k = 0; k < r.steps.size(); ++k)
    {
        // Each step gets its own line that starts with its index from 0, so a text mismatch points
        // straight at the step.
        const auto& st = r.steps[k];
        s << "\n"
          << k << ": " << st.active << " " << (int)st.density << " " << (int)st.pitch << " " << (int)st.flam
          << " " << (int)st.volume << " " << (int)st.pan << " " << st.lock << " " << (int)st.joinStart << ".."
          << (int)st.joinEnd;
    }
    return s.str();
}

inline std::string describeDice(const KXDice& d)
{
    std::ostringstream s;
    // Each lane gives two flags, a colon and its fixed value: locked, no fixed value active and a
    // stored 0.5 reads "10:0.5 ". The stored value is printed even while its flag is off.
    for (int lane = 0; lane < NumSequencerModes; ++lane)
        s << d.isLaneLocked((KXSequencerMode)lane) << d.isFixedValueActive((KXSequencerMode)lane) << ":"
          << d.getFixedValue((KXSequencerMode)lane) << " ";
    s << "root=" << (int)d.getScaleRoot() << " scale=" << d.getPitchScale().id
      << " range=" << d.isFixedPitchRangeActive() << d.getFixedPitchRange().getStart() << ".."
      << d.getFixedPitchRange().getEnd();
    return s.str();
}

// A model whose sample library lies in a temporary folder, with a few sample files in and beside it.
class TrackStateFixture : public track_testing::TrackFixture
{
protected:
    // The base class has already built the model when this runs, and the library override is in
    // force before the files are written. The three samples have different lengths, 800, 600 and
    // 500.
    TrackStateFixture()
    {
        kick = sample_test::writeWav(createdFile(library.getChildFile("Drums/Kick.wav")),
                                     sample_test::impulse(800));
        snare = sample_test::writeWav(createdFile(library.getChildFile("Snare.wav")),
                                      sample_test::constant(600, 0.25f));
        outside =
            sample_test::writeWav(createdFile(temp.file("Outside/Clap.wav")), sample_test::impulse(500));
    }

    // Runs before the members go, so load jobs finish while the temporary folder and the library
    // override still exist.
    ~TrackStateFixture() override
    {
        settle();
        dismissPopups();
    }

    // Creates only the parent folder and hands the path back unchanged; the file itself comes from
    // writeWav.
    static juce::File createdFile(const juce::File& f)
    {
        f.getParentDirectory().createDirectory();
        return f;
    }

    // Waits until no load job runs and every posted message has been handled.
    void settle()
    {
        // The pool has to empty first: a message posted by the last job is then already queued
        // when the 20 ms loop starts.
        EXPECT_TRUE(sample_test::waitUntil([this] { return manager.getPool().getNumJobs() == 0; }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }

    // Checks the file as well as the loaded flag, because a track that already holds another
    // sample would otherwise satisfy the wait at once.
    bool loadAndWait(KXTrack& t, const juce::File& f)
    {
        t.loadSampleFile(vek::File(f));
        return sample_test::waitUntil(
            [&] { return t.getSample().isLoaded() && t.getSample().getFile().file == f; });
    }

    // The paths listed by the queued missing-samples report.
    juce::StringArray missingFiles()
    {
        // Runs the loop briefly so that a report still waiting as a message can reach the queue.
        // The first matching popup is used and stays queued; with none the result is empty.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        for (auto& p : manager.getPopupController().getPendingPopups())
            if (p->type == KXPopupType::missingSamples)
                return juce::StringArray::fromLines(p->fileList);
        return {};
    }

    void dismissPopups()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        // The loop ends when no newest popup is left, so it relies on each answer taking its popup
        // out of the queue.
        auto& popups = manager.getPopupController();
        while (auto* p = popups.getNewestPopup())
            popups.answer(p->id, 0);
    }

    // Declaration order matters: the library path is built from temp and the override from
    // library, and destruction in reverse lifts the override before temp goes.
    sample_test::TempFolder temp;
    juce::File library = temp.file("Library");
    KXLibraryLocations::ScopedDefaultLibraryFolderOverride libraryOverride{library};
    juce::File kick, snare, outside;
};
} // namespace trackstate_testing
