// The reading comforts in the real frame: Ctrl+C and the system clipboard, the menu's switches
// and the settings they write, the settings dialog, and the focus coming back after a dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QKeyEvent>
#include <QSpinBox>
#include <QTest>

#include "app/MainFrm.h"
#include "app/Services.h"
#include "dialogs/DialogHost.h"
#include "dialogs/SettingsDlg.h"
#include "engine/Settings.h"
#include "engine/Sjis.h"
#include "gfx/VelView.h"
#include "tests/support/Fakes.h"

namespace {

// Runs a small scripted game in a real CMainFrame and checks what keys, menu commands and dialogs
// leave on the system clipboard, in the app's settings and in the settings file. ComfortFrame sets
// speech, clipboard and settings path on the game before it builds the frame, then starts the
// script and shows the window. The view's own timer is stopped, so a test makes its ticks by
// calling OnTimer. Framework dialogs pass through one hook that runs the test's onShown and
// rejects whatever is still open, so a modal command returns. Written settings are checked by
// loading the same path into a second CVelApp.
struct ComfortFrame {
    explicit ComfortFrame(const std::string& script, bool speech = true) {
        g.speech.available = speech;
        g.app.m_pClipboard = &clipboard;
        g.app.m_settingsPath = g.home.dir.path() + "config/vel/vel.conf";
        frame = std::make_unique<CMainFrame>(g.app, *g.doc);
        frame->View()->StopTimer();
        frame->m_onFrameworkDialog = [this](QDialog* dialog, int id) {
            if (onShown) onShown(dialog, id);
            // A handler that has accepted or rejected the dialog has hidden it already. Rejecting
            // again would overwrite its result, so only a dialog still up is closed here.
            if (dialog->isVisible()) dialog->reject();
        };
        started = g.Start(Sjis(script));
        frame->show();
        frame->activateWindow();
        active = QTest::qWaitForWindowActive(frame.get());
    }
    CVelView* View() const { return frame->View(); }
    // Grabbing the widget renders it at once, so a test need not wait for a paint event.
    void Paint() { View()->grab(); }

