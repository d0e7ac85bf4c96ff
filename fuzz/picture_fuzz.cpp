// Picture loading from any archive, and the pixel operations on whatever loaded.
//
// Input: a header of parameters (below), then the archive. With the first byte's low bit set the
// archive is repeated to 1 MiB, so that small inputs can also hold full-screen pictures. Its bits
// 2 and 3 say how the picture is asked for: at its offset as a keyed picture, a screen picture or
// the small-character sheet, or by its name through a picture table. One way an input, so that an
// input costs one load of what it holds, not four.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/Sjis.h"
#include "fuzz/FuzzCommon.h"

namespace {

constexpr size_t kPaddedArchive = 1 << 20;
constexpr DibShape kShapes[] = {DibShape::Keyed, DibShape::Screen, DibShape::Chibi};

// A coordinate mostly near the screen, sometimes anywhere at all.
int Coordinate(FuzzBytes& in) {
    const uint8_t how = in.U8();
    if (how == 0xFF) return int(in.U32());
    return int(in.S16()) / 32;  // -1024 .. 1023
}

uint8_t* Screen() {
    // Exactly one screen: any write outside it is caught.
    static uint8_t* screen = new uint8_t[kScreenBytes]();
    return screen;
}

void CheckLoaded(const CDib& dib, DibShape shape) {
    FUZZ_CHECK(dib.m_pInfo != nullptr && dib.m_pBits == dib.m_pInfo + 40);
    const int w = dib.Width(), h = dib.Height();
    FUZZ_CHECK(w > 0 && h > 0 && uint64_t(w) * 3 % 4 == 0 && dib.BitCount() == 24);
    FUZZ_CHECK(dib.PixelBytes() >= size_t(w) * 3 * size_t(h));
    FUZZ_CHECK(dib.SizeImage() != 0);
    if (shape == DibShape::Screen) FUZZ_CHECK(w == kScreenWidth && h == kScreenHeight);
    if (shape == DibShape::Chibi) FUZZ_CHECK(w == 36 && h == 1044);
}

void CheckEmpty(const CDib& dib) {
    FUZZ_CHECK(!dib.m_bLoaded && dib.m_pInfo == nullptr && dib.m_pBits == nullptr);
    FUZZ_CHECK(dib.PixelBytes() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in(data, size);
    const uint8_t flags = in.U8();
    const uint32_t offsetField = in.U32();
    struct Blit {
        int x, y, level;
    } blits[4];
    for (Blit& b : blits) {
        b.x = Coordinate(in);
        b.y = Coordinate(in);
        b.level = int(int8_t(in.U8()));
    }
    const int step = int(int8_t(in.U8()));
    const int tick = int(in.U32());
    const int sequence = int(int8_t(in.U8()));
    int boxes[2][4];
    for (auto& b : boxes)
        for (int& v : b)
            v = Coordinate(in);
    const size_t nameLength = in.U8() % 16;
    std::string name;
    for (size_t i = 0; i < nameLength; ++i)
        name += char(in.U8());

    // The names of the table and the one asked for compare alike in either order, and a name
    // always finds itself.
    static const std::string chibi = Sjis("ちび.BMP");
    FUZZ_CHECK(SjisNameEqualNoCase(name, name));
    FUZZ_CHECK(SjisNameEqualNoCase(name, chibi) == SjisNameEqualNoCase(chibi, name));

    // The repeated archives go to a file of their own: it keeps its size, and so its pages, from
    // one input to the next.
    const size_t given = in.RestSize();
    const bool padded = (flags & 1) && given > 0 && given < kPaddedArchive;
    const size_t archiveSize = padded ? kPaddedArchive : given;
    if (padded) {
        FuzzWriteRepeated("data/padded.mbm", in.Rest(), given, kPaddedArchive / given,
                          kPaddedArchive % given);
    } else {
        FuzzWrite("data/gra.mbm", in.Rest(), given);
    }
    static const std::string plainPath = FuzzFolder() + "data/gra.mbm";
    static const std::string paddedPath = FuzzFolder() + "data/padded.mbm";
    const std::string& path = padded ? paddedPath : plainPath;
    // Mostly inside the archive, where the pictures are; now and then anywhere.
    const uint32_t offset =
        (flags & 2) ? offsetField : uint32_t(offsetField % (uint64_t(archiveSize) + 16));

    uint8_t* screen = Screen();
    const unsigned way = (flags >> 2) & 3;
    if (way < std::size(kShapes)) {
        // One picture object for the process, as the game keeps one for each of its pictures: it
        // reads the next picture of the same size into the block it has.
        static CDib dib;
        const DibShape shape = kShapes[way];
        VelResult<void> loaded = dib.LoadAt(path, offset, "PIC.bmp", shape);
        if (loaded) {
            CheckLoaded(dib, shape);
            for (const Blit& b : blits)
                dib.BlitKeyed(screen, b.x, b.y, b.level);
            dib.CopyInterlaced(screen, int(kScreenBytes), step);
            dib.DrawChibiCell(screen, tick, sequence);
            dib.CopyFrom(screen, int(kScreenBytes));
            dib.CopyTo(screen, int(kScreenBytes));
        } else {
            // The reason names the picture and its place, on one line.
            CheckEmpty(dib);
            const std::string& reason = loaded.error().reason;
            FUZZ_CHECK(reason.rfind("picture \"PIC.bmp\" at byte ", 0) == 0);
            FUZZ_CHECK(reason.find('\n') == std::string::npos);
            dib.BlitKeyed(screen, blits[0].x, blits[0].y, blits[0].level);
            dib.DrawChibiCell(screen, tick, sequence);
        }
    } else {
        // Through the table, by a name from the input.
        const CPictureRow rows[] = {{chibi.c_str(), 0}, {"PIC.bmp", offset}};
        const CPictureTable table = {rows, 2};
        static CDib byName;
        if (byName.Load(path, name, table, DibShape::Keyed)) {
            CheckLoaded(byName, DibShape::Keyed);
            byName.BlitKeyed(screen, blits[1].x, blits[1].y, 16);
            // A second load into the same object releases the first.
            if (byName.Load(path, "PIC.BMP", table, DibShape::Keyed))
                CheckLoaded(byName, DibShape::Keyed);
            else
                CheckEmpty(byName);
        } else {
            CheckEmpty(byName);
        }
    }

    DimBox(screen, boxes[0][0], boxes[0][1], boxes[0][2], boxes[0][3]);
    HighlightBox(screen, boxes[1][0], boxes[1][1], boxes[1][2], boxes[1][3]);
    return 0;
}
