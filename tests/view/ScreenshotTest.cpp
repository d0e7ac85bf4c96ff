// Screenshots: the file as written (its name, its pixels, a folder that cannot take it), and F12
// and Shift+F12 in the real frame.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QMessageBox>
#include <QTest>
#include <sstream>

#include "app/MainFrm.h"
#include "app/Screenshot.h"
#include "gfx/VelView.h"
#include "tests/support/Fakes.h"

namespace {

QImage Read(const QString& path) {
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

TEST(Screenshot, NamedByTheTimeNeverOverwrittenAndTheFramesPixels) {
    TempDir dir;
    QImage frame(4, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            frame.setPixel(x, y, qRgb(60 * x, 80 * y, 7));
    const QString folder = QString::fromStdString(dir.path()) + QStringLiteral("pictures/Vel");
    const QDateTime when(QDate(2026, 8, 15), QTime(21, 5, 30));
    std::vector<QString> paths;
    for (int i = 0; i < 3; ++i) {
        VelResult<QString> saved = SaveScreenshot(frame, folder, when);
        ASSERT_TRUE(saved) << saved.error().reason;
        paths.push_back(saved.value());
    }
    EXPECT_EQ(paths, (std::vector<QString>{folder + "/vel-20260815-210530.png",
                                           folder + "/vel-20260815-210530-2.png",
                                           folder + "/vel-20260815-210530-3.png"}));
    EXPECT_EQ(Read(paths[0]), frame);
    EXPECT_EQ(Read(paths[2]), frame);
}

TEST(Screenshot, AFolderThatCannotTakeItIsNamedAndNothingIsLeft) {
    TempDir dir;
    dir.Write("file", "not a folder");
    const QString base = QString::fromStdString(dir.path());
    QImage frame(2, 2, QImage::Format_RGB32);
    frame.fill(Qt::white);
    const QDateTime when(QDate(2026, 8, 15), QTime(21, 5, 30));
    struct Case {
        QString folder;
        const char* told;
    } cases[] = {
        {base + "file", "file: not a folder"},
        {base + "file/Vel", "file/Vel: the folder cannot be made"},
        // No file can be made there, whoever runs the test.
        {QStringLiteral("/proc"), "/proc/vel-20260815-210530.png: "},
        {QString(), "the system names no pictures folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        VelResult<QString> saved = SaveScreenshot(frame, c.folder, when);
        ASSERT_FALSE(saved);
        EXPECT_NE(saved.error().reason.find(c.told), std::string::npos) << saved.error().reason;
    }
    EXPECT_FALSE(SaveScreenshot(QImage(), base, when));
    EXPECT_EQ(QDir(base).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("file")});
}

// The game in the real frame, shown and active, with its pictures folder in the scratch folder.
struct ShotFrame {
    ShotFrame() {
        pictures = QString::fromStdString(g.home.dir.path()) + QStringLiteral("pictures");
        std::string dirs = "XDG_PICTURES_DIR=\"";
        dirs += pictures.toStdString();
        dirs += "\"\n";
        g.home.dir.Write("config/user-dirs.dirs", dirs);
        frame = std::make_unique<CMainFrame>(g.app, *g.doc);
        frame->View()->StopTimer();
        frame->m_onFrameworkDialog = [this](QDialog* dialog, int id) {
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) told.push_back(box->text());
            shownAs = id;
            dialog->reject();
        };
        started = g.Start("I{G\"BG01.BMP\"}P\"shot\"W0");
        frame->show();
        frame->activateWindow();
        active = QTest::qWaitForWindowActive(frame.get());
        // The frame's size rule brings the view to 640 x 480 a step at a time.
        settled = QTest::qWaitFor([this] { return frame->View()->size() == QSize(640, 480); });
    }
    // Presses the key and gives the file it wrote, or an empty string; `err` gets what it said
    // (its own lines, not the platform's).
    QString Shot(Qt::KeyboardModifiers modifiers, std::string* err) {
        frame->View()->grab();  // painted, as it would be on screen
        const QStringList before = QDir(pictures + "/Vel").entryList(QDir::Files);
        testing::internal::CaptureStderr();
        QTest::keyClick(frame.get(), Qt::Key_F12, modifiers);
        std::istringstream lines(testing::internal::GetCapturedStderr());
        err->clear();
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("vel: ", 0) == 0) *err += line + "\n";
        QStringList after = QDir(pictures + "/Vel").entryList(QDir::Files);
        for (const QString& name : before)
            after.removeOne(name);
        return after.size() == 1 ? pictures + "/Vel/" + after[0] : QString();
    }

    TestGame g;
    QString pictures;
    std::unique_ptr<CMainFrame> frame;
    std::vector<QString> told;
    int shownAs = 0;
    bool started = false;
    bool active = false;
    bool settled = false;
};

TEST(ScreenshotKeys, F12WritesTheFrameAt640x480AndShiftF12AtTheViewsSize) {
    ShotFrame f;
    ASSERT_TRUE(f.started && f.active && f.settled);
    std::string err;
    const QString first = f.Shot(Qt::NoModifier, &err);
    ASSERT_FALSE(first.isEmpty()) << err;
    std::string said = "vel: screenshot saved as ";
    said += first.toStdString();
    said += '\n';
    EXPECT_EQ(err, said);
    const QImage frame640 = f.frame->View()->LastFrame().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(frame640.size(), QSize(640, 480));
    EXPECT_EQ(Read(first), frame640);

    // Larger than the game's picture: F12 still gives 640 x 480, Shift+F12 the view as it is.
    f.frame->RunCommand(ID_VIEW_FULLSCREEN);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.frame->View()->width() > 640; }, 2000));
    const QString large = f.Shot(Qt::ShiftModifier, &err);
    ASSERT_FALSE(large.isEmpty()) << err;
    const QImage frameLarge = f.frame->View()->LastFrame().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(frameLarge.size(), f.frame->View()->size());
    EXPECT_EQ(Read(large), frameLarge);
    const QString small = f.Shot(Qt::NoModifier, &err);
    ASSERT_FALSE(small.isEmpty()) << err;
    EXPECT_EQ(Read(small).size(), QSize(640, 480));

    // In the player's full screen of a wide screen, F12 gives the picture without its bars, and
    // Shift+F12 the whole screen, bars and all.
    f.frame->RunCommand(ID_VIEW_NORMALSIZE);
    f.frame->EnterPlayerFullScreen(QSize(1280, 720));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.frame->View()->size() == QSize(1280, 720); }, 2000));
    const QImage wide = Read(f.Shot(Qt::ShiftModifier, &err));
    ASSERT_EQ(wide.size(), QSize(1280, 720)) << err;
    EXPECT_EQ(wide.pixel(0, 360), qRgb(0, 0, 0));
    const QImage picture = Read(f.Shot(Qt::NoModifier, &err));
    ASSERT_EQ(picture.size(), QSize(640, 480)) << err;
    for (const QPoint p : {QPoint(0, 0), QPoint(0, 240), QPoint(639, 479)})
        EXPECT_EQ(picture.pixel(p), wide.pixel(640, 20)) << p.x() << "," << p.y();
    EXPECT_TRUE(f.told.empty());
}

TEST(ScreenshotKeys, APicturesFolderThatCannotBeWrittenIsToldOnStandardErrorAndInABox) {
    ShotFrame f;
    ASSERT_TRUE(f.started && f.active && f.settled);
    f.g.home.dir.Write("pictures", "a file where the folder should be");
    std::string err;
    EXPECT_TRUE(f.Shot(Qt::NoModifier, &err).isEmpty());
    std::string said = "vel: the screenshot cannot be saved: ";
    said += f.pictures.toStdString();
    said += "/Vel: the folder cannot be made\n";
    EXPECT_EQ(err, said);
    ASSERT_EQ(f.told.size(), 1u);
    EXPECT_TRUE(f.told[0].contains(f.pictures + "/Vel")) << f.told[0].toStdString();
    EXPECT_EQ(f.shownAs, ID_FILE_SCREENSHOT);
}

}  // namespace
