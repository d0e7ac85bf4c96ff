// The display beyond the window of 640 x 480: the player's full screen with its fits, the frame's
// own full screen with the font that keeps within the line pitch, the window's scales and a
// screen of two device pixels to a logical one, all through vel-replay's shots.
#include <gtest/gtest.h>

#include <QImage>
#include <utility>

#include "tests/replay/ReplayGame.h"

namespace {

using Lines = std::vector<std::string>;

// A page of three lines (wide glyphs, which fill their cells), then two choices.
const char* kPage =
    "I{G\"BG01.BMP\"}P\"一行目の漢字\"P\"二行目の漢字\"P\"三行目の漢字\"W0"
    "C\"選ぶ一\"{P\"picked one\"W0}C\"選ぶ二\"{P\"picked two\"W0}}";

QImage Shot(const ReplayGame& game, const char* name) {
    return QImage(QString::fromStdString(game.Root() + name)).convertToFormat(QImage::Format_RGB32);
}

unsigned Rgb(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFF;
}

bool IsText(QRgb c) {
    return qRed(c) >= 0xE0 && qGreen(c) >= 0xE0 && qBlue(c) >= 0xE0;
}

// The runs of rows of `area` that hold text pixels, as [first, last] pairs.
std::vector<std::pair<int, int>> TextRows(const QImage& image, const QRect& area) {
    std::vector<std::pair<int, int>> runs;
    bool inRun = false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool text = false;
        for (int x = area.left(); x <= area.right() && !text; ++x)
            text = IsText(image.pixel(x, y));
        if (text && !inRun) runs.push_back({y, y});
        if (text) runs.back().second = y;
        inRun = text;
    }
    return runs;
}

// The text box of a picture of w x h at (x0, y0), with the room of three lines.
QRect TextArea(int x0, int y0, int w, int h) {
    return QRect(QPoint(x0 + 54 * w / 640, y0 + 358 * h / 480),
                 QPoint(x0 + 580 * w / 640 - 1, y0 + 436 * h / 480 - 1));
}

// Three lines, one above the other, none running into the next, `pitch` apart.
void ExpectThreeSeparateLines(const QImage& image, const QRect& area, int pitch) {
    const auto runs = TextRows(image, area);
    ASSERT_EQ(runs.size(), 3u) << "the lines run into each other";
    for (size_t i = 1; i < runs.size(); ++i) {
        EXPECT_LT(runs[i - 1].second, runs[i].first);
        EXPECT_NEAR(runs[i].first - runs[i - 1].first, pitch, 1);
    }
}

std::vector<int> Ints(const QJsonObject& state, const char* key) {
    std::vector<int> values;
    for (const QJsonValue& v : state.value(key).toArray())
        values.push_back(v.toInt());
    return values;
}

// A screen of 1920 x 1080 for the offscreen platform.
std::string WideScreen(const ReplayGame& game) {
    game.dir.Write("screen.json",
                   "{\"screens\": [{\"name\": \"wide\", \"x\": 0, \"y\": 0, \"width\": 1920, "
                   "\"height\": 1080, \"logicalDpi\": 96, \"dpr\": 1}]}");
    return "QT_QPA_PLATFORM=offscreen:configfile=" + game.Root() + "screen.json";
}

