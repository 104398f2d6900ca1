#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

// The number of plain files directly inside a folder (hidden ones too, not recursive), counted
// again only when the folder's entries may have changed since the last count: the folder is another
// one, or its change time stamp moved. A count taken within a second of the stamp is not trusted,
// since two changes within one tick of the file system's clock leave the same stamp. Any thread.
class KXFolderFileCount
{
public:
    int get(const juce::File& folder);

private:
    struct Stamp
    {
        bool exists = false;
        juce::int64 device = 0, inode = 0, modifiedNs = 0, changedNs = 0;
        bool operator==(const Stamp& o) const
        {
            return exists == o.exists && device == o.device && inode == o.inode && modifiedNs == o.modifiedNs &&
                   changedNs == o.changedNs;
        }
    };
    static Stamp stampOf(const juce::File& folder);

    std::mutex mutex;
    juce::String path;
    Stamp stamp;
    int count = -1;
    bool trusted = false;
};
