// Presenting a picture in Qt: its bottom-up blue-green-red rows become a top-down 32-bit image,
// which is then drawn stretched over a rectangle.
#pragma once

#include <QImage>

class CDib;
class QPainter;

// Fills `out` with the picture (reallocating it only when the size changes). Returns false, leaving
// `out` alone, for a picture that is not loaded or not 24 bits.
bool DibToImage(const CDib& dib, QImage* out);

// Draws `image` over (0, 0, w, h): nearest-neighbour stretching, a plain copy at 1:1.
void DrawStretched(QPainter& painter, const QImage& image, int w, int h);