TEST(DisplayReplay, FullScreenKeepsTheAspectBetweenBlackBarsAndTakesClicksThere) {
    ReplayGame game(kPage);
    const ReplayResult r = game.Replay(
        "tick 8\nshot window.png\n"
        "fullscreen 1920 1080\nstate -\nshot full.png\n"
        "click 1000 500\ntick\n"
        "click 455 900\nstate -\n"  // just left of the choices: nothing
        "click 456 877\nstate -\n"  // choice 1's top-left corner
        "key Escape\nstate -\nshot back.png\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.states.size(), 4u) << r.out;
    EXPECT_EQ(Int(r.states[0], "playerFullScreen"), 1);
    EXPECT_EQ(Ints(r.states[0], "picture"), (std::vector<int>{240, 0, 1440, 1080}));
    EXPECT_EQ(Int(r.states[0], "m_fullScreen"), 0);

    const QImage full = Shot(game, "full.png");
    ASSERT_EQ(full.size(), QSize(1920, 1080));
    for (int y : {0, 540, 1079})
        for (int x : {0, 239, 1680, 1919})
            EXPECT_EQ(Rgb(full, x, y), 0u) << x << "," << y;
    EXPECT_EQ(Rgb(full, 240, 0), ArchivePixel("BG01.BMP", 0, 0));
    EXPECT_EQ(Rgb(full, 1679, 0), ArchivePixel("BG01.BMP", 639, 0));
    EXPECT_EQ(Rgb(full, 240, 1079), ArchivePixel("BG01.BMP", 0, 479));
    EXPECT_EQ(Rgb(full, 1679, 1079), ArchivePixel("BG01.BMP", 639, 479));
    ExpectThreeSeparateLines(full, TextArea(240, 0, 1440, 1080), 1080 / 30 * 18 / 16);

    EXPECT_EQ(Int(r.states[1], "m_awaitingChoice"), 1);
    EXPECT_EQ(TextLines(r.states[2]), Lines{"picked two"});

    // Escape gives the window back as it was.
    EXPECT_EQ(Int(r.states[3], "playerFullScreen"), 0);
    EXPECT_EQ(Int(r.states[3], "m_clientWidth"), 640);
    EXPECT_EQ(Int(r.states[3], "m_clientHeight"), 480);
    EXPECT_EQ(Ints(r.states[3], "picture"), (std::vector<int>{0, 0, 640, 480}));
    const QImage window = Shot(game, "window.png"), back = Shot(game, "back.png");
    ASSERT_EQ(back.size(), QSize(640, 480));
    EXPECT_EQ(Rgb(back, 320, 100), Rgb(window, 320, 100));
}

TEST(DisplayReplay, WholeNumberScaleIsCentredAndStretchIsTheFramesOwnFullScreenMended) {
    ReplayGame game(kPage);
    const ReplayResult r = game.Replay(
        "tick 8\n"
        "fullscreen 1920 1080 whole-number\nstate -\nshot whole.png\n"
        "fullscreen 1920 1080 stretch\nstate -\nshot stretch.png\n"
        "key F11\n"
        // The frame's own full screen with its client made exactly as large.
        "command 32775\nresize 1920 1080\nshot framed.png\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.states.size(), 2u) << r.out;
    EXPECT_EQ(Ints(r.states[0], "picture"), (std::vector<int>{320, 60, 1280, 960}));
    EXPECT_EQ(r.states[0].value("fullScreenFit").toString(), "whole-number");
    EXPECT_EQ(Ints(r.states[1], "picture"), (std::vector<int>{0, 0, 1920, 1080}));

    const QImage whole = Shot(game, "whole.png");
    ASSERT_EQ(whole.size(), QSize(1920, 1080));
    for (const QPoint& p :
         {QPoint(319, 500), QPoint(1600, 500), QPoint(800, 59), QPoint(800, 1020)})
        EXPECT_EQ(Rgb(whole, p.x(), p.y()), 0u) << p.x() << "," << p.y();
    // Two pixels to every pixel of the picture, both ways.
    for (const QPoint& p : {QPoint(0, 0), QPoint(639, 479), QPoint(100, 50)}) {
        const unsigned want = ArchivePixel("BG01.BMP", p.x(), p.y());
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ(Rgb(whole, 320 + 2 * p.x() + d % 2, 60 + 2 * p.y() + d / 2), want);
    }
    ExpectThreeSeparateLines(whole, TextArea(320, 60, 1280, 960), 36);

    const QImage stretch = Shot(game, "stretch.png");
    ExpectThreeSeparateLines(stretch, TextArea(0, 0, 1920, 1080), 40);
    EXPECT_EQ(stretch, Shot(game, "framed.png"));
}

TEST(DisplayReplay, TheFramesOwnFullScreenKeepsItsRulesWithAFontWithinThePitch) {
    ReplayGame game(kPage);
    const ReplayResult r = game.Replay(
        "tick 8\ncommand 32775\nstate -\nshot framed.png\n"
        "command 32774\nstate -\n",
        "", WideScreen(game));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.states.size(), 2u) << r.out;
    const int w = Int(r.states[0], "m_clientWidth"), h = Int(r.states[0], "m_clientHeight");
    EXPECT_EQ(Int(r.states[0], "m_fullScreen"), 1);
    // Caption, menu and the platform's borders kept: the client is the screen less them.
    EXPECT_LE(w, 1920);
    EXPECT_GT(w, 1900);
    EXPECT_LT(h, 1080);
    EXPECT_GT(h, 1000);
    const QImage framed = Shot(game, "framed.png");
    ASSERT_EQ(framed.size(), QSize(w, h));
    ExpectThreeSeparateLines(framed, TextArea(0, 0, w, h), h / 30 * 18 / 16);
    EXPECT_EQ(Int(r.states[1], "m_clientWidth"), 640);
    EXPECT_EQ(Int(r.states[1], "m_clientHeight"), 480);
}

TEST(DisplayReplay, EachWindowScaleSizesTheClientAndLaysTheTextOutForIt) {
    ReplayGame game(kPage);
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const std::string scale = std::to_string(n);
        const ReplayResult r = game.Replay(
            "tick 8\nscale " + scale + "\nstate -\nshot scaled.png\nclick 5 5\ntick\n" +
            // choice 1's top-left corner at this scale
            "click " + std::to_string(96 * n) + " " + std::to_string(390 * n) + "\nstate -\n");
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.states.size(), 2u) << r.out;
        EXPECT_EQ(Int(r.states[0], "windowScale"), n);
        EXPECT_EQ(Int(r.states[0], "m_clientWidth"), 640 * n);
        EXPECT_EQ(Int(r.states[0], "m_clientHeight"), 480 * n);
        const QImage shot = Shot(game, "scaled.png");
        ASSERT_EQ(shot.size(), QSize(640 * n, 480 * n));
        EXPECT_EQ(Rgb(shot, 640 * n - 1, 0), ArchivePixel("BG01.BMP", 639, 0));
        ExpectThreeSeparateLines(shot, TextArea(0, 0, 640 * n, 480 * n), 18 * n);
        EXPECT_EQ(TextLines(r.states[1]), Lines{"picked two"});
    }

    // The menu offers only the scales that fit the screen: none above 1x on the offscreen
    // platform's 800 x 600, 2x on 1920 x 1080.
    const ReplayResult small = game.Replay("command 32802\nstate -\n");
    ASSERT_EQ(small.states.size(), 1u) << small.err;
    EXPECT_EQ(Int(small.states[0], "windowScale"), 1);
    const ReplayResult wide =
        game.Replay("command 32802\nstate -\ncommand 32803\nstate -\ncommand 32801\nstate -\n", "",
                    WideScreen(game));
    ASSERT_EQ(wide.states.size(), 3u) << wide.err;
    EXPECT_EQ(Int(wide.states[0], "windowScale"), 2);
    EXPECT_EQ(Int(wide.states[0], "m_clientHeight"), 960);
    EXPECT_EQ(Int(wide.states[1], "windowScale"), 2);
    EXPECT_EQ(Int(wide.states[2], "m_clientWidth"), 640);
    EXPECT_EQ(Int(wide.states[2], "m_clientHeight"), 480);
}

