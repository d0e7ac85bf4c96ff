// Loading and releasing pictures, the header accessors and the name lookup of the picture table.
#include "gfx/Dib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/Files.h"
#include "engine/Grammar.h"
#include "engine/Platform.h"
#include "engine/Sanitizers.h"
#include "engine/Sjis.h"

#if VEL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// A block kept for later is no picture's: under AddressSanitizer any use of it meanwhile is
// reported, as a use of freed memory would be.
void HideBlock(uint8_t* p, size_t size) {
#if VEL_ASAN
    ASAN_POISON_MEMORY_REGION(p, size);
#else
    (void)p;
    (void)size;
#endif
}
// Undoes HideBlock, and has to run before the block is written again or given back to the
// allocator.
void ShowBlock(uint8_t* p, size_t size) {
#if VEL_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, size);
#else
    (void)p;
    (void)size;
#endif
}

// The file header is checked and dropped; the information header stays at the front of the block a
// CDib holds, with the pixels behind it.
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;

// Put together byte by byte, low byte first, so the address needs no alignment (the size field
// sits at byte 2) and the processor's byte order does not matter.
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Upper-case form of one Shift-JIS character: a single byte (< 0x100) or lead << 8 | trail.
unsigned UpperSjisChar(unsigned c) {
    // A two-byte character is above 0xFF, so a trail byte that looks like a small letter, as in
    // 0x8361, is not changed here.
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c >= 0x8281 && c <= 0x829A) return c - 0x21;  // full-width a-z
    if (c >= 0x83BF && c <= 0x83D6) return c - 0x20;  // Greek alpha-omega
    // Cyrillic: the lower-case run 0x8470..0x8491 skips 0x847F, which is no trail byte.
    if (c >= 0x8470 && c <= 0x847E) return c - 0x30;
    // One more than in the run before, to close the gap: 0x847E maps to 0x844E, and 0x8480 to
    // 0x844F right after it.
    if (c >= 0x8480 && c <= 0x8491) return c - 0x31;
    return c;
}

// The character that starts at `i`, moving `i` past it.
unsigned NextSjisChar(std::string_view s, size_t& i) {
    // Needs i < s.size(). A lead byte that ends the string has no trail and counts as a character
    // by itself, so nothing is read past the end.
    uint8_t lead = uint8_t(s[i++]);
    if (IsSjisLead(lead) && i < s.size()) return unsigned(lead) << 8 | uint8_t(s[i++]);
    return lead;
}

// Reads up to `size` bytes at `offset`; returns the number read.
size_t ReadAt(int fd, uint8_t* into, size_t size, uint64_t offset) {
    // pread may deliver less than asked for, so it is repeated until the buffer is full. End of
    // file and a read error both end the loop, and the caller sees them alike as a short count.
    size_t done = 0;
    while (done < size) {
        ssize_t got = ::pread(fd, into + done, size - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += size_t(got);
    }
    return done;
}

// Owns the descriptor for as long as it lives. Copying is ruled out because two copies would close
// the same descriptor.
class ArchiveFile {
  public:
    explicit ArchiveFile(const std::string& path) {
        struct stat st;
        VelResult<int> opened = OpenGameFile(path, &st);
        if (!opened) {
            m_reason = opened.error().reason;
            m_error = opened.error().sysErrno;
            return;
        }
        m_fd = opened.value();
        // The size as it was at opening; LoadAt checks a picture's extent against this value, not
        // against a fresh one.
        m_size = uint64_t(st.st_size);
    }
    ~ArchiveFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    bool IsOpen() const { return m_fd >= 0 && m_error == 0; }
    int Error() const { return m_error; }
    std::string Reason() const { return m_reason.empty() ? SystemError(m_error) : m_reason; }
    uint64_t Size() const { return m_size; }
    size_t Read(uint8_t* into, size_t size, uint64_t offset) const {
        return ReadAt(m_fd, into, size, offset);
    }

  private:
    int m_fd = -1;
    int m_error = 0;
    std::string m_reason;  // why it could not be opened, when the system gave no error number
    uint64_t m_size = 0;
};

}  // namespace

// Compares whole characters, not bytes, since a trail byte can have the value of an ASCII letter.
// Both names must end together: "BG" does not match "BG01".
bool SjisNameEqualNoCase(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (UpperSjisChar(NextSjisChar(a, i)) != UpperSjisChar(NextSjisChar(b, j))) return false;
    }
    return i == a.size() && j == b.size();
}

// The first matching row wins when a name occurs twice; rows without a name are passed over.
int FindPicture(const CPictureTable& table, std::string_view sjisName) {
    for (size_t row = 0; row < table.count; ++row) {
        const char* name = table.rows[row].name;
        if (name && SjisNameEqualNoCase(name, sjisName)) return int(row);
    }
    return -1;
}

