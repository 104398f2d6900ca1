#pragma once

#include "library/KXIndexWriter.h"
#include "library/KXLibraryIndexFile.h"

#include <memory>
#include <mutex>

// Keeps "library.kxb" whole while other instances (the plug-ins of a project, the standalone program)
// write it too. It remembers what this library last read from the file or wrote into it (the base);
// a write, run under the file's shared lock, reads the file as it is now and applies to it only what
// this library changed since the base, so what another instance wrote in between stays.
class KXLibraryIndexSync
{
public:
    using Snapshot = KXLibraryIndexFile::Snapshot;

    // The library took over what was read: the parts read become the base.
    void read(const KXLibraryIndexFile::Contents& contents);

    // The content of a write of mine into target, and what to call once it is in place.
    KXIndexWriter::Content content(const juce::File& target, std::shared_ptr<const Snapshot> mine);
    std::function<void()> written(std::shared_ptr<const Snapshot> mine);

    // What to write over a file holding onDisk. Parts the file lacks or has damaged are mine. Packs
    // are told apart by name: a pack another instance removed stays removed, one it added or filled
    // is kept, and a pack this library changed keeps its own fields.
    static Snapshot merge(const Snapshot& base, const Snapshot& mine,
                          const KXLibraryIndexFile::Contents& onDisk);

private:
    // Shared with the writes, which may outlive the library at teardown.
    struct State
    {
        std::mutex mutex;
        Snapshot base;
    };
    const std::shared_ptr<State> state = std::make_shared<State>();
};