    // Declared before the frame, so that the frame is destroyed first, while the app and document
    // it was built on still exist.
    TestGame g;
    CQtClipboard clipboard;
    std::unique_ptr<CMainFrame> frame;
    std::function<void(QDialog*, int)> onShown;
    // Outcomes are kept as flags because gtest's fatal assertions cannot be used in a constructor;
    // the tests assert the ones they depend on.
    bool started = false;
    bool active = false;
};

// The two P texts before the first W0 make one page of two lines, and the P after it makes the
// second page.
const char* kTwoPages = "I{G\"BG01.BMP\"}P\"一頁目\"P\"二行目\"W0P\"次の頁\"W0X";

TEST(ComfortKeys, CtrlCPutsThePageOnTheClipboardAsUtf8) {
    ComfortFrame f(kTwoPages);
    ASSERT_TRUE(f.started && f.active);
    for (int i = 0; i < 8; ++i)
        f.View()->OnTimer();
    f.Paint();
    // A known marker, so that the comparison below cannot pass on text that was on the clipboard
    // before.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // As a player presses it: Ctrl goes down on the view, whose skip moves the story on at the
    // next tick; then C. The page copied is the one Ctrl went down on.
    QTest::keyPress(f.View(), Qt::Key_Control, Qt::ControlModifier);
    f.View()->OnTimer();
    f.Paint();
    // The second page is already up when C is pressed, so the first page's text on the clipboard
    // can only be the one kept from when Ctrl went down.
    ASSERT_EQ(f.g.Lines(), (std::vector<std::string>{"次の頁"}));
    QTest::keyClick(f.frame.get(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyRelease(f.View(), Qt::Key_Control);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("一頁目\n二行目"));

    // Ctrl+Insert, the accelerator table's other copy key, with Ctrl up: the page shown now.
    QTest::keyClick(f.frame.get(), Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("次の頁"));

    // A key event sent to the view itself, as a headless driver sends it, copies too.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    // sendEvent delivers straight to the view and bypasses Qt's shortcut matching, so this copy
    // does not depend on the frame's accelerators.
    QCoreApplication::sendEvent(f.View(), &press);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("次の頁"));
}

TEST(ComfortMenu, TheSwitchesAreWrittenToTheSettingsFileAndReadAloudNeedsAnEngine) {
    ComfortFrame f(kTwoPages);
    ASSERT_TRUE(f.started);
    f.frame->UpdateCommandStates();
    QAction* hook = f.frame->Action(ID_TEXT_HOOK);
    QAction* aloud = f.frame->Action(ID_READ_ALOUD);
    ASSERT_TRUE(hook && aloud);
    EXPECT_TRUE(aloud->isEnabled());
    EXPECT_FALSE(hook->isChecked());
    ASSERT_TRUE(f.frame->RunCommand(ID_TEXT_HOOK));
    ASSERT_TRUE(f.frame->RunCommand(ID_READ_ALOUD));
    // No UpdateCommandStates call comes in between: running a command has to bring the check marks
    // up to date itself.
    EXPECT_TRUE(hook->isChecked());
    EXPECT_TRUE(aloud->isChecked());
    CVelApp read;
    read.m_settingsPath = f.g.app.m_settingsPath;
    LoadSettings(read);
    EXPECT_EQ(read.m_textHook, 1);
    EXPECT_EQ(read.m_readAloud, 1);
    ASSERT_TRUE(f.frame->RunCommand(ID_READ_ALOUD));  // off: what is being read stops
    // Exactly one stop: switching the reading on must not count as one.
    EXPECT_EQ(f.g.speech.stops, 1);

    ComfortFrame mute(kTwoPages, false);
    // Set on the app directly, like a setting kept from an earlier run. The menu must show it off
    // and greyed without an engine, yet the stored 1 has to survive.
    mute.g.app.m_readAloud = 1;
    mute.frame->UpdateCommandStates();
    EXPECT_FALSE(mute.frame->Action(ID_READ_ALOUD)->isEnabled());
    EXPECT_FALSE(mute.frame->Action(ID_READ_ALOUD)->isChecked());
    mute.frame->RunCommand(ID_READ_ALOUD);  // greyed: nothing changes
    EXPECT_EQ(mute.g.app.m_readAloud, 1);
    // The file's absence shows that the greyed command wrote nothing, and that starting the frame
    // did not write one either.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(mute.g.app.m_settingsPath)));
}

TEST(ComfortMenu, TheSettingsDialogShowsTheSettingsAndOkKeepsWhatItShows) {
    ComfortFrame f(kTwoPages, false);
    ASSERT_TRUE(f.started);
    // Changed after the frame was built, so the dialog must read the app's value when it opens.
    // The characters per tick stay at a fresh app's 12.
    f.g.app.m_autoDelayBaseTicks = 20;
    int shownAs = 0;
    f.onShown = [&](QDialog* dialog, int id) {
        shownAs = id;
        auto* base = dialog->findChild<QSpinBox*>(QStringLiteral("autoBaseTicks"));
        auto* perChar = dialog->findChild<QSpinBox*>(QStringLiteral("autoCharsPerTick"));
        auto* hook = dialog->findChild<QCheckBox*>(QStringLiteral("textHook"));
        auto* aloud = dialog->findChild<QCheckBox*>(QStringLiteral("readAloud"));
        // A failed assertion returns from this lambda only. The dialog is then still visible, and
        // the frame's hook rejects it, so the test goes on instead of hanging.
        ASSERT_TRUE(base && perChar && hook && aloud);
        EXPECT_EQ(base->value(), 20);
        EXPECT_EQ(perChar->value(), 12);
        EXPECT_FALSE(aloud->isEnabled());  // no speech engine
        base->setValue(7);
        perChar->setValue(30);
        hook->setChecked(true);
        dialog->accept();
    };
    ASSERT_TRUE(f.frame->RunCommand(ID_SETTINGS));
    EXPECT_EQ(shownAs, ID_SETTINGS);
    EXPECT_EQ(f.g.app.m_autoDelayBaseTicks, 7);
    EXPECT_EQ(f.g.app.m_autoDelayCharsPerTick, 30);
    EXPECT_EQ(f.g.app.m_textHook, 1);
    CVelApp read;
    read.m_settingsPath = f.g.app.m_settingsPath;
    LoadSettings(read);
    EXPECT_EQ(read.m_autoDelayBaseTicks, 7);
    EXPECT_EQ(read.m_autoDelayCharsPerTick, 30);

    // Cancel keeps nothing.
    f.onShown = [](QDialog* dialog, int) {
        // The edit comes before the cancel, so a dialog that stored values as they are typed would
        // leave 99 behind instead of the 7 accepted above.
        dialog->findChild<QSpinBox*>(QStringLiteral("autoBaseTicks"))->setValue(99);
        dialog->reject();
    };
    ASSERT_TRUE(f.frame->RunCommand(ID_SETTINGS));
    EXPECT_EQ(f.g.app.m_autoDelayBaseTicks, 7);
}

TEST(ComfortFocus, TheViewHasTheFocusBackAfterADialogCloses) {
    ComfortFrame f(kTwoPages);
    ASSERT_TRUE(f.started && f.active);
    CQtDialogHost host(f.g.app, f.frame.get());
    host.SetFocusAfter(f.View());
    // The focus is taken away first, so that finding it on the view at the end can only be the
    // work of the dialog's closing.
    f.View()->clearFocus();
    ASSERT_NE(QApplication::focusWidget(), f.View());
    host.m_onShown = [](QDialog* dialog, int) { FindDialogButton(dialog, 1)->click(); };
    EXPECT_EQ(host.DoModal(132), 1);
    QCoreApplication::processEvents();
    // QApplication::focusWidget is null while no window of the application is active, so the frame
    // must be active again before the focus is compared.
    EXPECT_TRUE(QTest::qWaitForWindowActive(f.frame.get()));
    EXPECT_EQ(QApplication::focusWidget(), f.View());
}

}  // namespace