TEST(DisplayReplay, TwoDevicePixelsToALogicalOneDrawTheFrameAtTheScreensPixels) {
    ReplayGame game(kPage);
    const ReplayResult dense =
        game.Replay("tick 8\nstate -\nshot dense.png\nclick 5 5\ntick\nclick 96 390\nstate -\n", "",
                    "QT_SCALE_FACTOR=2");
    ASSERT_EQ(dense.status, 0) << dense.err;
    ASSERT_EQ(dense.states.size(), 2u) << dense.out;
    // The window keeps its size in logical pixels; the picture has the screen's.
    EXPECT_EQ(Int(dense.states[0], "m_clientWidth"), 640);
    EXPECT_EQ(Int(dense.states[0], "m_clientHeight"), 480);
    EXPECT_EQ(Ints(dense.states[0], "picture"), (std::vector<int>{0, 0, 1280, 960}));
    EXPECT_EQ(TextLines(dense.states[1]), Lines{"picked two"});

    const ReplayResult twice = game.Replay("tick 8\nscale 2\nshot twice.png\n");
    ASSERT_EQ(twice.status, 0) << twice.err;
    const QImage shot = Shot(game, "dense.png"), scaled = Shot(game, "twice.png");
    ASSERT_EQ(shot.size(), QSize(1280, 960));
    ASSERT_EQ(scaled.size(), shot.size());
    // The frame of a window at twice the size, but for the glyphs' own rendering.
    const QRect text = TextArea(0, 0, 1280, 960);
    int differ = 0;
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 1280; ++x)
            if (shot.pixel(x, y) != scaled.pixel(x, y) && !text.contains(x, y)) ++differ;
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(TextRows(shot, text), TextRows(scaled, text));
    // Sharp: drawn at the device pixels, not doubled from a text of half the size.
    int halves = 0;
    for (int y = text.top(); y <= text.bottom(); ++y)
        for (int x = text.left(); x + 1 <= text.right(); x += 2)
            if (IsText(shot.pixel(x, y)) != IsText(shot.pixel(x + 1, y))) ++halves;
    EXPECT_GT(halves, 200);
}

}  // namespace
