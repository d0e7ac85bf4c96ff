#include "gfx/DibDraw.h"

#include <QPainter>

#include "gfx/Dib.h"

bool DibToImage(const CDib& dib, QImage* out) {
    if (!dib.m_bLoaded || dib.BitCount() != 24) return false;
    const int w = dib.Width(), h = dib.Height();
    if (w <= 0 || h <= 0) return false;
    const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
    if (dib.PixelBytes() < stride * size_t(h)) return false;
    if (out->width() != w || out->height() != h || out->format() != QImage::Format_RGB32) {
        *out = QImage(w, h, QImage::Format_RGB32);
    }
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = dib.m_pBits + size_t(h - 1 - y) * stride;
        QRgb* dst = reinterpret_cast<QRgb*>(out->scanLine(y));
        for (int x = 0; x < w; ++x, src += 3) {
            dst[x] = 0xFF000000u | uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
        }
    }
    return true;
}

void DrawStretched(QPainter& painter, const QImage& image, int w, int h) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (image.width() == w && image.height() == h) {
        painter.drawImage(QPoint(0, 0), image);
    } else {
        painter.drawImage(QRect(0, 0, w, h), image);
    }
    painter.restore();
}
