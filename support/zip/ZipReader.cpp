#include "support/zip/ZipReader.h"

#include "support/AtomicFileWriter.h"
#include "support/zip/ZipIo.h"

#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace vek
{
namespace zipdetail
{
juce::int64 timeFromFields(int year, int month0, int day, int hour, int minute, int second)
{
    if (year < 1980 || month0 < 0 || month0 > 11 || day < 1 || day > 31)
        return 0;
    return juce::Time(year, month0, day, hour, minute, second, 0, true).toMilliseconds();
}
} // namespace zipdetail

struct ZipReader::State
{
    juce::InputStream* source = nullptr;
    bool ownsSource = false;
    juce::int64 length = 0;
    std::vector<Entry> entries;
    std::vector<unz64_file_pos> positions;
    // Where a zip64 entry's local header lies (-1 for entries minizip reads itself).
    std::vector<juce::int64> directOffsets;
    std::vector<int> methods;

    // Reads exactly n bytes at an archive position; false on a short read.
    bool readAt(juce::int64 position, void* dest, size_t n)
    {
        if (position < 0 || !source->setPosition(position))
            return false;
        return source->read(dest, (int)n) == (int)n;
    }

    // The zip64 fields of the central record at recordPosition fill in what minizip got wrong.
    // Returns the local header's offset when the entry needs reading here, else -1.
    juce::int64 fixZip64Fields(juce::int64 recordPosition, Entry& e, int& method)
    {
        uint8_t h[46];
        if (!readAt(recordPosition, h, sizeof(h)))
            return -1;
        auto u16 = [&h](int at) { return (uint32_t)h[at] | ((uint32_t)h[at + 1] << 8); };
        auto u32 = [&h](int at) { return (uint32_t)h[at] | ((uint32_t)h[at + 1] << 8) | ((uint32_t)h[at + 2] << 16) | ((uint32_t)h[at + 3] << 24); };
        method = (int)u16(10);
        const bool bigCompressed = u32(20) == 0xffffffffu, bigUncompressed = u32(24) == 0xffffffffu,
                   bigOffset = u32(42) == 0xffffffffu;
        if (!bigCompressed && !bigUncompressed && !bigOffset)
            return -1;

        const auto nameLength = u16(28), extraLength = u16(30);
        std::vector<uint8_t> extra(extraLength);
        if (!readAt(recordPosition + 46 + nameLength, extra.data(), extra.size()))
            return -1;
        juce::int64 offset = u32(42);
        for (size_t at = 0; at + 4 <= extra.size();)
        {
            const auto id = (uint32_t)extra[at] | ((uint32_t)extra[at + 1] << 8);
            const auto size = (size_t)(extra[at + 2] | (extra[at + 3] << 8));
            at += 4;
            if (at + size > extra.size())
                break;
            if (id == 1)
            {
                size_t field = at;
                auto u64 = [&]()
                {
                    juce::int64 v = 0;
                    if (field + 8 <= at + size)
                        for (int i = 0; i < 8; ++i)
                            v |= (juce::int64)extra[field + (size_t)i] << (8 * i);
                    field += 8;
                    return v;
                };
                if (bigUncompressed)
                    e.uncompressedSize = u64();
                if (bigCompressed)
                    e.compressedSize = u64();
                if (bigOffset)
                    offset = u64();
            }
            at += size;
        }
        return offset;
    }
    std::unordered_map<juce::String, int> lookup; // lower-case name -> first entry of that name
    zlib_filefunc64_def io{};

    ~State()
    {
        if (ownsSource)
            delete source;
    }

    // One open "file" of minizip: its own read position over the shared source. Every read positions
    // the source first, so several handles can take turns on one thread.
    struct Cursor
    {
        State* state;
        juce::int64 position = 0;
        bool failed = false;
    };

    static voidpf open(voidpf opaque, const void*, int) { return new Cursor{static_cast<State*>(opaque)}; }

    static uLong read(voidpf, voidpf stream, void* buffer, uLong size)
    {
        auto* c = static_cast<Cursor*>(stream);
        auto& in = *c->state->source;
        in.setPosition(c->position); // a failed positioning shows as a short read below
        uLong total = 0;
        while (total < size)
        {
            const auto chunk = (int)std::min<juce::int64>((juce::int64)(size - total), zipdetail::maxSingleRead);
            const int n = in.read(static_cast<char*>(buffer) + total, chunk);
            if (n < 0)
            {
                c->failed = true;
                break;
            }
            if (n == 0)
                break;
            total += (uLong)n;
        }
        c->position += (juce::int64)total;
        return total;
    }

    static uLong write(voidpf, voidpf, const void*, uLong) { return 0; }
    static ZPOS64_T tell(voidpf, voidpf stream) { return (ZPOS64_T) static_cast<Cursor*>(stream)->position; }

    static long seek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
    {
        auto* c = static_cast<Cursor*>(stream);
        juce::int64 base = 0;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR)
            base = c->position;
        else if (origin == ZLIB_FILEFUNC_SEEK_END)
            base = c->state->length;
        const auto target = base + (juce::int64)offset;
        if (target < 0 || target > c->state->length)
            return -1;
        c->position = target;
        return 0;
    }

    static int close(voidpf, voidpf stream)
    {
        delete static_cast<Cursor*>(stream);
        return 0;
    }

    static int error(voidpf, voidpf stream) { return static_cast<Cursor*>(stream)->failed ? 1 : 0; }

    unzFile openArchive()
    {
        // minizip wants a non-null name; the state stands in for it.
        return unzOpen2_64(this, &io);
    }
};

