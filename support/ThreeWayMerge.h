#pragma once

#include <algorithm>
#include <vector>

// Writing a file that other instances also write: base is what this instance last read from the file
// or wrote into it, mine what it holds now, theirs what the file holds now. The result keeps what
// the others wrote since base and applies this instance's own changes since base on top.
namespace vek::merge
{
// A value this instance changed wins; otherwise the file's.
template <typename T>
T value(const T& base, const T& mine, const T& theirs)
{
    return mine != base ? mine : theirs;
}

// Sorted sets: the file's, plus what this instance added, minus what it removed.
template <typename Set>
Set set(const Set& base, const Set& mine, const Set& theirs)
{
    Set result = theirs;
    for (const auto& item : mine)
        if (base.count(item) == 0)
            result.insert(item);
    for (const auto& item : base)
        if (mine.count(item) == 0)
            result.erase(item);
    return result;
}

// Lists in this instance's order: without the items others removed, then the items others added.
template <typename T>
std::vector<T> list(const std::vector<T>& base, const std::vector<T>& mine, const std::vector<T>& theirs)
{
    const auto holds = [](const std::vector<T>& v, const T& item)
    { return std::find(v.begin(), v.end(), item) != v.end(); };
    std::vector<T> result;
    for (const auto& item : mine)
        if (!holds(base, item) || holds(theirs, item))
            result.push_back(item);
    for (const auto& item : theirs)
        if (!holds(base, item) && !holds(result, item))
            result.push_back(item);
    return result;
}
} // namespace vek::merge
