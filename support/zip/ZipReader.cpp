#include "support/zip/ZipReader.h"

#include "support/AtomicFileWriter.h"
#include "support/zip/ArchiveReadCache.h"
#include "support/zip/ZipIo.h"

#include <libdeflate.h> // its CRC-32 is several times faster than zlib's
#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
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
    State(juce::InputStream& s, bool owns)
        : source(&s), ownsSource(owns), length(s.getTotalLength()), cache(s, length)
    {
    }

    ~State()
    {
        if (ownsSource)
            delete source;
    }

    // Where an entry's data is found and how it is stored, from its central directory record.
    struct Location
    {
        juce::int64 localHeader = -1;
        int method = -1;
        uint32_t flags = 0;
        uint32_t nameLength = 0;
    };

    juce::InputStream* source = nullptr;
    bool ownsSource = false;
    juce::int64 length = 0;
    ArchiveReadCache cache;
    std::vector<Entry> entries;
    std::vector<Location> locations;
    std::unordered_map<juce::String, int> lookup; // lower-case name -> first entry of that name
    zlib_filefunc64_def io{};

    // Reads exactly n bytes at an archive position; false on a short read.
    bool readAt(juce::int64 position, void* dest, size_t n)
    {
        return cache.read(position, dest, (juce::int64)n) == (juce::int64)n;
    }

    // Reads the central record at recordPosition: where the entry's local header lies, and the zip64
    // fields that minizip 1.1 misreads (it compares them with a 64-bit -1 on LP64 systems).
    Location readCentralRecord(juce::int64 recordPosition, Entry& e)
    {
        Location at;
        uint8_t h[46];
        if (!readAt(recordPosition, h, sizeof(h)))
            return at;
        auto u16 = [&h](int i) { return (uint32_t)h[i] | ((uint32_t)h[i + 1] << 8); };
        auto u32 = [&h](int i)
        {
            return (uint32_t)h[i] | ((uint32_t)h[i + 1] << 8) | ((uint32_t)h[i + 2] << 16) |
                   ((uint32_t)h[i + 3] << 24);
        };
        at.flags = u16(8);
        at.method = (int)u16(10);
        at.nameLength = u16(28);
        const bool bigCompressed = u32(20) == 0xffffffffu, bigUncompressed = u32(24) == 0xffffffffu,
                   bigOffset = u32(42) == 0xffffffffu;
        juce::int64 offset = u32(42);
        if (!bigCompressed && !bigUncompressed && !bigOffset)
        {
            at.localHeader = offset;
            return at;
        }

        const auto extraLength = u16(30);
        std::vector<uint8_t> extra(extraLength);
        if (!readAt(recordPosition + 46 + at.nameLength, extra.data(), extra.size()))
            return at;
        for (size_t i = 0; i + 4 <= extra.size();)
        {
            const auto id = (uint32_t)extra[i] | ((uint32_t)extra[i + 1] << 8);
            const auto size = (size_t)(extra[i + 2] | (extra[i + 3] << 8));
            i += 4;
            if (i + size > extra.size())
                break;
            if (id == 1)
            {
                size_t field = i;
                auto u64 = [&]()
                {
                    juce::int64 v = 0;
                    if (field + 8 <= i + size)
                        for (int b = 0; b < 8; ++b)
                            v |= (juce::int64)extra[field + (size_t)b] << (8 * b);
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
            i += size;
        }
        at.localHeader = offset;
        return at;
    }

    // One open "file" of minizip: its own read position over the shared source.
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
        const auto got = c->state->cache.read(c->position, buffer, (juce::int64)size);
        if (got < 0)
        {
            c->failed = true;
            return 0;
        }
        c->position += got;
        return (uLong)got;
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
};

// An entry's stored bytes, read from the archive and inflated here with zlib; minizip only lists the
// directory (reopening the archive through it for every entry would search its end each time).
struct ZipInputStream::Handle
{
    ZipReader::State* state = nullptr;
    juce::int64 next = 0;      // archive position of the next stored byte
    juce::int64 remaining = 0; // stored bytes not yet taken
    bool deflated = false;
    bool inflating = false; // the z_stream was initialised
    bool streamEnded = false;
    bool entryOpen = false;
    z_stream z{};
    uint32_t crc = 0; // CRC-32 of what was delivered so far
    uint32_t expectedCrc = 0;
    std::vector<Bytef> input;

    ~Handle()
    {
        if (inflating)
            inflateEnd(&z);
    }

    // Up to numBytes of the entry; -1 when the archive fails or the stored bytes are not a valid stream.
    int read(void* dest, int numBytes);
};

ZipInputStream::ZipInputStream(std::unique_ptr<Handle> h, juce::int64 length)
    : handle(std::move(h)), totalLength(length)
{
}

ZipInputStream::~ZipInputStream() = default;

int ZipInputStream::Handle::read(void* dest, int numBytes)
{
    if (!deflated)
    {
        const auto n = (int)std::min<juce::int64>(numBytes, remaining);
        if (n <= 0)
            return 0;
        if (!state->readAt(next, dest, (size_t)n))
            return -1;
        next += n;
        remaining -= n;
        crc = libdeflate_crc32(crc, dest, (size_t)n);
        return n;
    }

    z.next_out = static_cast<Bytef*>(dest);
    z.avail_out = (uInt)numBytes;
    while (z.avail_out > 0 && !streamEnded)
    {
        if (z.avail_in == 0)
        {
            if (remaining == 0)
                return -1; // the stored bytes ended before the stream did
            const auto n = (size_t)std::min<juce::int64>((juce::int64)input.size(), remaining);
            if (!state->readAt(next, input.data(), n))
                return -1;
            next += (juce::int64)n;
            remaining -= (juce::int64)n;
            z.next_in = input.data();
            z.avail_in = (uInt)n;
        }
        const int r = inflate(&z, Z_NO_FLUSH);
        if (r == Z_STREAM_END)
            streamEnded = true;
        else if (r != Z_OK && r != Z_BUF_ERROR)
            return -1;
    }
    const int produced = numBytes - (int)z.avail_out;
    crc = libdeflate_crc32(crc, dest, (size_t)produced);
    return produced;
}

int ZipInputStream::read(void* dest, int numBytes)
{
    if (handle == nullptr || !handle->entryOpen || failed || numBytes <= 0)
        return 0;
    numBytes = (int)std::min<juce::int64>(numBytes, totalLength - position);
    const int got = numBytes > 0 ? handle->read(dest, numBytes) : 0;
    if (got < 0)
    {
        failed = true;
        return 0;
    }
    position += got;
    return got;
}

bool ZipInputStream::finishAndVerify()
{
    if (handle == nullptr || !handle->entryOpen)
        return false;
    auto& h = *handle;
    bool ok = !failed && position == totalLength;
    // The last bytes may have come out before the stream's end marker was read: a stream that goes
    // on producing is longer than declared.
    char probe;
    if (ok && h.deflated && !h.streamEnded)
        ok = h.read(&probe, 1) == 0;
    h.entryOpen = false;
    // A stored entry must also use up every stored byte it declared.
    return ok && h.crc == h.expectedCrc && (h.deflated ? h.streamEnded : h.remaining == 0);
}

ZipReader::ZipReader(juce::InputStream* source, bool deleteSource)
{
    if (source == nullptr)
        return;
    auto s = std::make_unique<State>(*source, deleteSource);
    s->io.zopen64_file = &State::open;
    s->io.zread_file = &State::read;
    s->io.zwrite_file = &State::write;
    s->io.ztell64_file = &State::tell;
    s->io.zseek64_file = &State::seek;
    s->io.zclose_file = &State::close;
    s->io.zerror_file = &State::error;
    s->io.opaque = s.get();

    if (s->length <= 0)
        return; // the state (and the source it may own) goes with s

    // minizip wants a non-null name; the state stands in for it.
    auto* file = unzOpen2_64(s.get(), &s->io);
    if (file == nullptr)
        return;

    bool ok = true;
    // Room for the longest name a record can hold, and the end mark minizip adds after it.
    std::vector<char> name(0x10000 + 1, 0);
    for (int r = unzGoToFirstFile(file); r == UNZ_OK; r = unzGoToNextFile(file))
    {
        unz_file_info64 info{};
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

        const auto location = s->readCentralRecord((juce::int64)pos.pos_in_zip_directory, e);

        const int index = (int)s->entries.size();
        s->lookup.emplace(e.name.toLowerCase(), index);
        s->entries.push_back(std::move(e));
        s->locations.push_back(location);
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

    // The data follows the local header, which has name and extra lengths of its own. Encrypted
    // entries and methods other than stored and deflated are not read.
    const auto& at = state->locations[(size_t)index];
    uint8_t h[30];
    auto u16 = [&h](int i) { return (uint32_t)h[i] | ((uint32_t)h[i + 1] << 8); };
    if (at.localHeader >= 0 && (at.flags & 1) == 0 && (at.method == 0 || at.method == Z_DEFLATED) &&
        state->readAt(at.localHeader, h, sizeof(h)) && h[0] == 'P' && h[1] == 'K' && h[2] == 3 && h[3] == 4 &&
        (int)u16(8) == at.method && u16(26) == at.nameLength)
    {
        auto& d = *handle;
        d.state = state.get();
        d.next = at.localHeader + 30 + u16(26) + u16(28);
        d.remaining = e->compressedSize;
        d.deflated = at.method == Z_DEFLATED;
        d.expectedCrc = e->crc;
        if (d.deflated)
        {
            d.input.resize(1 << 16);
            d.inflating = inflateInit2(&d.z, -MAX_WBITS) == Z_OK;
        }
        d.entryOpen =
            (!d.deflated || d.inflating) && d.remaining >= 0 && d.next + d.remaining <= state->length;
    }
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
