/*
 * Turns a queue of named sources into one zip archive on a JUCE file stream, with minizip doing
 * the format work. Queuing stores only an opener, a level, a path and a time; data is first read
 * in writeToStream, which opens, copies and closes one entry after another. Minizip reaches the
 * stream through the callbacks in Output, whose failed flag carries a refused write or seek back
 * to the final check. The queue is emptied only after the archive has been closed and flushed.
 */
#include "support/zip/ZipWriter.h"

#include <zip.h>

#include <algorithm>
#include <vector>

namespace vek
{
namespace
{
// minizip's view of the output: positions are those of the stream, the archive starting at 0.
struct Output
{
    juce::FileOutputStream& out;
    juce::int64 end = 0;
    bool failed = false;

    // Hands back the opaque pointer, so the Output set in io.opaque becomes the stream argument of
    // the other callbacks.
    static voidpf open(voidpf opaque, const void*, int) { return opaque; }
    static uLong read(voidpf, voidpf, void*, uLong) { return 0; }

    static uLong write(voidpf, voidpf stream, const void* buffer, uLong size)
    {
        auto* o = static_cast<Output*>(stream);
        if (!o->out.write(buffer, (size_t)size))
        {
            o->failed = true;
            return 0;
        }
        // Minizip seeks back to fill in an entry's header once its sizes are known, so end keeps
        // the highest position reached. After 1000 bytes, 4 bytes rewritten at 14 leave the
        // position at 18 and end at 1000.
        o->end = std::max(o->end, o->out.getPosition());
        return size;
    }

    static ZPOS64_T tell(voidpf, voidpf stream) { return (ZPOS64_T) static_cast<Output*>(stream)->out.getPosition(); }

    static long seek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
    {
        auto* o = static_cast<Output*>(stream);
        juce::int64 base = 0;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR)
            base = o->out.getPosition();
        else if (origin == ZLIB_FILEFUNC_SEEK_END)
            base = o->end;
        if (!o->out.setPosition(base + (juce::int64)offset))
        {
            o->failed = true;
            return -1;
        }
        return 0;
    }

    // Leaves the stream open, as it belongs to the caller of writeToStream.
    static int close(voidpf, voidpf) { return 0; }
    static int error(voidpf, voidpf stream) { return static_cast<Output*>(stream)->failed ? 1 : 0; }
};

zip_fileinfo fileInfoFor(juce::int64 timeMs)
{
    zip_fileinfo info{};
    if (timeMs != 0)
    {
        const juce::Time t(timeMs);
        // Zip dates start in 1980. Only the year is raised: 4 March 1975 becomes 4 March 1980.
        info.tmz_date.tm_year = (uInt)std::max(1980, t.getYear());
        info.tmz_date.tm_mon = (uInt)t.getMonth();
        info.tmz_date.tm_mday = (uInt)t.getDayOfMonth();
        info.tmz_date.tm_hour = (uInt)t.getHours();
        info.tmz_date.tm_min = (uInt)t.getMinutes();
        info.tmz_date.tm_sec = (uInt)t.getSeconds();
    }
    else
    {
        info.tmz_date.tm_year = 1980;
        // Days count from 1 but months from 0, so the zeroed month already means January.
        info.tmz_date.tm_mday = 1;
    }
    return info;
}

bool isAscii(const juce::String& s)
{
    for (auto p = s.getCharPointer(); !p.isEmpty();)
        if (p.getAndAdvance() > 0x7f)
            return false;
    return true;
}
} // namespace

void ZipWriter::addFile(const juce::File& file, int compressionLevel, const juce::String& pathInArchive)
{
    juce::int64 timeMs = 0;
    // A missing file is still queued, with no time; its opener then fails the write.
    if (file.getFullPathName().isNotEmpty() && file.exists())
        timeMs = file.getLastModificationTime().toMilliseconds();

    addEntry(
        [file]() -> std::unique_ptr<juce::InputStream>
        {
            auto in = std::make_unique<juce::FileInputStream>(file);
            if (!in->openedOk())
                return nullptr;
            return in;
        },
        compressionLevel, pathInArchive, timeMs);
}

void ZipWriter::addEntry(Opener opener, int compressionLevel, const juce::String& path, juce::int64 timeMs)
{
    entries.push_back({std::move(opener), compressionLevel, path.replaceCharacter('\\', '/'), timeMs});
}

bool ZipWriter::writeToStream(juce::FileOutputStream& out, std::atomic<double>* progress)
{
    if (entries.empty())
        return false;

    // Minizip keeps this address until zipClose, so output must outlive the zip handle.
    Output output{out, out.getPosition()};
    zlib_filefunc64_def io{};
    io.zopen64_file = &Output::open;
    io.zread_file = &Output::read;
    io.zwrite_file = &Output::write;
    io.ztell64_file = &Output::tell;
    io.zseek64_file = &Output::seek;
    io.zclose_file = &Output::close;
    io.zerror_file = &Output::error;
    io.opaque = &output;

    zipFile zip = zipOpen2_64(&output, APPEND_STATUS_CREATE, nullptr, &io);
    if (zip == nullptr)
        return false;

    // With 4 entries each step is 0.2475; the last 0.01 waits for the closing directory.
    const double step = 0.99 / (double)entries.size();
    double done = 0.0;
    if (progress != nullptr)
        progress->store(0.0);

    std::vector<char> buffer(1 << 18);
    bool ok = true;
    for (const auto& entry : entries)
    {
        auto in = entry.opener ? entry.opener() : nullptr;
        if (in == nullptr)
        {
            ok = false;
            break;
        }

        const auto info = fileInfoFor(undated ? 0 : entry.timeMs);
        const int level = std::clamp(entry.compressionLevel, 0, 9);
        // Bit 11: the name is UTF-8.
        const uLong flags = isAscii(entry.path) ? 0 : 0x800;
        // Negative window bits give raw deflate, without a zlib header. The last argument asks for
        // zip64 size fields up front, since the entry's size isn't known yet.
        if (zipOpenNewFileInZip4_64(zip, entry.path.toRawUTF8(), &info, nullptr, 0, nullptr, 0, nullptr,
                                    level == 0 ? 0 : Z_DEFLATED, level, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                                    nullptr, 0, 0, flags, 1) != ZIP_OK)
        {
            ok = false;
            break;
        }

        for (;;)
        {
            const int n = in->read(buffer.data(), (int)buffer.size());
            if (n < 0)
            {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            if (zipWriteInFileInZip(zip, buffer.data(), (unsigned)n) != ZIP_OK)
            {
                ok = false;
                break;
            }
        }
        // A source that stopped short of its own length failed while it was read.
        const auto length = in->getTotalLength();
        // A negative length means unknown and skips the check; a source of 1000 bytes that ends at
        // 600 fails here.
        if (ok && length >= 0 && in->getPosition() != length)
            ok = false;

        if (zipCloseFileInZip(zip) != ZIP_OK)
            ok = false;
        if (!ok)
            break;

        done += step;
        if (progress != nullptr)
            progress->store(done);
    }

    if (!ok)
    {
        // Still needed to release minizip's handle. Bytes already written stay in out.
        zipClose(zip, nullptr);
        return false;
    }

    const bool closed = zipClose(zip, nullptr) == ZIP_OK;
    // Flushing comes before the status check so that an error in writing buffered bytes is seen
    // while the queue is still intact.
    out.flush();
    if (!closed || output.failed || out.getStatus().failed())
        return false;

    entries.clear();
    if (progress != nullptr)
        progress->store(1.0);
    return true;
}
} // namespace vek
