// The demo game's pictures and sounds, drawn and synthesised from code.
#pragma once

#include <cstdint>
#include <vector>

#include "demo/art/Canvas.h"

namespace art {

// Backgrounds 1..6, 640 x 480.
Canvas DrawBackground(int n);
// Character pictures 1..6 on black, 200 x 440.
Canvas DrawFigure(int n);
// The text window frame (544 x 96) and the choice window frame (448 x 32), black inside.
Canvas DrawTextWindow();
Canvas DrawChoiceWindow();
// The small-character sheet: 29 cells of 36 x 36, cell 0 at the top.
Canvas DrawChibiSheet();
// A paper lantern of the festival centred on `p`, 22 x 32 pixels at scale `s` = 1, its paper
// `body` lit from within. Its light is added around it, without coverage.
void Lantern(Canvas& c, V2 p, float s, Rgb body);

// The program's icon, `size` x `size` pixels: a lantern on a transparent ground, as straight (not
// premultiplied) RGBA bytes, rows from the top.
std::vector<uint8_t> DrawIcon(int size);

// Sound n of the game as the sample bytes of a mono 8-bit 22050 Hz WAV file: 1 and 2 are the
// looping tunes, 11..14 the one-shot sounds.
std::vector<uint8_t> MakeSound(int n);
// A RIFF/WAVE PCM file around 8-bit samples.
std::vector<uint8_t> EncodeWav(const std::vector<uint8_t>& samples);

constexpr int kSampleRate = 22050;

}  // namespace art
