// vel-frame-check: paints the real view through a fixed walk of game states at many client sizes
// and prints a digest of every frame it shows. Run it before and after a change to the drawing
// code: the two outputs must be the same, line for line. With --png DIR it also writes each frame.
//
// It checks things of its own as well: every frame against one drawn the plain way (each pixel
// converted, the picture stretched by Qt, every text drawn with QPainter::drawText), what reached
// the window (read back from the offscreen platform's backing store) against the frame the view
// reports, a paint of only the small character's rectangle against a whole paint, grabbing the
// view against showing it, and the view's stretch against Qt's. A difference prints "MISMATCH"
// and makes the exit status 1.
#include <QApplication>
#include <QBackingStore>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchScene.h"
#include "engine/Sjis.h"
#include "gfx/Compose.h"
#include "gfx/DibDraw.h"
#include "gfx/TextLayer.h"
#include "gfx/VelView.h"

namespace {

std::string Digest(const QImage& image) {
    if (image.isNull()) return "null";
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)),
                                    qsizetype(image.width()) * image.depth() / 8));
    return std::to_string(image.width()) + "x" + std::to_string(image.height()) + " f" +
           std::to_string(int(image.format())) + " " + hash.result().toHex().toStdString();
}

struct Checker {
    std::string pngDir;
    int failures = 0;
    int frames = 0;

    void Show(const std::string& name, const QImage& frame) {
        std::printf("%-40s %s\n", name.c_str(), Digest(frame).c_str());
        ++frames;
        if (!pngDir.empty()) {
            std::string file = name;
            for (char& c : file)
                if (c == '/' || c == ' ') c = '_';
            frame.save(QString::fromStdString(pngDir + "/" + file + ".png"), "PNG");
        }
    }
    void Same(const std::string& name, const QImage& got, const QImage& want) {
        if (got == want) return;
        std::printf("MISMATCH %s\n", name.c_str());
        ++failures;
    }
};

// Lines that exercise the text path's corners: words that wrap at spaces, a word too long for
// the box, a tab, a line break inside the text, blanks at both ends, an ampersand, half-width
// katakana, a byte that is not Shift-JIS, and an empty line.
std::vector<std::string> OddLines() {
    return {
        "The quick brown fox jumps over the lazy dog and keeps running far beyond the window edge.",
        "Averyveryverylongwordwithoutanyspacesthatcannotbebrokenatawordboundaryatallinthisbox",
        "tab\tin the middle, then a break\r\nand the next part",
        "   leading and trailing blanks   ",
        "Tom & Jerry && co",
        Sjis("ﾊﾝｶｸｶﾀｶﾅ と 全角のまじった行、さらに長く続けて折り返しを確かめるための文です。"),
        std::string("bad \x81\x20 byte \xFF end"),
        "",
    };
}