struct ZipInputStream::Handle
{
    unzFile file = nullptr;
    bool entryOpen = false;

    // Entries whose sizes or offset need zip64 fields: minizip 1.1 compares those fields with a
    // 64-bit -1 on LP64 systems and so misreads them; such entries are read here with zlib itself.
    struct Direct
    {
        ZipReader::State* state = nullptr;
        juce::int64 next = 0;      // archive position of the next compressed byte
        juce::int64 remaining = 0; // compressed bytes not yet taken
        bool deflated = false;
        bool streamEnded = false;
        z_stream z{};
        uLong crc = 0;
        uint32_t expectedCrc = 0;
        std::vector<Bytef> input;
    };
    std::unique_ptr<Direct> direct;

    ~Handle()
    {
        if (entryOpen && file != nullptr)
            unzCloseCurrentFile(file);
        if (file != nullptr)
            unzClose(file);
        if (direct != nullptr && direct->deflated)
            inflateEnd(&direct->z);
    }

    int readDirect(void* dest, int numBytes);
};

ZipInputStream::ZipInputStream(std::unique_ptr<Handle> h, juce::int64 length)
    : handle(std::move(h)), totalLength(length)
{
}

ZipInputStream::~ZipInputStream() = default;

int ZipInputStream::Handle::readDirect(void* dest, int numBytes)
{
    auto& d = *direct;
    if (!d.deflated)
    {
        const auto n = (int)std::min<juce::int64>(numBytes, d.remaining);
        if (n <= 0)
            return 0;
        if (!d.state->readAt(d.next, dest, (size_t)n))
            return -1;
        d.next += n;
        d.remaining -= n;
        d.crc = crc32(d.crc, static_cast<const Bytef*>(dest), (uInt)n);
        return n;
    }

    d.z.next_out = static_cast<Bytef*>(dest);
    d.z.avail_out = (uInt)numBytes;
    while (d.z.avail_out > 0 && !d.streamEnded)
    {
        if (d.z.avail_in == 0)
        {
            if (d.remaining == 0)
                return -1; // the stored bytes ended before the stream did
            const auto n = (size_t)std::min<juce::int64>((juce::int64)d.input.size(), d.remaining);
            if (!d.state->readAt(d.next, d.input.data(), n))
                return -1;
            d.next += (juce::int64)n;
            d.remaining -= (juce::int64)n;
            d.z.next_in = d.input.data();
            d.z.avail_in = (uInt)n;
        }
        const int r = inflate(&d.z, Z_NO_FLUSH);
        if (r == Z_STREAM_END)
            d.streamEnded = true;
        else if (r != Z_OK && r != Z_BUF_ERROR)
            return -1;
    }
    const int produced = numBytes - (int)d.z.avail_out;
    d.crc = crc32(d.crc, static_cast<const Bytef*>(dest), (uInt)produced);
    return produced;
}

