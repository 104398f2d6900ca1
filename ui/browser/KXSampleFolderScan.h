#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// Lists the audio files below sample folders. Symbolic links are followed, but every real folder is
// read once, so a link back up the tree ends the walk there instead of looping; the walk also stops
// at a depth and a file count that no sample library reaches. Runs on any thread; nothing of the
// instrument is touched.
namespace kxsamplescan
{
struct Limits
{
    int maxDepth = 40;
    int maxFiles = 250000; // for one scan, all folders together
};

struct Folder
{
    juce::File location;
    bool recursive = true;
};

// One listed file with the text the search compares against.
struct Entry
{
    juce::File file;
    juce::String stem; // the file name without its extension
};

struct Result
{
    std::vector<std::vector<Entry>> groups; // one per folder asked for, each in natural path order
    bool cut = false;                       // a limit was reached
};

// The audio files below each folder (or only in it, when not recursive), hidden files included. Each
// group is sorted by the natural comparison of full paths, letter case ignored. Returns early (with
// what it has) once shouldStop answers true; it is asked before every folder it reads.
Result scan(const std::vector<Folder>& folders, const juce::String& audioWildcard,
            const std::function<bool()>& shouldStop, Limits limits = {});

// The natural order of the sample lists: digit runs by value, letters without regard to case.
bool naturalPathOrder(const juce::File& a, const juce::File& b);
} // namespace kxsamplescan