// The frame drawn the plain way from the document as it stands (the view's own drawing keeps
// caches; this keeps none): compose, convert every pixel, let Qt stretch the picture, and draw
// every caption and line with QPainter::drawText.
QImage PlainFrame(CVelDoc& doc, const CVelApp& app, int hidden, int w, int h) {
    QImage canvas(w, h, QImage::Format_RGB32);
    if (w <= 0 || h <= 0) return canvas;
    QPainter p(&canvas);
    const ComposedFrame composed = ComposeFrame(doc, app, hidden);
    const CDib& back = doc.m_backDib;
    if (!composed.present) {
        p.fillRect(0, 0, w, h, Qt::black);
        return canvas;
    }
    QImage picture(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < 480; ++y) {
        const uint8_t* s = back.m_pBits + size_t(479 - y) * 1920;
        for (int x = 0; x < 640; ++x, s += 3)
            picture.setPixel(x, y, qRgb(s[2], s[1], s[0]));
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (w == 640 && h == 480) {
        p.drawImage(QPoint(0, 0), picture);
    } else {
        p.drawImage(QRect(0, 0, w, h), picture);
    }
    p.restore();
    const ViewLayout layout = LayoutFor(w, h, app.m_fullScreen);
    p.setFont(ViewFontOfHeight(layout.fontHeight));
    auto box = [](const VelRect& r) {
        return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    };
    if (composed.captions) {
        QRect r = box(layout.captionBox);
        for (int i = 0; i < std::min(doc.m_choiceCount, kMaxChoices); ++i) {
            const QString text = QString::fromStdString(SjisToUtf8(doc.m_choiceTexts[i]));
            p.setPen(QColor(1, 1, 1));
            p.drawText(r.translated(1, 1), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
            p.setPen(QColor(255, 255, 255));
            p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
            r.translate(0, layout.captionPitch);
        }
    }
    if (composed.textLines) {
        p.setPen(QColor(255, 255, 255));
        QRect r = box(layout.textBox);
        for (int i = 0; i < std::min(doc.m_lineCount, kMaxLines); ++i) {
            p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                       QString::fromStdString(SjisToUtf8(doc.m_textLines[i])));
            r.translate(0, layout.linePitch);
        }
    }
    return canvas;
}

// The window's pixels as the platform holds them, where it keeps them in a picture.
QImage OnWindow(QWidget& view) {
    QBackingStore* store = view.backingStore();
    const QImage* image = store ? dynamic_cast<const QImage*>(store->paintDevice()) : nullptr;
    if (!image) return QImage();
    const QPoint at = view.mapTo(view.window(), QPoint(0, 0));
    return image->copy(at.x(), at.y(), view.width(), view.height())
        .convertToFormat(QImage::Format_RGB32);
}

// `embedded`: the view lies inside a larger window, away from its corner, as under a menu bar.
void Walk(Checker& check, int w, int h, bool fullScreen, bool embedded = false) {
    BenchScene scene;
    CVelDoc& d = *scene.doc;
    scene.app.m_fullScreen = fullScreen ? 1 : 0;
    QWidget holder;
    CVelView view(scene.app, d, embedded ? &holder : nullptr);
    view.StopTimer();
    QWidget& window = embedded ? holder : static_cast<QWidget&>(view);
    if (embedded) {
        holder.resize(w + 20, h + 40);
        view.setGeometry(7, 23, w, h);
    } else {
        view.resize(w, h);
    }
    window.show();
    // On a real display the window is mapped some time after show().
    QElapsedTimer waited;
    waited.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    } while (!(window.windowHandle() && window.windowHandle()->isExposed()) &&
             waited.elapsed() < 5000);
    const std::string size = std::to_string(w) + "x" + std::to_string(h) +
                             (fullScreen ? " full" : "") + (embedded ? " inside" : "");
    auto onWindow = [&](const std::string& what) {
        const QImage window = OnWindow(view);
        if (!window.isNull()) check.Same(size + " " + what + " (window)", window, view.LastFrame());
    };
    auto plain = [&](const std::string& what) {
        check.Same(size + " " + what + " (plain)", view.LastFrame(),
                   PlainFrame(d, scene.app, d.m_windowsHidden, w, h));
    };
    auto paint = [&](const std::string& what) {
        view.repaint();
        check.Show(size + " " + what, view.LastFrame());
        onWindow(what);
        plain(what);
    };
    const VelRect cr = ChibiRect(w, h);
    const QRect chibi(cr.left, cr.top, cr.right - cr.left, cr.bottom - cr.top);
    // A tick paints only the small character; the frame kept must be the whole frame.
    // (After a change nobody asked to show, the window outside the rectangle keeps the old frame.)
    auto tick = [&](const std::string& what, bool asked = true) {
        view.OnTimer();
        view.repaint(chibi);
        const QImage partial = view.LastFrame();
        check.Show(size + " " + what, partial);
        if (asked) onWindow(what);
        plain(what);
        view.repaint();
        check.Same(size + " " + what + " (partial against whole)", partial, view.LastFrame());
    };

    scene.DropWorkPicture();
    paint("black");
    scene.ReloadWorkPicture();

    // The reveal of a new background over the old one, step by step.
    scene.SetBackground(0);
    paint("bg0");
    scene.SetBackground(1);
    for (int step = 0; step <= 8; ++step) {
        d.m_bgTransition = step;
        paint("transition " + std::to_string(step));
    }
    for (int fade = 0; fade <= 5; ++fade) {
        scene.SetCharacters(fade, 5);
        paint("fade " + std::to_string(fade));
    }
    scene.SetCharacters(5, 3);
    paint("fade 5 3");
    scene.SetCharacters(5, 5);
    for (int n = 0; n <= 4; ++n) {
        scene.SetTextLines(n);
        paint("lines " + std::to_string(n));
    }
    for (int t = 0; t < 6; ++t)
        tick("tick " + std::to_string(t));
    for (int seq = 0; seq <= 7; ++seq) {
        d.m_flags[VelVar::kChibiSequence] = uint8_t(seq);
        paint("chibi " + std::to_string(seq));
    }
    d.m_flags[VelVar::kChibiSequence] = 2;
    view.OnRButtonUp();
    paint("hidden");
    tick("hidden tick");
    view.OnRButtonUp();
    paint("shown");

    // A change the document makes without asking for a repaint (a character hidden), then a tick.
    d.m_flags[VelVar::kShownFirst + 1] = 0;
    tick("unasked change tick", false);
    d.m_flags[VelVar::kShownFirst + 1] = 1;
    paint("unasked change undone");

    std::vector<std::string> odd = OddLines();
    for (size_t i = 0; i < odd.size(); ++i) {
        d.m_lineCount = 1;
        d.m_textLines[0] = odd[i];
        paint("odd line " + std::to_string(i));
    }
    d.m_lineCount = kMaxLines;
    for (int i = 0; i < kMaxLines; ++i)
        d.m_textLines[i] = i % 2 ? odd[size_t(i) % odd.size()] : Sjis(BenchScene::Lines()[0]);
    paint("32 lines");
    d.m_textWindowShown = 0;
    paint("text window off");
    d.m_textWindowShown = 1;
    scene.SetTextLines(4);
    paint("lines again");
    // Repaints of parts of the view cutting through the text, as the mouse over the choices asks
    // for: the window must still show the same frame.
    auto parts = [&](const std::string& what) {
        const int cuts[][4] = {{90, 346, 460, 44}, {3, 350, 60, 40},    {300, 400, 1, 1},
                               {53, 357, 3, 90},   {560, 300, 80, 180}, {0, 470, 640, 10}};
        for (const auto& c : cuts) {
            view.repaint(QRect(c[0] * w / 640, c[1] * h / 480, std::max(1, c[2] * w / 640),
                               std::max(1, c[3] * h / 480)));
            onWindow(what + " part " + std::to_string(c[0]) + "," + std::to_string(c[1]));
        }
    };
    parts("lines");

    for (int n : {1, 4, 5}) {
        for (int index : {-1, 0, 3}) {
            scene.SetCaptions(n, index);
            paint("captions " + std::to_string(n) + " at " + std::to_string(index));
        }
    }
    tick("captions tick");
    parts("captions");
    scene.SetCaptions(4, -1);
    for (int i = 0; i < 4; ++i)
        d.m_choiceTexts[i] = odd[size_t(i)];
    paint("odd captions");
    d.m_choiceTexts[1] = "";
    d.m_choiceTexts[2] = "line\r\nbreak\tand tab";
    paint("odd captions 2");
    d.m_waitTicks = 3;
    paint("captions behind a timed wait");

    // The document changes the work picture after a paint (as a new background does): the
    // frame as last painted stays what it was.
    scene.SetTextLines(4);
    for (int way = 0; way < 3; ++way) {
        view.repaint();
        const QImage window = OnWindow(view);
        if (way == 0) d.m_backDib.CopyFrom(scene.backgrounds[1].data(), int(kScreenBytes));
        if (way == 1) d.m_backDib.CopyInterlaced(scene.backgrounds[1].data(), 0, 2);
        if (way == 2) {
            scene.DropWorkPicture();
            scene.ReloadWorkPicture();
        }
        if (!window.isNull())
            check.Same(size + " frame kept after a change " + std::to_string(way), view.LastFrame(),
                       window);
    }
    paint("last");
    QImage shown = view.LastFrame();
    view.grab();
    check.Same(size + " grab against show", view.LastFrame(), shown);
    // A device whose pixels the view cannot write (a recording) takes the picture in bands and
    // the text as a picture of its own.
    for (const char* state : {"lines", "captions"}) {
        if (std::strcmp(state, "captions") == 0) scene.SetCaptions(4, 2);
        view.repaint();
        QPicture recording;
        view.render(&recording);
        QImage played(w, h, QImage::Format_RGB32);
        played.fill(Qt::magenta);
        {
            QPainter p(&played);
            recording.play(&p);
        }
        check.Same(size + " recorded against show, " + state, played, view.LastFrame());
    }
}

