// The display in the real frame: the menu's full screen and scales, the pointer and Escape in the
// player's full screen, the scale remembered from an earlier run, the fit in the settings dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "app/MainFrm.h"
#include "engine/Settings.h"
#include "engine/Sjis.h"
#include "gfx/Letterbox.h"
#include "gfx/VelView.h"
#include "tests/support/Fakes.h"

namespace {

// Runs a two-page game in a real CMainFrame and checks the window's scale, its two full screens
// and the fit of the picture. DisplayFrame puts the settings path and the remembered scale on the
// app before it builds the frame. The frame's own full screen sets m_fullScreen and keeps the menu
// bar, while the player's sets m_playerFullScreen and hides it. ClientIs reads the client size the
// app has recorded, and the tests poll it because window changes arrive through events. Dialogs
// pass through a hook that closes those a test leaves open.
struct DisplayFrame {
    explicit DisplayFrame(int rememberedScale = 1) {
        g.app.m_settingsPath = g.home.dir.path() + "config/vel/vel.conf";
        g.app.m_windowScale = rememberedScale;
        frame = std::make_unique<CMainFrame>(g.app, *g.doc);
        frame->View()->StopTimer();
        frame->m_onFrameworkDialog = [this](QDialog* dialog, int id) {
            if (onShown) onShown(dialog, id);
            // Closes only what onShown left open, since a second reject would overwrite the result
            // of an accepted dialog.
            if (dialog->isVisible()) dialog->reject();
        };
        started = g.Start(Sjis("I{G\"BG01.BMP\"}P\"一頁目\"W0P\"次の頁\"W0X"));
        frame->show();
        frame->activateWindow();
        active = QTest::qWaitForWindowActive(frame.get());
    }
    CVelView* View() const { return frame->View(); }
    bool ClientIs(int w, int h) const {
        return g.app.m_clientWidth == w && g.app.m_clientHeight == h;
    }