// `info` points at the information header and `size` counts the bytes from there to the picture's
// end. Only the first 40 are read, so LoadAt can ask before it has the pixels. The order of the
// tests matters: the sign is settled before width and height are cast to unsigned.
VelResult<void> CheckDibShape(const uint8_t* info, size_t size, DibShape shape) {
    char text[160];
    if (size < kInfoHeaderSize) {
        std::snprintf(text, sizeof text, "only %zu bytes after the file header, no 40-byte header",
                      size);
        return VelError{text};
    }
    uint32_t headerSize = Get32(info);
    int32_t width = int32_t(Get32(info + 4));
    int32_t height = int32_t(Get32(info + 8));
    uint16_t bits = Get16(info + 14);
    uint32_t compression = Get32(info + 16);
    if (headerSize != kInfoHeaderSize) {
        std::snprintf(text, sizeof text, "information header of %u bytes, not 40", headerSize);
    } else if (bits != 24) {
        std::snprintf(text, sizeof text, "not 24 bits a pixel (%u)", unsigned(bits));
    } else if (compression != 0) {
        std::snprintf(text, sizeof text, "compressed (biCompression %u)", compression);
    } else if (width <= 0 || height <= 0) {
        std::snprintf(text, sizeof text, "%d x %d pixels: width and height must be positive",
                      int(width), int(height));
    } else if (uint64_t(width) * 3 % 4 != 0) {
        // Rows are taken as width * 3 bytes without padding, so the width must be a multiple of 4:
        // 640 gives 1920 bytes, while 642 gives 1926, two over a whole word.
        std::snprintf(text, sizeof text,
                      "width %d: rows of %lld bytes are not a whole number of 32-bit words",
                      int(width), static_cast<long long>(width) * 3);
    } else if (uint64_t(width) * 3 * uint64_t(height) > size - kInfoHeaderSize) {
        // The product is formed in 64 bits, where even the largest width and height fit (under 3 *
        // 2^62). A 640 x 480 picture needs 921600 bytes.
        std::snprintf(text, sizeof text, "%d x %d pixels need %llu bytes, the picture holds %zu",
                      int(width), int(height),
                      static_cast<unsigned long long>(uint64_t(width) * 3 * uint64_t(height)),
                      size - kInfoHeaderSize);
    } else if (shape == DibShape::Screen && (width != kScreenWidth || height != kScreenHeight)) {
        std::snprintf(text, sizeof text, "%d x %d pixels, not 640 x 480", int(width), int(height));
    } else if (shape == DibShape::Chibi && (width != 36 || height != 1044)) {
        std::snprintf(text, sizeof text, "%d x %d pixels, not 36 x 1044", int(width), int(height));
    } else {
        return {};
    }
    return VelError{text};
}

CDib::~CDib() {
    Release();
}

// Unload turns the current block into the spare, so FreeSpare has to come second to give that one
// back too.
void CDib::Release() {
    Unload();
    FreeSpare();
}

// Empties the picture but keeps its block as the spare for the next TakeBlock. There is at most
// one spare, so an older one is freed first. The run lists go as well, since they describe pixels
// that are no longer held.
void CDib::Unload() {
    if (m_pInfo) {
        // Called while the picture is still in place, and not at all when there is none.
        BeforeChange();
        FreeSpare();
        m_pSpare = m_pInfo;
        m_spareSize = m_infoSize;
        HideBlock(m_pSpare, m_spareSize);
    }
    m_pInfo = nullptr;
    m_pBits = nullptr;
    m_infoSize = 0;
    m_bLoaded = 0;
    m_runRow.clear();
    m_runs.clear();
}

// An empty source leaves this picture empty and counts as success; false means that no memory was
// to be had, and this picture is then empty too. `other` must be a different object, because the
// unload comes before the copy.
bool CDib::CopyPictureOf(const CDib& other) {
    Unload();
    if (!other.m_bLoaded) return true;
    m_pInfo = TakeBlock(other.m_infoSize);
    if (!m_pInfo) return false;
    std::memcpy(m_pInfo, other.m_pInfo, other.m_infoSize);
    m_infoSize = other.m_infoSize;
    m_pBits = m_pInfo + kInfoHeaderSize;
    m_bLoaded = 1;
    // The runs are taken over with the pixels they belong to, which saves searching for them
    // again.
    m_runRow = other.m_runRow;
    m_runs = other.m_runs;
    return true;
}

// Passes ownership to the caller, or returns null when allocation fails. The bytes are not
// cleared, and a reused block still holds the former picture, so the caller has to fill all of it.
uint8_t* CDib::TakeBlock(size_t size) {
    if (m_pSpare && m_spareSize == size) {
        uint8_t* block = m_pSpare;
        ShowBlock(block, size);
        m_pSpare = nullptr;
        m_spareSize = 0;
        return block;
    }
    // A spare of the wrong size goes before the new block is requested, so the two never take up
    // memory together.
    FreeSpare();
    return new (std::nothrow) uint8_t[size];
}

void CDib::FreeSpare() {
    if (!m_pSpare) return;
    // The allocator must not get a block that is still marked as off limits.
    ShowBlock(m_pSpare, m_spareSize);
    delete[] m_pSpare;
    m_pSpare = nullptr;
    m_spareSize = 0;
}

