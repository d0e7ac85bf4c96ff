// vel-e2e-probe: what the window test needs that the shell cannot do by itself.
//
//   vel-e2e-probe grab WINDOW OUT.png          the window's pixels as the X server has them;
//                                              prints "WIDTH HEIGHT"
//   vel-e2e-probe pixel FILE.png X Y           prints the pixel as RRGGBB
//   vel-e2e-probe picture ARCHIVE NAME X Y     prints the pixel of a picture of the archive,
//                                              found through the program's picture table
//   vel-e2e-probe compare PART.png WHOLE.png X Y [LEFT TOP RIGHT BOTTOM]
//                                              prints "WIDTH HEIGHT DIFFERENT": PART's size and
//                                              how many of its pixels differ from WHOLE's at
//                                              (x + X, y + Y), those of PART's rectangle
//                                              [LEFT, RIGHT) x [TOP, BOTTOM) left out
#include <QImage>
#include <QRect>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/Sjis.h"
#include "gfx/Dib.h"

// Xlib's macros (Status, Bool, ...) would break Qt's headers: it comes last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

int Grab(const char* windowId, const char* out) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "vel-e2e-probe: cannot open the X display\n");
        return 1;
    }
    const Window window = Window(std::strtoul(windowId, nullptr, 0));
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        std::fprintf(stderr, "vel-e2e-probe: no window %s\n", windowId);
        return 1;
    }
    const int w = attributes.width, h = attributes.height;
    XImage* image = XGetImage(display, window, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) {
        std::fprintf(stderr, "vel-e2e-probe: cannot read window %s\n", windowId);
        return 1;
    }
    // The masks say where red, green and blue lie in a pixel of this visual.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        if (!mask) return 0u;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        const unsigned long max = mask >> shift;
        return unsigned(((pixel & mask) >> shift) * 255 / max);
    };
    QImage shot(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            shot.setPixel(x, y,
                          qRgb(int(channel(p, image->red_mask)), int(channel(p, image->green_mask)),
                               int(channel(p, image->blue_mask))));
        }
    XDestroyImage(image);
    XCloseDisplay(display);
    if (!shot.save(QString::fromLocal8Bit(out), "PNG")) {
        std::fprintf(stderr, "vel-e2e-probe: cannot write %s\n", out);
        return 1;
    }
    std::printf("%d %d\n", w, h);
    return 0;
}

int Pixel(const char* file, int x, int y) {
    QImage image(QString::fromLocal8Bit(file));
    if (image.isNull() || !image.valid(x, y)) {
        std::fprintf(stderr, "vel-e2e-probe: %s has no pixel (%d, %d)\n", file, x, y);
        return 1;
    }
    std::printf("%06X\n", image.pixel(x, y) & 0xFFFFFFu);
    return 0;
}

int Picture(const char* archive, const char* name, int x, int y) {
    CDib dib;
    if (!dib.Load(archive, Sjis(name), BuiltInPictureTable())) return 1;
    if (x < 0 || y < 0 || x >= dib.Width() || y >= dib.Height()) {
        std::fprintf(stderr, "vel-e2e-probe: %s has no pixel (%d, %d)\n", name, x, y);
        return 1;
    }
    const int stride = (dib.Width() * 3 + 3) & ~3;
    const uint8_t* p = dib.m_pBits + size_t(stride) * size_t(dib.Height() - 1 - y) + size_t(3 * x);
    std::printf("%02X%02X%02X\n", p[2], p[1], p[0]);
    return 0;
}

int Compare(const char* partFile, const char* wholeFile, int dx, int dy, const QRect& leftOut) {
    const QImage part =
        QImage(QString::fromLocal8Bit(partFile)).convertToFormat(QImage::Format_RGB32);
    const QImage whole =
        QImage(QString::fromLocal8Bit(wholeFile)).convertToFormat(QImage::Format_RGB32);
    if (part.isNull() || whole.isNull()) {
        std::fprintf(stderr, "vel-e2e-probe: cannot read %s\n",
                     part.isNull() ? partFile : wholeFile);
        return 1;
    }
    long different = 0;
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x) {
            if (leftOut.contains(x, y)) continue;
            const bool inside = whole.valid(x + dx, y + dy);
            if (!inside ||
                (part.pixel(x, y) & 0xFFFFFFu) != (whole.pixel(x + dx, y + dy) & 0xFFFFFFu))
                ++different;
        }
    }
    std::printf("%d %d %ld\n", part.width(), part.height(), different);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "grab" && argc == 4) return Grab(argv[2], argv[3]);
    if (what == "pixel" && argc == 5) return Pixel(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (what == "picture" && argc == 6)
        return Picture(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    if (what == "compare" && (argc == 6 || argc == 10)) {
        QRect leftOut;
        if (argc == 10)
            leftOut = QRect(QPoint(std::atoi(argv[6]), std::atoi(argv[7])),
                            QPoint(std::atoi(argv[8]) - 1, std::atoi(argv[9]) - 1));
        return Compare(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), leftOut);
    }
    std::fprintf(stderr,
                 "usage: vel-e2e-probe grab WINDOW OUT.png\n"
                 "       vel-e2e-probe pixel FILE.png X Y\n"
                 "       vel-e2e-probe picture ARCHIVE NAME X Y\n"
                 "       vel-e2e-probe compare PART.png WHOLE.png X Y [LEFT TOP RIGHT BOTTOM]\n");
    return 2;
}
