// A small picture archive for tests: the three interface pictures, two backgrounds and two
// character pictures, with the table that finds them.
#pragma once

#include <string>

#include "gfx/Dib.h"

// Names (UTF-8 shown; the table holds Shift-JIS): ちび.BMP (36 x 1044), テキストウィンドウ.BMP
// (548 x 100), 選択ウィンドウ.BMP (448 x 32), BG01.BMP and BG02.BMP (640 x 480, one colour each:
// 0x402010 and 0x103050), CH01.BMP (200 x 400, 0xC08040 with a black border of 10 pixels) and
// CH02.bmp (100 x 100, 0x20E020).
const CPictureTable& TestPictureTable();
void WriteTestArchive(const std::string& path);

constexpr unsigned kBg01Colour = 0x402010;
constexpr unsigned kBg02Colour = 0x103050;
constexpr unsigned kCh01Colour = 0xC08040;
constexpr unsigned kCh02Colour = 0x20E020;