int ZipInputStream::read(void* dest, int numBytes)
{
    if (handle == nullptr || !handle->entryOpen || failed || numBytes <= 0)
        return 0;
    numBytes = (int)std::min<juce::int64>(numBytes, totalLength - position);
    if (handle->direct != nullptr)
    {
        const int got = numBytes > 0 ? handle->readDirect(dest, numBytes) : 0;
        if (got < 0)
        {
            failed = true;
            return 0;
        }
        position += got;
        return got;
    }
    if (numBytes <= 0)
        return 0;
    const int n = unzReadCurrentFile(handle->file, dest, (unsigned)numBytes);
    if (n < 0)
    {
        failed = true;
        return 0;
    }
    position += n;
    return n;
}

bool ZipInputStream::finishAndVerify()
{
    if (handle == nullptr || !handle->entryOpen)
        return false;
    if (handle->direct != nullptr)
    {
        handle->entryOpen = false;
        const auto& d = *handle->direct;
        return !failed && position == totalLength && (uint32_t)d.crc == d.expectedCrc &&
               (!d.deflated || d.streamEnded);
    }
    // Reading on past the end tells a stored or deflated entry that is longer than declared.
    char probe;
    const bool longer = !failed && position == totalLength && unzReadCurrentFile(handle->file, &probe, 1) != 0;
    handle->entryOpen = false;
    const int closed = unzCloseCurrentFile(handle->file);
    return !failed && !longer && position == totalLength && closed == UNZ_OK;
}