// The getters read the kept header directly, so there are no separate copies to keep in step. With
// no picture m_pInfo is null, and m_bLoaded keeps them from touching it.
int CDib::Width() const {
    return m_bLoaded ? int32_t(Get32(m_pInfo + 4)) : 0;
}
int CDib::Height() const {
    return m_bLoaded ? int32_t(Get32(m_pInfo + 8)) : 0;
}
int CDib::BitCount() const {
    return m_bLoaded ? Get16(m_pInfo + 14) : 0;
}
// The header's own value, or the one LoadAt worked out where the file had zero.
uint32_t CDib::SizeImage() const {
    return m_bLoaded ? Get32(m_pInfo + 20) : 0;
}

VelResult<void> CDib::Load(const std::string& archivePath, const std::string& sjisName,
                           const CPictureTable& table, DibShape shape) {
    int row = FindPicture(table, sjisName);
    if (row < 0) {
        // An unknown name empties the picture just as a failed LoadAt does, so the former picture
        // is not left showing under a new name.
        Unload();
        return VelError{"picture \"" + SjisToUtf8(sjisName) + "\": not in the picture table"};
    }
    return LoadAt(archivePath, table.rows[row].offset, sjisName, shape);
}

VelResult<void> CDib::LoadAt(const std::string& archivePath, uint32_t offset,
                             const std::string& sjisName, DibShape shape) {
    // The block of the picture held until now serves the next one when that needs exactly as
    // many bytes (backgrounds, say, are all one size): no new block to have cleared by the system.
    Unload();
    // Puts name and offset into the message; `err` carries the system's error number when opening
    // failed and stays 0 for faults in the data.
    auto fail = [&](const std::string& what, int err = 0) {
        Unload();
        return VelError{"picture \"" + SjisToUtf8(sjisName) + "\" at byte " +
                            std::to_string(offset) + ": " + what,
                        err};
    };

    ArchiveFile archive(archivePath);
    if (!archive.IsOpen())
        return fail("cannot open the archive: " + archive.Reason(), archive.Error());

    // The two headers first: a picture that cannot serve is refused before its pixels are read.
    uint8_t head[kFileHeaderSize + kInfoHeaderSize] = {};
    size_t got = archive.Read(head, sizeof head, offset);
    if (got < kFileHeaderSize) {
        return fail("the archive (" + std::to_string(archive.Size()) +
                    " bytes) ends before the 14-byte file header");
    }
    const uint8_t* fileHeader = head;
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') return fail("no BMP file header (\"BM\")");
    uint32_t size = Get32(fileHeader + 2);
    // 54 is both headers together; this also keeps the subtraction for blockSize from wrapping
    // below zero.
    if (size < kFileHeaderSize + kInfoHeaderSize) {
        return fail("size field " + std::to_string(size) + " is below 54");
    }
    // Added in 64 bits: an offset near 4 GB plus the size would wrap in 32 and pass the test.
    if (uint64_t(offset) + size > archive.Size()) {
        return fail("size field " + std::to_string(size) +
                    " reaches past the end of the archive (" + std::to_string(archive.Size()) +
                    " bytes)");
    }

    size_t blockSize = size - kFileHeaderSize;
    // The size was checked against the archive, so a short read only happens when the file
    // shrinks under us; what it no longer supplies reads as zero (as the header's zeros do).
    if (VelResult<void> fits = CheckDibShape(head + kFileHeaderSize, blockSize, shape); !fits)
        return fail(fits.error().reason);

    m_pInfo = TakeBlock(blockSize);
    if (!m_pInfo) return fail("cannot allocate " + std::to_string(blockSize) + " bytes");
    // Recorded along with the block, because Unload passes it on as the spare's size and TakeBlock
    // reuses a spare by that size.
    m_infoSize = blockSize;
    std::memcpy(m_pInfo, head + kFileHeaderSize, kInfoHeaderSize);
    const size_t rest = blockSize - kInfoHeaderSize;
    // If even the headers came up short the file has already ended, so no pixels are read and the
    // whole rest is zeroed.
    got = got < sizeof head
              ? 0
              : archive.Read(m_pInfo + kInfoHeaderSize, rest, uint64_t(offset) + sizeof head);
    // Normally clears nothing; after a short read it keeps a reused block's old pixels from
    // showing.
    std::memset(m_pInfo + kInfoHeaderSize + got, 0, rest - got);

    m_pBits = m_pInfo + kInfoHeaderSize;
    // Uncompressed BMPs may leave the image size at zero. It is filled in from rows rounded up to
    // 32 bits: 640 pixels of 24 bits make 1920 bytes, times 480 rows 921600.
    if (Get32(m_pInfo + 20) == 0) {
        int32_t width = int32_t(Get32(m_pInfo + 4));
        int32_t height = int32_t(Get32(m_pInfo + 8));
        int64_t rowBytes = ((int64_t(Get16(m_pInfo + 14)) * width + 31) & ~int64_t(31)) / 8;
        Put32(m_pInfo + 20, uint32_t(rowBytes * height));
    }
    // Set once header and pixels are complete, since from here on the getters read them.
    m_bLoaded = 1;
    // Other shapes keep the empty run lists that Unload left.
    if (shape == DibShape::Keyed) FindOpaqueRuns();
    return {};
}
