/*
 * Builds the test pictures in memory and serves them in two matching forms: a table of names and
 * offsets, and the archive file itself. Both walk the same list in the same order, so an offset in
 * the table is the place where that picture's bytes start in the file.
 */
#include "tests/support/TestArchive.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/Sjis.h"
#include "tests/support/Fakes.h"

namespace {
unsigned ChibiPixel(int x, int y) {
    // Each 36 x 36 cell carries its number in the red byte, on a black border of 4 pixels.
    int cell = y / 36, cx = x, cy = y % 36;
    if (cx < 4 || cx >= 32 || cy < 4 || cy >= 32) return 0;
    // Numbers start at 1, so cell 0 is 0x010101 and differs from the black border; the last of the
    // 29 cells is 0x1D0101.
    return unsigned(cell + 1) << 16 | 0x0101;
}
unsigned FramePixel(int x, int y, int w, int h) {
    return (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) ? 0xA0A0F0 : 0;
}
unsigned TextWindowPixel(int x, int y) {
    return FramePixel(x, y, 548, 100);
}
unsigned ChoiceWindowPixel(int x, int y) {
    return FramePixel(x, y, 448, 32);
}
unsigned Ch01Pixel(int x, int y) {
    return (x < 10 || y < 10 || x >= 190 || y >= 390) ? 0 : kCh01Colour;
}

struct Entry {
    const char* utf8Name;
    std::string bytes;
};

const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = {
        {"ちび.BMP", MakeBmp(36, 1044, ChibiPixel)},
        {"テキストウィンドウ.BMP", MakeBmp(548, 100, TextWindowPixel)},
        {"選択ウィンドウ.BMP", MakeBmp(448, 32, ChoiceWindowPixel)},
        {"BG01.BMP", MakeBmp(640, 480, kBg01Colour)},
        {"BG02.BMP", MakeBmp(640, 480, kBg02Colour)},
        {"CH01.BMP", MakeBmp(200, 400, Ch01Pixel)},
        {"CH02.bmp", MakeBmp(100, 100, kCh02Colour)},
    };
    return entries;
}
}  // namespace

const CPictureTable& TestPictureTable() {
    static std::vector<std::string> names;
    static std::vector<CPictureRow> rows;
    static CPictureTable table;
    // Built on the first call only. The rows point into the strings of `names`, so that vector
    // must be complete before the first row is made: growing it later could move them.
    if (rows.empty()) {
        uint32_t offset = 0;
        for (auto& e : Entries())
            names.push_back(Sjis(e.utf8Name));
        for (size_t i = 0; i < Entries().size(); ++i) {
            rows.push_back({names[i].c_str(), offset});
            // The first picture takes 54 + 108 x 1044 = 112806 bytes, so the second starts at
            // 112806.
            offset += uint32_t(Entries()[i].bytes.size());
        }
        table = {rows.data(), rows.size()};
    }
    return table;
}

void WriteTestArchive(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (auto& e : Entries())
        out.write(e.bytes.data(), std::streamsize(e.bytes.size()));
}
