/*
 * Collects audio files folder by folder and returns one sorted group per requested folder. scan
 * calls walk for each folder in turn, and walk keeps its own stack of pending folders instead of
 * recursing. The file count and the cut flag are shared by the whole scan, so folders read early
 * can use up the limit for later ones.
 */
#include "ui/browser/KXSampleFolderScan.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "ui/sequencer/KXFileDrop.h"

namespace kxsamplescan
{
namespace
{
namespace fs = std::filesystem;

juce::String toJuce(const fs::path& p)
{
    return juce::String(juce::CharPointer_UTF8(p.u8string().c_str()));
}

fs::path toPath(const juce::File& f)
{
    return fs::u8path(f.getFullPathName().toStdString());
}

// Walks one folder; files go to out until the shared count reaches the limit.
void walk(const Folder& folder, const kxdrop::AudioExtensions& audio, const std::function<bool()>& shouldStop,
          const Limits& limits, int& count, bool& cut, std::vector<Entry>& out)
{
    if (folder.location.getFullPathName().isEmpty())
        return;
    // Lives for one walk only, so two requested folders that overlap each list the files they have
    // in common.
    std::set<fs::path> visited; // real paths of the folders read
    std::vector<std::pair<fs::path, int>> pending{{toPath(folder.location), 0}};
    while (!pending.empty())
    {
        if (shouldStop && shouldStop())
            return;
        const auto [dir, depth] = pending.back();
        pending.pop_back();
        std::error_code ec;
        auto real = fs::canonical(dir, ec);
        // A folder that can't be resolved, or was already read under another path, is skipped and
        // the walk goes on.
        if (ec || !visited.insert(real).second)
            continue;
        fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        {
            std::error_code e;
            const auto& entry = *it;
            if (entry.is_directory(e)) // follows links
            {
                if (folder.recursive)
                {
                    if (depth < limits.maxDepth)
                        pending.emplace_back(entry.path(), depth + 1);
                    else
                        cut = true;
                }
                continue;
            }
            // A broken link is neither a folder nor a regular file and is dropped here.
            if (!entry.is_regular_file(e))
                continue;
            const auto path = toJuce(entry.path());
            if (!audio.matches(path))
                continue;
            // With maxFiles at 3, three matching files leave cut false; the fourth sets it and
            // ends the walk.
            if (count >= limits.maxFiles)
            {
                cut = true;
                return;
            }
            ++count;
            juce::File file(path);
            out.push_back({file, file.getFileNameWithoutExtension()});
        }
    }
}
} // namespace

bool naturalPathOrder(const juce::File& a, const juce::File& b)
{
    return a.getFullPathName().compareNatural(b.getFullPathName(), false) < 0;
}

Result scan(const std::vector<Folder>& folders, const juce::String& audioWildcard,
            const std::function<bool()>& shouldStop, Limits limits)
{
    const kxdrop::AudioExtensions audio(audioWildcard);
    Result result;
    int count = 0;
    for (const auto& folder : folders)
    {
        // Added before the walk, so group indices match folder indices even when a folder yields
        // nothing.
        auto& group = result.groups.emplace_back();
        walk(folder, audio, shouldStop, limits, count, result.cut, group);
        std::sort(group.begin(), group.end(),
                  [](const Entry& a, const Entry& b) { return naturalPathOrder(a.file, b.file); });
    }
    return result;
}
} // namespace kxsamplescan