// The view's own stretch against Qt's, over client sizes from 1 x 1 to above 4K, each way.
void CompareStretch(Checker& check) {
    std::vector<uint8_t> bits(kScreenBytes);
    unsigned x = 12345;
    for (uint8_t& b : bits) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    QImage picture(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < 480; ++y)
        for (int i = 0; i < 640; ++i) {
            const uint8_t* p = bits.data() + size_t(479 - y) * 1920 + size_t(i) * 3;
            picture.setPixel(i, y, qRgb(p[2], p[1], p[0]));
        }
    std::vector<QSize> sizes = {{1, 1},       {2, 3},       {639, 479},   {641, 481},
                                {1280, 960},  {1920, 1440}, {2560, 1920}, {1920, 1080},
                                {3840, 2160}, {1366, 768},  {1024, 768},  {800, 600},
                                {1280, 720},  {3000, 2000}, {5120, 2880}};
    for (int i = 0; i < 60; ++i) {
        x = x * 1103515245u + 12345u;
        const int w = 1 + int(x >> 8) % 2600;
        x = x * 1103515245u + 12345u;
        sizes.push_back({w, 1 + int(x >> 8) % 2000});
    }
    int wrong = 0;
    for (const QSize& size : sizes) {
        QImage qt(size, QImage::Format_RGB32);
        qt.fill(Qt::black);
        {
            QPainter p(&qt);
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QRect(QPoint(0, 0), size), picture);
        }
        QImage ours(size, QImage::Format_RGB32);
        ours.fill(Qt::black);
        CPresentMap map;
        map.Set(size.width(), size.height());
        PresentRect(bits.data(), map, QRect(QPoint(0, 0), size), ours.bits(),
                    size_t(ours.bytesPerLine()));
        if (ours != qt) {
            std::printf("MISMATCH stretch to %d x %d\n", size.width(), size.height());
            ++wrong;
        }
    }
    check.failures += wrong;
    std::printf("stretch compared with Qt's at %zu sizes, %d differ\n", sizes.size(), wrong);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    Checker check;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
            check.pngDir = argv[++i];
            QDir().mkpath(QString::fromStdString(check.pngDir));
        }
    }
    struct Size {
        int w, h;
        bool full;
    } sizes[] = {
        {640, 480, false}, {1280, 960, false}, {1920, 1440, true}, {1920, 1440, false},
        {1024, 768, true}, {800, 600, false},  {1366, 768, true},  {320, 240, false},
        {643, 481, false}, {2560, 1920, true}, {1, 1, false},
    };
    CompareStretch(check);
    for (const Size& s : sizes)
        Walk(check, s.w, s.h, s.full);
    Walk(check, 640, 480, false, true);
    Walk(check, 1280, 960, false, true);
    std::printf("%d frames, %d mismatches\n", check.frames, check.failures);
    return check.failures ? 1 : 0;
}
