/*
 * Writes presets and WAV files for pack tests, runs imports and exports to their end, and compares
 * the outcome as decoded audio or as folder snapshots. Imports and exports finish in the manager's
 * pool and on the message queue, so their helpers end in waitForJobs() and a test can check
 * results right after the call. Files written here go straight to disk, past the manager, which
 * learns of them at its next scan.
 */
#pragma once

#include "LibraryTestSupport.h"
#include "engine/SampleTestAudio.h"
#include "support/documents/Documents.h"

#include <map>

namespace library_testing
{
// A library with presets that play samples, and the waits that pack jobs need.
class PackFixture : public LibraryFixture
{
protected:
    // A preset made from the factory default preset, with the given sample references per track.
    juce::File writePresetWithSamples(const juce::File& target, const std::array<juce::String, 8>& samples,
                                      KXGenreTags tags = {3, 0, 0}, uint8_t level = 2)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE(presetsFolder().getChildFile("Factory/Empty.kxp").loadFileAsData(bytes));
        // The stream reads the block in place without copying it, so bytes has to outlive the
        // stream and the tree.
        juce::MemoryInputStream in(bytes, false);
        vek::TreeReader tree(in, nullptr);
        using namespace vek::literals;
        // All eight tracks are set, so {} for samples clears each reference the factory preset may
        // have had.
        for (unsigned k = 0; k < 8; ++k)
            tree.object(vek::indexedKey("track", k)).setStringProperty("sample"_key, samples[k]);
        juce::MemoryBlock edited;
        {
            // The stream trims the block to its final size when it is destroyed, so the inner
            // scope has to end before edited is used.
            juce::MemoryOutputStream out(edited, false);
            EXPECT_TRUE(tree.writeDocument(out));
        }
        target.getParentDirectory().createDirectory();
        EXPECT_TRUE(target.replaceWithData(edited.getData(), edited.getSize()));
        return patchHead(target, tags, level);
    }

    // A short WAV whose content depends on seed.
    juce::File writeSample(const juce::File& file, int seed, int bits = 16, int length = 2000)
    {
        juce::AudioBuffer<float> audio(2, length);
        // The same seed gives the same audio. Values run from -1000/1024 to 999/1024, so nothing
        // clips, and each is a multiple of 32/32768, which suits 16-bit files.
        juce::Random r(seed);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                audio.setSample(ch, i, (float)(r.nextInt(2000) - 1000) / 1024.0f);
        file.getParentDirectory().createDirectory();
        return sample_test::writeWav(file, audio, 44100.0, bits);
    }

    // The decoded audio of a file (any registered format), for comparing what plays.
    juce::AudioBuffer<float> decode(const juce::File& file)
    {
        // A file that can't be read gives an empty buffer, which sameAudio() never accepts as a
        // match.
        std::unique_ptr<juce::AudioFormatReader> reader(manager->getFormats().createReaderFor(file));
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> audio((int)reader->numChannels, (int)reader->lengthInSamples);
        reader->read(&audio, 0, (int)reader->lengthInSamples, 0, true, true);
        return audio;
    }

    // Two empty buffers count as different, so a failed decode on both sides can't pass for equal
    // audio. The tolerance of 1.0e-6 lies well below one 16-bit step, about 3.1e-5.
    static bool sameAudio(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples() ||
            a.getNumSamples() == 0)
            return false;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (std::abs(a.getSample(ch, i) - b.getSample(ch, i)) > 1.0e-6f)
                    return false;
        return true;
    }

    // Runs the pool dry and delivers what its jobs posted.
    void waitForJobs()
    {
        // Messages are dispatched while waiting, so jobs that depend on the message thread can go
        // on. After 60 seconds the loop gives up without failing the test itself; the checks that
        // follow have to notice.
        const auto until = juce::Time::getMillisecondCounter() + 60000;
        while (manager->getPool().getNumJobs() > 0 && juce::Time::getMillisecondCounter() < until)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        // The last job may have posted its result just before the pool ran empty. Saves are waited
        // for last, because a delivered result can start one.
        deliverQueued();
        presets().waitForLibrarySaves();
    }

    void importArchive(const juce::File& archive)
    {
        presets().importPack(juce::URL(archive), "", "");
        waitForJobs();
    }

    bool exportPackNow(int16_t index, const juce::File& target, bool flac)
    {
        // Stays -1 if the callback never runs, so true means a reported success. The callback
        // holds a reference to this local, so the wait must come before the return.
        std::atomic<int> result{-1};
        presets().exportPack(index, target, [&result](bool ok) { result = ok ? 1 : 0; }, flac);
        waitForJobs();
        return result == 1;
    }

    // Every file below a folder with its size and content hash: what "nothing changed" compares.
    static std::map<juce::String, juce::String> snapshot(const juce::File& folder)
    {
        std::map<juce::String, juce::String> files;
        // Folders are listed too, as "dir", so an empty folder that appears or vanishes also
        // counts as a change.
        for (const auto& e : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories))
        {
            const auto f = e.getFile();
            files[f.getRelativePathFrom(folder)] =
                f.isDirectory() ? juce::String("dir")
                                : juce::String(f.getSize()) + ":" + juce::String::toHexString((juce::int64)hashOf(f));
        }
        return files;
    }

private:
    // Each byte is mixed in before a multiplication, so the order of bytes matters as well as
    // their values; the unsigned overflow wraps as intended.
    static uint64_t hashOf(const juce::File& f)
    {
        juce::MemoryBlock bytes;
        f.loadFileAsData(bytes);
        uint64_t h = 1469598103934665603ull;
        for (size_t i = 0; i < bytes.getSize(); ++i)
            h = (h ^ static_cast<const uint8_t*>(bytes.getData())[i]) * 1099511628211ull;
        return h;
    }

    // Overwrites single bytes and keeps the length: the three genre tags at 28 to 30 and the level
    // at 38. The target must already be a preset with its head laid out that way, so at least 39
    // bytes long.
    juce::File patchHead(const juce::File& target, KXGenreTags tags, uint8_t level)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE(target.loadFileAsData(bytes));
        auto* b = static_cast<uint8_t*>(bytes.getData());
        b[28] = tags[0];
        b[29] = tags[1];
        b[30] = tags[2];
        b[38] = level;
        EXPECT_TRUE(target.replaceWithData(bytes.getData(), bytes.getSize()));
        return target;
    }
};
} // namespace library_testing
