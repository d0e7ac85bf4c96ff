// One stored BMP picture (its 40-byte information header and bottom-up 24-bit rows in one owned
// block), the picture table that finds pictures in the archive, and the pixel operations on
// 640 x 480 screen buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Platform.h"
#include "engine/Result.h"

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kScreenStride = kScreenWidth * 3;
constexpr size_t kScreenBytes = size_t(kScreenStride) * kScreenHeight;  // 921600

// One row of the picture table: a picture's name (Shift-JIS, as it was before it was stored) and
// the offset of its BMP file header in the archive.
struct CPictureRow {
    const char* name;
    uint32_t offset;
};

struct CPictureTable {
    const CPictureRow* rows = nullptr;
    size_t count = 0;
};

// The table compiled into the program (generated at build time from the picture list).
const CPictureTable& BuiltInPictureTable();

// Multibyte case-insensitive comparison of two Shift-JIS names: single-byte A-Z and double-byte
// letters (full-width Latin, Greek, Cyrillic) match in either case, every other byte exactly,
// and both names must end at the same place.
bool SjisNameEqualNoCase(std::string_view a, std::string_view b);

// The first row whose name matches, or -1.
int FindPicture(const CPictureTable& table, std::string_view sjisName);

// What a caller needs of the picture it loads; anything else fails the load.
enum class DibShape {
    Keyed,   // 24 bits, rows a whole number of 32-bit words (width x 3 a multiple of 4)
    Screen,  // Keyed, and exactly 640 x 480
    Chibi,   // Keyed, and exactly 36 x 1044 (the small-character sheet)
};

// Whether a stored picture can serve as `shape`, and if not, what keeps it from doing so.
// `info` is the BMP file minus its 14-byte file header, `size` bytes.
VelResult<void> CheckDibShape(const uint8_t* info, size_t size, DibShape shape);

class CDib {
  public:
    CDib() = default;
    ~CDib();
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;

    uint8_t* m_pBits = nullptr;  // first pixel byte: always m_pInfo + 40
    int m_bLoaded = 0;
    uint8_t* m_pInfo = nullptr;  // information header followed by the rest of the BMP file
    size_t m_infoSize = 0;       // bytes owned at m_pInfo

    // Reads picture `sjisName` from the archive at `archivePath` (a file-system path) through the
    // table. On any failure the object is left empty (as by Unload) and the result says what is
    // wrong, naming the picture (and its place in the archive); the caller decides what the player
    // is told. A picture that cannot serve as `shape` is refused before its pixels are read.
    VelResult<void> Load(const std::string& archivePath, const std::string& sjisName,
                         const CPictureTable& table, DibShape shape = DibShape::Keyed);

    // The same from a byte offset of the archive, without the table.
    VelResult<void> LoadAt(const std::string& archivePath, uint32_t offset,
                           const std::string& sjisName, DibShape shape = DibShape::Keyed);

    // Becomes a copy of the picture `other` holds (empty when it holds none) without reading the
    // archive again; false, leaving the object empty, when there is no memory for it.
    bool CopyPictureOf(const CDib& other);

    // Leaves the object empty, holding no memory.
    void Release();
    // Leaves the object empty as Release does, but keeps the block of the picture for the next
    // load of a picture of exactly its size (one background after another, a new game's).
    void Unload();

    int Width() const;
    int Height() const;
    int BitCount() const;
    uint32_t SizeImage() const;
    // Bytes of pixels held after m_pBits.
    size_t PixelBytes() const { return m_infoSize >= 40 ? m_infoSize - 40 : 0; }

    // Pixel operations (screen buffers are 640 x 480, 3 bytes a pixel, bottom row first).
    void CopyTo(uint8_t* dest, int n) const;
    void CopyFrom(const uint8_t* src, int n);
    void CopyInterlaced(const uint8_t* src, int n, int step);
    void BlitKeyed(uint8_t* dest, int x, int y, int level) const;
    void DrawChibiCell(uint8_t* dest, int tick, int sequence) const;
    // The same, changing only the pixels inside `clip` (screen coordinates, y from the top): each
    // pixel becomes what the whole operation would make it.
    void BlitKeyed(uint8_t* dest, int x, int y, int level, const VelRect& clip) const;
    void DrawChibiCell(uint8_t* dest, int tick, int sequence, const VelRect& clip) const;
    // Copies the pixels inside `clip` of a screen buffer into this screen picture.
    void CopyRectFrom(const uint8_t* src, const VelRect& clip);

    // The runs of non-black pixels of each row, found when a keyed picture is loaded, so that
    // BlitKeyed copies whole runs instead of testing every pixel. A picture too speckled for runs
    // to pay keeps none. CopyFrom and CopyInterlaced drop them; code that writes m_pBits of a
    // keyed picture directly calls FindOpaqueRuns again.
    struct CRun {
        uint32_t x;
        uint32_t n;
    };
    void FindOpaqueRuns();
    std::vector<uint32_t> m_runRow;  // the runs of stored row j: m_runs[m_runRow[j]..m_runRow[j+1])
    std::vector<CRun> m_runs;

    // Called before the pixels change through Load, LoadAt, Release, CopyFrom or CopyInterlaced,
    // for whoever keeps what they were until then (the view keeps the frame it last showed).
    void (*m_pBeforeChange)(void* context) = nullptr;
    void* m_pBeforeChangeContext = nullptr;
    void BeforeChange() {
        ++m_generation;
        if (m_pBeforeChange) m_pBeforeChange(m_pBeforeChangeContext);
    }
    // Counts those changes.
    uint32_t m_generation = 0;

  private:
    // A block of exactly `size` bytes: the one kept by Unload when it fits, else a new one.
    uint8_t* TakeBlock(size_t size);
    void FreeSpare();
    uint8_t* m_pSpare = nullptr;  // kept by Unload; unreadable under AddressSanitizer meanwhile
    size_t m_spareSize = 0;
};

extern const int g_chibiFirstCell[7];
extern const int g_chibiCellCount[7];

// The cell of the small-character sheet shown at `tick` for `sequence` (0..6); -1 for a sequence
// outside 0..6.
int ChibiCellIndex(int tick, int sequence);

// The two box operations of the view, on a 640 x 480 screen buffer; the ...In forms change only
// the pixels inside `clip`.
void DimBox(uint8_t* pixels, int x, int y, int w, int h);
void HighlightBox(uint8_t* pixels, int x, int y, int w, int h);
void DimBoxIn(uint8_t* pixels, int x, int y, int w, int h, const VelRect* clip);
void HighlightBoxIn(uint8_t* pixels, int x, int y, int w, int h, const VelRect* clip);
