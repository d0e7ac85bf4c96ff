// The frame's keys and framework commands, on Qt's offscreen platform with real key events.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTest>
#include <optional>
#include <vector>

#include "app/MainFrm.h"
#include "gfx/VelView.h"
#include "tests/support/Fakes.h"

namespace {

// A game in the real frame, shown and active, so that its shortcuts take key presses. Every
// dialog of the framework's commands is recorded and closed as soon as it is up.
struct FrameGame {
    // Writes the save file, builds the frame with its view's timer stopped, then starts the script
    // and shows the window. The outcomes go into flags because gtest's fatal assertions cannot be
    // used in a constructor.
    explicit FrameGame(const std::string& script) {
        std::string save(kSaveSize, '\0');
        // SaveImageOf works on the string's own bytes, so this and the next change land in what is
        // written to the file.
        SaveImageOf(save).SetUsed(0);
        SaveImageOf(save).Slot(0)[VelVar::kSceneLow] = 2;  // slot 0 resumes scene 2
        g.dir.Write("SVDAT.SAV", save);
        frame = std::make_unique<CMainFrame>(g.app, *g.doc);
        frame->View()->StopTimer();
        frame->m_onFrameworkDialog = [this](QDialog* dialog, int id) {
            shown.push_back(id);
            if (onShown) onShown(dialog, id);
            // The test's handler looks at the dialog first. Without the reject, the command would
            // stay in the dialog's event loop and never return to the test.
            dialog->reject();
        };
        started = g.Start(script);
        frame->show();
        frame->activateWindow();
        active = QTest::qWaitForWindowActive(frame.get());
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // A dialog that was up may have left the activation elsewhere.
        frame->activateWindow();
        // The wait comes first in the condition so that it is run each time. A single failure then
        // keeps the flag false for the rest of the test.
        active = QTest::qWaitForWindowActive(frame.get()) && active;
        QTest::keyClick(frame.get(), Qt::Key(key), modifiers);
        // Lets anything the key press queued run before the test looks at the result.
        QCoreApplication::processEvents();
    }

