// The picture's place in a client of another shape, points and rectangles between the client and
// the picture, the window scales that fit a screen, the text layout at those sizes, and the
// display's settings.
#include <gtest/gtest.h>

#include "engine/Settings.h"
#include "gfx/Compose.h"
#include "gfx/Letterbox.h"
#include "tests/support/Fakes.h"

namespace {

struct FitCase {
    int w, h;
    VelFit fit;
    VelRect want;
};

TEST(Letterbox, ThePictureTakesTheLargestRectangleOfItsKindCentred) {
    using F = VelFit;
    const FitCase cases[] = {
        {1920, 1080, F::KeepAspect, {240, 0, 1680, 1080}},
        {1920, 1080, F::WholeNumber, {320, 60, 1600, 1020}},
        {1920, 1080, F::Stretch, {0, 0, 1920, 1080}},
        {1280, 1024, F::KeepAspect, {0, 32, 1280, 992}},  // taller than 4:3: bars above and below
        {1280, 1024, F::WholeNumber, {0, 32, 1280, 992}},
        {1366, 768, F::KeepAspect, {171, 0, 1195, 768}},
        {1366, 768, F::WholeNumber, {363, 144, 1003, 624}},  // 2x does not fit: 1x
        {640, 480, F::KeepAspect, {0, 0, 640, 480}},
        {640, 480, F::WholeNumber, {0, 0, 640, 480}},
        {3840, 2160, F::WholeNumber, {640, 120, 3200, 2040}},  // 4x
        {600, 400, F::WholeNumber, {33, 0, 566, 400}},         // below 1x: the aspect is kept
        {1, 1000, F::KeepAspect, {0, 499, 1, 500}},            // never empty
        {0, 480, F::KeepAspect, {}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + FitName(c.fit));
        const VelRect r = FitPicture(c.w, c.h, c.fit);
        EXPECT_EQ(r.left, c.want.left);
        EXPECT_EQ(r.top, c.want.top);
        EXPECT_EQ(r.right, c.want.right);
        EXPECT_EQ(r.bottom, c.want.bottom);
    }
}

TEST(Letterbox, FitNamesGoBothWays) {
    for (int i = 0; i < kVelFitCount; ++i) {
        VelFit back = VelFit(-1);
        ASSERT_TRUE(FitFromName(FitName(VelFit(i)), &back));
        EXPECT_EQ(int(back), i);
    }
    VelFit fit = VelFit::Stretch;
    EXPECT_FALSE(FitFromName("Stretch", &fit));
    EXPECT_FALSE(FitFromName("", &fit));
    EXPECT_EQ(fit, VelFit::Stretch);
}

TEST(Letterbox, PointsAndRectanglesTravelBetweenClientAndPicture) {
    const VelRect bars{240, 0, 1680, 1080};
    int x = 0, y = 0;
    ClientToPicture(bars, 1.0, 240, 0, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    ClientToPicture(bars, 1.0, 239, 5, &x, &y);  // in the left bar: outside the picture
    EXPECT_EQ(x, -1);
    // Two device pixels a logical one: a logical point is the first device pixel it covers.
    const VelRect dense{0, 0, 1280, 960};
    ClientToPicture(dense, 2.0, 320, 479, &x, &y);
    EXPECT_EQ(x, 640);
    EXPECT_EQ(y, 958);

    VelRect r = PictureToClient(bars, 1.0, {6, 352, 42, 388});
    EXPECT_EQ(r, (VelRect{246, 352, 282, 388}));
    // Odd device pixels round outward, so that nothing of the rectangle is left out.
    r = PictureToClient(dense, 2.0, {13, 704, 85, 777});
    EXPECT_EQ(r, (VelRect{6, 352, 43, 389}));
    r = PictureToClient({1, 0, 1281, 960}, 1.5, {0, 0, 3, 3});
    EXPECT_EQ(r, (VelRect{0, 0, 3, 2}));
    EXPECT_EQ(DevicePixels(640, 2.0), 1280);
    EXPECT_EQ(DevicePixels(641, 1.5), 962);
}

TEST(Letterbox, OnlyScalesThatFitTheScreenAreOffered) {
    // A 1920 x 1080 screen less a panel, with a menu bar and a frame around the client.
    const int w = 1920, h = 1040, extraW = 2, extraH = 52;
    EXPECT_TRUE(ScaleFits(1, w, h, extraW, extraH));
    EXPECT_TRUE(ScaleFits(2, w, h, extraW, extraH));
    EXPECT_FALSE(ScaleFits(3, w, h, extraW, extraH));
    EXPECT_FALSE(ScaleFits(0, w, h, extraW, extraH));
    EXPECT_FALSE(ScaleFits(5, 1 << 20, 1 << 20, 0, 0));
    EXPECT_TRUE(ScaleFits(2, 1280, 960, 0, 0));  // exactly
    EXPECT_FALSE(ScaleFits(2, 1280, 960, 0, 1));
    EXPECT_EQ(LargestFittingScale(4, w, h, extraW, extraH), 2);
    EXPECT_EQ(LargestFittingScale(4, 800, 600, 2, 52), 1);
    EXPECT_EQ(LargestFittingScale(1, 4000, 4000, 0, 0), 1);
    EXPECT_EQ(LargestFittingScale(3, 1 << 20, 1 << 20, 0, 0), 3);
    EXPECT_EQ(LargestFittingScale(9, 1 << 20, 1 << 20, 0, 0), 4);
    EXPECT_EQ(LargestFittingScale(4, 100, 100, 0, 0), 1);  // 1x even when it does not fit
}

TEST(Letterbox, TheFontKeepsWithinTheLinePitchAtAnyShape) {
    // 4:3 clients keep a cell of w / 40; wider ones are held to h / 30, the pitch's base.
    EXPECT_EQ(LayoutFor(640, 480, 0).fontHeight, 16);
    EXPECT_EQ(LayoutFor(1440, 1080, 1).fontHeight, 36);
    EXPECT_EQ(LayoutFor(1280, 960, 1).fontHeight, 32);
    EXPECT_EQ(LayoutFor(1920, 1080, 1).fontHeight, 36);
    EXPECT_EQ(LayoutFor(1920, 1080, 1).linePitch, 40);
    // The frame's own full screen on a 1920 x 1080 screen: the client less caption and menu.
    const ViewLayout framed = LayoutFor(1920, 1031, 1);
    EXPECT_EQ(framed.fontHeight, 34);
    EXPECT_GE(framed.linePitch, framed.fontHeight);
    for (int h = 30; h <= 2400; h += 7) {
        const ViewLayout l = LayoutFor(h * 2, h, 1);
        EXPECT_LE(l.fontHeight, l.linePitch) << h;
    }
}

struct DisplaySettingsCase {
    const char* name;
    const char* file;
    int scale, fit;
    const char* told;
};

TEST(DisplaySettings, TheScaleAndTheFitAreReadWrittenAndCheckedAsTheOthers) {
    const DisplaySettingsCase cases[] = {
        {"none", "", 1, 0, ""},
        {"set", "[display]\nwindowScale=3\nfullScreenFit=whole-number\n", 3, 1, ""},
        {"stretch", "[display]\nfullScreenFit=stretch\n", 1, 2, ""},
        {"scale too large", "[display]\nwindowScale=5\n", 1, 0,
         "display/windowScale is \"5\", not a whole number from 1 to 4; the default is used"},
        {"an unknown fit", "[display]\nfullScreenFit=zoom\n", 1, 0,
         "display/fullScreenFit is \"zoom\", not keep-aspect, whole-number or stretch; the "
         "default is used"},
    };
    for (const DisplaySettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        FakeReporter reports;
        CVelApp app;
        app.m_settingsPath = dir.path() + "vel.conf";
        dir.Write("vel.conf", c.file);
        LoadSettings(app);
        EXPECT_EQ(app.m_windowScale, c.scale);
        EXPECT_EQ(app.m_displayFit, c.fit);
        const std::string told = reports.Take();
        if (*c.told) {
            EXPECT_NE(told.find(app.m_settingsPath + ": warning: " + c.told), std::string::npos)
                << told;
        } else {
            EXPECT_EQ(told, "");
        }
    }

    TempDir dir;
    CVelApp app;
    app.m_settingsPath = dir.path() + "vel.conf";
    app.m_windowScale = 2;
    app.m_displayFit = int(VelFit::Stretch);
    ASSERT_TRUE(SaveSettings(app));
    const std::string written = dir.Read("vel.conf");
    EXPECT_NE(written.find("fullScreenFit=stretch"), std::string::npos) << written;
    CVelApp read;
    read.m_settingsPath = app.m_settingsPath;
    LoadSettings(read);
    EXPECT_EQ(read.m_windowScale, 2);
    EXPECT_EQ(read.m_displayFit, int(VelFit::Stretch));
}

}  // namespace