ZipReader::ZipReader(juce::InputStream* source, bool deleteSource)
{
    auto s = std::make_unique<State>();
    s->source = source;
    s->ownsSource = deleteSource;
    s->length = source != nullptr ? source->getTotalLength() : -1;
    s->io.zopen64_file = &State::open;
    s->io.zread_file = &State::read;
    s->io.zwrite_file = &State::write;
    s->io.ztell64_file = &State::tell;
    s->io.zseek64_file = &State::seek;
    s->io.zclose_file = &State::close;
    s->io.zerror_file = &State::error;
    s->io.opaque = s.get();

    if (source == nullptr || s->length <= 0)
        return; // the state (and the source it may own) goes with s

    auto* file = s->openArchive();
    if (file == nullptr)
        return;

    bool ok = true;
    for (int r = unzGoToFirstFile(file); r == UNZ_OK; r = unzGoToNextFile(file))
    {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(file, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        {
            ok = false;
            break;
        }
        std::vector<char> name(info.size_filename + 1, 0);
        unz64_file_pos pos{};
        if (unzGetCurrentFileInfo64(file, &info, name.data(), (uLong)name.size(), nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            unzGetFilePos64(file, &pos) != UNZ_OK)
        {
            ok = false;
            break;
        }

        Entry e;
        // The name's bytes up to its length: an embedded NUL stays visible to callers as a cut name
        // that no lookup of a well-formed name can match.
        e.name = juce::String::fromUTF8(name.data(), (int)info.size_filename);
        e.uncompressedSize = (juce::int64)info.uncompressed_size;
        e.compressedSize = (juce::int64)info.compressed_size;
        e.crc = (uint32_t)info.crc;
        e.isDirectory = e.name.endsWithChar('/');
        if (info.dosDate >= 0x00210000)
            e.timeMs = zipdetail::timeFromFields((int)info.tmu_date.tm_year, (int)info.tmu_date.tm_mon,
                                                 (int)info.tmu_date.tm_mday, (int)info.tmu_date.tm_hour,
                                                 (int)info.tmu_date.tm_min, (int)info.tmu_date.tm_sec);

        if ((juce::int64)std::strlen(name.data()) != (juce::int64)info.size_filename)
            e.name = e.name + juce::String::charToString(0xfffd); // marks the cut name as unmatchable

        int method = 0;
        const auto directOffset = s->fixZip64Fields((juce::int64)pos.pos_in_zip_directory, e, method);

        const int index = (int)s->entries.size();
        s->lookup.emplace(e.name.toLowerCase(), index);
        s->entries.push_back(std::move(e));
        s->positions.push_back(pos);
        s->directOffsets.push_back(directOffset);
        s->methods.push_back(method);
    }
    unzClose(file);

    if (ok)
        state = std::move(s);
}

ZipReader::~ZipReader() = default;

int ZipReader::getNumEntries() const
{
    return state != nullptr ? (int)state->entries.size() : 0;
}

const ZipReader::Entry* ZipReader::getEntry(int index) const
{
    if (state == nullptr || index < 0 || index >= (int)state->entries.size())
        return nullptr;
    return &state->entries[(size_t)index];
}

juce::int64 ZipReader::getArchiveLength() const
{
    return state != nullptr ? state->length : -1;
}

int ZipReader::findEntry(const juce::String& name) const
{
    if (state == nullptr)
        return -1;
    const auto it = state->lookup.find(name.replaceCharacter('\\', '/').toLowerCase());
    return it != state->lookup.end() ? it->second : -1;
}

std::unique_ptr<ZipInputStream> ZipReader::createInputStream(int index) const
{
    const auto* e = getEntry(index);
    auto handle = std::make_unique<ZipInputStream::Handle>();
    if (e == nullptr)
        return std::unique_ptr<ZipInputStream>(new ZipInputStream(std::move(handle), 0));

    if (const auto local = state->directOffsets[(size_t)index]; local >= 0)
    {
        // A zip64 entry: its data follows its local header, which has its own name and extra lengths.
        uint8_t h[30];
        const int method = state->methods[(size_t)index];
        if (state->readAt(local, h, sizeof(h)) && h[0] == 'P' && h[1] == 'K' && h[2] == 3 && h[3] == 4 &&
            (method == 0 || method == Z_DEFLATED))
        {
            auto d = std::make_unique<ZipInputStream::Handle::Direct>();
            d->state = state.get();
            d->next = local + 30 + (h[26] | (h[27] << 8)) + (h[28] | (h[29] << 8));
            d->remaining = e->compressedSize;
            d->deflated = method == Z_DEFLATED;
            d->crc = crc32(0, nullptr, 0);
            d->expectedCrc = e->crc;
            d->input.resize(1 << 16);
            if (!d->deflated || inflateInit2(&d->z, -MAX_WBITS) == Z_OK)
            {
                handle->direct = std::move(d);
                handle->entryOpen = true;
            }
        }
        return std::unique_ptr<ZipInputStream>(new ZipInputStream(std::move(handle), e->uncompressedSize));
    }

    handle->file = state->openArchive();
    auto pos = state->positions[(size_t)index];
    if (handle->file != nullptr && unzGoToFilePos64(handle->file, &pos) == UNZ_OK &&
        unzOpenCurrentFile(handle->file) == UNZ_OK)
        handle->entryOpen = true;

    return std::unique_ptr<ZipInputStream>(new ZipInputStream(std::move(handle), e->uncompressedSize));
}

bool ZipReader::readEntry(int index, juce::MemoryBlock& dest, juce::int64 maxBytes) const
{
    dest.reset();
    const auto* e = getEntry(index);
    if (e == nullptr || e->isDirectory || e->uncompressedSize > maxBytes)
        return false;

    auto in = createInputStream(index);
    juce::MemoryBlock bytes((size_t)e->uncompressedSize, false);
    juce::int64 got = 0;
    while (got < e->uncompressedSize)
    {
        const auto want = (int)std::min<juce::int64>(e->uncompressedSize - got, 1 << 20);
        const int n = in->read(static_cast<char*>(bytes.getData()) + got, want);
        if (n <= 0)
            break;
        got += n;
    }
    if (!in->finishAndVerify())
        return false;
    dest = std::move(bytes);
    return true;
}

bool ZipReader::extractEntry(int index, const juce::File& target) const
{
    const auto* e = getEntry(index);
    if (e == nullptr || e->isDirectory || target == juce::File() || target.isDirectory())
        return false;
    if (!target.getParentDirectory().createDirectory())
        return false;

    auto in = createInputStream(index);
    juce::TemporaryFile temp(target, shortTemporarySibling(target));
    {
        juce::FileOutputStream out(temp.getFile(), 16384);
        if (!out.openedOk())
            return false;
        out.writeFromInputStream(*in, -1);
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    if (!in->finishAndVerify())
        return false; // the temporary file goes; the target stays as it was

    if (!temp.overwriteTargetFileWithTemporary())
        return false;

    if (e->timeMs != 0)
    {
        const juce::Time t(e->timeMs);
        target.setLastModificationTime(t);
        target.setLastAccessTime(t);
    }
    return true;
}
} // namespace vek