    // Declared before the frame so that it outlives it: the frame is built on this game's app and
    // document.
    TestGame g;
    std::unique_ptr<CMainFrame> frame;
    std::vector<int> shown;
    std::function<void(QDialog*, int)> onShown;
    bool started = false;
    bool active = false;
};

// Scene 0 shows "title" and waits; J2 then leads to scene 2, which shows "two".
const char* kGame = "I{}P\"title\"W0J2 S2 I{}P\"two\"W0X";

TEST(FrameKeys, CtrlNStartsANewGameOnlyAfterASlotLoad) {
    FrameGame f(kGame);
    ASSERT_TRUE(f.started && f.active);
    // Passes the title's wait, so the game is in scene 2 and running when Ctrl+N is first pressed.
    f.g.Click();
    ASSERT_EQ(f.g.doc->m_curScene, 2);
    f.Key(Qt::Key_N, Qt::ControlModifier);  // refused: the game runs
    EXPECT_EQ(f.g.doc->m_curScene, 2);
    // The slot also resumes scene 2, so the scene number stays the same and only the load can
    // explain why the next Ctrl+N is accepted.
    f.g.doc->LoadSlot(0);
    f.Key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(f.g.doc->m_curScene, 0);
    EXPECT_EQ(f.g.doc->m_gameStarted, 1);
    EXPECT_NE(f.g.doc->m_resumeAt, kNoPos);  // at the title's wait
}

TEST(FrameKeys, CtrlOAndCtrlPOpenTheFrameworkDialogsAndChangeNothing) {
    FrameGame f(kGame);
    ASSERT_TRUE(f.started && f.active);
    bool fileDialog = false, printDialog = false;
    f.onShown = [&](QDialog* dialog, int id) {
        if (id == ID_FILE_OPEN) fileDialog = qobject_cast<QFileDialog*>(dialog) != nullptr;
        if (id == ID_FILE_PRINT) printDialog = qobject_cast<QPrintDialog*>(dialog) != nullptr;
    };
    // The place where the script waits, kept to show that neither dialog moved the story on.
    const VelPos resumeAt = f.g.doc->m_resumeAt;
    f.Key(Qt::Key_O, Qt::ControlModifier);
    f.Key(Qt::Key_P, Qt::ControlModifier);
    // Comparing the whole list shows that each key opened its dialog exactly once and that nothing
    // else came up.
    EXPECT_EQ(f.shown, (std::vector<int>{ID_FILE_OPEN, ID_FILE_PRINT}));
    EXPECT_TRUE(fileDialog);
    EXPECT_TRUE(printDialog);
    EXPECT_EQ(f.g.doc->m_resumeAt, resumeAt);
    EXPECT_EQ(f.g.Lines(), (std::vector<std::string>{"title"}));
}

TEST(FramePrint, PreviewShowsOnePageAndSetUpIsThePrinterDialog) {
    FrameGame f(kGame);
    ASSERT_TRUE(f.started);
    // Starts at -1, which no preview reports, so a preview that is missing fails the check for one
    // page.
    int pages = -1;
    bool setup = false;
    f.onShown = [&](QDialog* dialog, int id) {
        if (id == ID_FILE_PRINT_PREVIEW) {
            if (auto* preview = dialog->findChild<QPrintPreviewWidget*>()) {
                // Makes the widget lay out its pages now, so the count can be read without waiting
                // for the preview to be painted.
                preview->updatePreview();
                pages = preview->pageCount();
            }
        }
        if (id == ID_FILE_PRINT_SETUP) setup = qobject_cast<QPrintDialog*>(dialog) != nullptr;
    };
    EXPECT_TRUE(f.frame->RunCommand(ID_FILE_PRINT_PREVIEW));
    EXPECT_TRUE(f.frame->RunCommand(ID_FILE_PRINT_SETUP));
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(setup);
}

TEST(FrameMenu, TheReloadIsOnlyInTheDevelopmentMenu) {
    FrameGame f("I{}P\"old\"W0P\"old two\"W0");
    ASSERT_TRUE(f.started && f.active);
    // The script on disk changes while the game still shows the old one. Only a reload can bring
    // up "new", so the lines on screen tell whether F5 did anything.
    f.g.dir.Write("IP_TEXT.TXT", "I{}P\"new\"W0");
    auto menuTexts = [&] {
        std::vector<std::string> texts;
        for (QAction* menu : f.frame->menuBar()->actions()) {
            // Collects the menus' own titles as well as their items, so one search finds both the
            // development menu and its reload command.
            texts.push_back(menu->text().toStdString());
            if (menu->menu())
                for (QAction* item : menu->menu()->actions())
                    texts.push_back(item->text().toStdString());
        }
        return texts;
    };
    auto has = [](const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    const std::string reload = "ﾃｷｽﾄｽｸﾘﾌﾟﾄを読み込む(&R)";
    EXPECT_FALSE(has(menuTexts(), reload));
    f.Key(Qt::Key_F5);
    EXPECT_EQ(f.g.Lines(), (std::vector<std::string>{"old"}));  // no key for players

    f.frame->AddDevelopmentMenu();
    const std::vector<std::string> texts = menuTexts();
    EXPECT_TRUE(has(texts, "開発(&D)"));
    EXPECT_TRUE(has(texts, reload));
    f.g.doc->m_newPagePending = 1;
    f.Key(Qt::Key_F5);
    EXPECT_EQ(f.g.Lines(), (std::vector<std::string>{"new"}));
}

TEST(FramePlace, StartPlaceKeepsAPlaceWhoseTopEdgeIsOnAScreenElseCentresOnThePointersScreen) {
    // The second screen lies to the right of the first and starts 24 lower, so a y of 10 is on the
    // first screen's height but above the second.
    const std::vector<QRect> screens = {QRect(0, 0, 1024, 768), QRect(1024, 24, 1920, 1056)};
    const QSize frame(650, 520);
    struct Case {
        const char* what;
        // An index into the screens above. One that fits none of them, such as 7, counts as the
        // first screen.
        int pointer;
        std::optional<QPoint> last;
        QPoint want;
    };
    // Centring on the first screen gives (1024 - 650) / 2 = 187 and (768 - 520) / 2 = 124; on the
    // second, 1024 + 635 = 1659 and 24 + 268 = 292. A kept place counts only if the whole top edge
    // is on one screen. At x 700 the edge runs to 1350, past the border at 1024, and is refused.
    // At (2000, 900) it fits, though the bottom hangs below the screen.
    const Case cases[] = {
        {"nothing kept: centred on the first", 0, std::nullopt, QPoint(187, 124)},
        {"nothing kept: centred on the pointer's", 1, std::nullopt, QPoint(1659, 292)},
        {"kept on the first", 1, QPoint(10, 0), QPoint(10, 0)},
        {"kept on the second, its bottom below the screen", 0, QPoint(2000, 900),
         QPoint(2000, 900)},
        {"kept above the second's free area", 0, QPoint(1500, 10), QPoint(187, 124)},
        {"kept across the two screens", 0, QPoint(700, 100), QPoint(187, 124)},
        {"kept off every screen", 1, QPoint(5000, -300), QPoint(1659, 292)},
        {"a pointer on no screen known", 7, std::nullopt, QPoint(187, 124)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartPlace(screens, c.pointer, frame, c.last), c.want) << c.what;
    // A frame larger than the screen: its title bar at the screen's top-left.
    EXPECT_EQ(StartPlace({QRect(0, 30, 600, 400)}, 0, frame, std::nullopt), QPoint(0, 30));
}

TEST(FramePlace, TheViewIs640x480BeforeTheWindowIsFirstShownAndStaysSo) {
    // Built by hand, since FrameGame shows its window in the constructor and the size before the
    // first showing would be missed.
    TestGame g;
    CMainFrame frame(g.app, *g.doc);
    frame.View()->StopTimer();
    EXPECT_EQ(frame.View()->size(), QSize(640, 480));
    EXPECT_EQ(frame.size(), QSize(g.app.m_frameWidth, g.app.m_frameHeight));
    // Taken before the game starts and the window is shown, to catch either of them resizing the
    // frame.
    const QSize before = frame.size();
    ASSERT_TRUE(g.Start("I{}P\"one\"W0"));
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.size(), before);
    EXPECT_EQ(g.app.m_clientWidth, 640);
    EXPECT_EQ(g.app.m_clientHeight, 480);
}

TEST(FramePlace, BackFromTheScreenSizedWindowItIsWhereItWas) {
    FrameGame f(kGame);
    ASSERT_TRUE(f.started);
    // Moved away from where it started, so that coming back to this place cannot be mistaken for
    // being placed anew.
    f.frame->move(37, 45);
    QCoreApplication::processEvents();
    // Read back instead of assumed, as the platform may not put the window exactly where it was
    // asked to.
    const QPoint place = f.frame->pos();
    ASSERT_TRUE(f.frame->RunCommand(ID_VIEW_FULLSCREEN));
    QCoreApplication::processEvents();
    ASSERT_TRUE(f.frame->RunCommand(ID_VIEW_NORMALSIZE));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.frame->pos(), place);
    // Normal size when it is normal already moves nothing.
    f.frame->move(60, 70);
    QCoreApplication::processEvents();
    const QPoint moved = f.frame->pos();
    ASSERT_TRUE(f.frame->RunCommand(ID_VIEW_NORMALSIZE));
    EXPECT_EQ(f.frame->pos(), moved);
}

}  // namespace