    // Has to outlive the frame, which is built on its app and document; members are destroyed in
    // reverse order.
    TestGame g;
    std::unique_ptr<CMainFrame> frame;
    std::function<void(QDialog*, int)> onShown;
    bool started = false;
    bool active = false;
};

TEST(DisplayMenu, OffersTheFullScreenAndTheScalesAndKeepsTheFramesOwnSizesAsCommands) {
    DisplayFrame f;
    ASSERT_TRUE(f.started);
    std::vector<std::string> items;
    for (QAction* menu : f.frame->menuBar()->actions()) {
        if (menu->text() != QString::fromUtf8("表示(&V)")) continue;
        for (QAction* item : menu->menu()->actions())
            if (!item->isSeparator()) items.push_back(item->text().toStdString());
    }
    // The text after the tab is the key shown beside the item. The frame's own full screen and
    // normal size must not be in this list.
    EXPECT_EQ(items, (std::vector<std::string>{"全画面(&F)\tF11", "1倍(&1)", "2倍(&2)", "3倍(&3)",
                                               "4倍(&4)"}));
    // The offscreen platform's screen of 800 x 600 has room for 1x only.
    f.frame->UpdateCommandStates();
    EXPECT_TRUE(f.frame->Action(ID_VIEW_SCALE_1)->isChecked());
    EXPECT_TRUE(f.frame->Action(ID_VIEW_SCALE_1)->isEnabled());
    // The scales' command ids follow one another, so this is 2x. It would need a client of 1280 x
    // 960.
    EXPECT_FALSE(f.frame->Action(ID_VIEW_SCALE_1 + 1)->isEnabled());
    // The frame's own full screen and normal size are still there to be sent.
    EXPECT_TRUE(f.frame->RunCommand(ID_VIEW_FULLSCREEN));
    EXPECT_EQ(f.g.app.m_fullScreen, 1);
    EXPECT_TRUE(f.frame->menuBar()->isVisible());
    EXPECT_TRUE(f.frame->RunCommand(ID_VIEW_NORMALSIZE));
    EXPECT_EQ(f.g.app.m_fullScreen, 0);
    QTRY_VERIFY(f.ClientIs(640, 480));

    EXPECT_TRUE(f.frame->RunCommand(ID_VIEW_PLAYER_FULLSCREEN));
    EXPECT_EQ(f.g.app.m_playerFullScreen, 1);
    EXPECT_FALSE(f.frame->menuBar()->isVisible());
    f.frame->UpdateCommandStates();
    EXPECT_FALSE(f.frame->Action(ID_VIEW_SCALE_1)->isEnabled());  // no scale in full screen
    // The same command leads out again, and the menu bar comes back with it.
    EXPECT_TRUE(f.frame->RunCommand(ID_VIEW_PLAYER_FULLSCREEN));
    EXPECT_EQ(f.g.app.m_playerFullScreen, 0);
    EXPECT_TRUE(f.frame->menuBar()->isVisible());
    QTRY_VERIFY(f.ClientIs(640, 480));
}

TEST(DisplayFullScreen, ThePointerHidesWhenStillAndEscapeClosesTheBacklogFirst) {
    DisplayFrame f;
    ASSERT_TRUE(f.started && f.active);
    QTRY_VERIFY(f.ClientIs(640, 480));
    const QRect before = f.frame->geometry();
    f.frame->SetPointerHideDelay(20);
    // Three times the delay just set, so a pointer that was going to hide in the window would have
    // done so by now.
    QTest::qWait(60);
    EXPECT_FALSE(f.frame->PointerHidden());  // never in the window

    f.frame->EnterPlayerFullScreen(QSize(1280, 720));
    EXPECT_FALSE(f.frame->PointerHidden());
    QTRY_VERIFY(f.frame->PointerHidden());
    // A movement brings the pointer back at once and starts the wait again, as the next two checks
    // show.
    QTest::mouseMove(f.View(), QPoint(300, 300));
    EXPECT_FALSE(f.frame->PointerHidden());
    QTRY_VERIFY(f.frame->PointerHidden());

    QTest::keyClick(f.View(), Qt::Key_PageUp);
    ASSERT_EQ(f.g.doc->m_backlogOpen, 1);
    // While the backlog is open, Escape closes only that. It takes a second press to leave the
    // full screen.
    QTest::keyClick(f.View(), Qt::Key_Escape);
    EXPECT_EQ(f.g.doc->m_backlogOpen, 0);
    EXPECT_EQ(f.g.app.m_playerFullScreen, 1);
    QTest::keyClick(f.View(), Qt::Key_Escape);
    EXPECT_EQ(f.g.app.m_playerFullScreen, 0);
    EXPECT_FALSE(f.frame->PointerHidden());
    QTRY_VERIFY(f.ClientIs(640, 480));
    EXPECT_EQ(f.frame->geometry(), before);
    // A later Escape is the reader's again, and does nothing here.
    QTest::keyClick(f.View(), Qt::Key_Escape);
    EXPECT_EQ(f.g.app.m_playerFullScreen, 0);
}

TEST(DisplayFullScreen, TakenOutOfFullScreenByOthersItIsTheWindowAgain) {
    DisplayFrame f;
    ASSERT_TRUE(f.started);
    QTRY_VERIFY(f.ClientIs(640, 480));
    const QRect before = f.frame->geometry();
    // Called without a size, this makes the window itself full screen, which showNormal can then
    // undo from outside.
    f.frame->EnterPlayerFullScreen();
    ASSERT_TRUE(f.frame->isFullScreen());
    EXPECT_EQ(f.g.app.m_playerFullScreen, 1);
    f.frame->showNormal();  // as a window manager's key would
    // No command of the frame has run, so it must notice the window's change of state itself and
    // clear its flag.
    QTRY_COMPARE(f.g.app.m_playerFullScreen, 0);
    EXPECT_TRUE(f.frame->menuBar()->isVisible());
    QTRY_VERIFY(f.ClientIs(640, 480));
    EXPECT_EQ(f.frame->geometry(), before);
}

TEST(DisplayScale, ARememberedScaleThatDoesNotFitGivesWayToOneThatDoes) {
    // A scale of 3 asks for a client of 1920 x 1440, far more than the offscreen screen of 800 x
    // 600.
    DisplayFrame f(3);
    ASSERT_TRUE(f.started);
    EXPECT_EQ(f.g.app.m_windowScale, 1);
    QTRY_VERIFY(f.ClientIs(640, 480));
    // Without the screen's check (as vel-replay's scale), the size rule holds the larger client.
    ASSERT_TRUE(f.frame->SetWindowScale(2, false));
    QTRY_VERIFY(f.ClientIs(1280, 960));
    // The client is exactly twice 640 x 480, so the picture fills it and leaves no bars.
    EXPECT_EQ(f.View()->PictureRect(), (VelRect{0, 0, 1280, 960}));
    ASSERT_TRUE(f.frame->SetWindowScale(1, false));
    QTRY_VERIFY(f.ClientIs(640, 480));
}

TEST(DisplaySettingsDialog, TheFitIsShownAndKept) {
    DisplayFrame f;
    ASSERT_TRUE(f.started);
    f.g.app.m_displayFit = int(VelFit::WholeNumber);
    f.onShown = [](QDialog* dialog, int) {
        auto* fit = dialog->findChild<QComboBox*>(QStringLiteral("displayFit"));
        ASSERT_TRUE(fit);
        EXPECT_EQ(fit->count(), kVelFitCount);
        // The index in the box is the VelFit value itself, so the entries must stay in the order
        // of the enum.
        EXPECT_EQ(fit->currentIndex(), int(VelFit::WholeNumber));
        // Differs from both the value shown and cancelling, so only an accepted dialog can leave
        // it in the app and the file.
        fit->setCurrentIndex(int(VelFit::Stretch));
        dialog->accept();
    };
    ASSERT_TRUE(f.frame->RunCommand(ID_SETTINGS));
    EXPECT_EQ(f.g.app.m_displayFit, int(VelFit::Stretch));
    CVelApp read;
    read.m_settingsPath = f.g.app.m_settingsPath;
    LoadSettings(read);
    EXPECT_EQ(read.m_displayFit, int(VelFit::Stretch));
}

}  // namespace
